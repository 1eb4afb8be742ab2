/*
 * Stands in for the user at prompts: each call records what was asked, runs the `while_open` step,
 * then takes the front answer of its queue. Both file choosers share one queue, in call order.
 */
#include "tests/support/scripted_prompts.h"

PromptAnswer ScriptedPrompts::Ask(PromptOwner owner, const std::string& text,
                                  const std::string& caption, PromptButtons buttons,
                                  PromptIcon icon) {
    questions.push_back({owner, text, caption, buttons, icon});
    // Before the queue is looked at, so the step can still add the answer to this question.
    if (while_open) while_open();
    if (answers.empty()) return when_empty;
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
    if (while_open) while_open();
    if (files.empty()) return std::nullopt;
    std::optional<std::string> file = files.front();
    files.pop_front();
    return file;
}
