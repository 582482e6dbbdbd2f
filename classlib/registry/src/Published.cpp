#include "Published.h"

void TPublished::AssignField(const std::string& Name, TComponent* Component) const {
    auto it = fields_.find(Name);
    if (it == fields_.end()) {
        throw std::invalid_argument(className_ + " has no field " + Name);
    }
    it->second(Component);
}

TNotifyEvent TPublished::FindHandler(const std::string& Name) const {
    auto it = handlers_.find(Name);
    if (it == handlers_.end()) {
        throw std::invalid_argument(keyHandlers_.count(Name)
                                        ? className_ + "'s handler " + Name + " takes a key"
                                        : className_ + " has no handler " + Name);
    }
    return it->second;
}

TKeyEvent TPublished::FindKeyHandler(const std::string& Name) const {
    auto it = keyHandlers_.find(Name);
    if (it == keyHandlers_.end()) {
        throw std::invalid_argument(handlers_.count(Name)
                                        ? className_ + "'s handler " + Name + " takes no key"
                                        : className_ + " has no handler " + Name);
    }
    return it->second;
}
