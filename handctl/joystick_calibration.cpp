/*
 * Measures the joystick's travel and stores it as Min, Center and Max parameters, and also serves
 * live readings, lights and an output bit. RunCalibrate gathers its extremes through
 * SampleJoystickExtremes, a hook on the zoom timer step that works only while g_joy_state is
 * non-zero; RunCalibrateLong samples each held position itself. Both begin with DisengageStick,
 * turn readings into one Range per axis, and write nothing unless all three ranges are usable.
 * Each way out after DisengageStick has to pass through RestoreStick, or the stick would stay
 * without speed.
 */
#include "handctl/joystick_calibration.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "lighting/lamp_control.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "zoom/zoom_service.h"

int g_joy_state = 0;
// Minimum and maximum start crossed over (10000 and 0), so the first sample pulls both onto
// itself.
uint16_t g_joy_min[kJoystickStickAxes] = {};
uint16_t g_joy_max[kJoystickStickAxes] = {};
uint16_t g_joy_current[kJoystickStickAxes] = {};

namespace {

constexpr const char* kCaption = "Joystick Calibration";
constexpr int kAxisY = 1;
constexpr int kAxisZ = 2;

// The live settings (a, b, c) of X, Y, Z read before a calibration.
uint8_t g_saved_speed[kJoystickStickAxes][3] = {};

int Channel(int axis) { return kJoystickFirstChannel + axis; }

// The input as an ADC reading; nothing when the board did not answer.
std::optional<uint16_t> ReadInput(int axis) {
    int32_t value = 0;
    // A return of 0 means no answer, which is kept apart from a genuine reading of 0.
    if (QBC_GetAnalogInput(0, Channel(axis), &value) == 0) return std::nullopt;
    // Clamped before the cast, so a negative value becomes 0 rather than wrapping to a large
    // reading.
    return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, UINT16_MAX));
}

void LogState() { g_log << "g_joy_state" << g_joy_state << "\n"; }
void LogExtremesOfX() {
    g_log << "g_joy_max[0]=" << static_cast<int>(g_joy_max[0]) << "\n";
    g_log << "g_joy_min[0]=" << static_cast<int>(g_joy_min[0]) << "\n";
}

// Resets the extremes and keeps the stick from moving any axis: the live
// settings (a, b, c) are kept and (a, 0, 0) written.
void DisengageStick() {
    // Must be paired with RestoreStick: a second call in between would save the zeros written here
    // as if they were the user's settings.
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) {
        g_joy_min[axis] = kJoyMinStart;
        g_joy_max[axis] = kJoyMaxStart;
        uint8_t* saved = g_saved_speed[axis];
        QBC_GetJoyStickSpeed(0, axis, &saved[0], &saved[1], &saved[2]);
        QBC_SetJoyStickSpeed(0, axis, saved[0], 0, 0);
    }
}

// Writes back what DisengageStick saved for this axis; it means nothing before that call.
void RestoreStick(int axis) {
    const uint8_t* saved = g_saved_speed[axis];
    QBC_SetJoyStickSpeed(0, axis, saved[0], saved[1], saved[2]);
}

void RestoreStick() {
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) RestoreStick(axis);
}

// Min, Center and Max a calibration found for one axis (wide enough for the
// starting values of the samples).
struct Range {
    int32_t minimum = 0;
    int32_t centre = 0;
    int32_t maximum = 0;
    // Both comparisons are strict, so a default Range of three zeros is unusable, and so is an
    // axis that never left its centre.
    bool Usable() const { return minimum < centre && centre < maximum; }
};

// Finds the first axis whose range is no stick range; -1 when all are.
int FirstUnusable(const Range ranges[kJoystickStickAxes]) {
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) {
        if (!ranges[axis].Usable()) return axis;
    }
    return -1;
}

void ReportUnusable(PromptOwner owner, int axis, const Range& range) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The joystick's %s axis gave no usable range (Min %d, Center %d, Max %d): move "
                  "the stick as asked. The joystick parameters were not changed.",
                  kAxisNames[axis], range.minimum, range.centre, range.maximum);
    g_log << "Joystick calibration not stored: " << kAxisNames[axis] << " Max:" << range.maximum
          << " Min:" << range.minimum << " Center:" << range.centre << "\n";
    // The message waits for the user, so both calibrations give the stick its speed back before
    // they call this.
    AskUser(owner, text, kCaption, PromptButtons::Ok, PromptIcon::Warning);
}

