/*
 * Builds the values that layout lines give and formats the reader's errors. It also keeps the
 * process-wide class registry that setters and the reader share. Each TLayoutValue factory stores
 * only the part its kind needs, and each As accessor checks the kind before handing that part
 * back. Lookups in the registry walk a class's Parent chain, so properties of ancestors are found
 * too.
 */
#include "Layout.h"

#include "Form.h"
#include "LayoutProperties.h"

#include <limits>

// ---- values ------------------------------------------------------------------------------

TLayoutValue TLayoutValue::Integer(std::int64_t Value) {
    TLayoutValue value;
    value.kind_ = TKind::Integer;
    value.integer_ = Value;
    return value;
}

TLayoutValue TLayoutValue::String(std::string Text) {
    TLayoutValue value;
    value.kind_ = TKind::String;
    value.text_ = std::move(Text);
    return value;
}

TLayoutValue TLayoutValue::Identifier(std::string Name) {
    TLayoutValue value;
    value.kind_ = TKind::Identifier;
    value.text_ = std::move(Name);
    return value;
}

TLayoutValue TLayoutValue::Set(std::vector<std::string> Items) {
    TLayoutValue value;
    value.kind_ = TKind::Set;
    value.items_ = std::move(Items);
    return value;
}

int TLayoutValue::AsInteger() const {
    // AsInt64 runs first, so a value of another kind reports "expected an integer" before any
    // range check. The value 3000000000 passes that check and then fails here.
    const std::int64_t value = AsInt64();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw ELayoutValue("expected an integer that fits in 32 bits");
    }
    return static_cast<int>(value);
}

std::int64_t TLayoutValue::AsInt64() const {
    if (kind_ != TKind::Integer) {
        throw ELayoutValue("expected an integer");
    }
    return integer_;
}

const std::string& TLayoutValue::AsString() const {
    if (kind_ != TKind::String) {
        throw ELayoutValue("expected a 'quoted string'");
    }
    return text_;
}

const std::string& TLayoutValue::AsIdentifier() const {
    if (kind_ != TKind::Identifier) {
        throw ELayoutValue("expected a name");
    }
    return text_;
}

bool TLayoutValue::AsBoolean() const {
    // Only the exact spellings True and False are taken; true or the integer 1 throws.
    if (kind_ == TKind::Identifier && text_ == "True") {
        return true;
    }
    if (kind_ == TKind::Identifier && text_ == "False") {
        return false;
    }
    throw ELayoutValue("expected True or False");
}

const std::vector<std::string>& TLayoutValue::AsSet() const {
    if (kind_ != TKind::Set) {
        throw ELayoutValue("expected a [set]");
    }
    return items_;
}

// ---- errors ------------------------------------------------------------------------------

namespace {

// resource:line: 'word': problem. A string value is shown as written, already in its quotes;
// an error of the whole resource has no line, one at the end of the text no word.
std::string Describe(const std::string& Resource, int Line, const std::string& Word,
                     const std::string& Problem) {
    std::string message = Resource;
    if (Line > 0) {
        message += ":" + std::to_string(Line);
    }
    message += ": ";
    if (!Word.empty()) {
        // A word that starts with a quote or # is printed as written, without a second pair of
        // quotes.
        const bool quoted = Word.front() == '\'' || Word.front() == '#';
        message += (quoted ? Word : "'" + Word + "'") + ": ";
    }
    return message + Problem;
}

} // namespace

ELayoutError::ELayoutError(const std::string& Resource, int Line, const std::string& Word,
                           const std::string& Problem)
    : std::runtime_error(Describe(Resource, Line, Word, Problem)), resource_(Resource), line_(Line),
      word_(Word) {}

// ---- the class registry ------------------------------------------------------------------

namespace {
std::map<std::string, TClassInfo>& Registry() {
    // The map is a function-local static, built on first use, so static TClassRegistration objects
    // in other source files can register whichever file is initialised first.
    static std::map<std::string, TClassInfo> registry;
    return registry;
}
} // namespace

void RegisterClass(TClassInfo Info) {
    // The name is copied before the move because Info goes into the map. Registering a name again
    // replaces the earlier entry.
    std::string name = Info.Name;
    Registry().insert_or_assign(std::move(name), std::move(Info));
}

const TClassInfo* FindClass(const std::string& Name) {
    auto it = Registry().find(Name);
    return it == Registry().end() ? nullptr : &it->second;
}

const TPropertySetter* FindProperty(const std::string& ClassName, const std::string& Property) {
    // The search takes the own class first and then each Parent in turn, so a nearer class's
    // setter hides an inherited one of the same name.
    for (const TClassInfo* info = FindClass(ClassName); info; info = FindClass(info->Parent)) {
        if (auto it = info->Properties.find(Property); it != info->Properties.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

// Only classes with a factory are listed, in name order because the map is ordered.
std::vector<std::string> CreatableClassNames() {
    std::vector<std::string> names;
    for (const auto& [name, info] : Registry()) {
        if (info.Create) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> PropertyNames(const std::string& ClassName) {
    std::vector<std::string> names;
    // Own properties come first, then each ancestor's. A name registered on both a class and an
    // ancestor appears twice.
    for (const TClassInfo* info = FindClass(ClassName); info; info = FindClass(info->Parent)) {
        for (const auto& [name, setter] : info->Properties) {
            names.push_back(name);
        }
    }
    return names;
}

TNotifyEvent BindHandler(TForm& Form, const TLayoutValue& Value) {
    return Form.FindHandler(Value.AsIdentifier());
}

TColor ColorValue(const TLayoutValue& Value) {
    // An integer is a colour only from 0 to 0xFFFFFF, so 0x1000000 or -1 throws. Any other value
    // must be one of the five names, or EnumValue throws and lists them.
    if (Value.Kind() == TLayoutValue::TKind::Integer) {
        const std::int64_t color = Value.AsInt64();
        if (color < 0 || color > 0xFFFFFF) {
            throw ELayoutValue("expected a colour from 0 to $FFFFFF");
        }
        return static_cast<TColor>(color);
    }
    return EnumValue<TColor>(Value, {{"clBlack", clBlack},
                                     {"clWhite", clWhite},
                                     {"clWindow", clWindow},
                                     {"clWindowText", clWindowText},
                                     {"clBtnFace", clBtnFace}});
}
