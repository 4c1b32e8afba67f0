#include "app/application.h"
#include "platform/leakcheck.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    platform::checkLeaksWhenMainReturns();
    // The tests that start the real program or read the tree find them here.
    setenv("DORSVAL_BINARY", DORSVAL_BUILT_BINARY, 0);
    setenv("DORSVAL_SOURCE", DORSVAL_SOURCE_DIR, 0);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
