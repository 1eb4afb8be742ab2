#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controller/history_db.h"

// The texts and filters of the History view, without widgets.

// The time spans the view filters by, in the order of its list.
enum class HistorySpan : uint8_t { All, LastHour, Today, Last7Days, Last30Days };
inline constexpr const char* kHistorySpanTexts[] = {"All", "Last hour", "Today", "Last 7 days",
                                                    "Last 30 days"};
// The first millisecond of the span that ends now (local midnight for "Today").
int64_t SpanStartMs(HistorySpan span, int64_t now_ms);

// Local time "2026-12-18 22:50:03".
std::string TimeText(int64_t time_ms);
// The same form (seconds optional) back to the last millisecond of that
// second or minute, so a moment typed from a listed time includes the
// change listed; nothing for any other text.
std::optional<int64_t> ParseTimeText(const std::string& text);

// A change's cells: time, number ("P050" or "1125"), name, old, new, source.
struct ChangeTexts {
    std::string time, number, name, old_value, new_value, source;
};
ChangeTexts TextsOf(const HistoryChange& change);
// "2026-12-18 22:50:03  Save To Flash"
std::string SnapshotText(const HistorySnapshot& snapshot);
// "SN 0x3039 (12345)"
std::string BoardText(uint32_t serial);
