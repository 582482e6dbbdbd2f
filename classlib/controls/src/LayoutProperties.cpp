/*
 * Registers the control classes a layout can name, and reads a colour identifier from the five
 * listed into its TColor.
 */
#include "LayoutProperties.h"

#include "ControlClasses.h"
#include "PropertySetters.h"

void RegisterControlClasses(TClassRegistry& Classes) {
    RegisterControl(Classes);
    RegisterForm(Classes);
    RegisterLabel(Classes);
    RegisterSpinEdit(Classes);
}

TColor ColorValue(const TLayoutValue& Value) {
    return EnumValue<TColor>(Value, {{"clBlack", clBlack},
                                     {"clWhite", clWhite},
                                     {"clWindow", clWindow},
                                     {"clWindowText", clWindowText},
                                     {"clBtnFace", clBtnFace}});
}
