/*
 * Gives the process its time and sleep, either from the steady clock or from a stored counter that
 * SleepMs and AdvanceClock move, with one atomic flag deciding which source reads and sleeps use.
 */
#include "infra/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manual_now{0};
SleepHook g_sleep_hook = nullptr;
void* g_sleep_hook_context = nullptr;

uint64_t RealNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

uint64_t TickCount64() { return g_manual ? g_manual_now.load() : RealNow(); }

void SleepMs(uint32_t ms) {
    if (!g_manual) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    g_manual_now += ms;
    if (g_sleep_hook) g_sleep_hook(ms, g_sleep_hook_context);
}

void UseManualClock(uint64_t start_ms) {
    // The start time goes in before the flag, so a reader that sees the flag set cannot get an
    // older count.
    g_manual_now = start_ms;
    g_manual = true;
}

void UseRealClock() { g_manual = false; }

bool IsManualClock() { return g_manual; }

void AdvanceClock(uint64_t ms) { g_manual_now += ms; }

void SetSleepHook(SleepHook hook, void* context) {
    g_sleep_hook = hook;
    g_sleep_hook_context = context;
}
