#include "app/instance_check.h"

#include <cstdio>
#include <string>

#include "infra/instance_guard.h"
#include "infra/log_channel.h"
#include "infra/paths.h"
#include "infra/prompts.h"

namespace {

void Tell(const std::string& text) {
    std::fprintf(stderr, "stagetune: %s\n", text.c_str());
    g_log << text << "\n";
}

bool AnyUnavailable(const InstanceGuardResult& guards) {
    for (bool unavailable : guards.unavailable) {
        if (unavailable) return true;
    }
    return false;
}

}  // namespace

void ReportRuntimeFolderChoice() {
    const std::string problem = RuntimeDirVariableProblem();
    if (!problem.empty()) Tell(problem);
}

bool CheckSingleInstance() {
    const InstanceGuardResult guards = AcquireInstanceGuards();
    if (!guards.AnyConflict()) return true;
    // The box speaks of another application, as the family's programs do;
    // when the markers could not be taken at all the real reason is told too.
    if (AnyUnavailable(guards)) {
        std::string reason = RuntimeDirRefusal();
        if (reason.empty())
            reason = "the instance markers in " + RuntimeDirCandidate() + " cannot be opened";
        Tell(reason);
    }
    AskUser(nullptr, kAnotherInstanceText, kAnotherInstanceCaption, PromptButtons::Ok);
    return false;
}
