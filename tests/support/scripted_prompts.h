#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "infra/prompts.h"

// The prompt seam for tests: records every question and file choice, answers
// from queues (`when_empty`, or "cancelled" for a chooser, once a queue is
// used up) and may run a step while "the box is open", as timers do under a
// modal box.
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
    PromptAnswer when_empty = PromptAnswer::Cancel;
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
