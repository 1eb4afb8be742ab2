/*
 * Gives each test a fresh start: manual clock, factory board, empty settings folder, reset process
 * state, scripted prompts and an open log viewer. Tests that need the board call
 * OpenBoardAsAtStartUp, which fills the program's parameters and user data from it. Log text
 * passes through the viewer's channel and is consumed by reading, so leftovers are drained during
 * set-up. TearDown undoes what outlives the fixture object.
 */
#include "tests/support/board_test.h"

#include <algorithm>
#include <filesystem>

#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/move_status.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/process_state.h"
#include "infra/settings.h"
#include "motion/goto_diagnostics.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

void ResetCoreState() { ResetProcessState(); }

void BoardTest::SetUp() {
    UseManualClock();
    sim::Board::FactoryRestart();
    std::error_code ignored;
    // Default settings, in the folder a first run leaves behind.
    const fs::path settings_folder = fs::path(GetSettingsPath()).parent_path();
    // Errors are ignored because the folder or the file may well not exist yet.
    fs::remove_all(settings_folder, ignored);
    fs::create_directories(settings_folder, ignored);
    fs::remove(GotoMemoryPath(), ignored);
    ResetCoreState();
    InstallPrompts(&prompts);
    std::string error;
    ASSERT_TRUE(viewer_.Open(&error)) << error;
    viewer_.Poll();  // what earlier tests left in the channel
    viewer_.TakePartial();
}

void BoardTest::OpenBoardAsAtStartUp() {
    BoardVersionTexts versions;
    ASSERT_TRUE(OpenBoard(versions));
    // Noted right after opening, so that TearDown closes the driver even if a later step fails.
    opened_board_ = true;
    g_board_installed = 1;
    ReadAllParams();
    ReadUserData();
    RecomputeResolution();
    ApplyStartupDefaults();
    // Discards the messages of the start-up, so a test sees only the lines it causes itself.
    TakeLog();
}

void BoardTest::TearDown() {
    if (opened_board_) QBC_CloseDrv();
    opened_board_ = false;
    SetSleepHook(nullptr, nullptr);
    InstallPrompts(nullptr);
    viewer_.Close();
    UseRealClock();
}

int32_t BoardTest::BoardParam(int number) {
    int32_t value = 0;
    QBC_GetParam(0, number, &value);
    return value;
}

// Writes the board and the program's copy in g_params together; with only one of them changed, the
// code under test would work with two different values. The number must be a valid index of
// g_params.
void BoardTest::SetBoardParam(int number, int32_t value) {
    QBC_SetParam(0, number, value);
    g_params[number] = value;
}

std::vector<std::string> BoardTest::TakeLog() { return viewer_.Poll(); }

std::string BoardTest::TakePartialLog() {
    // Poll brings in the pending text first; the complete lines it returns are dropped, and only
    // the unfinished last line is handed back.
    viewer_.Poll();
    return viewer_.TakePartial();
}

std::vector<std::string> BoardTest::Starting(const std::vector<std::string>& lines,
                                             const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
}

// Compares whole lines; use Starting to match just the beginning.
bool BoardTest::Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void BoardTest::WriteSettings(const std::string& ini_text) {
    testenv::WriteFile(GetSettingsPath(), ini_text);
}

void BoardTest::WriteStagetuneSetting(const std::string& key, const std::string& value) {
    // Creates the folder if a test has removed it; an existing one is left as it is.
    fs::create_directories(fs::path(GetSettingsPath()).parent_path());
    WriteSetting(key, value);
}
