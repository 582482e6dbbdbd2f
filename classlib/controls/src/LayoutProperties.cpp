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
    if (Value.Kind() == TLayoutValue::TKind::Integer) {
        const std::int64_t color = Value.AsInt64();
        if (color < 0 || color > 0xFFFFFF) {
            throw ELayoutValue("expected a colour from 0 to $FFFFFF");
        }
        return static_cast<TColor>(color);
    }
    return EnumValue<TColor>(Value, {{"clBlack", clBlack},
                                     {"clWhite", clWhite},
                                     {"clWindow", clWindow},
                                     {"clWindowText", clWindowText},
                                     {"clBtnFace", clBtnFace}});
}
