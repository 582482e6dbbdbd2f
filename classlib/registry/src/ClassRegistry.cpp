/*
 * Keeps each registered class in a map by name, and answers lookups that walk from a class up its
 * chain of parents, for the layout reader and for its hints at a nearby name.
 */
#include "ClassRegistry.h"

// TComponent is registered here with no parent and no factory, so that a chain of parents can end
// at it.
TClassRegistry::TClassRegistry() {
    Register(TClassInfo{"TComponent", "", {}, {}});
}

void TClassRegistry::Register(TClassInfo Info) {
    std::string name = Info.Name;
    classes_.insert_or_assign(std::move(name), std::move(Info));
}

const TClassInfo* TClassRegistry::FindClass(const std::string& Name) const {
    auto it = classes_.find(Name);
    return it == classes_.end() ? nullptr : &it->second;
}

const TPropertySetter* TClassRegistry::FindProperty(const std::string& ClassName,
                                                    const std::string& Property) const {
    // The class's own properties are searched before its parents', so a class can replace an
    // inherited setter. The walk stops at a Parent that names no registered class, such as
    // TComponent's empty one.
    for (const TClassInfo* info = FindClass(ClassName); info; info = FindClass(info->Parent)) {
        if (auto it = info->Properties.find(Property); it != info->Properties.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

std::vector<std::string> TClassRegistry::CreatableClassNames() const {
    std::vector<std::string> names;
    for (const auto& [name, info] : classes_) {
        if (info.Create) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> TClassRegistry::PropertyNames(const std::string& ClassName) const {
    std::vector<std::string> names;
    for (const TClassInfo* info = FindClass(ClassName); info; info = FindClass(info->Parent)) {
        for (const auto& [name, setter] : info->Properties) {
            names.push_back(name);
        }
    }
    return names;
}
