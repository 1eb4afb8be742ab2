#pragma once

#include <cstdint>

// The process clock: a 64-bit millisecond tick count and a sleep. Real
// monotonic time by default; tests switch to a manual clock whose sleep
// advances virtual time at once. The simulated board reads the same clock,
// so it lives in its own small shared library (one instance per process).

uint64_t TickCount64();
void SleepMs(uint32_t ms);

// Manual clock for tests. While it is in use, time moves only through
// AdvanceClock and SleepMs.
void UseManualClock(uint64_t start_ms = 1000000);
void UseRealClock();
bool IsManualClock();
void AdvanceClock(uint64_t ms);

// Called by SleepMs under the manual clock after time has advanced, so a
// test can run timer handlers "during" a wait. Null by default.
using SleepHook = void (*)(uint32_t slept_ms, void* context);
void SetSleepHook(SleepHook hook, void* context);
