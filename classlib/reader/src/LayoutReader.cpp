// Reads a layout description into a form, line by line.

#include "Form.h"
#include "Layout.h"
#include "Loading.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// resource:line: 'word': problem. A string value is shown as written, already in its quotes;
// an error of the whole resource has no line, one at the end of the text no word.
std::string Describe(const std::string& Resource, int Line, const std::string& Word,
                     const std::string& Problem) {
    // Traced: ("main.lay", 12, "Left", "expected an integer") gives "main.lay:12: 'Left': expected
    // an integer"; the word "'a b'" keeps its own quotes; (resource, 0, "", problem) gives
    // "main.lay: problem".
    std::string message = Resource;
    if (Line > 0) {
        message += ":" + std::to_string(Line);
    }
    message += ": ";
    if (!Word.empty()) {
        const bool quoted = Word.front() == '\'';
        message += (quoted ? Word : "'" + Word + "'") + ": ";
    }
    return message + Problem;
}

} // namespace

// The parts are kept as well as the message, so a caller can point at the line and the word.
ELayoutError::ELayoutError(const std::string& Resource, int Line, const std::string& Word,
                           const std::string& Problem)
    : Exception(Describe(Resource, Line, Word, Problem)), resource_(Resource), line_(Line),
      word_(Word) {}

