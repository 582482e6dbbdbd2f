// main() for tests that need the platform. Listing the tests must work without a display, so the
// platform is made only when tests are about to run. Built twice: for the tests of the
// application and above, the class library's application object is started on it as well.

#ifdef QUOLTERA_TEST_APPLICATION
#include "Application.h"
#endif

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication app(argc, argv);
#ifdef QUOLTERA_TEST_APPLICATION
    Application->Initialize();
    const int result = RUN_ALL_TESTS();
    Application->Finalize(); // forms go before the platform they live on
    return result;
#else
    return RUN_ALL_TESTS();
#endif
}
