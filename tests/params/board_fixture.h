#pragma once

#include "tests/support/board_test.h"

// The shared board fixture with the board opened and probed as after
// start-up, the resolutions computed and a settings file that asks for the
// decimal parameter-file format.
class BoardFixture : public BoardTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
