#pragma once

#include <optional>
#include <string>

// The prompt seam: message boxes and file choosers asked for by core code.
// The application installs the Qt implementation; tests install a scripted
// one that records the question and answers from a queue.

// Opaque owner of a prompt; null means "no owner window".
using PromptOwner = const void*;

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No, Retry };

struct FileChoice {
    PromptOwner owner = nullptr;
    std::string title;        // "par File to Save"
    std::string filter_name;  // "Par Files (*.par)"
    std::string pattern;      // "*.par"
    std::string initial_dir;
    std::string initial_name;  // "brv.par"
};

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual PromptAnswer Ask(PromptOwner owner, const std::string& text, const std::string& caption,
                             PromptButtons buttons, PromptIcon icon) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> ChooseOpenFile(const FileChoice& choice) = 0;
    virtual std::optional<std::string> ChooseSaveFile(const FileChoice& choice) = 0;
};

// Installs the process's prompt implementation (not owned). With none
// installed, Ask answers Cancel (No for Yes/No boxes) and the choosers
// answer "cancelled", so core code never blocks without a user.
void InstallPrompts(Prompts* prompts);
Prompts* InstalledPrompts();

PromptAnswer AskUser(PromptOwner owner, const std::string& text, const std::string& caption,
                     PromptButtons buttons, PromptIcon icon = PromptIcon::None);
std::optional<std::string> ChooseOpenFile(const FileChoice& choice);
std::optional<std::string> ChooseSaveFile(const FileChoice& choice);
