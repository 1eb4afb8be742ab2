#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/board_test.h"

// The shared board fixture with the driver opened, plus access to the
// board's user area.
class ControllerTest : public BoardTest {
protected:
    void SetUp() override;

    // The board's user area (RAM) and its flash copy, word by word.
    static std::vector<uint32_t> UserWords();
    static std::vector<uint32_t> FlashUserWords();
    static void FillUserWords(uint32_t pattern);

    // The probe answered and every board-derived value read, as after start-up.
    static void BringBoardUp();
};
