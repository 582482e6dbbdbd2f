#pragma once

// A value as a layout description writes it, which a property setter reads as the kind it takes.

#include "Exception.h"

#include <cstdint>
#include <string>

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
