#include "app/instance_check.h"

#include "infra/instance_guard.h"
#include "infra/prompts.h"

bool CheckSingleInstance() {
    if (!AcquireInstanceGuards().AnyConflict()) return true;
    AskUser(nullptr, kAnotherInstanceText, kAnotherInstanceCaption, PromptButtons::Ok);
    return false;
}
