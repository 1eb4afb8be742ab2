/*
 * Passes questions and file choices to the installed Prompts object, and without one answers at
 * once: DefaultAnswer picks the reply and file choices come back empty.
 */
#include "infra/prompts.h"

namespace {
Prompts* g_prompts = nullptr;

PromptAnswer DefaultAnswer(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok: return PromptAnswer::Ok;
        case PromptButtons::YesNo: return PromptAnswer::No;
        default: return PromptAnswer::Cancel;
    }
}
}  // namespace

// Only the pointer is kept and nothing here deletes it, so the object must outlive its use; null
// brings the default answers back.
void InstallPrompts(Prompts* prompts) { g_prompts = prompts; }
Prompts* InstalledPrompts() { return g_prompts; }

PromptAnswer AskUser(PromptOwner owner, const std::string& text, const std::string& caption,
                     PromptButtons buttons, PromptIcon icon) {
    if (!g_prompts) return DefaultAnswer(buttons);
    return g_prompts->Ask(owner, text, caption, buttons, icon);
}

std::optional<std::string> ChooseOpenFile(const FileChoice& choice) {
    if (!g_prompts) return std::nullopt;
    return g_prompts->ChooseOpenFile(choice);
}

std::optional<std::string> ChooseSaveFile(const FileChoice& choice) {
    if (!g_prompts) return std::nullopt;
    return g_prompts->ChooseSaveFile(choice);
}
