/*
 * Turns positions and percentages into board commands. ReadAxisCounts yields board counts,
 * RelativeCounts takes the axis zero off, and BoardTarget adds it back for a target that
 * GotoTarget can send. Enabled fences are built on the same zero, so after a change of zero they
 * keep their old board positions until EnableSoftwareFences runs again. Motor types and start-up
 * defaults rely on a parameter mirror filled beforehand.
 */
#include "controller/motion_primitives.h"

#include <algorithm>
#include <iterator>

#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "controller/user_data.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"
#include "infra/settings.h"

int32_t g_offset[kAxisCount] = {};
uint32_t g_last_vel_percent[kAxisCount] = {};

namespace {

struct ParamDefault {
    int number;
    int32_t value;
};

// Written once at start-up, in this order.
constexpr ParamDefault kStartupDefaults[] = {
    {8, 1}, {10, 1}, {12, 1}, {14, 1}, {22, 219},
};
constexpr int kParamKeptWhenSet = 22;  // a non-zero value is the user's own
constexpr int kFirstLampParam = 26;
constexpr int kLastLampParam = 33;
constexpr int kLiveLatch = 0;
constexpr int kLiveLatchMode = 1;
constexpr int32_t kStartupIoOption = 10;

int32_t MachineZeroOffset(int axis) { return brv_user_box_data.machine_zero_offset[axis]; }

void StoreFences(int axis, int32_t plus, int32_t minus) {
    StoreParam(AxisParam(kParamFencePlus, axis), plus);
    StoreParam(AxisParam(kParamFenceMinus, axis), minus);
}

void OpenFences(int axis) { StoreFences(axis, kFenceOpenPlus, kFenceOpenMinus); }

// The machine zero offset of the axis as the board holds it. Asking for the
// board under the lock re-reads the user data if the board has just come
// back; when the lock or the board is not available, the last values read
// from it are still the best knowledge of the offset.
int32_t FenceMachineZeroOffset(int axis) {
    if (AcquireBoardLock()) {
        IsQBCBoardLoaded(false);
        ReleaseBoardLock();
    }
    return MachineZeroOffset(axis);
}

}  // namespace

// Decoded from the mirror, not read from the board: a value of 0x0C gives 4, an open-loop stepper.
// An invalid axis gives 0.
int AxisMotorType(int axis) {
    return IsAxis(axis) ? g_params[AxisParam(kParamMotorType, axis)] & 0x7 : 0;
}

int32_t ReadAxisCounts(int axis, int32_t& counts) {
    // Stays 0 when the axis is invalid or the board does not answer, so a failed read looks the
    // same as a position of 0.
    int32_t value = 0;
    if (IsAxis(axis)) {
        if (axis == kZoomAxis || AxisMotorType(axis) == kMotorTypeOpenLoopStepper) {
            QBC_GetAxisPosValue(0, axis, &value);
        } else {
            QBC_GetLatchReg(0, axis, kLiveLatch, &value);
        }
    }
    counts = value;
    return value;
}

int32_t ReadAxisCounts(int axis) {
    int32_t counts = 0;
    return ReadAxisCounts(axis, counts);
}

int64_t AxisZero(int axis) {
    // Widened before adding, because two int32 offsets of 2000000000 each would overflow a 32-bit
    // sum.
    return IsAxis(axis) ? int64_t{MachineZeroOffset(axis)} + g_offset[axis] : 0;
}

int32_t RelativeCounts(int axis, int32_t counts) {
    return SaturateToInt32(int64_t{counts} - AxisZero(axis));
}

int32_t BoardTarget(int axis, int32_t relative) {
    // With a machine zero of 1000 and an offset of 200, relative 500 becomes target 1700, and
    // RelativeCounts turns 1700 back into 500.
    return SaturateToInt32(int64_t{relative} + AxisZero(axis));
}

int GotoTarget(int axis, int32_t target) {
    g_log << "    goto target" << static_cast<int>(target) << "\n";
    return QBC_SetAxisPos(0, axis, target);
}

void SetAxisVelocityPercent(int axis, uint32_t percent) {
    if (!IsAxis(axis)) return;
    g_last_vel_percent[axis] = percent;
    QBC_SetAxisVel(0, axis, BoardVelocity(percent));
}

uint16_t BoardVelocity(uint32_t percent) {
    // With a scale of 100, 50 percent is sent as 5000, and 655 percent, sent as 65500, is the
    // largest whole percentage that fits.
    return static_cast<uint16_t>((percent & 0xFFFFu) * g_vel_scale);
}

void DisableSoftwareFences() {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (axis < BrvUserBoxData::kFencedAxisCount && brv_user_box_data.sw_fence_enabled[axis]) {
            g_log << "KVD:Disabling software fence on axis " << axis << "\n";
        }
        OpenFences(axis);
    }
}

void EnableSoftwareFences() {
    for (int axis = 0; axis < BrvUserBoxData::kFencedAxisCount; ++axis) {
        if (!brv_user_box_data.sw_fence_enabled[axis]) {
            OpenFences(axis);
            continue;
        }
        // The limits are stored relative to the zero, so before homing they would not mark a known
        // place on the machine.
        if (!g_axis_homed[axis]) {
            g_log << "KVD:Failed to enable software fence on axis " << axis
                  << " Autohome not complete\n";
            OpenFences(axis);
            continue;
        }
        g_log << "KVD:Enabling software fence on axis " << axis << "\n";
        // With a zero of 1200 and stored limits of 50000 and -50000, the board gets 51200 and
        // -48800.
        const int64_t zero = int64_t{g_offset[axis]} + FenceMachineZeroOffset(axis);
        StoreFences(axis, SaturateToInt32(brv_user_box_data.sw_fence_plus[axis] + zero),
                    SaturateToInt32(brv_user_box_data.sw_fence_minus[axis] + zero));
    }
}

void ApplyStartupDefaults() {
    const bool dont_kill_lamps = ReadSettingInt(setting::kDontKillLamps) != 0;
    for (const ParamDefault& row : kStartupDefaults) {
        if (g_params[row.number] == row.value) continue;
        // P022 gets 219 only while the mirror holds 0; a value such as 300 stays. An unfilled
        // mirror would read as 0 and let the default replace the user's value.
        if (row.number == kParamKeptWhenSet && g_params[row.number] != 0) continue;
        if (dont_kill_lamps && row.number >= kFirstLampParam && row.number <= kLastLampParam) {
            continue;
        }
        StoreParam(row.number, row.value);
    }
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        // ReadAxisCounts relies on this mode: a latch that is switched off would return a held
        // position.
        QBC_SetLatchMode(0, axis, kLiveLatch, kLiveLatchMode);
    }
    int32_t io_option = 0;
    QBC_GetIoOption(0, &io_option);
    QBC_SetIoOption(0, kStartupIoOption);
}

void InitMotionPrimitives() {
    std::fill(std::begin(g_offset), std::end(g_offset), 0);
    std::fill(std::begin(g_last_vel_percent), std::end(g_last_vel_percent), 0u);
}

REGISTER_PROCESS_STATE(InitMotionPrimitives);
