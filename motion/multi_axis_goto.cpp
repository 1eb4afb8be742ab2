/*
 * Holds the readout tick and the move commands of the four stage axes, and turns lengths, counts
 * and status words into display text. Each tick gathers positions, lags and status words into one
 * array of readings, which then feeds the fault check and the continuous goto, while the texts go
 * back to the caller. Ticks and commands share g_goto_running, g_target_mm and g_max_lag.
 * OpenMultiAxisGoto has to run before the first tick, since it sets the position and time that the
 * first velocity is measured from.
 */
#include "motion/multi_axis_goto.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controller/board_connection.h"
#include "controller/goto_events.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/setting_keys.h"
#include "motion/goto_diagnostics.h"
#include "motion/goto_links.h"
#include "motion/goto_memory.h"
#include "motion/goto_toggle.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "params/typed_value.h"

namespace {

constexpr float kMmPerInch = 25.4f;
// Trace markers of the single-axis goto of X, Y, Z, Q.
constexpr const char* kAxisGotoMarkers[kGotoAxes] = {"X4:SAPA(0,", "X5:SAPA(0,", "X6:SAPA(0,",
                                                     "X7:SAPA(0,"};

bool InInches() { return g_units == DisplayUnits::Inch; }

std::string Format(const char* format, double value) {
    // Ample for a float printed with five decimals: the largest has 39 digits before the point.
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string UnitLabel(const char* text) {
    return std::string(text) + (InInches() ? " (in)" : " (mm)");
}

int32_t RelativePosition(int axis) { return RelativeCounts(axis, ReadAxisCounts(axis)); }

// Millimetres per second, or inches per second, from the positions of this
// tick and the last.
std::string VelocityText(int axis, int32_t position, uint64_t elapsed_ms) {
    // Widened to 64 bits so that the difference of two int32 positions cannot overflow. With 500
    // counts moved in 1000 ms at 0.001 mm per count, the result is 500 * 0.001 * 1000 / 1000 = 0.5
    // mm per second.
    const int64_t moved = int64_t{position} - g_goto_engine.last_positions[axis];
    float velocity =
        static_cast<float>(moved) * g_resolution[axis] * 1000.0f / static_cast<float>(elapsed_ms);
    if (InInches()) velocity /= kMmPerInch;
    return Format(InInches() ? "%.5f" : "%.4f", velocity);
}

void ReadPositions(GotoTickTexts& texts, GotoAxisReading (&axes)[kGotoAxes]) {
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        axes[axis].position = RelativePosition(axis);
        texts.axis[axis].position = FormatAxisPosition(axis);
    }
    const uint64_t now = TickCount64();
    // VelocityText divides by the elapsed time, so a tick within the same millisecond leaves the
    // velocity texts unset.
    if (now != g_goto_engine.last_tick) {
        for (int axis = 0; axis < kGotoAxes; ++axis) {
            texts.axis[axis].velocity =
                VelocityText(axis, axes[axis].position, now - g_goto_engine.last_tick);
        }
    }
    // The new positions are stored only after the velocities are worked out, because VelocityText
    // still needs the old ones.
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        g_goto_engine.last_positions[axis] = axes[axis].position;
    }
    g_goto_engine.last_tick = now;
}

void ReadLags(GotoTickTexts& texts, GotoAxisReading (&axes)[kGotoAxes]) {
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        int32_t lag = 0;
        QBC_GetAxisLag(0, axis, &lag);
        axes[axis].lag = lag;
        texts.axis[axis].lag = GotoCountsText(axis, lag);
        // Magnitudes are compared but the signed lag is kept: -12 replaces a maximum of 10 and
        // shows as negative. Widening first keeps the absolute value of the lowest int32
        // representable.
        if (std::llabs(int64_t{lag}) > std::llabs(int64_t{g_max_lag[axis]})) {
            g_max_lag[axis] = lag;
            texts.axis[axis].max_lag = GotoCountsText(axis, lag);
        }
    }
}

void ReadAxisStatus(GotoTickTexts& texts, GotoAxisReading (&axes)[kGotoAxes]) {
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        QBC_GetAxisStatus(0, axis, &axes[axis].status, &axes[axis].error);
        texts.axis[axis].status = GotoHexText(axes[axis].status);
        texts.axis[axis].error = GotoHexText(axes[axis].error);
    }
}

