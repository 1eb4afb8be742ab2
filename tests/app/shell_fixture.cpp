#include "tests/app/shell_fixture.h"

#include <filesystem>

#include "app/shell_state.h"
#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/move_status.h"
#include "controller/user_data.h"
#include "homing/homing_state.h"
#include "infra/clock.h"
#include "infra/settings.h"
#include "motion/goto_diagnostics.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

PromptAnswer ScriptedPrompts::Ask(PromptOwner owner, const std::string& text,
                                  const std::string& caption, PromptButtons buttons,
                                  PromptIcon icon) {
    questions.push_back({owner, text, caption, buttons, icon});
    if (while_open) while_open();
    if (answers.empty()) return PromptAnswer::Ok;
    const PromptAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPrompts::ChooseOpenFile(const FileChoice& choice) {
    return NextFile(choice);
}

std::optional<std::string> ScriptedPrompts::ChooseSaveFile(const FileChoice& choice) {
    return NextFile(choice);
}

std::optional<std::string> ScriptedPrompts::NextFile(const FileChoice& choice) {
    file_choices.push_back(choice);
    if (files.empty()) return std::nullopt;
    std::optional<std::string> file = files.front();
    files.pop_front();
    return file;
}

void ShellFixture::SetUp() {
    UseManualClock();
    sim::Board::FactoryRestart();
    std::error_code ignored;
    fs::remove_all(fs::path(GetSettingsPath()).parent_path(), ignored);
    fs::remove(GotoMemoryPath(), ignored);
    ResetParamState();
    InitBoardConnectionState();
    InitUserData();
    InitMotionPrimitives();
    InitMoveStatus();
    InitHomingState();
    ResetGotoMemory();
    ResetGotoDiagnostics();
    InitShellState();
    InstallPrompts(&prompts);
    ASSERT_TRUE(viewer_.Open());
    viewer_.Poll();
}

void ShellFixture::TearDown() {
    InstallPrompts(nullptr);
    viewer_.Close();
    UseRealClock();
}

std::vector<std::string> ShellFixture::TakeLog() { return viewer_.Poll(); }

std::vector<std::string> ShellFixture::Starting(const std::vector<std::string>& lines,
                                                const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
}

bool ShellFixture::Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void ShellFixture::WriteStagetuneSetting(const std::string& key, const std::string& value) {
    const fs::path path = GetSettingsPath();
    fs::create_directories(path.parent_path());
    WriteSetting(key, value);
}
