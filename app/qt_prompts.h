#pragma once

#include "infra/prompts.h"

class QWidget;

// The prompt seam over Qt: message boxes with the given text, caption,
// buttons and icon, and the file dialogs with the given title, filter,
// folder and name. A prompt owner is the QWidget the box belongs to (null:
// no owner).
class QtPrompts : public Prompts {
public:
    PromptAnswer Ask(PromptOwner owner, const std::string& text, const std::string& caption,
                     PromptButtons buttons, PromptIcon icon) override;
    std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
    std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override;
};

// The owner value a widget passes to the prompt seam.
inline PromptOwner PromptOwnerOf(const QWidget* widget) { return widget; }
