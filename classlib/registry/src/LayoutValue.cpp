/*
 * Builds the right-hand sides of property lines and reads them back. Each factory sets the kind
 * along with just the part that kind needs. Each accessor throws ELayoutValue, saying what it
 * expected, when the kind or the range does not fit.
 */
#include "LayoutValue.h"

#include <limits>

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

TLayoutValue TLayoutValue::EmptySet() {
    TLayoutValue value;
    value.kind_ = TKind::EmptySet;
    return value;
}

int TLayoutValue::AsInteger() const {
    // AsInt64 checks the kind first. After that, 2147483648 fails the range check while
    // -2147483648 is taken.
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
    // Case matters: true or 1 throws.
    if (kind_ == TKind::Identifier && text_ == "True") {
        return true;
    }
    if (kind_ == TKind::Identifier && text_ == "False") {
        return false;
    }
    throw ELayoutValue("expected True or False");
}

// A setter calls this only to insist that the value is []; nothing is stored for this kind.
void TLayoutValue::AsEmptySet() const {
    if (kind_ != TKind::EmptySet) {
        throw ELayoutValue("expected []");
    }
}
