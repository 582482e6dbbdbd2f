#pragma once

// The layout description: which objects a form has, of which class, and their properties.
//
//   object Form1: TForm1
//     Caption = 'A window'
//     Font.Height = -11
//     object Label1: TLabel
//       Left = 24
//       Font.Style = []
//       OnClick = Label1Click
//     end
//   end
//
// Each component class registers a factory and its properties under its name. A property setter
// that does not like its value throws ELayoutValue; the reader adds the resource, the line and
// the word, and throws ELayoutError.

#include "Component.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TForm;

// The right-hand side of a property line.
class TLayoutValue {
public:
    enum class TKind { Integer, String, Identifier, Set };

    static TLayoutValue Integer(std::int64_t Value);
    static TLayoutValue String(std::string Text);
    static TLayoutValue Identifier(std::string Name);
    static TLayoutValue Set(std::vector<std::string> Items);

    TKind Kind() const { return kind_; }

    // Each throws ELayoutValue when the value is of another kind or out of range.
    int AsInteger() const;
    std::int64_t AsInt64() const;
    const std::string& AsString() const;
    const std::string& AsIdentifier() const;
    bool AsBoolean() const; // the identifiers True and False
    const std::vector<std::string>& AsSet() const;

private:
    TKind kind_ = TKind::Integer;
    std::int64_t integer_ = 0;
    std::string text_;
    std::vector<std::string> items_;
};

// A value a setter cannot take; its message says what was expected.
class ELayoutValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A layout that cannot be read: names the resource, the line and the offending word. Line is 0
// for a problem with the resource as a whole, such as one that does not exist.
class ELayoutError : public std::runtime_error {
public:
    ELayoutError(const std::string& Resource, int Line, const std::string& Word,
                 const std::string& Problem);
    const std::string& Resource() const { return resource_; }
    int Line() const { return line_; }
    const std::string& Word() const { return word_; }

private:
    std::string resource_;
    int line_;
    std::string word_;
};

// Sets one property of a component; Form is the form being loaded, for binding handlers.
using TPropertySetter =
    std::function<void(TComponent& Target, const TLayoutValue& Value, TForm& Form)>;

struct TClassInfo {
    std::string Name;
    std::string Parent;          // whose properties it inherits
    TComponent::TFactory Create; // empty: not creatable
    std::map<std::string, TPropertySetter> Properties;
};

// Registers a class, typically from a static TClassRegistration in the class's source file.
void RegisterClass(TClassInfo Info);
const TClassInfo* FindClass(const std::string& Name);
// Finds a property of a class or of the classes it inherits from; nullptr when there is none.
const TPropertySetter* FindProperty(const std::string& ClassName, const std::string& Property);
// What a layout can name, for pointing at the nearest to a name that is not known: the classes
// it can create, and the properties of a class and of the classes it inherits from.
std::vector<std::string> CreatableClassNames();
std::vector<std::string> PropertyNames(const std::string& ClassName);

struct TClassRegistration {
    explicit TClassRegistration(TClassInfo Info) { RegisterClass(std::move(Info)); }
};

// Setters for the common kinds of property: T is the class that has the property.
template <class T>
TPropertySetter IntegerProperty(void (T::*Set)(int)) {
    return [Set](TComponent& Target, const TLayoutValue& Value, TForm&) {
        (static_cast<T&>(Target).*Set)(Value.AsInteger());
    };
}

template <class T>
TPropertySetter BooleanProperty(void (T::*Set)(bool)) {
    return [Set](TComponent& Target, const TLayoutValue& Value, TForm&) {
        (static_cast<T&>(Target).*Set)(Value.AsBoolean());
    };
}

TNotifyEvent BindHandler(TForm& Form, const TLayoutValue& Value);

template <class T>
TPropertySetter EventProperty(TNotifyEvent T::*Event) {
    return [Event](TComponent& Target, const TLayoutValue& Value, TForm& Form) {
        static_cast<T&>(Target).*Event = BindHandler(Form, Value);
    };
}

// For a property that names another component of the form, which may come later in the layout:
// Resolve runs once every object of the layout has been read (at once when no layout is being
// read). An ELayoutValue it throws is reported at the property's line, as a setter's is.
void ResolveAfterReading(std::function<void()> Resolve);

// Reads Text, the layout description called Resource, into Form.
void ReadLayout(TForm& Form, const std::string& Resource, const std::string& Text);
