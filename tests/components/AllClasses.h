#pragma once

// The classes a layout of the components' tests may name: the class library's and the two
// components.

#include "ClassRegistry.h"
#include "ComponentClasses.h"
#include "ControlClasses.h"

inline const TClassRegistry& AllClasses() {
    static const TClassRegistry classes = [] {
        TClassRegistry registry;
        RegisterControlClasses(registry);
        RegisterComponentClasses(registry);
        return registry;
    }();
    return classes;
}
