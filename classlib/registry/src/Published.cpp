#include "Published.h"

void TPublished::AssignField(const std::string& Name, TComponent* Component) const {
    auto it = fields_.find(Name);
    if (it == fields_.end()) {
        throw Exception(className_ + " has no field " + Name);
    }
    it->second(Component);
}

namespace {

// The handler published under Name among Handlers; when there is none, says whether one of the
// other kind (Others) has that name.
template <class THandler, class TOther>
const THandler& Find(const std::string& ClassName, const std::map<std::string, THandler>& Handlers,
                     const std::map<std::string, TOther>& Others, const std::string& Name,
                     const char* OtherKind) {
    auto it = Handlers.find(Name);
    if (it == Handlers.end()) {
        throw Exception(Others.count(Name) ? ClassName + "'s handler " + Name + " " + OtherKind
                                           : ClassName + " has no handler " + Name);
    }
    return it->second;
}

} // namespace

TNotifyEvent TPublished::FindHandler(const std::string& Name) const {
    return Find(className_, handlers_, keyHandlers_, Name, "takes a key");
}

TKeyEvent TPublished::FindKeyHandler(const std::string& Name) const {
    return Find(className_, keyHandlers_, handlers_, Name, "takes no key");
}
