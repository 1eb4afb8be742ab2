#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "infra/prompts.h"
#include "tools/brvlog/log_viewer.h"

// Records every question; answers from a queue (Cancel when it is empty) and
// may run a step while "the box is open".
class ScriptedPrompts : public Prompts {
public:
    struct Question {
        std::string text;
        std::string caption;
        PromptButtons buttons;
    };

    std::vector<Question> questions;
    std::deque<PromptAnswer> answers;
    std::function<void()> while_open;

    PromptAnswer Ask(PromptOwner, const std::string& text, const std::string& caption,
                     PromptButtons buttons, PromptIcon) override {
        questions.push_back({text, caption, buttons});
        if (while_open) while_open();
        if (answers.empty()) return PromptAnswer::Cancel;
        PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> ChooseSaveFile(const FileChoice&) override { return {}; }
};

// A factory-fresh simulated board on the manual clock, every controller
// state at its program-start value, no settings file, the log read back
// through a viewer and the prompts scripted.
class ControllerTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Complete log lines written since the last call, without "\n".
    std::vector<std::string> TakeLog();
    static std::vector<std::string> Starting(const std::vector<std::string>& lines,
                                             const std::string& prefix);
    static bool Has(const std::vector<std::string>& lines, const std::string& line);

    // Replaces the settings file with the given INI text.
    static void WriteSettings(const std::string& ini_text);

    // The board's user area (RAM) and its flash copy, word by word.
    static std::vector<uint32_t> UserWords();
    static std::vector<uint32_t> FlashUserWords();
    static void FillUserWords(uint32_t pattern);

    // The probe answered and every board-derived value read, as after start-up.
    static void BringBoardUp();

    ScriptedPrompts prompts;

private:
    LogViewer viewer_;
};
