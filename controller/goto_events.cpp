/*
 * Holds one process-wide listener and calls it for each reported move start; a new listener
 * replaces the old, and without one nothing happens.
 */
#include "controller/goto_events.h"

#include <utility>

#include "infra/process_state.h"

namespace {

GotoStartListener g_goto_start_listener;

void InitGotoEvents() { g_goto_start_listener = nullptr; }

}  // namespace

REGISTER_PROCESS_STATE(InitGotoEvents);

void SetGotoStartListener(GotoStartListener listener) {
    g_goto_start_listener = std::move(listener);
}

void NotifyGotoStart(GotoKind kind, uint8_t axis_mask) {
    if (g_goto_start_listener) g_goto_start_listener(kind, axis_mask);
}
