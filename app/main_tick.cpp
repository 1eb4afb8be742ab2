/*
 * Does one pass of the main window's periodic work and returns texts instead of touching widgets.
 * Run advances the tick counter, reads all positions, fills the texts for the selected axis, and
 * then drives the zoom, auto-home, lag log, test sequences and reference marks in turn. The
 * counter paces both the Status button and the velocity samples, which is why it is advanced
 * first.
 */
#include "app/main_tick.h"

#include <cstdio>
#include <cstdlib>

#include "app/status_flags.h"
#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "homing/auto_home.h"
#include "homing/reference_marks.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "motion/goto_diagnostics.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "zoom/zoom_service.h"

namespace {
// Widened before taking the absolute value, because that of -2147483648 does not fit in 32 bits.
int64_t Magnitude(int32_t value) { return std::llabs(int64_t{value}); }

// The counter's place in a period, 0..period-1 also once the counter has
// wrapped to negative values (a plain % would give -15 there, and the
// "Status" button would never be set back).
int Phase(int32_t counter, int period) {
    // With a period of 30, a counter of -7 leaves a remainder of -7 and gives phase 23.
    const int remainder = counter % period;
    return remainder < 0 ? remainder + period : remainder;
}
}  // namespace

bool MainTick::Run(TickTexts& out) {
    if (g_board_installed == 0) return false;
    const int axis = g_radio_last;
    StatusBlink(out);
    ReadPositions(out);

    const int32_t counts = ReadAxisCounts(axis);
    if (Phase(readouts_.tick_counter, kVelocityTicks) == 0) {
        out.velocity = SampleVelocity(readouts_, axis, TickCount64());
    }
    out.position = FormatReadoutLength(RelativeCounts(axis, counts), axis);

    int32_t lag = 0;
    QBC_GetAxisLag(0, axis, &lag);
    // Sizes are compared but the signed lag is stored. After a maximum of -40, a lag of 35 changes
    // nothing, while 41 replaces it.
    if (Magnitude(lag) > Magnitude(g_max_lag[axis])) {
        g_max_lag[axis] = lag;
        out.max_following = FormatReadoutLength(lag, axis);
    }
    out.following_error = FormatReadoutLength(lag, axis);

    // Read once, before the zoom and auto-home steps, so both test sequences judge the same sample
    // in a tick.
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, axis, &status, &error);

    ZoomTimer();
    AutoHomeTimer();
    if (lag_log_on_) WriteLagLine();
    if (zoom_) continuous_home_.Tick(*zoom_, axis, status, error, TickCount64());
    continuous_goto_.Tick(axis, status, error, TickCount64());
    LogReferenceMarks();
    return true;
}

void MainTick::StopTestSequences() {
    continuous_goto_.Stop();
    continuous_home_.Stop();
}

void MainTick::StatusBlink(TickTexts& out) {
    // A signed 32-bit count that wraps after 2^31 ticks (about 248 days).
    readouts_.tick_counter =
        static_cast<int32_t>(static_cast<uint32_t>(readouts_.tick_counter) + 1u);
    const int phase = Phase(readouts_.tick_counter, kStatusBlinkTicks);
    if (phase == 0) {
        // With no flags set the text stays unset and the button keeps showing "Status". Otherwise
        // the count appears at phase 0 and gives way to "Status" at phase 15.
        const uint8_t count = CountStatusFlags(g_radio_last);
        if (count != 0) {
            char text[16];
            std::snprintf(text, sizeof text, "(%d)", count);
            out.status_button = text;
        }
    } else if (phase == kStatusBlinkTicks / 2) {
        out.status_button = kStatusButtonText;
    }
}

void MainTick::ReadPositions(TickTexts& out) {
    int32_t counts[kAxisCount] = {};
    for (int axis = 0; axis < kStageAxisCount; ++axis) counts[axis] = ReadAxisCounts(axis);
    QBC_GetAxisPosValue(0, kZoomAxis, &counts[kZoomAxis]);
    StoreHistorySamples(readouts_, counts);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        out.axis_position[axis] = FormatAxisPosition(axis);
    }
}

void MainTick::WriteLagLine() {
    // Written before the check, so the tick that finds the zoom homed still logs a last line.
    WriteLagLogLine(0);
    if (g_zoom_homed) lag_log_on_ = false;
}
