// Simulated stand-in for NikonTurret.so: a five-position turret that
// steps one position per command, 300 ms a step.
#include "infra/clock.h"
#include "sim/turret_devices.h"

namespace {

constexpr uint64_t kStepMs = 300;

struct Turret {
    bool open = false;
    int position = 1;
    uint64_t arrival = 0;
};

Turret g_turret;

// A step is over once the clock reaches arrival; no timer or thread is involved.
bool Moving() { return TickCount64() < g_turret.arrival; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int BrvCmd(int command, intptr_t argument) {
    switch (command) {
        case 1: g_turret.open = true; return 1;
        case 2: g_turret.open = false; return 1;
        case 3:
            if (!g_turret.open || Moving()) return 0;
            // Nonzero steps up, zero steps down, as adding 4 modulo 5 is one back: from 1 down
            // gives (0 + 4) % 5 + 1 = 5, from 5 up gives 1. The position changes at once; command
            // 4 hides it with 0 until arrival.
            g_turret.position = (g_turret.position - 1 + (argument ? 1 : 4)) % 5 + 1;
            g_turret.arrival = TickCount64() + kStepMs;
            return 1;
        case 4: {
            int* out = reinterpret_cast<int*>(argument);
            if (!g_turret.open || !out) return 0;
            *out = Moving() ? 0 : g_turret.position;
            return 1;
        }
        default: return 0;
    }
}