void WriteParam(int number, int32_t value) {
    // The program's copy and the board's are set together, so that later readers of g_params see
    // the calibrated value.
    g_params[number] = value;
    WriteBoardParam(number, value);
}

// Min, Center and Max written with QBC_SetParam (always, in that order).
void WriteRange(int axis, const Range& range) {
    const JoystickAxisParams& p = JoystickParamsOf(axis);
    WriteParam(p.minimum, range.minimum);
    WriteParam(p.centre, range.centre);
    WriteParam(p.maximum, range.maximum);
    g_log << "Max:" << range.maximum << " Min:" << range.minimum << " Center:" << range.centre
          << "\n";
}

bool TwoAxisJoystick() {
    return (static_cast<uint32_t>(g_params[kJoystickConfigParam]) & kTwoAxisJoystick) != 0;
}

// ---- "Calibrate Long" ---------------------------------------------------------

// The highest and lowest reading of a 500 ms sample.
struct HoldSample {
    // Both starting values lie outside what ReadInput can return, so even a reading of 0 or 65535
    // replaces them. As long as nothing was read, highest stays below lowest and Read() is false.
    int32_t highest = -1;
    int32_t lowest = 65536;
    bool Read() const { return highest >= lowest; }
};

enum Position { kAtMinimum, kAtMaximum, kAtCentre, kPositions };

// Reads the inputs of `axes` repeatedly until more than 500 ms have passed.
void SampleHeld(const int* axes, int count, HoldSample* samples) {
    // The samples are indexed by position in `axes`, not by axis number: for one axis the caller
    // passes a single sample. The call holds up its thread for the whole half second.
    const uint64_t start = TickCount64();
    while (true) {
        for (int i = 0; i < count; ++i) {
            if (const auto value = ReadInput(axes[i])) {
                g_joy_current[axes[i]] = *value;
                samples[i].highest = std::max<int32_t>(samples[i].highest, *value);
                samples[i].lowest = std::min<int32_t>(samples[i].lowest, *value);
            }
        }
        // Tested after a full pass, so each input is asked at least once however slow the board
        // is.
        if (TickCount64() - start > kHoldSampleMs) return;
        SleepMs(1);
    }
}

bool AskHold(PromptOwner owner, const char* axis, const char* end) {
    const std::string text = std::string("Hold ") + axis + " axis Joystick at " + end +
                             ".  Do not release until next prompt. Press OK";
    return AskUser(owner, text, kCaption, PromptButtons::OkCancel) == PromptAnswer::Ok;
}

// Takes the inner edge of each held end, so that every reading of the sample reaches it. Held at
// 98..104, then 910..920, with the centre at 508..513, the axis gets Min 104, Center 510 and Max
// 910.
Range RangeOfSamples(const HoldSample samples[kPositions]) {
    const HoldSample& at_min = samples[kAtMinimum];
    const HoldSample& at_max = samples[kAtMaximum];
    const HoldSample& at_centre = samples[kAtCentre];
    Range range;
    if (!at_min.Read() || !at_max.Read() || !at_centre.Read()) return range;  // unusable
    // An input wired the other way round gives the same range: 910..920 at the minimum and 98..104
    // at the maximum again yield 104 and 910. A stick that wasn't moved, 500..503 in both samples,
    // yields Min 503 and Max 500, which Usable() turns down.
    if (at_min.highest > at_max.highest) {  // the stick reads higher at its minimum
        range.maximum = at_min.lowest;
        range.minimum = at_max.highest;
    } else {
        range.maximum = at_max.lowest;
        range.minimum = at_min.highest;
    }
    range.centre = (at_centre.highest + at_centre.lowest) / 2;
    return range;
}

}  // namespace

void SampleJoystickExtremes() {
    // The hook is called on each zoom step, so outside a calibration it leaves before touching the
    // lock or the board.
    if (g_joy_state == 0) return;
    // The lock covers only the board reads and is released before the extremes are updated. An
    // input that isn't read now keeps its previous value in g_joy_current.
    if (BoardLockGuard lock; lock) {
        for (int axis = 0; axis < kJoystickStickAxes; ++axis) {
            if (const auto value = ReadInput(axis)) g_joy_current[axis] = *value;
        }
    }
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) {
        g_joy_max[axis] = std::max(g_joy_max[axis], g_joy_current[axis]);
        g_joy_min[axis] = std::min(g_joy_min[axis], g_joy_current[axis]);
    }
}

