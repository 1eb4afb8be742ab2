#include "tests/params/board_fixture.h"

#include <filesystem>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "homing/homing_state.h"
#include "infra/clock.h"
#include "infra/settings.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "sim/board_control.h"

void BoardFixture::SetUp() {
    UseManualClock();
    sim::Board::FactoryRestart();
    ResetParamState();
    InitUserData();
    InitBoardConnectionState();
    InitMotionPrimitives();
    InitHomingState();
    ResetGotoMemory();
    // The settings store writes only into an existing folder.
    std::filesystem::create_directories(std::filesystem::path(GetSettingsPath()).parent_path());
    WriteSetting("UserOutputFormat", "0");
    InstallPrompts(&files);
    std::string error;
    ASSERT_TRUE(viewer_.Open(&error)) << error;
    ASSERT_NE(QBC_OpenDrv(), 0);
    ASSERT_TRUE(IsQBCBoardLoaded(true));
    RecomputeResolution();
    TakeLog();
}

void BoardFixture::TearDown() {
    InstallPrompts(nullptr);
    QBC_CloseDrv();
    viewer_.Close();
    UseRealClock();
}

std::vector<std::string> BoardFixture::TakeLog() { return viewer_.Poll(); }

std::string BoardFixture::TakePartialLog() {
    viewer_.Poll();
    return viewer_.TakePartial();
}

std::vector<std::string> BoardFixture::Starting(const std::vector<std::string>& lines,
                                                const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}
