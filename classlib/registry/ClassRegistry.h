#pragma once

// The classes a layout description may name, and how each of their properties is set from the
// value a layout writes. Each class library floor and each set of components registers its own
// classes with a registry, by one explicit call; a reader then makes objects by class name and
// sets their properties through it. The registry knows nothing of the reader, of forms or of
// any class in particular.

#include "Component.h"
#include "Exception.h"
#include "Published.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The right-hand side of a property line: an integer, a 'string', a name or the empty set [].
class TLayoutValue {
public:
    enum class TKind { Integer, String, Identifier, EmptySet };

    static TLayoutValue Integer(std::int64_t Value);
    static TLayoutValue String(std::string Text);
    static TLayoutValue Identifier(std::string Name);
    static TLayoutValue EmptySet();

    TKind Kind() const { return kind_; }

    // Each throws ELayoutValue when the value is of another kind or out of range.
    int AsInteger() const;
    std::int64_t AsInt64() const;
    const std::string& AsString() const;
    const std::string& AsIdentifier() const;
    bool AsBoolean() const;  // the identifiers True and False
    void AsEmptySet() const; // gives nothing: it only checks

private:
    TKind kind_ = TKind::Integer;
    std::int64_t integer_ = 0;
    std::string text_;
};

// A value a setter cannot take; its message says what was expected. The reader adds where.
class ELayoutValue : public Exception {
public:
    using Exception::Exception;
};

// What a property setter may ask of the reading it is part of.
class TReadingContext {
public:
    // The object the description fills (a form): a property naming another object finds it
    // among the components this one owns.
    virtual TComponent& Root() const = 0;
    // The handlers the root publishes, for an event property.
    virtual const TPublished& Published() const = 0;
    // Runs Resolve once every object of the description has been read, for a property that
    // names an object which may come later. An ELayoutValue it throws is reported at the
    // property's line, as a setter's is.
    virtual void AfterReading(std::function<void()> Resolve) = 0;

protected:
    ~TReadingContext() = default;
};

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

// Setters for the common kinds of property: T is the class that has the property.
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
