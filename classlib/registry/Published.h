#pragma once

// The names under which a class publishes its fields and its handlers to a description that
// fills one of its objects: a field takes the component the description creates under the
// field's name, and an event property names a handler. A form class publishes its own in its
// constructor (see TForm).

#include "Component.h"
#include "Exception.h"
#include "Keys.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

class TPublished {
public:
    // ClassName is the publishing class's, for the messages.
    explicit TPublished(std::string ClassName) : className_(std::move(ClassName)) {}

    // Reference takes the component assigned under Name, which must be a T.
    template <class T>
    void Field(const std::string& Name, T*& Reference) {
        fields_[Name] = [&Reference, Name](TComponent* Component) {
            auto* typed = dynamic_cast<T*>(Component);
            if (!typed) {
                throw Exception("field " + Name + " has another class");
            }
            Reference = typed;
        };
    }
    void Handler(const std::string& Name, TNotifyEvent Handler) {
        handlers_[Name] = std::move(Handler);
    }
    // A handler of key events, which takes the key as well.
    void Handler(const std::string& Name, TKeyEvent Handler) {
        keyHandlers_[Name] = std::move(Handler);
    }

    // Each throws Exception when there is no such name, the class does not fit, or
    // the handler of that name is of the other kind.
    void AssignField(const std::string& Name, TComponent* Component) const;
    TNotifyEvent FindHandler(const std::string& Name) const;
    TKeyEvent FindKeyHandler(const std::string& Name) const;

private:
    std::string className_;
    std::map<std::string, std::function<void(TComponent*)>> fields_;
    std::map<std::string, TNotifyEvent> handlers_;
    std::map<std::string, TKeyEvent> keyHandlers_;
};
