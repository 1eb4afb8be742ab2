#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "controller/axes.h"
#include "controller/status_bits.h"

// The "Status" window's logic: which status words of the board it shows,
// which bit lights which light, and a refresh that reads the board and says
// what has to be shown again.

// The status word a light shows a bit of.
enum class StatusWord : uint8_t { AxisStatus, AxisError, CounterStatus };

struct AxisLightRow {
    StatusWord word;
    uint32_t bit;
};

// The rows of the per-axis light grid, top to bottom; every row has a light
// for X, Y, Z, Q and Zoom, except the counter-status rows (no Zoom light).
// clang-format off
inline constexpr AxisLightRow kAxisLightRows[] = {
    {StatusWord::CounterStatus, QBC_COUNTER_FREQUENCY_ERROR},
    {StatusWord::CounterStatus, QBC_COUNTER_SIGNAL_ERROR},
    {StatusWord::AxisStatus,    QBC_AXIS_SOFT_LIMIT_PLUS},
    {StatusWord::AxisStatus,    QBC_AXIS_SOFT_LIMIT_MINUS},
    {StatusWord::AxisStatus,    QBC_AXIS_HARD_LIMIT_PLUS},
    {StatusWord::AxisStatus,    QBC_AXIS_HARD_LIMIT_MINUS},
    {StatusWord::AxisError,     QBC_AXIS_ERROR_FOLLOWING},
    {StatusWord::AxisError,     QBC_AXIS_ERROR_MOTION_MONITOR},
    {StatusWord::AxisError,     QBC_AXIS_ERROR_OVER_CURRENT},
    {StatusWord::AxisError,     QBC_AXIS_ERROR_ESTOP},
    {StatusWord::AxisError,     QBC_AXIS_ERROR_PROBE_RETRACT},
};
// clang-format on
inline constexpr int kAxisLightRowCount = static_cast<int>(std::size(kAxisLightRows));

// The row's light name, from the status-bit names of controller/status_bits.h.
const char* AxisLightName(const AxisLightRow& row);
// Whether the row has a light in the column of `axis` (the zoom axis has no
// encoder lights).
bool AxisLightShown(const AxisLightRow& row, int axis);

// The eight flash status values: board status value index and the cell
// that shows it (the "original" row, then the "copy" row, columns X..Q).
enum class FlashCopy : uint8_t { Original, Copy };

struct FlashStatusItem {
    int index;  // QBC_GetSystemValue
    FlashCopy copy;
    int column;  // 0..3
};

// clang-format off
inline constexpr FlashStatusItem kFlashStatusItems[] = {
    {240, FlashCopy::Original, 0}, {241, FlashCopy::Original, 1},
    {242, FlashCopy::Original, 2}, {243, FlashCopy::Original, 3},
    {244, FlashCopy::Copy, 0},     {245, FlashCopy::Copy, 1},
    {246, FlashCopy::Copy, 2},     {247, FlashCopy::Copy, 3},
};
// clang-format on
inline constexpr int kFlashStatusCount = static_cast<int>(std::size(kFlashStatusItems));

// What one refresh has to show again: a value is set when its cell (and
// its lights) must be rewritten.
struct StatusUpdate {
    struct Axis {
        std::optional<uint8_t> status;
        std::optional<uint8_t> error;
        std::optional<uint16_t> counter;  // X..Q only
    };
    Axis axes[kAxisCount];
    std::optional<uint32_t> system;
    std::optional<int32_t> flash[kFlashStatusCount];
};

// Reads every status word of the board and compares it with the value last
// shown (process-wide, kept while the window is closed). With `force` every
// value is to be shown. An axis whose status read fails is skipped whole,
// its counter status too; any other failing read leaves the value as last
// read, so a board that vanishes never shows garbage.
StatusUpdate RefreshStatus(bool force);

// "Clear Encoder Errors": every axis's encoder errors, then the axis errors
// of X, Y, Z and Q.
void ClearEncoderErrors();

// A status word as shown: "0x%02X" (so wider words show all their digits).
std::string StatusHexText(uint32_t value);
// A flash status value as shown: "%d".
std::string FlashStatusText(int32_t value);

// The last-shown values back at zero, as at program start.
void InitStatusCaches();