// Looks at the program's own copy of the output byte; the board is not asked.
bool JoystickOutputOn() { return (g_extern_out0 & kJoystickOutputBit) != 0; }

namespace {
void WriteOutput(bool high, const char* what) {
    SetJoystickOutputBit(high);
    g_log << what << static_cast<int>(g_extern_out0) << ",&0x20,"
          << static_cast<int>(g_extern_out0 & kJoystickOutputBit) << "\n";
}
}  // namespace

std::optional<JoystickReadings> ReadJoystickTick(uint32_t firmware, bool output_checked) {
    // Held until the function returns, because UpdateJoystickOutput at the end needs it too. If it
    // is busy, the output is not changed in this tick and a later one catches up.
    BoardLockGuard lock;
    if (!lock) {
        g_log << "failed to get lock "
              << "JoystickDialogProc"
              << "\n";
        return std::nullopt;
    }
    JoystickReadings readings;
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) {
        QBC_GetAnalogInput(0, Channel(axis), &readings.adc[axis]);
        QBC_GetJoyStickVelocity(0, axis, &readings.velocity[axis]);
    }
    // Newer firmware delivers the buttons as the third value of the mode query, older firmware
    // through a call of its own; both end up in the same field.
    if (firmware >= kJoyFwModeQuery) {
        uint8_t state = 0;
        uint8_t functions = 0;
        QBC_GetJoyStickMode(0, &state, &functions, &readings.buttons);
    } else {
        QBC_GetJoyStickButtons(0, &readings.buttons);
    }
    UpdateJoystickOutput(output_checked);
    return readings;
}

void UpdateJoystickOutput(bool checked) {
    // Compares before writing, so ticks with an unchanged check box send nothing to the board.
    if (checked && !JoystickOutputOn()) {
        WriteOutput(true, "Setting output high SetExternIO:");
    } else if (!checked && JoystickOutputOn()) {
        WriteOutput(false, "Setting output low SetExternIO:");
    }
}

JoystickLights JoystickLightsOf(uint32_t firmware, uint8_t buttons) {
    JoystickLights lights;
    // Bit 7 counts only from the five-button firmware on; below that the byte is always read as
    // three buttons and three functions.
    lights.five = firmware >= kJoyFwFiveButtons && (buttons & 0x80) != 0;
    const int lit = lights.five ? kJoystickButtons : 3;
    // With five buttons, 0x92 has bits 7, 4 and 1 set and lights Button5 and Button2.
    for (int button = 0; button < lit; ++button) lights.button[button] = (buttons >> button) & 1;
    if (!lights.five) {
        // The functions sit right above the three buttons: 0x0A has bits 1 and 3 set and lights
        // Button2 and the first function check.
        for (int k = 0; k < 3; ++k) lights.function[k] = (buttons >> (3 + k)) & 1;
    }
    return lights;
}

CalibrationEnd RunCalibrate(PromptOwner owner) {
    LogState();
    g_joy_state = 1;
    DisengageStick();
    LogExtremesOfX();
    LogState();
    // The extremes are collected while this question is open, so the zoom timer has to keep
    // running during it.
    const PromptAnswer answer =
        AskUser(owner, "Move Joystick to all Extremes Then Center and hit OK", kCaption,
                PromptButtons::OkCancel);
    LogState();
    LogExtremesOfX();
    if (answer != PromptAnswer::Ok) {
        RestoreStick();
        g_joy_state = 0;
        return CalibrationEnd::Cancelled;
    }
    Range ranges[kJoystickStickAxes];
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) {
        Range& range = ranges[axis];
        // The centre is the last sampled reading, which is why the user is asked to let the stick
        // come to the centre before pressing OK.
        range.centre = g_joy_current[axis];
        // The crossed starting pair survives only if no sampling step ran: a single step with 512
        // already makes both extremes 512.
        if (g_joy_min[axis] > g_joy_max[axis]) {
            range = Range{};  // nothing was read while the question was open
        } else if (g_joystick_enabled[axis]) {
            range.maximum = g_joy_max[axis];
            range.minimum = g_joy_min[axis];
        } else {
            // A disabled axis gets a range from its centre alone: a centre of 500 gives 0..1000,
            // one of 520 would give 1040 and is capped at 1024. A centre of 0, or of 1024 and
            // above, leaves no usable range.
            range.maximum = std::min<int32_t>(2 * range.centre, kCapOfDisabledMax);
            range.minimum = 0;
        }
    }
    // Copied before the check, so that Z, which a two-axis stick doesn't have, can't cause a
    // refusal by itself.
    if (TwoAxisJoystick()) ranges[kAxisZ] = ranges[kAxisY];
    const int unusable = FirstUnusable(ranges);
    RestoreStick();
    // Sampling ends before a message can open, so the extremes no longer change while it is shown.
    g_joy_state = 0;
    if (unusable >= 0) {
        ReportUnusable(owner, unusable, ranges[unusable]);
        return CalibrationEnd::Refused;
    }
    // Reached only when all three axes passed, so a refused calibration never leaves some axes new
    // and others old.
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) WriteRange(axis, ranges[axis]);
    return CalibrationEnd::Stored;
}

