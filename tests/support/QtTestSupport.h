#pragma once

#include <QTest>
#include <chrono>

// Processes events until Condition holds or Timeout passes; true when it held.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}
