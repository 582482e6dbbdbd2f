#pragma once

// Setters for the common kinds of property, and the reading of a name among a fixed few, for a
// class registering its properties.

#include "ClassRegistry.h"

#include <string>
#include <utility>
#include <vector>

// T is the class that has the property.
template <class T>
TPropertySetter IntegerProperty(void (T::*Set)(int)) {
    return [Set](TComponent& Target, const TLayoutValue& Value, TReadingContext&) {
        (static_cast<T&>(Target).*Set)(Value.AsInteger());
    };
}

template <class T>
TPropertySetter BooleanProperty(void (T::*Set)(bool)) {
    return [Set](TComponent& Target, const TLayoutValue& Value, TReadingContext&) {
        (static_cast<T&>(Target).*Set)(Value.AsBoolean());
    };
}

template <class T, class S>
TPropertySetter StringProperty(void (T::*Set)(S)) {
    return [Set](TComponent& Target, const TLayoutValue& Value, TReadingContext&) {
        (static_cast<T&>(Target).*Set)(Value.AsString());
    };
}

// An event of any signature: it takes the root's handler of that name and signature.
template <class T, class TEvent>
TPropertySetter EventProperty(TEvent T::*Event) {
    return [Event](TComponent& Target, const TLayoutValue& Value, TReadingContext& Context) {
        static_cast<T&>(Target).*Event =
            Context.Published().FindHandler<TEvent>(Value.AsIdentifier());
    };
}

// Looks Value up among the identifiers of Names; throws ELayoutValue listing them otherwise.
template <class E>
E EnumValue(const TLayoutValue& Value, const std::vector<std::pair<std::string, E>>& Names) {
    const std::string& name = Value.AsIdentifier();
    std::string expected;
    for (const auto& [candidate, value] : Names) {
        if (candidate == name) {
            return value;
        }
        expected += (expected.empty() ? "" : ", ") + candidate;
    }
    throw ELayoutValue("expected one of " + expected);
}
