#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "infra/prompts.h"
#include "tools/brvlog/log_viewer.h"

// A scripted prompt seam: file choosers answer from a queue (an empty entry
// means "cancelled") and remember what they were asked.
class ScriptedFiles : public Prompts {
public:
    std::vector<std::optional<std::string>> answers;
    std::vector<FileChoice> asked;

    PromptAnswer Ask(PromptOwner, const std::string&, const std::string&, PromptButtons,
                     PromptIcon) override {
        return PromptAnswer::Cancel;
    }
    std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override {
        return Answer(choice);
    }
    std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override {
        return Answer(choice);
    }

private:
    std::optional<std::string> Answer(const FileChoice& choice) {
        asked.push_back(choice);
        if (answers.empty()) return std::nullopt;
        std::optional<std::string> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// The simulated board opened under the manual clock, every owned state at
// its program-start value, the log read back through a viewer and the file
// choosers scripted.
class BoardFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Complete log lines written since the last call, without their "\n".
    std::vector<std::string> TakeLog();
    // Text written after the last complete line.
    std::string TakePartialLog();
    // Lines of TakeLog() that start with the prefix.
    static std::vector<std::string> Starting(const std::vector<std::string>& lines,
                                             const std::string& prefix);

    ScriptedFiles files;

private:
    LogViewer viewer_;
};
