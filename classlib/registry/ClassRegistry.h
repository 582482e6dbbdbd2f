#pragma once

// The classes a layout description may name, and how each of their properties is set from the
// value a layout writes. Each class library floor and each set of components registers its own
// classes with a registry, by one explicit call; a reader then makes objects by class name and
// sets their properties through it. The registry knows nothing of the reader, of forms or of
// any class in particular.

#include "Component.h"
#include "LayoutValue.h"
#include "ReadingContext.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Sets one property of Target from Value. Throws ELayoutValue when it cannot take the value.
using TPropertySetter =
    std::function<void(TComponent& Target, const TLayoutValue& Value, TReadingContext& Context)>;

struct TClassInfo {
    std::string Name;
    std::string Parent;          // whose properties it inherits
    TComponent::TFactory Create; // empty: not creatable
    std::map<std::string, TPropertySetter> Properties;
};

class TClassRegistry {
public:
    // Knows TComponent, the root of every class, from the start.
    TClassRegistry();

    // Adds a class, or replaces one of the same name.
    void Register(TClassInfo Info);

    const TClassInfo* FindClass(const std::string& Name) const;
    // Finds a property of a class or of the classes it inherits from; nullptr when there is none.
    const TPropertySetter* FindProperty(const std::string& ClassName,
                                        const std::string& Property) const;

    // What a layout can name, for pointing at the nearest to a name that is not known: the
    // classes it can create, and the properties of a class and of the classes it inherits from.
    std::vector<std::string> CreatableClassNames() const;
    std::vector<std::string> PropertyNames(const std::string& ClassName) const;

private:
    std::map<std::string, TClassInfo> classes_;
};
