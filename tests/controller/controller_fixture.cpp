#include "tests/controller/controller_fixture.h"

#include <filesystem>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/move_status.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "homing/homing_state.h"
#include "infra/clock.h"
#include "infra/settings.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/support/test_env.h"

void ControllerTest::SetUp() {
    UseManualClock();
    std::filesystem::remove(GetSettingsPath());
    sim::Board::FactoryRestart();
    ASSERT_NE(QBC_OpenDrv(), 0);
    InitBoardConnectionState();
    InitUserData();
    InitMotionPrimitives();
    InitMoveStatus();
    InitHomingState();
    ResetParamState();
    InstallPrompts(&prompts);
    ASSERT_TRUE(viewer_.Open());
    viewer_.Poll();  // what earlier tests left in the channel
    viewer_.TakePartial();
}

void ControllerTest::TearDown() {
    SetSleepHook(nullptr, nullptr);
    InstallPrompts(nullptr);
    viewer_.Close();
    UseRealClock();
}

std::vector<std::string> ControllerTest::TakeLog() { return viewer_.Poll(); }

std::vector<std::string> ControllerTest::Starting(const std::vector<std::string>& lines,
                                                  const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
}

bool ControllerTest::Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void ControllerTest::WriteSettings(const std::string& ini_text) {
    testenv::WriteFile(GetSettingsPath(), ini_text);
}

std::vector<uint32_t> ControllerTest::UserWords() {
    std::vector<uint32_t> words(QBC_USER_WORD_COUNT);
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
