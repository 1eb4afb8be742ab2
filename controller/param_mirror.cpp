/*
 * Keeps a copy of the board's parameters and passes changes to the board through WriteBoardParam.
 * The Store functions set the mirror first and then write; the WriteChanged functions push mirror
 * values that were set earlier. Comparing with the board first avoids writes, and history entries,
 * for values it already holds.
 */
#include "controller/param_mirror.h"

#include "controller/board_history.h"
#include "controller/qbc140.h"
#include "infra/log_channel.h"

int32_t g_params[kParamCount] = {};

uint32_t CountsPerMm(int axis) {
    if (!IsAxis(axis)) return 0;
    return static_cast<uint32_t>(g_params[AxisParam(kParamCountsPerMm, axis)]);
}

void ReadAllParams() {
    for (int number = 0; number < kParamCount; ++number) QBC_GetParam(0, number, &g_params[number]);
}

namespace {

// The board's value, or the mirror's when the board does not answer (so an
// absent board is never "changed").
int32_t BoardParam(int number) {
    int32_t value = g_params[number];
    QBC_GetParam(0, number, &value);
    return value;
}

}  // namespace

bool WriteBoardParam(int number, int32_t old_value, int32_t value) {
    if (QBC_SetParam(0, number, value) == 0) return false;
    // Reached only after the board took the write, so a refused write leaves no history entry.
    RecordBoardWrite(number, old_value, value);
    return true;
}

bool WriteBoardParam(int number, int32_t value) {
    // If the board does not answer the read below, the old value passed on equals the new one.
    int32_t old_value = value;
    if (IsHistoryRecording()) QBC_GetParam(0, number, &old_value);
    return WriteBoardParam(number, old_value, value);
}

void StoreParam(int number, int32_t value) {
    if (!IsParamNumber(number)) return;
    g_params[number] = value;
    // The mirror already holds the new value, so when the board does not answer, BoardParam
    // returns that value and no write is tried.
    const int32_t board = BoardParam(number);
    if (board != value) WriteBoardParam(number, board, value);
}

bool StoreParamChecked(int number, int32_t value) {
    if (!IsParamNumber(number)) return false;
    g_params[number] = value;
    // Read directly, as BoardParam's fallback would hide a board that does not answer.
    int32_t board = 0;
    if (QBC_GetParam(0, number, &board) == 0) return false;
    return board == value || WriteBoardParam(number, board, value);
}

void WriteChangedParam(int number) {
    if (!IsParamNumber(number)) return;
    const int32_t value = g_params[number];
    const int32_t board = BoardParam(number);
    if (board == value) return;
    WriteBoardParam(number, board, value);
    g_log << "Setting param" << number << " to " << static_cast<unsigned int>(value) << "\n";
}

void WriteChangedParams() {
    for (int number = 0; number < kParamCount; ++number) WriteChangedParam(number);
}

void ClearParamMirror() {
    for (int32_t& value : g_params) value = 0;
}
