#pragma once

// The classes the class library's own layouts may name, registered once for the tests.

#include "ClassRegistry.h"
#include "ControlClasses.h"

inline const TClassRegistry& LibraryClasses() {
    static const TClassRegistry classes = [] {
        TClassRegistry registry;
        RegisterControlClasses(registry);
        return registry;
    }();
    return classes;
}
