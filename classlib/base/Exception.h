#pragma once

// The root of every failure the class library reports to its caller, so that one handler catches
// them all; each kind the caller may want to tell apart derives from it with a name that begins
// with E. Its message says what went wrong, in words fit for a person.
//
// It is a std::runtime_error rather than a bare std::exception: that class already keeps the
// message, copies without throwing (which an exception in flight needs) and answers what(), and
// whatever catches the standard library's runtime failures catches these too. A programming
// error, a call the library's rules forbid, stays a std::logic_error: no caller handles that.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}

    std::string Message() const { return what(); }
};
