#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scripted_prompts.h"
#include "tools/brvlog/log_viewer.h"

// Every module's process-wide state back at its program-start value.
void ResetCoreState();

// A factory-fresh simulated board on the manual clock, every module's state
// at its program-start value, no settings folder and no goto memory, the log
// read back through a viewer and the prompts scripted. The driver is not
// opened: fixtures and tests do that as the program would.
class BoardTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The board opened as the main window's start-up opens it: versions
    // read, g_board_installed set, the parameters and the user data read,
    // the resolutions computed and the start-up defaults written (live
    // position latches); the log read so far is dropped. The driver
    // is closed again at the end of the test.
    void OpenBoardAsAtStartUp();

    // A parameter as the board holds it (0 when the board does not answer).
    static int32_t BoardParam(int number);
    // Sets a parameter on the board and in the mirror alike.
    static void SetBoardParam(int number, int32_t value);

    // Complete log lines written since the last call, without "\n".
    std::vector<std::string> TakeLog();
    // Text written after the last complete line.
    std::string TakePartialLog();
    static std::vector<std::string> Starting(const std::vector<std::string>& lines,
                                             const std::string& prefix);
    static bool Has(const std::vector<std::string>& lines, const std::string& line);

    // Replaces the settings file (creating its folder) with the given INI text.
    static void WriteSettings(const std::string& ini_text);
    // Writes one key into section "stagetune", creating the settings folder.
    static void WriteStagetuneSetting(const std::string& key, const std::string& value);

    ScriptedPrompts prompts;

private:
    LogViewer viewer_;
    bool opened_board_ = false;
};
