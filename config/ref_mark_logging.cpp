#include "config/ref_mark_logging.h"

#include <cstdint>

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"

namespace {

constexpr int kMarkLatch = 2;
constexpr int kCaptureMode = 7;
constexpr int kLatchOff = 0;
constexpr int32_t kRejectionDistance = 990;  // counts, inclusive

struct MarkState {
    int32_t last = 0;
    int32_t previous = 0;
    int32_t count = 0;
    int32_t logged = 0;
};

bool g_logging[kAxisCount] = {};
MarkState g_marks[kStageAxisCount] = {};

// Arms or disarms the axis's mark latch and starts its mark state afresh.
// The logged count starts afresh too, so that the marks counted after a new
// set-up are each logged once even where their count meets an old one.
void SetUpMarkLatch(int axis, bool enable) {
    MarkState& marks = g_marks[axis];
    marks = MarkState{};
    BoardLockGuard lock;
    if (!lock) {
        g_log << "updateReferenceMarkTypeAndEnableb failed to get UFC_LOCK\n";
        return;
    }
    QBC_SetLatchMode(0, axis, kMarkLatch, enable ? kCaptureMode : kLatchOff);
    QBC_ResetLatch(0, kStageAxesMask);
    QBC_GetLatchReg(0, axis, kMarkLatch, &marks.last);
}

bool NearLastMark(const MarkState& marks, int32_t value) {
    const int64_t distance = int64_t{value} - marks.last;
    return marks.count >= 1 && distance >= -kRejectionDistance && distance <= kRejectionDistance;
}

// Takes a new capture of the axis into its mark state and re-arms the latch.
void PollMark(int axis) {
    BoardLockGuard lock;
    if (!lock) {
        g_log << "Failed to get UFC Lock\n";
        return;
    }
    uint16_t counter_status = 0;
    QBC_GetCounterStatus(0, axis, &counter_status);
    if (!(counter_status & QBC_COUNTER_MARK_CAPTURED)) return;
    MarkState& marks = g_marks[axis];
    int32_t value = 0;
    QBC_GetLatchReg(0, axis, kMarkLatch, &value);
    if (NearLastMark(marks, value)) {
        g_log << "Removed AXIS " << axis << " reference mark due to rules\n";
    } else {
        marks.previous = marks.last;
        marks.last = value;
        ++marks.count;
    }
    QBC_ResetLatch(0, AxisBit(axis));
}

}  // namespace

bool RefMarkLogging(int axis) { return IsAxis(axis) && g_logging[axis]; }

void SetRefMarkLogging(int axis, bool on) {
    if (!IsAxis(axis) || g_logging[axis] == on) return;
    g_logging[axis] = on;
    if (IsStageAxis(axis)) SetUpMarkLatch(axis, on);
}

void LogRefMarkCaptures() {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (!g_logging[axis]) continue;
        PollMark(axis);
        MarkState& marks = g_marks[axis];
        if (marks.count == marks.logged) continue;
        g_log << "Ref Mark," << marks.count << "," << marks.last << "," << marks.previous << ","
              << static_cast<int>(static_cast<uint32_t>(marks.last) -
                                  static_cast<uint32_t>(marks.previous))
              << "\n";
        marks.logged = marks.count;
    }
}

void InitRefMarkLogging() {
    for (bool& flag : g_logging) flag = false;
    for (MarkState& marks : g_marks) marks = MarkState{};
}

REGISTER_PROCESS_STATE(InitRefMarkLogging);
