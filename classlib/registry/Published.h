#pragma once

// The names under which a class publishes its fields and its handlers to a description that
// fills one of its objects: a field takes the component the description creates under the
// field's name, and an event property names a handler. A form class publishes its own in its
// constructor (see TForm).
//
// An event is a std::function of its own signature; a handler of any signature is published and
// found the same way, and only an event of that very signature can take it.

#include "Component.h"
#include "Exception.h"
#include "Keys.h"

#include <any>
#include <functional>
#include <map>
#include <string>
#include <utility>

// How a handler published for events of type TEvent is named when an event of another type
// asks for it.
template <class TEvent>
inline constexpr const char* HandlerTakes = "takes other arguments";
template <>
inline constexpr const char* HandlerTakes<TNotifyEvent> = "takes no key";
template <>
inline constexpr const char* HandlerTakes<TKeyEvent> = "takes a key";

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

    template <class... Args>
    void Handler(const std::string& Name, std::function<void(Args...)> Handler) {
        using TEvent = std::function<void(Args...)>;
        handlers_[Name] = {std::any(std::move(Handler)), HandlerTakes<TEvent>};
    }

    // Each throws Exception when there is no such name, the class does not fit, or the handler
    // of that name is for events of another signature.
    void AssignField(const std::string& Name, TComponent* Component) const;

    template <class TEvent>
    TEvent FindHandler(const std::string& Name) const {
        const THandler& found = Find(Name);
        if (const auto* handler = std::any_cast<TEvent>(&found.handler)) {
            return *handler;
        }
        throw Exception(className_ + "'s handler " + Name + " " + found.takes);
    }

private:
    struct THandler {
        std::any handler; // a std::function of the event's signature
        const char* takes;
    };

    const THandler& Find(const std::string& Name) const;

    std::string className_;
    std::map<std::string, std::function<void(TComponent*)>> fields_;
    std::map<std::string, THandler> handlers_;
};
