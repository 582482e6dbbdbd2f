#pragma once

// How the object model's classes join a class registry: each class's own registration, and the
// property setters that several of them share (colours, fonts).

#include "ClassRegistry.h"
#include "Font.h"
#include "PropertySetters.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// Each registers its class; RegisterControlClasses calls them all.
void RegisterControl(TClassRegistry& Classes);
void RegisterForm(TClassRegistry& Classes);
void RegisterLabel(TClassRegistry& Classes);
void RegisterSpinEdit(TClassRegistry& Classes);

// A colour: a named colour (clBtnFace, clWindowText, ...) or an integer 0x00BBGGRR.
TColor ColorValue(const TLayoutValue& Value);

// Font.Name, Font.Size, Font.Height, Font.Charset, Font.Color and Font.Style of a class T
// whose Font() gives its font. A font has no style: Font.Style is the empty set.
template <class T>
void AddFontProperties(std::map<std::string, TPropertySetter>& Properties) {
    auto font = [](TComponent& Target) -> TFont& { return static_cast<T&>(Target).Font(); };
    Properties["Font.Name"] = [font](TComponent& Target, const TLayoutValue& Value,
                                     TReadingContext&) { font(Target).SetName(Value.AsString()); };
    Properties["Font.Size"] = [font](TComponent& Target, const TLayoutValue& Value,
                                     TReadingContext&) { font(Target).SetSize(Value.AsInteger()); };
    Properties["Font.Height"] = [font](TComponent& Target, const TLayoutValue& Value,
                                       TReadingContext&) {
        font(Target).SetHeight(Value.AsInteger());
    };
    Properties["Font.Charset"] = [font](TComponent& Target, const TLayoutValue& Value,
                                        TReadingContext&) {
        font(Target).SetCharset(
            EnumValue<TFontCharset>(Value, {{"DEFAULT_CHARSET", DEFAULT_CHARSET}}));
    };
    Properties["Font.Color"] = [font](TComponent& Target, const TLayoutValue& Value,
                                      TReadingContext&) {
        font(Target).SetColor(ColorValue(Value));
    };
    Properties["Font.Style"] = [](TComponent&, const TLayoutValue& Value, TReadingContext&) {
        Value.AsEmptySet();
    };
}