void ReadCounterStatus(GotoTickTexts& texts) {
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        uint16_t status = 0;
        QBC_GetCounterStatus(0, axis, &status);
        texts.axis[axis].counter_status = GotoHexText(status);
    }
}

// The board target of a single-axis goto to a target in millimetres: the
// counts plus the axis' zeros, truncated as a whole (so a fractional count
// rounds toward the board's zero, not the axis'). The counts are nudged by a
// millionth of themselves, as every goto's are, so that whole counts survive
// the float resolution.
int32_t SingleAxisBoardTarget(int axis, float mm) {
    if (g_resolution[axis] == 0.0f) return BoardTarget(axis, 0);
    // For 5.0 mm at 0.001 mm per count the float resolution gives about 4999.9998 counts. The
    // nudge lifts this to about 5000.005, so with zeros of 200 the target is 5200 instead of 5199.
    const double counts = static_cast<double>(mm) / static_cast<double>(g_resolution[axis]);
    return SaturateToInt32(counts + counts * 1e-6 + static_cast<double>(AxisZero(axis)));
}

void SetAxisZero(int axis) {
    // The machine zero is taken out of the stored offset: a raw count of 1500 with a machine zero
    // of 200 stores 1300. The subtraction is done in 64 bits and then saturated.
    g_offset[axis] = SaturateToInt32(int64_t{ReadAxisCounts(axis)} -
                                     brv_user_box_data.machine_zero_offset[axis]);
}

}  // namespace

void OpenMultiAxisGoto() {
    GotoEngine& e = g_goto_engine;
    e.wait_for_move_complete = ReadSettingInt(setting::kWaitForMoveCompleteBeforeNextGoto) != 0;
    e.back_to_zero_phase = static_cast<uint8_t>(ReadSettingInt(setting::kGotoBackToZero));
    // The first velocity readout measures from the opening.
    if (g_board_installed != 0) {
        for (int axis = 0; axis < kGotoAxes; ++axis)
            e.last_positions[axis] = RelativePosition(axis);
    }
    e.last_tick = TickCount64();
    StartLagLog();
}

void EndMultiAxisGoto() {
    g_goto_running = false;
    StopLagLog();
}

GotoUnitLabels MultiAxisGotoLabels() {
    return {UnitLabel("Position"), UnitLabel("Velocity"), UnitLabel("Following Error"),
            UnitLabel("Max Following"), UnitLabel("Set Target")};
}

std::string GotoLengthText(float mm) {
    if (InInches()) return Format("%.5f", static_cast<double>(mm / kMmPerInch));
    return Format("%.4f", static_cast<double>(mm));
}

std::string GotoCountsText(int axis, int32_t counts) {
    return GotoLengthText(static_cast<float>(counts) * g_resolution[axis]);
}

std::string GotoTargetText(int axis) { return GotoLengthText(g_target_mm[axis]); }

std::string GotoVelocityText(int axis) {
    return Format("%.4f", static_cast<double>(g_vel_percent[axis]));
}

