/*
 * Brings up the board side of the program and leaves the results in globals. The tester flag comes
 * from the settings alone, while the other reads happen only after OpenBoard has succeeded. The
 * output bytes are sent by a separate call, from whatever the globals hold then.
 */
#include "app/startup.h"

#include "app/version.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/log_channel.h"
#include "infra/setting_keys.h"
#include "infra/settings.h"
#include "lighting/lamp_control.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"

// Fixed when this file is compiled; rebuilding other files alone leaves it unchanged.
const char* BuildDate() { return __DATE__; }
const char* BuildTime() { return __TIME__; }

uint8_t ReadTesterMode() {
    // Only the low byte counts: 256 becomes 0 and leaves the tester mode off.
    g_tester_mode = static_cast<uint8_t>(ReadSettingInt(setting::kBrevantTester));
    if (g_tester_mode != 0) {
        g_log << "BRV_TEST is 1\n";
        g_log << "stagetune compile date:" << BuildDate() << "\n";
        g_log << "stagetune compile time:" << BuildTime() << "\n";
        g_log << "ApplicationVersion:" << kApplicationVersion << "\n";
        g_log << "ApplicationDate:" << kApplicationDate << "\n";
        g_log << "Username of Builder:"
              << "unknown"
              << "\n";
    }
    return g_tester_mode;
}

bool OpenBoardAndReadState(BoardVersionTexts& versions) {
    // On failure g_board_installed keeps its earlier value.
    if (!OpenBoard(versions)) return false;
    g_board_installed = 1;
    ReadAllParams();
    ReadUserData();
    RecomputeResolution();
    LoadGotoMemory();
    return true;
}

void WriteExternOutputs() { QBC_SetExternIO(0, g_extern_out0, g_extern_out1); }
