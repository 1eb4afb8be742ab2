#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "infra/prompts.h"
#include "tools/brvlog/log_viewer.h"

// A scripted prompt seam: records every question and file choice, answers
// from queues (Ok, or "cancelled", when a queue is empty) and may run a step
// while "the box is open".
class ScriptedPrompts : public Prompts {
public:
    struct Question {
        PromptOwner owner;
        std::string text;
        std::string caption;
        PromptButtons buttons;
        PromptIcon icon;
    };

    std::vector<Question> questions;
    std::deque<PromptAnswer> answers;
    std::vector<FileChoice> file_choices;
    std::deque<std::optional<std::string>> files;
    std::function<void()> while_open;

    PromptAnswer Ask(PromptOwner owner, const std::string& text, const std::string& caption,
                     PromptButtons buttons, PromptIcon icon) override;
    std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
    std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override;

private:
    std::optional<std::string> NextFile(const FileChoice& choice);
};

// A factory-fresh simulated board on the manual clock, every module's state
// at its program-start value, no settings file and no goto memory, the log
// read back through a viewer and the prompts scripted.
class ShellFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Complete log lines written since the last call, without "\n".
    std::vector<std::string> TakeLog();
    static std::vector<std::string> Starting(const std::vector<std::string>& lines,
                                             const std::string& prefix);
    static bool Has(const std::vector<std::string>& lines, const std::string& line);

    // Writes one key into section "stagetune" of the settings file.
    static void WriteStagetuneSetting(const std::string& key, const std::string& value);

    ScriptedPrompts prompts;

private:
    LogViewer viewer_;
};