std::string GotoHexText(uint32_t value) {
    // Room for "0x", the eight digits of a full 32-bit value and the terminator. Two digits are
    // the minimum, so 5 gives 0x05.
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

bool MultiAxisGotoTick(GotoMode mode, GotoTickTexts& texts) {
    if (g_board_installed == 0) return false;
    WriteLagLog();
    // Filled in parts: ReadPositions, ReadLags and ReadAxisStatus each set their own members, so
    // all three must run before the array is handed on.
    GotoAxisReading axes[kGotoAxes];
    ReadPositions(texts, axes);
    ReadLags(texts, axes);
    ReadAxisStatus(texts, axes);
    // The fault and system status checks come ahead of AdvanceContinuousGoto, so the stop rules
    // are applied before a next step is considered.
    if (g_goto_running) CheckAxisFaults(mode, axes);
    ReadCounterStatus(texts);
    uint32_t system_status = 0;
    QBC_GetSystemStatus(0, &system_status);
    texts.system_status = GotoHexText(system_status);
    CheckSystemStatus(system_status);
    AdvanceContinuousGoto(mode, axes, system_status);
    return true;
}

std::optional<float> TypedGotoTarget(int axis, const std::string& text) {
    return TypedTargetMm(text, axis, InInches() ? DisplayUnits::Inch : DisplayUnits::Millimetre);
}

std::optional<float> TypedGotoVelocity(const std::string& text) {
    const std::optional<float> percent = ParseTypedNumber(text);
    // Both limits are needed, because GotoFourAxes drops the fraction of the percent before
    // scaling. At a scale of 100, 655.4 percent gives 655 * 100 = 65500, which fits, but 65540
    // when the product is rounded, which is over 65535.
    if (!percent || !VelocityPercentFits(*percent, g_vel_scale)) return std::nullopt;
    // The continuous goto rounds scale x percent: that must fit the word too.
    if (RoundToNearest(static_cast<float>(g_vel_scale) * *percent) > 0xFFFF) return std::nullopt;
    return percent;
}

void TakeGotoTarget(int axis, float mm, const std::string& text, bool copy_to_main) {
    if (!IsStageAxis(axis)) return;
    // The main window gets the text as typed, in the display unit, while g_target_mm takes
    // millimetres.
    if (copy_to_main && axis == g_radio_last) WriteMainWindowTarget(text);
    g_target_mm[axis] = mm;
}

void TakeGotoVelocity(int axis, float percent) {
    if (!IsStageAxis(axis)) return;
    // Whole percents decide: going from 80.2 to 80.9 stores 80.9 but sends nothing, and going on
    // to 81.0 sends 81. The percent must not be negative, as it is cast to unsigned.
    const auto before = static_cast<int32_t>(g_vel_percent[axis]);
    g_vel_percent[axis] = percent;
    const auto now = static_cast<int32_t>(percent);
    if (now != before) SetAxisVelocityPercent(axis, static_cast<uint32_t>(now));
}

void SetGotoAxisHome(int axis) {
    if (!IsStageAxis(axis)) return;
    // The run ends before the zero moves, so that it is not continued against a shifted origin. No
    // motion is commanded here.
    g_goto_running = false;
    SetAxisZero(axis);
    QBC_ClearAxisError(0, AxisBit(axis));
}

void SetGotoHomeAll() {
    g_goto_running = false;
    for (int axis = 0; axis < kGotoAxes; ++axis) SetAxisZero(axis);
    QBC_ClearAxisError(0, kStageAxesMask);
}

void SetTargetsFromPositions() {
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        // g_last_target stays as it was, so the next goto still compares these new targets with
        // those of the last goto.
        g_target_mm[axis] = static_cast<float>(RelativePosition(axis)) * g_resolution[axis];
    }
}

void GotoOneAxis(int axis) {
    if (!IsStageAxis(axis)) return;
    int32_t step[kAxisCount] = {};
    // Only this axis is compared and taken, so the toggle memory of the others survives. The step
    // counts are not used; the direction alone selects the target below.
    const bool to_target = ToggleGotoTargets(AxisBit(axis), AxisBit(axis), step);
    LogGotoMarker(kAxisGotoMarkers[axis], axis);
    GotoTarget(axis,
               to_target ? SingleAxisBoardTarget(axis, g_target_mm[axis]) : BoardTarget(axis, 0));
    NotifyGotoStart(GotoKind::MultiAxisGoto, AxisBit(axis));
}

void GotoFourAxes() {
    int32_t step[kAxisCount] = {};
    // One differing axis is enough to send all four to their targets; the return to zero needs all
    // four to match.
    ToggleGotoTargets(kStageAxesMask, kStageAxesMask, step);
    int32_t target[kGotoAxes];
    for (int axis = 0; axis < kGotoAxes; ++axis) target[axis] = BoardTarget(axis, step[axis]);
    // The linear move has a single velocity, taken from X's percent without its fraction: 80.7 at
    // a scale of 100 gives 80 * 100 = 8000.
    const auto percent = static_cast<int32_t>(g_vel_percent[kXAxis]);
    const auto velocity =
        static_cast<uint16_t>(static_cast<uint32_t>(g_vel_scale) * static_cast<uint32_t>(percent));
    QBC_SetAxisPosLin(0, target[0], target[1], target[2], target[3], velocity);
    NotifyGotoStart(GotoKind::MultiAxisGoto, kStageAxesMask);
    g_log << "QBC_SetAxisPosLin:" << target[3] << "\n";
    // Lets the maximum build up afresh for this move: the next nonzero lag counts as a new maximum
    // in ReadLags.
    for (int axis = 0; axis < kGotoAxes; ++axis) g_max_lag[axis] = 0;
}

void StopGotoAxes() {
    // Without this a later tick could send the stopped axes on to the next continuous goto step.
    g_goto_running = false;
    for (int axis = 0; axis < kGotoAxes; ++axis) QBC_StopAxis(0, axis);
}
