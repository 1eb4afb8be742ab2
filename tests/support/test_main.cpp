/*
 * Makes the scratch environment before any test runs and removes it after the last.
 */
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
    testenv::SetUpProcessEnvironment();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    testenv::TearDownProcessEnvironment();
    return result;
}
