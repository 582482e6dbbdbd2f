/*
 * Looks up a published field or handler by name and throws Exception naming the class when no such
 * name was published.
 */
#include "Published.h"

void TPublished::AssignField(const std::string& Name, TComponent* Component) const {
    auto it = fields_.find(Name);
    if (it == fields_.end()) {
        throw Exception(className_ + " has no field " + Name);
    }
    // The closure stored by Field checks the component's class with dynamic_cast before writing
    // the reference.
    it->second(Component);
}

const TPublished::THandler& TPublished::Find(const std::string& Name) const {
    auto it = handlers_.find(Name);
    if (it == handlers_.end()) {
        throw Exception(className_ + " has no handler " + Name);
    }
    return it->second;
}
