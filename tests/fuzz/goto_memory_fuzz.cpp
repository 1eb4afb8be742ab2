// Fuzz target for the goto memory (zoom.ini): any file text. What is loaded
// is a target and a velocity a goto can send; saved and loaded again, it
// reads as saved.
#include <cmath>
#include <cstdint>

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "motion/goto_memory.h"
#include "params/shell_state.h"
#include "params/typed_value.h"
#include "tests/fuzz/fuzz_env.h"

namespace {

struct Loaded {
    float target[kAxisCount];
    float velocity[kAxisCount];
    bool joystick[kAxisCount];
};

Loaded Load() {
    LoadGotoMemory();
    Loaded loaded{};
    for (int axis = 0; axis < kAxisCount; ++axis) {
        fuzzenv::Require(std::isfinite(g_target_mm[axis]) && TargetCounts(axis, g_target_mm[axis]));
        fuzzenv::Require(VelocityPercentFits(g_vel_percent[axis], g_vel_scale));
        loaded.target[axis] = g_target_mm[axis];
        loaded.velocity[axis] = g_vel_percent[axis];
        loaded.joystick[axis] = g_joystick_enabled[axis];
    }
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzenv::WriteFile(GotoMemoryPath(), data, size);
    const Loaded first = Load();
    SaveGotoMemory();
    const Loaded again = Load();
    // What was saved reads back as saved ("%g" keeps six digits).
    for (int axis = 0; axis < kAxisCount; ++axis) {
        fuzzenv::Require(again.joystick[axis] == first.joystick[axis]);
        fuzzenv::Require(std::fabs(again.target[axis] - first.target[axis]) <=
                         1e-5f * std::fabs(first.target[axis]));
    }
    return 0;
}
