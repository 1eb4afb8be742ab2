#include "controller/param_mirror.h"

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

void StoreParam(int number, int32_t value) {
    if (!IsParamNumber(number)) return;
    g_params[number] = value;
    if (BoardParam(number) != value) QBC_SetParam(0, number, value);
}

bool StoreParamChecked(int number, int32_t value) {
    if (!IsParamNumber(number)) return false;
    g_params[number] = value;
    int32_t board = 0;
    if (QBC_GetParam(0, number, &board) == 0) return false;
    return board == value || QBC_SetParam(0, number, value) != 0;
}

void WriteChangedParams() {
    for (int number = 0; number < kParamCount; ++number) {
        const int32_t value = g_params[number];
        if (BoardParam(number) == value) continue;
        QBC_SetParam(0, number, value);
        g_log << "Setting param" << number << " to " << static_cast<unsigned int>(value) << "\n";
    }
}

void ClearParamMirror() {
    for (int32_t& value : g_params) value = 0;
}
