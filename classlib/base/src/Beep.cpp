/*
 * Sounds the beep through one replaceable static function, falling back to the platform's beep
 * while that function is empty.
 */
#include "Beep.h"

#include <QApplication>

namespace {
std::function<void()>& BeepFunction() {
    static std::function<void()> function;
    return function;
}
} // namespace

void Beep() {
    if (const auto& function = BeepFunction()) {
        function();
    } else {
        QApplication::beep();
    }
}

std::function<void()> SetBeepFunction(std::function<void()> Function) {
    return std::exchange(BeepFunction(), std::move(Function));
}