namespace {

// The cast to unsigned char keeps bytes above 127, as in UTF-8 text, from reaching isalpha as
// negative values.
bool IsIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Carriage returns are trimmed too, so a file with CRLF line ends reads the same; a blank line
// becomes empty.
std::string Trim(const std::string& Text) {
    const auto first = Text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = Text.find_last_not_of(" \t\r");
    return Text.substr(first, last - first + 1);
}

bool IsIdentifier(const std::string& Text) {
    if (Text.empty() || !IsIdentifierStart(Text.front())) {
        return false;
    }
    for (char c : Text) {
        if (!IsIdentifierChar(c)) {
            return false;
        }
    }
    return true;
}

// Name or Name.Name...
bool IsPropertyPath(const std::string& Text) {
    std::size_t start = 0;
    while (true) {
        const auto dot = Text.find('.', start);
        // With no dot, npos as the length takes the rest; an empty segment, as in "Font..Height"
        // or a leading or trailing dot, fails IsIdentifier.
        if (!IsIdentifier(Text.substr(start, dot == std::string::npos ? dot : dot - start))) {
            return false;
        }
        if (dot == std::string::npos) {
            return true;
        }
        start = dot + 1;
    }
}

// 'text', a quote inside written twice: 'It''s'.
TLayoutValue ParseString(const std::string& Text) {
    std::string value;
    // Starts after the opening quote that ParseValue has seen. In 'It''s', the doubled quote keeps
    // one quote and skips two; the lone closing quote ends the loop with i on it.
    std::size_t i = 1;
    while (true) {
        if (i >= Text.size()) {
            throw ELayoutValue("the string has no closing quote");
        }
        if (Text[i] == '\'') {
            if (i + 1 < Text.size() && Text[i + 1] == '\'') {
                value.push_back('\'');
                i += 2;
                continue;
            }
            break;
        }
        value.push_back(Text[i++]);
    }
    // i is on the closing quote, which must be the last character, so 'a' b fails here.
    if (i + 1 != Text.size()) {
        throw ELayoutValue("expected nothing after the closing quote");
    }
    return TLayoutValue::String(std::move(value));
}

TLayoutValue ParseInteger(const std::string& Text) {
    // Text starts with '-' or a digit, as ParseValue checked. "-" alone leaves no digits, "--5"
    // and "12a" fail from_chars or the end check, and the cap at INT64_MAX keeps the negation in
    // range.
    const bool negative = Text.front() == '-';
    const std::string digits = negative ? Text.substr(1) : Text;
    std::uint64_t magnitude = 0;
    const char* end = digits.data() + digits.size();
    const auto [next, error] = std::from_chars(digits.data(), end, magnitude);
    if (digits.empty() || error != std::errc() || next != end ||
        magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
        throw ELayoutValue("expected an integer");
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return TLayoutValue::Integer(negative ? -value : value);
}

TLayoutValue ParseSet(const std::string& Text) {
    // A lone "[" fails here, before the substr below could take a negative length; "[ ]" trims to
    // nothing and passes.
    if (Text.back() != ']') {
        throw ELayoutValue("the set has no closing ]");
    }
    if (!Trim(Text.substr(1, Text.size() - 2)).empty()) {
        throw ELayoutValue("a set can only be empty: []");
    }
    return TLayoutValue::EmptySet();
}

// The number of single-character edits that turn one name into the other, letter case aside.
std::size_t EditDistance(const std::string& A, const std::string& B) {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    // The two-row Levenshtein table. "Captoin" against "Caption" is 2, two substitutions, and
    // "caption" against "Caption" is 0.
    std::vector<std::size_t> previous(B.size() + 1);
    std::vector<std::size_t> current(B.size() + 1);
    for (std::size_t j = 0; j <= B.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= A.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= B.size(); ++j) {
            const std::size_t substitution =
                previous[j - 1] + (lower(A[i - 1]) == lower(B[j - 1]) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        // After the swap, previous holds the row just filled; with A empty the loop never runs and
        // the result is B's length.
        std::swap(previous, current);
    }
    return previous[B.size()];
}

// "; the nearest known one is X", or nothing when nothing is known.
std::string Nearest(const std::string& Name, const std::vector<std::string>& Known) {
    const std::string* nearest = nullptr;
    std::size_t best = 0;
    for (const std::string& candidate : Known) {
        const std::size_t distance = EditDistance(Name, candidate);
        // The comparison is strict, so a tie goes to the candidate that comes first in Known.
        if (!nearest || distance < best) {
            nearest = &candidate;
            best = distance;
        }
    }
    return nearest ? "; the nearest known one is " + *nearest : std::string();
}

TLayoutValue ParseValue(const std::string& Text) {
    if (Text.empty()) {
        throw ELayoutValue("the value is missing");
    }
    const char first = Text.front();
    // The first character picks the form; a bare word such as True becomes an identifier value,
    // whose meaning is the setter's to judge.
    if (first == '\'') {
        return ParseString(Text);
    }
    if (first == '[') {
        return ParseSet(Text);
    }
    // "+5" is neither a number start nor an identifier, so it reaches the final error.
    if (first == '-' || std::isdigit(static_cast<unsigned char>(first))) {
        return ParseInteger(Text);
    }
    if (IsIdentifier(Text)) {
        return TLayoutValue::Identifier(Text);
    }
    throw ELayoutValue("expected an integer, a 'string', a name or []");
}

// Holds one reading's state: the stack of open objects, the child names used, the current line,
// and the resolutions setters defer. As the TReadingContext passed to every setter, it gives them
// the form as root and its published members.
class TLayoutReader : public TReadingContext {
public:
    TLayoutReader(TForm& Form, const TClassRegistry& Classes, const std::string& Resource)
        : form_(Form), classes_(Classes), resource_(Resource) {}

    void Read(const std::string& Text) { ReadLines(Text); }

    TComponent& Root() const override { return form_; }

    const TPublished& Published() const override { return form_.Published(); }

    void AfterReading(std::function<void()> Resolve) override {
        // Records this line, property and value as written, so a failure during the later
        // resolution is reported at the property line that asked for it.
        deferred_.push_back({std::move(Resolve), line_, property_, valueText_});
    }

private:
    void ReadLines(const std::string& Text) {
        std::stringstream stream(Text);
        std::string raw;
        // line_ counts blank lines too, so reported numbers match the file.
        while (std::getline(stream, raw)) {
            ++line_;
            const std::string text = Trim(raw);
            if (text.empty()) {
                continue;
            }
            // Once the root's end is read, only blank lines may follow.
            if (rootClosed_) {
                Fail(FirstWord(text), "comes after the end of the form's object");
            }
            // "object" must be followed by a space, a tab or nothing, so a line such as
            // "objectives = 1" is read as a property.
            if (text.rfind("object", 0) == 0 &&
                (text.size() == 6 || text[6] == ' ' || text[6] == '\t')) {
                BeginObject(text);
            } else if (text == "end") {
                EndObject();
            } else {
                SetProperty(text);
            }
        }
        // Only the innermost unclosed object is reported, at its own object line.
        if (!open_.empty()) {
            const TOpenObject& unclosed = open_.back();
            Fail(unclosed.line, unclosed.name, "object has no 'end'");
        }
        // Text with no object line fails at the last line read, with no word.
        if (!rootClosed_) {
            Fail(line_, "", "there is no object");
        }
        // Deferred resolutions run in the order they were recorded, once every object exists; the
        // first failure stops the reading.
        for (const TDeferred& deferred : deferred_) {
            try {
                deferred.resolve();
            } catch (const std::exception& error) {
                Fail(deferred.line, deferred.valueText, deferred.property + ": " + error.what());
            }
        }
    }

    struct TDeferred {
        std::function<void()> resolve;
        int line;
        std::string property;
        std::string valueText;
    };

    struct TOpenObject {
        TComponent* component;
        std::string className; // whose properties apply
        std::string name;
        int line;
    };

    [[noreturn]] void Fail(const std::string& Word, const std::string& Problem) const {
        Fail(line_, Word, Problem);
    }
    [[noreturn]] void Fail(int Line, const std::string& Word, const std::string& Problem) const {
        throw ELayoutError(resource_, Line, Word, Problem);
    }

    // Up to the first space, tab or '=': "Left=5" gives "Left".
    static std::string FirstWord(const std::string& Text) {
        return Text.substr(0, Text.find_first_of(" \t="));
    }

    void BeginObject(const std::string& Text) {
        // "object Label1: TLabel" gives name "Label1" and class "TLabel"; with no colon the class
        // is empty and the check below fails on the name.
        const std::string rest = Trim(Text.substr(6));
        const auto colon = rest.find(':');
        const std::string name = Trim(rest.substr(0, colon));
        const std::string className =
            colon == std::string::npos ? std::string() : Trim(rest.substr(colon + 1));
        if (!IsIdentifier(name)) {
            Fail(name.empty() ? "object" : name, "expected 'object Name: TClass'");
        }
        if (!IsIdentifier(className)) {
            Fail(className.empty() ? name : className, "expected 'object Name: TClass'");
        }
        // The root's properties are looked up as TForm's, whatever class the form itself names.
        if (open_.empty()) {
            if (className != form_.ClassName()) {
                Fail(className, "the form's object must be of class " + form_.ClassName());
            }
            form_.SetName(name);
            open_.push_back({&form_, "TForm", name, line_});
            return;
        }
        // Only a form holds other objects: nothing else here can show a control, and a
        // component inside another would silently become the form's.
        const TOpenObject& parent = open_.back();
        if (parent.component != &form_) {
            Fail(name, "is inside " + parent.name + ", a " + parent.className +
                           ", which cannot hold other objects; only the form can");
        }
        const TClassInfo* info = classes_.FindClass(className);
        if (!info) {
            Fail(className, "unknown class" + Nearest(className, classes_.CreatableClassNames()));
        }
        if (!info->Create) {
            Fail(className, "cannot be created from a layout");
        }
        // The comparison is exact, so names that differ only in case are distinct; the root's name
        // is checked on its own, as it is not in names_.
        if (!names_.insert(name).second || name == form_.Name()) {
            Fail(name, "the name is used twice");
        }
        TComponent* component = nullptr;
        try {
            // If creation throws, component stays null and the error names the class; a throw from
            // SetName or AssignField names the object.
            component = form_.CreateComponent(info->Create);
            component->SetName(name);
            form_.Published().AssignField(name, component);
        } catch (const std::exception& error) {
            Fail(component ? name : className, error.what());
        }
        // The new object receives the property lines that follow until its end.
        open_.push_back({component, className, name, line_});
    }

    void EndObject() {
        if (open_.empty()) {
            Fail("end", "there is no object to end");
        }
        // Popping the root marks the form closed.
        open_.pop_back();
        rootClosed_ = open_.empty();
    }

    void SetProperty(const std::string& Text) {
        // The split is at the first '=', so in "Caption = 'a=b'" the value is "'a=b'".
        const auto equals = Text.find('=');
        if (equals == std::string::npos) {
            Fail(FirstWord(Text), "expected 'Property = value', 'object' or 'end'");
        }
        const std::string property = Trim(Text.substr(0, equals));
        const std::string valueText = Trim(Text.substr(equals + 1));
        if (!IsPropertyPath(property)) {
            Fail(property.empty() ? "=" : property, "expected a property name before '='");
        }
        // A property before any object line has nothing to set.
        if (open_.empty()) {
            Fail(property, "a property outside any object");
        }
        const TOpenObject& target = open_.back();
        const TPropertySetter* setter = classes_.FindProperty(target.className, property);
        if (!setter) {
            Fail(property, "unknown property of " + target.className +
                               Nearest(property, classes_.PropertyNames(target.className)));
        }
        // These are set before the setter runs, so an AfterReading call from inside it captures
        // this line.
        property_ = property;
        valueText_ = valueText;
        try {
            (*setter)(*target.component, ParseValue(valueText), *this);
        } catch (const std::exception& error) {
            // The word is the value as written, so Describe shows a string in its own quotes.
            Fail(valueText, property + ": " + error.what());
        }
    }

    TForm& form_;
    const TClassRegistry& classes_;
    // A reference: the reader must not outlive Resource, which holds within ReadLayout's one call.
    const std::string& resource_;
    int line_ = 0;
    bool rootClosed_ = false;
    std::vector<TOpenObject> open_;
    std::set<std::string> names_;
    std::string property_; // the property being set, and its value as written
    std::string valueText_;
    std::vector<TDeferred> deferred_;
};

} // namespace

void ReadLayout(TForm& Form, const TClassRegistry& Classes, const std::string& Resource,
                const std::string& Text) {
    // A property line may raise an event (a spin edit's Value, its OnChange) before the lines
    // that create what the handler uses; no handler runs until the form is whole.
    TLoading loading(Form);
    // The reader is a temporary that lives only through Read.
    TLayoutReader(Form, Classes, Resource).Read(Text);
    // Not reached when reading throws.
    loading.Done();
}

void LoadLayout(TForm& Form, const TClassRegistry& Classes) {
    const std::string& resource = Form.LayoutResource();
    QFile file(QString::fromStdString(resource));
    if (!file.exists()) {
        throw ELayoutError(resource, 0, "", "there is no such layout resource");
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw ELayoutError(resource, 0, "", "cannot be read: " + file.errorString().toStdString());
    }
    const QByteArray text = file.readAll();
    // The bytes are passed on undecoded; the reader works on bytes.
    ReadLayout(Form, Classes, resource, text.toStdString());
}
