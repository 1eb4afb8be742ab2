/*
 * Turns history records into display text, and typed times back into timestamps. Timestamps are
 * milliseconds since the Unix epoch and pass through the C library's local time zone in both
 * directions. TimeText drops the milliseconds, and ParseTimeText answers the end of the typed
 * second or minute to make up for that.
 */
#include "config/history_view.h"

#include <cstdio>
#include <ctime>

#include "config/param_compare.h"
#include "controller/board_history.h"
#include "controller/param_set.h"
#include "params/units.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerHour = 3600 * kMsPerSecond;
constexpr int64_t kMsPerDay = 24 * kMsPerHour;

int64_t LocalMidnightMs(int64_t now_ms) {
    const time_t now = static_cast<time_t>(now_ms / kMsPerSecond);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out whether daylight saving held at midnight, which can differ from now on
    // a changeover day.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local)) * kMsPerSecond;
}

std::string ValueText(int item, int32_t raw) {
    const int slot = SlotOfNumber(item);
    if (!IsUserItemSlot(slot)) return std::to_string(raw);
    // ShownValue formats a slot out of a ParamSet, so a temporary set carries just this one value.
    ParamSet one;
    one.Set(slot, raw);
    return ShownValue(one, slot, DisplayUnits::AsStored);
}

}  // namespace

int64_t SpanStartMs(HistorySpan span, int64_t now_ms) {
    switch (span) {
        case HistorySpan::All: return INT64_MIN;
        case HistorySpan::LastHour: return now_ms - kMsPerHour;
        case HistorySpan::Today: return LocalMidnightMs(now_ms);
        // Counts 7 times 24 hours back from now, not calendar days.
        case HistorySpan::Last7Days: return now_ms - 7 * kMsPerDay;
        case HistorySpan::Last30Days: return now_ms - 30 * kMsPerDay;
    }
    return INT64_MIN;
}

std::string TimeText(int64_t time_ms) {
    const time_t seconds = static_cast<time_t>(time_ms / kMsPerSecond);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::optional<int64_t> ParseTimeText(const std::string& text) {
    std::tm local{};
    int consumed = 0;
    int second = -1;
    const char* form = "%4d-%2d-%2d %2d:%2d%n";
    // %n is not counted in sscanf's result, so 5 means that all five numbers were read.
    if (std::sscanf(text.c_str(), form, &local.tm_year, &local.tm_mon, &local.tm_mday,
                    &local.tm_hour, &local.tm_min, &consumed) != 5) {
        return std::nullopt;
    }
    int extra = 0;
    // If the text ends after the minute, this index reads the string's terminating null and the
    // seconds are skipped.
    if (text[static_cast<size_t>(consumed)] == ':' &&
        std::sscanf(text.c_str() + consumed, ":%2d%n", &second, &extra) == 1) {
        consumed += extra;
    }
    if (static_cast<size_t>(consumed) != text.size()) return std::nullopt;
    const bool valid = local.tm_mon >= 1 && local.tm_mon <= 12 && local.tm_mday >= 1 &&
                       local.tm_mday <= 31 && local.tm_hour <= 23 && local.tm_min <= 59 &&
                       second <= 59;
    if (!valid) return std::nullopt;
    const int day = local.tm_mday;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    // Without seconds, "22:50" becomes 22:50:59 and, with the 999 ms added below, covers the whole
    // minute.
    local.tm_sec = second < 0 ? 59 : second;
    local.tm_isdst = -1;
    const time_t seconds = mktime(&local);
    // mktime normalises impossible dates: 31 April turns into 1 May, so the changed day shows that
    // the date does not exist.
    if (seconds == static_cast<time_t>(-1) || local.tm_mday != day) return std::nullopt;
    return static_cast<int64_t>(seconds) * kMsPerSecond + (kMsPerSecond - 1);
}

ChangeTexts TextsOf(const HistoryChange& change) {
    // A flash save concerns no single parameter, so its number and value cells stay empty.
    if (change.item == kHistoryFlashSave) {
        return {TimeText(change.time_ms), "", "saved to flash", "", "", change.source};
    }
    return {TimeText(change.time_ms),
            NumberText(change.item),
            SlotName(SlotOfNumber(change.item), g_units),
            ValueText(change.item, change.old_value),
            ValueText(change.item, change.new_value),
            change.source};
}

std::string SnapshotText(const HistorySnapshot& snapshot) {
    return TimeText(snapshot.time_ms) + "  " + snapshot.reason;
}

std::string BoardText(uint32_t serial) {
    char text[48];
    std::snprintf(text, sizeof text, "SN 0x%X (%d)", serial, static_cast<int>(serial));
    return text;
}
