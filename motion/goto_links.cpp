/*
 * Holds two callbacks through which the dialog reaches the windows above it; an installed one is
 * called directly, and a missing one makes the call a no-op.
 */
#include "motion/goto_links.h"

#include <utility>

#include "infra/process_state.h"

namespace {
std::function<void()> g_open_watch_window;
std::function<void(const std::string&)> g_write_main_target;

void InitGotoLinks() {
    g_open_watch_window = nullptr;
    g_write_main_target = nullptr;
}
}  // namespace

void SetWatchWindowOpener(std::function<void()> open) { g_open_watch_window = std::move(open); }

void OpenWatchWindowLink() {
    // Calling an empty std::function would throw, hence the test.
    if (g_open_watch_window) g_open_watch_window();
}

void SetMainWindowTargetWriter(std::function<void(const std::string& text)> write) {
    g_write_main_target = std::move(write);
}

void WriteMainWindowTarget(const std::string& text) {
    if (g_write_main_target) g_write_main_target(text);
}

REGISTER_PROCESS_STATE(InitGotoLinks);
