#pragma once

// How the object model's classes join a class registry: each class's own registration, and the
// property setters that several of them share (colours, fonts).

#include "ClassRegistry.h"
#include "Font.h"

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
// whose Font() gives its font.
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
    // Kept and read back, but not honoured: Qt finds every character's glyph by Unicode, so a
    // font here has no character set to choose.
    Properties["Font.Charset"] = [font](TComponent& Target, const TLayoutValue& Value,
                                        TReadingContext&) {
        if (Value.Kind() == TLayoutValue::TKind::Integer) {
            const int charset = Value.AsInteger();
            if (charset < 0 || charset > 255) {
                throw ELayoutValue("expected a character set from 0 to 255");
            }
            font(Target).SetCharset(static_cast<TFontCharset>(charset));
            return;
        }
        font(Target).SetCharset(EnumValue<TFontCharset>(
            Value, {{"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET}}));
    };
    Properties["Font.Color"] = [font](TComponent& Target, const TLayoutValue& Value,
                                      TReadingContext&) {
        font(Target).SetColor(ColorValue(Value));
    };
    Properties["Font.Style"] = [font](TComponent& Target, const TLayoutValue& Value,
                                      TReadingContext&) {
        static const std::vector<std::pair<std::string, TFontStyle>> styles{
            {"fsBold", fsBold},
            {"fsItalic", fsItalic},
            {"fsUnderline", fsUnderline},
            {"fsStrikeOut", fsStrikeOut}};
        TFontStyles style = 0;
        for (const std::string& item : Value.AsSet()) {
            style |= EnumValue(TLayoutValue::Identifier(item), styles);
        }
        font(Target).SetStyle(style);
    };
}
