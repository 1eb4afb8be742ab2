#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/sim/sim_fixture.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using FlashTest = SimBoardTest;

constexpr int kTargetWindowY = 100;

uint32_t UserWord(int index) {
    uint32_t value = 0;
    EXPECT_EQ(QBC_GetUserWord(0, index, &value), 1);
    return value;
}

// A 32-bit item of the program's user data block at byte offset b.
uint32_t BlockWord(int offset) {
    int address = 60 + offset;
    int word = address / 4;
    int lane = address % 4;
    if (lane == 0) return UserWord(word);
    return UserWord(word) >> (8 * lane) | UserWord(word + 1) << (32 - 8 * lane);
}

float BlockFloat(int offset) {
    uint32_t bits = BlockWord(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t FlashStatusValue(int index) {
    int32_t value = 0;
    EXPECT_EQ(QBC_GetSystemValue(0, index, &value), 1);
    return value;
}

TEST_F(FlashTest, SavedParametersSurviveARestartUnsavedOnesDoNot) {
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY + 1, 777), 1);  // not saved
    sim::Board::Restart();
    EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Loaded);
    EXPECT_EQ(Param(kTargetWindowY), 20);
    EXPECT_NE(Param(kTargetWindowY + 1), 777);
}

TEST_F(FlashTest, ResetBoardReloadsWorkingParametersAndUserWordsFromFlash) {
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    ASSERT_EQ(QBC_SetUserWord(0, 20, 0x12345678u), 1);
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_SaveUserWords(0), 1);
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 55), 1);
    ASSERT_EQ(QBC_SetUserWord(0, 20, 1), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, 0, 5000), 1);
    AdvanceClock(1000);
    ASSERT_EQ(QBC_ResetBoard(0), 1);
    EXPECT_EQ(Param(kTargetWindowY), 20);
    EXPECT_EQ(UserWord(20), 0x12345678u);
    EXPECT_EQ(Position(0), 0);  // counters restart; the stage stays
    EXPECT_NEAR(sim::Board::StagePosition(0), 155000, 1);
}

TEST_F(FlashTest, FactoryImageHoldsAValidUserBlockAndPlausibleParameters) {
    EXPECT_EQ(UserWord(15) & 0xFF, 90u);
    EXPECT_EQ(BlockWord(101), 1000000000u);  // X software fence plus
    EXPECT_EQ(static_cast<int32_t>(BlockWord(113)), -1000000000);
    EXPECT_FLOAT_EQ(BlockFloat(125), 5.0f);                   // zoom park
    EXPECT_FLOAT_EQ(BlockFloat(55), 3.0f);                    // zoom position 1
    EXPECT_FLOAT_EQ(BlockFloat(91), 30.0f);                   // zoom position 10
    EXPECT_FLOAT_EQ(BlockFloat(151), 2.54f);                  // Z distance per revolution
    EXPECT_EQ((UserWord((60 + 135) / 4) >> 24) & 0xFF, 50u);  // X steps per revolution / 4
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(Param(58 + 40 * axis), 1000);
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_GT(Param(61 + 40 * axis), 0);
        EXPECT_GT(Param(62 + 40 * axis), 0);
        EXPECT_GT(Param(66 + 40 * axis), 0);
        EXPECT_EQ(Param(68 + 40 * axis), 1000000000);
        EXPECT_EQ(Param(69 + 40 * axis), -1000000000);
        EXPECT_NE(Param(64 + 40 * axis) & 7, 0);
    }
    EXPECT_GT(Param(37), Param(36));  // joystick X maximum above centre
    EXPECT_GT(Param(36), Param(35));
    // Stick buttons 1..3 carry the speed, axis-lock and Z-track functions.
    EXPECT_EQ(Param(1) & 0xFFF, 0x321);
    // Lamp outputs 1..7 have a current limit in percent in bits 16..23.
    for (int lamp = 26; lamp <= 32; ++lamp) {
        int limit = (Param(lamp) >> 16) & 0xFF;
        EXPECT_GT(limit, 0) << lamp;
        EXPECT_LE(limit, 100) << lamp;
    }
    // Encoders: a signal type and an interpolation code of their lists.
    for (int axis = 0; axis < 4; ++axis) EXPECT_EQ(Param(16 + axis), 0x0106);
}

TEST_F(FlashTest, DamagedFlashFilesGiveTheFactoryImage) {
    const std::string file = sim::Board::BoardFile();
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    ASSERT_EQ(QBC_SaveParams(0), 1);
    const std::string good = testenv::ReadFile(file);
    ASSERT_FALSE(good.empty());
    std::string flipped = good;
    flipped[100] ^= 0x01;
    struct Case {
        const char* name;
        std::string content;
    };
    for (const Case& c : {Case{"short", good.substr(0, good.size() / 2)}, Case{"flipped", flipped},
                          Case{"garbage", std::string(5000, 'x')}, Case{"empty", ""}}) {
        testenv::WriteFile(file, c.content);
        sim::Board::Restart();
        EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Corrupt) << c.name;
        EXPECT_EQ(Param(kTargetWindowY), 2) << c.name;  // factory value
        EXPECT_EQ(UserWord(15) & 0xFF, 90u) << c.name;
        uint32_t system = 0;
        ASSERT_EQ(QBC_GetSystemStatus(0, &system), 1);
        EXPECT_EQ(system & (QBC_SYSTEM_FLASH1_PARAM | QBC_SYSTEM_FLASH1_USER),
                  QBC_SYSTEM_FLASH1_PARAM | QBC_SYSTEM_FLASH1_USER)
            << c.name;
        EXPECT_EQ(FlashStatusValue(240), -1) << c.name;
    }
    // A save rewrites the damaged areas.
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_SaveUserWords(0), 1);
    uint32_t system = 0;
    ASSERT_EQ(QBC_GetSystemStatus(0, &system), 1);
    EXPECT_EQ(system, 0u);
    fs::remove(file);
    sim::Board::Restart();
    EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Missing);
    EXPECT_EQ(FlashStatusValue(240), 0);
}

TEST_F(FlashTest, SavesReplaceTheFileWholeAndCountTheirWrites) {
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_SaveUserWords(0), 1);
    EXPECT_EQ(FlashStatusValue(240), 2);  // parameter area, first copy
    EXPECT_EQ(FlashStatusValue(241), 1);  // user area
    EXPECT_EQ(FlashStatusValue(244), 2);  // parameter area, second copy
    EXPECT_EQ(FlashStatusValue(242), 0);
    const fs::path folder = fs::path(sim::Board::BoardFile()).parent_path();
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
    sim::Board::Restart();
    EXPECT_EQ(FlashStatusValue(240), 2);
}

TEST_F(FlashTest, AnUnwritableFlashFileFailsTheSaveAndKeepsTheFlash) {
    const std::string blocked = testenv::Root() + "/blocked";
    testenv::WriteFile(blocked, "a file where a folder should be");
    setenv("QBCSIM_BOARD_FILE", (blocked + "/board0.flash").c_str(), 1);
    sim::Board::Restart();
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    EXPECT_EQ(QBC_SaveParams(0), 0);
    EXPECT_EQ(sim::Board::FlashParam(kTargetWindowY), 2);
    EXPECT_EQ(Param(kTargetWindowY), 20);
    setenv("QBCSIM_BOARD_FILE", (testenv::Root() + "/board0.flash").c_str(), 1);
    sim::Board::Restart();
}

}  // namespace
