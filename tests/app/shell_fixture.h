#pragma once

#include "tests/support/board_test.h"

// The shared board fixture for the shell: the driver is left closed (the
// main window's start-up opens it) and an unscripted message box answers OK.
class ShellFixture : public BoardTest {
protected:
    void SetUp() override;
};
