/*
 * Collects the marks latched for each stage axis and turns one or two of them into its g_offset.
 * Setting up the latch empties the axis's marks, polling then adds captures under the board lock,
 * and EvaluateHome works on the values its caller hands it. The logging poll goes through the same
 * PollReferenceMark, so a mark it takes is kept in g_marks for the other callers.
 */
#include "homing/reference_marks.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "homing/distance_coding.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"

bool g_ref_mark_logging[kAxisCount] = {};

void SetRefMarkLogging(int axis, bool on) {
    if (IsAxis(axis)) g_ref_mark_logging[axis] = on;
}

namespace {

constexpr int kMarkLatch = 2;
constexpr int kMarkLatchMode = 7;
constexpr int kLatchOff = 0;
constexpr int kParamFixedIncrement = 70;  // P070 + 40 x axis, counts
constexpr int kParamPitch = 71;           // P071 + 40 x axis, counts
constexpr int kParamMarkCoding = 73;      // P073 + 40 x axis: 2 = alternative coding
constexpr int kAlternativeCoding = 2;
constexpr int kParamCountDirection = 20;  // bit a: axis a counts reversed

ReferenceMarks g_marks[kStageAxisCount];
// The mark count at each axis's last log line; LogReferenceMarks writes again when the count
// differs.
int32_t g_logged_count[kStageAxisCount] = {};

bool IsRepeatOf(int32_t last, int32_t value) {
    // Widened to 64 bits so that the window cannot overflow near the ends of the counter range.
    // With last at 5000, captures from 4010 to 5990 are repeats and 5991 is a new mark.
    return int64_t{value} >= int64_t{last} - kMarkRejectionCounts &&
           int64_t{value} <= int64_t{last} + kMarkRejectionCounts;
}

// Under the board lock: a capture of latch 2 joins the axis's marks unless
// it is the last mark again; the latch is re-armed either way.
void TakeCapture(int axis) {
    uint16_t counter_status = 0;
    QBC_GetCounterStatus(0, axis, &counter_status);
    if (!(counter_status & QBC_COUNTER_MARK_CAPTURED)) return;
    int32_t value = 0;
    QBC_GetLatchReg(0, axis, kMarkLatch, &value);
    ReferenceMarks& marks = g_marks[axis];
    // Before the first accepted mark, last holds only what the latch contained at set-up, so it
    // must not reject anything.
    if (marks.count >= 1 && IsRepeatOf(marks.last, value)) {
        g_log << "Removed AXIS " << axis << " reference mark due to rules\n";
    } else {
        // Captures of 1000, 1500 and 21000 leave previous 1000, last 21000 and count 2. After the
        // first mark, previous is still the set-up content, so it is a real mark only from count 2
        // on.
        marks.previous = marks.last;
        marks.last = value;
        ++marks.count;
    }
    QBC_ResetLatch(0, 1 << axis);
}

// The zero from two distance-coded marks, with the axis's scale parameters.
std::optional<double> CodedZero(int axis, int32_t last, int32_t previous) {
    const uint32_t counts_per_mm = CountsPerMm(axis);
    // Guards the divisions by counts_per_mm below.
    if (counts_per_mm == 0) return std::nullopt;
    CodedMarkPair pair;
    pair.last = last;
    pair.previous = previous;
    pair.res = 1.0 / counts_per_mm;
    // Otherwise pitch and increment stay 0, and EvaluateCodedMarks refuses a pitch that is not
    // above the resolution.
    if (IsQBCBoardLoaded(true)) {
        // Counts to millimetres: 40 counts at 2000 counts per mm give 0.02.
        pair.pit = g_params[AxisParam(kParamPitch, axis)] / static_cast<double>(counts_per_mm);
        pair.inc =
            g_params[AxisParam(kParamFixedIncrement, axis)] / static_cast<double>(counts_per_mm);
        pair.acu = g_params[AxisParam(kParamMarkCoding, axis)] == kAlternativeCoding;
    }
    pair.rev = (g_params[kParamCountDirection] >> axis) & 1;
    return EvaluateCodedMarks(pair);
}

}  // namespace

void updateReferenceMarkTypeAndEnable(int axis, bool enable) {
    if (!IsStageAxis(axis)) return;
    // Done before the lock is tried: if that fails, the marks are gone but the latch keeps its
    // mode.
    g_marks[axis] = ReferenceMarks{};
    BoardLockGuard lock;
    if (!lock) {
        g_log << "updateReferenceMarkTypeAndEnableb failed to get UFC_LOCK\n";
        return;
    }
    QBC_SetLatchMode(0, axis, kMarkLatch, enable ? kMarkLatchMode : kLatchOff);
    QBC_ResetLatch(0, kStageAxesMask);
    // The latch's present content, not counted as a mark.
    QBC_GetLatchReg(0, axis, kMarkLatch, &g_marks[axis].last);
}

ReferenceMarks PollReferenceMark(int axis) {
    if (!IsStageAxis(axis)) return {};
    BoardLockGuard lock;
    if (!lock) {
        g_log << "Failed to get UFC Lock\n";
    } else {
        TakeCapture(axis);
    }
    // Without the lock these are the marks known so far, so a failed poll looks like one with no
    // new mark.
    return g_marks[axis];
}

void LogReferenceMarks() {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (!g_ref_mark_logging[axis]) continue;
        const ReferenceMarks marks = PollReferenceMark(axis);
        // Compared for any difference, so a count put back to 0 by a new set-up is logged too.
        if (marks.count == g_logged_count[axis]) continue;
        g_log << "Ref Mark," << marks.count << "," << marks.last << "," << marks.previous << ","
              << static_cast<long>(int64_t{marks.last} - marks.previous) << "\n";
        g_logged_count[axis] = marks.count;
    }
}

bool EvaluateHome(int axis, int32_t last, int32_t previous, int32_t count) {
    if (!IsStageAxis(axis)) return false;
    if (count == 1) {
        SetOffset(axis, last);
        g_log << "single reference mark home on axis: " << axis << " count: " << last << "\n";
        return true;
    }
    // No mark, or more than two, gives no zero and leaves g_offset alone.
    if (count != 2) return false;
    g_log << "c-scale reference mark home on axis: " << axis << " last count: " << last
          << " previous count:No " << previous << "\n";
    const std::optional<double> offset = CodedZero(axis, last, previous);
    // Written as 0 also when the marks were refused, so a 0 here need not be a real offset.
    g_log << "Offset:" << offset.value_or(0.0) << "\n";
    if (!offset) return false;
    // The cast cannot overflow: EvaluateCodedMarks returns only offsets within the 32-bit range.
    SetOffset(axis, static_cast<int32_t>(std::trunc(*offset)));
    return true;
}

void SetOffset(int axis, int32_t value) {
    if (!IsAxis(axis)) return;
    g_offset[axis] = value;
    g_log << "g_offset[" << axis << "]=" << value << "\n";
}

// Resets only the program's own state; the latch modes on the board stay as they were.
void InitReferenceMarks() {
    std::fill(std::begin(g_marks), std::end(g_marks), ReferenceMarks{});
    std::fill(std::begin(g_logged_count), std::end(g_logged_count), 0);
    std::fill(std::begin(g_ref_mark_logging), std::end(g_ref_mark_logging), false);
}

REGISTER_PROCESS_STATE(InitReferenceMarks);
