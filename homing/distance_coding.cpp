#include "homing/distance_coding.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "infra/log_channel.h"

namespace {

using Limits = std::numeric_limits<int32_t>;

constexpr double kResolutionScale = 100000000.0;  // 8 decimals
constexpr double kPitchScale = 10000000.0;        // 7 decimals

bool FitsInt32(int64_t value) { return value >= Limits::min() && value <= Limits::max(); }
bool FitsInt32(double value) {
    return std::isfinite(value) && value >= Limits::min() && value <= Limits::max();
}

// value rounded to 1 / scale, through a 32-bit integer as the board's
// software does; nothing when that integer cannot hold it.
std::optional<double> RoundTo(double value, double scale) {
    const double units = std::floor(value * scale + 0.5);
    if (!FitsInt32(units)) return std::nullopt;
    return static_cast<int32_t>(units) / scale;
}

std::optional<double> OutOfRange() {
    g_log << "Distance-coded marks rejected: outside the 32-bit counter range\n";
    return std::nullopt;
}

// The counts-per-increment geometry of the coding.
struct Coding {
    int64_t cpp = 0;   // counts per pitch line
    int64_t n = 0;     // pitch lines per fixed increment
    int64_t cpfi = 0;  // counts per fixed increment
};

// Offset from the start of the increment the marks lie in to the zero, and
// the offset of the zero; steps of the two codings.
struct Placement {
    int64_t k = 0;
    double offset = 0;
};

Placement Place(const CodedMarkPair& pair, const Coding& c, int64_t base, int64_t span,
                int64_t lines) {
    const int64_t half = c.n / 2;
    Placement p;
    if (!pair.acu) {
        p.k = (std::llabs(lines - half) - 1) * c.cpfi;
        p.offset = lines > half ? static_cast<double>(base - p.k)
                                : static_cast<double>(base - (c.cpfi - span) - p.k);
    } else if (lines > half) {
        p.k = (c.n - lines - 1) * c.cpfi;
        p.offset = static_cast<double>(base - (c.cpfi - span) - p.k);
    } else {
        p.k = (lines - 1) * c.cpfi;
        p.offset = static_cast<double>(base - p.k);
    }
    return p;
}

}  // namespace

std::optional<double> EvaluateCodedMarks(const CodedMarkPair& pair) {
    g_log << "incoming parameters: last: " << pair.last << " prev: " << pair.previous << " acu "
          << (pair.acu ? 1 : 0) << " res " << pair.res << " pit " << pair.pit << " inc " << pair.inc
          << "\n";
    const std::optional<double> res = RoundTo(pair.res, kResolutionScale);
    const std::optional<double> pit = RoundTo(pair.pit, kPitchScale);
    if (!res || !pit) return OutOfRange();
    // A resolution finer than the pitch: both positive, so that a pitch line
    // holds at least one count (a negative or degenerate pair divides by 0).
    if (!(*res > 0) || !(*pit > *res)) return std::nullopt;

    // The arithmetic of the coding is 32-bit; it runs wider here so that
    // marks or parameters beyond that range are refused, never wrapped.
    Coding c;
    const double cpp = std::trunc(*pit / *res);
    if (!FitsInt32(cpp)) return OutOfRange();
    c.cpp = static_cast<int64_t>(cpp);
    int64_t last = pair.last;
    int64_t previous = pair.previous;
    if (pair.rev) {
        last = -last;
        previous = -previous;
    }
    g_log << "Interpolation:              " << static_cast<long>(c.cpp / 4) << "\n";
    g_log << "counts/pitch line:          " << static_cast<long>(c.cpp) << "\n";

    const double n = std::floor((pair.inc + *res) / *pit);
    if (!FitsInt32(n)) return OutOfRange();
    c.n = static_cast<int64_t>(n);
    c.cpfi = c.n * c.cpp;
    if (!FitsInt32(c.cpfi)) return OutOfRange();
    g_log << "pitchLines per fixIncrement " << static_cast<long>(c.n) << "\n";
    g_log << "Counts per fixed Increment: " << static_cast<long>(c.cpfi) << "\n";

    const int64_t d = last - previous;
    const int64_t span = std::llabs(d);
    if (!FitsInt32(span)) return OutOfRange();
    const int64_t lines = (span + 1) / c.cpp;
    g_log << "span in counts:             " << static_cast<long>(span) << "\n";
    g_log << "span in pitch lines (abs):  " << static_cast<long>(lines) << "\n";
    // Two neighbouring marks lie at least one pitch line and less than one
    // fixed increment apart; any other span is no pair of marks of this
    // scale (a mark missed, or a capture the board got wrong).
    if (lines < 1 || lines >= c.n) {
        g_log << "Distance-coded marks rejected: a span of " << static_cast<long>(lines)
              << " pitch lines fits no pair of marks\n";
        return std::nullopt;
    }

    const int64_t base = d < 0 ? last : previous;
    Placement placement = Place(pair, c, base, span, lines);
    if (!FitsInt32(placement.k)) return OutOfRange();
    g_log << "offset from increment start to zero: " << static_cast<long>(placement.k) << "\n";
    if (pair.rev) placement.offset = -placement.offset;
    if (!FitsInt32(placement.offset)) return OutOfRange();
    g_log << "calculated dynamic offset: " << placement.offset << "\n";
    return placement.offset;
}
