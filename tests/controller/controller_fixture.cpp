/*
 * Prepares the simulated board for the controller tests: the base fixture runs first, then the
 * driver is opened, and the word helpers go through it to board 0. The flash helper asks the
 * simulator instead.
 */
#include "tests/controller/controller_fixture.h"

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "sim/board_control.h"

void ControllerTest::SetUp() {
    BoardTest::SetUp();
    ASSERT_NE(QBC_OpenDrv(), 0);
}

std::vector<uint32_t> ControllerTest::UserWords() {
    std::vector<uint32_t> words(QBC_USER_WORD_COUNT);
    // The index is the word number, so words[15] is user word 15.
    for (int i = 0; i < QBC_USER_WORD_COUNT; ++i) QBC_GetUserWord(0, i, &words[i]);
    return words;
}

std::vector<uint32_t> ControllerTest::FlashUserWords() {
    std::vector<uint32_t> words(QBC_USER_WORD_COUNT);
    for (int i = 0; i < QBC_USER_WORD_COUNT; ++i) words[i] = sim::Board::FlashUserWord(i);
    return words;
}

void ControllerTest::FillUserWords(uint32_t pattern) {
    for (int i = 0; i < QBC_USER_WORD_COUNT; ++i) QBC_SetUserWord(0, i, pattern);
}

void ControllerTest::BringBoardUp() { ASSERT_TRUE(IsQBCBoardLoaded(true)); }
