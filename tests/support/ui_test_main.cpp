/*
 * Runs widget tests under one QApplication; the platform must be chosen before it is built, and a
 * caller's QT_QPA_PLATFORM wins.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
    testenv::SetUpProcessEnvironment();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    testenv::TearDownProcessEnvironment();
    return result;
}
