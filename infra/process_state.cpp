#include "infra/process_state.h"

#include <vector>

namespace {
// A function-local list, so registration works from any static initialiser.
std::vector<ProcessStateInit>& Initialisers() {
    static std::vector<ProcessStateInit> list;
    return list;
}
}  // namespace

bool RegisterProcessState(ProcessStateInit init) {
    Initialisers().push_back(init);
    return true;
}

void ResetProcessState() {
    for (ProcessStateInit init : Initialisers()) init();
}
