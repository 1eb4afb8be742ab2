/*
 * Finds the reference mark that a move of the stage meets first, on a scale with no mark, a single
 * one or distance-coded ones. For coded scales it computes the few marks around the move from the
 * layout and keeps the nearest to the start.
 */
#include "sim/scale.h"

#include <algorithm>
#include <cmath>

namespace qbcsim {
namespace {

// Leaving out the start and including the end makes two moves that share an end point report a
// mark there only once.
bool Passed(double mark, double from, double to) {
    return from < to ? (mark > from && mark <= to) : (mark < from && mark >= to);
}

// Coded marks stay at least one line clear of the next fixed mark.
int CodedMarkCount(const CodedLayout& layout) {
    if (!(layout.pitch > 0) || layout.lines < 4) return 0;
    return layout.lines / 2 - 1;
}

double CodedMark(const CodedLayout& layout, int j) {
    int half = layout.lines / 2;
    int offset_lines = layout.alternative ? j + 1 : half + 1 + j;
    return (static_cast<double>(j) * layout.lines + offset_lines) * layout.pitch;
}

}  // namespace

std::optional<double> Scale::FirstMarkBetween(double from, double to,
                                              const CodedLayout& layout) const {
    if (from == to) return std::nullopt;
    switch (config_.kind) {
        case ScaleConfig::Kind::None: return std::nullopt;
        case ScaleConfig::Kind::Single:
            if (Passed(config_.single_mark, from, to)) return config_.single_mark;
            return std::nullopt;
        case ScaleConfig::Kind::DistanceCoded: break;
    }
    int count = CodedMarkCount(layout);
    if (count <= 0) return std::nullopt;
    const double increment = layout.lines * layout.pitch;
    double low = std::min(from, to);
    double high = std::max(from, to);
    // One increment of margin on both sides covers rounding; clamping before the cast keeps far
    // positions within int.
    int first = static_cast<int>(std::clamp(std::floor(low / increment) - 1, 0.0, 1.0 * count));
    int last = static_cast<int>(std::clamp(std::floor(high / increment) + 1, 0.0, 1.0 * count));
    std::optional<double> best;
    auto consider = [&](double mark) {
        if (!Passed(mark, from, to)) return;
        if (!best || std::fabs(mark - from) < std::fabs(*best - from)) best = mark;
    };
    for (int j = first; j <= last; ++j) {
        consider(j * increment);
        if (j < count) consider(CodedMark(layout, j));
    }
    return best;
}

}  // namespace qbcsim