CalibrationEnd RunCalibrateLong(PromptOwner owner, bool two_axis) {
    // Here g_joy_state is left as it is: the held samples are taken directly, not through the
    // timer hook.
    DisengageStick();
    HoldSample samples[kJoystickStickAxes][kPositions];
    const int sampled_axes = two_axis ? 2 : kJoystickStickAxes;
    for (int axis = 0; axis < sampled_axes; ++axis) {
        for (const Position end : {kAtMinimum, kAtMaximum}) {
            if (!AskHold(owner, kAxisNames[axis], end == kAtMinimum ? "minimum" : "maximum")) {
                // Leaving at any question discards the samples taken so far; parameters are
                // written only at the very end.
                RestoreStick();
                return CalibrationEnd::Cancelled;
            }
            SampleHeld(&axis, 1, &samples[axis][end]);
        }
    }
    if (AskUser(owner, "Center Joystick then press OK", kCaption, PromptButtons::OkCancel) !=
        PromptAnswer::Ok) {
        RestoreStick();
        return CalibrationEnd::Cancelled;
    }
    const int axes[kJoystickStickAxes] = {0, 1, 2};
    HoldSample centre[kJoystickStickAxes];
    // One pass covers all sampled axes together, since they share the centre position.
    SampleHeld(axes, sampled_axes, centre);
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) samples[axis][kAtCentre] = centre[axis];
    if (two_axis) {
        // Has to follow the loop above, which puts Z's unread centre sample in place; in the other
        // order that would overwrite the copy from Y.
        for (int end = 0; end < kPositions; ++end) samples[kAxisZ][end] = samples[kAxisY][end];
    }
    Range ranges[kJoystickStickAxes];
    for (int axis = 0; axis < kJoystickStickAxes; ++axis)
        ranges[axis] = RangeOfSamples(samples[axis]);
    const int unusable = FirstUnusable(ranges);
    if (unusable >= 0) {
        // Restored before the message, so the stick works again while the user reads it.
        RestoreStick();
        ReportUnusable(owner, unusable, ranges[unusable]);
        return CalibrationEnd::Refused;
    }
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) WriteRange(axis, ranges[axis]);
    // Comes after the writes, so the stick has no speed while its parameters are changing.
    RestoreStick();
    return CalibrationEnd::Stored;
}

void LogCalibrationEnd() {
    // After "Calibrate Long" with g_joy_state at 0 these are still the starting values 0 and
    // 10000, because SampleHeld updates only g_joy_current.
    LogExtremesOfX();
    g_log << "g_joy_min[0]=" << static_cast<int>(g_joy_current[0]) << "\n";
}

void InitJoystickCalibration() {
    g_joy_state = 0;
    for (int axis = 0; axis < kJoystickStickAxes; ++axis) {
        g_joy_min[axis] = kJoyMinStart;
        g_joy_max[axis] = kJoyMaxStart;
        g_joy_current[axis] = 0;
        // With the saved settings cleared, RestoreStick would write zeros until DisengageStick has
        // read the board again.
        for (uint8_t& setting : g_saved_speed[axis]) setting = 0;
    }
    // ZoomTimerFunc sits below the hand controls: the sampling registers itself.
    SetZoomStepHook(&SampleJoystickExtremes);
}

REGISTER_PROCESS_STATE(InitJoystickCalibration);

namespace {
// The program starts with the sampling in place (the initialiser above
// runs only when the state is reset). The hook is constant-initialised, so
// the order of the static initialisers does not matter.
[[maybe_unused]] const bool sampling_hooked = (SetZoomStepHook(&SampleJoystickExtremes), true);
}  // namespace
