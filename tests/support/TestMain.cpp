// main() for tests that need a QApplication. Listing the tests must work without a display, so
// the application is made only when tests are about to run.

#include "Application.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication app(argc, argv);
    Application->Initialize();
    const int result = RUN_ALL_TESTS();
    Application->Finalize(); // forms go before the platform they live on
    return result;
}
