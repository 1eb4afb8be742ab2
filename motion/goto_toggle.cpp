/*
 * Decides whether a goto travels to its targets or back to zero, by comparing g_target_mm with the
 * remembered g_last_target. ToggleGotoTargets only updates that memory and fills the step counts;
 * the move is left to its caller. GotoToggle runs the whole path for one axis, from the toggle to
 * the lag reset.
 */
#include "motion/goto_toggle.h"

#include "controller/goto_events.h"
#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/saturate.h"
#include "infra/log_channel.h"
#include "motion/goto_memory.h"
#include "params/shell_state.h"
#include "params/typed_value.h"
#include "params/units.h"

int32_t GotoStepCounts(int axis, float mm) {
    if (const auto counts = TargetCounts(axis, mm)) return *counts;
    // Beyond the int32 range (a goto memory file may hold anything): the
    // nearest end of the range.
    if (!IsAxis(axis) || g_resolution[axis] == 0.0f) return 0;
    return SaturateToInt32(static_cast<double>(mm) / static_cast<double>(g_resolution[axis]));
}

bool ToggleGotoTargets(uint8_t compare_mask, uint8_t take_mask, int32_t step[kAxisCount]) {
    bool same = true;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        if ((compare_mask & AxisBit(axis)) && g_target_mm[axis] != g_last_target[axis]) {
            same = false;
        }
    }
    const bool to_target = !same;
    // Runs after the comparison is complete, because it overwrites the g_last_target values
    // compared above.
    for (int axis = 0; axis < kAxisCount; ++axis) {
        step[axis] = 0;
        if (!(take_mask & AxisBit(axis))) continue;
        g_last_target[axis] = to_target ? g_target_mm[axis] : 0.0f;
        if (to_target) step[axis] = GotoStepCounts(axis, g_target_mm[axis]);
    }
    return to_target;
}

void LogGotoMarker(const char* marker, int axis) {
    if (marker != nullptr && g_auto_home_trace) g_log << marker << axis << ")\n";
}

void GotoToggle(int axis, const char* marker) {
    if (!IsAxis(axis)) return;
    int32_t step[kAxisCount] = {};
    // Every axis is remembered though one moves, so the other axes' last targets change here too.
    ToggleGotoTargets(AxisBit(axis), kAllAxesMask, step);
    GotoTarget(axis, BoardTarget(axis, step[axis]));
    NotifyGotoStart(GotoKind::Goto, AxisBit(axis));
    LogGotoMarker(marker, axis);
    g_max_lag[axis] = 0;
}
