/*
 * Polls the board's status words and reports those that differ from the values last shown, so a
 * display need redraw only these. RefreshStatus reads each value, Compare checks it against the
 * shared cache, and a changed or forced value goes into both the cache and the update. Fields left
 * empty mean nothing new to show.
 */
#include "diag/status.h"

#include <cstdio>
#include <span>

#include "controller/qbc140.h"
#include "infra/process_state.h"

namespace {

// The values last shown, one per cell.
struct StatusCaches {
    uint8_t axis_status[kAxisCount];
    uint8_t axis_error[kAxisCount];
    uint16_t counter_status[kStageAxisCount];
    uint32_t system_status;
    int32_t flash_status[kFlashStatusCount];
};

StatusCaches g_status_caches;

std::span<const StatusBitName> NamesOf(StatusWord word) {
    switch (word) {
        case StatusWord::AxisStatus: return kAxisStatusLights;
        case StatusWord::AxisError: return kAxisErrorLights;
        case StatusWord::CounterStatus: return kCounterStatusLights;
    }
    return {};
}

// Sets `shown` when forced or when the value differs from the cache, and
// caches it.
template <typename T>
void Compare(bool force, T value, T& cache, std::optional<T>& shown) {
    if (!force && value == cache) return;
    cache = value;
    shown = value;
}

void RefreshAxis(int axis, bool force, StatusUpdate::Axis& shown) {
    StatusCaches& caches = g_status_caches;
    uint8_t status = caches.axis_status[axis];
    uint8_t error = caches.axis_error[axis];
    // Any result but 1 skips the whole axis, its counter status included, even when forced.
    if (QBC_GetAxisStatus(0, axis, &status, &error) != 1) return;
    Compare(force, status, caches.axis_status[axis], shown.status);
    Compare(force, error, caches.axis_error[axis], shown.error);
    // This return also guards the index below, as the counter cache has kStageAxisCount entries.
    if (!IsStageAxis(axis)) return;
    uint16_t counter = caches.counter_status[axis];
    QBC_GetCounterStatus(0, axis, &counter);
    Compare(force, counter, caches.counter_status[axis], shown.counter);
}

}  // namespace

// Afterwards a word that reads 0 equals its cache, so only a forced refresh reports it.
void InitStatusCaches() { g_status_caches = {}; }

REGISTER_PROCESS_STATE(InitStatusCaches);

const char* AxisLightName(const AxisLightRow& row) {
    for (const StatusBitName& entry : NamesOf(row.word)) {
        if (entry.bit == row.bit) return entry.name;
    }
    return "";
}

bool AxisLightShown(const AxisLightRow& row, int axis) {
    return row.word != StatusWord::CounterStatus || IsStageAxis(axis);
}

StatusUpdate RefreshStatus(bool force) {
    StatusUpdate shown;
    for (int axis = 0; axis < kAxisCount; ++axis) RefreshAxis(axis, force, shown.axes[axis]);

    StatusCaches& caches = g_status_caches;
    // Starts from the cached value, so a call that writes nothing compares as unchanged.
    uint32_t system = caches.system_status;
    QBC_GetSystemStatus(0, &system);
    Compare(force, system, caches.system_status, shown.system);

    for (int item = 0; item < kFlashStatusCount; ++item) {
        int32_t value = caches.flash_status[item];
        QBC_GetSystemValue(0, kFlashStatusItems[item].index, &value);
        Compare(force, value, caches.flash_status[item], shown.flash[item]);
    }
    return shown;
}

// Leaves the caches alone, so the next RefreshStatus sees the cleared bits as changes.
void ClearEncoderErrors() {
    for (int axis = 0; axis < kAxisCount; ++axis) QBC_ClearEncoderError(0, axis, 0);
    QBC_ClearAxisError(0, kStageAxesMask);
}

std::string StatusHexText(uint32_t value) {
    char text[16];
    // Two digits are a minimum: 5 gives 0x05, 0x1234 keeps all four. The longest text, 0xFFFFFFFF,
    // takes 11 bytes with its terminator.
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string FlashStatusText(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}
