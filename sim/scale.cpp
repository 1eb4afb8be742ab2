#include "sim/scale.h"

#include <algorithm>
#include <cmath>

namespace qbcsim {
namespace {

bool Passed(double mark, double from, double to) {
    return from < to ? (mark > from && mark <= to) : (mark < from && mark >= to);
}

}  // namespace

int Scale::CodedMarkCount() const {
    if (config_.pitch <= 0 || config_.fixed_increment < 4 * config_.pitch) return 0;
    int lines = static_cast<int>(config_.fixed_increment / config_.pitch);
    return lines / 2 - 1;  // coded marks stay at least one line clear of the next fixed mark
}

double Scale::CodedMark(int j) const {
    int lines = static_cast<int>(config_.fixed_increment / config_.pitch);
    int half = lines / 2;
    int offset_lines = config_.kind == ScaleConfig::Kind::DistanceCoded ? half + 1 + j : j + 1;
    return j * config_.fixed_increment + offset_lines * config_.pitch;
}

std::optional<double> Scale::FirstMarkBetween(double from, double to) const {
    if (from == to) return std::nullopt;
    switch (config_.kind) {
        case ScaleConfig::Kind::None:
            return std::nullopt;
        case ScaleConfig::Kind::Single:
            if (Passed(config_.single_mark, from, to)) return config_.single_mark;
            return std::nullopt;
        case ScaleConfig::Kind::DistanceCoded:
        case ScaleConfig::Kind::AlternativeCoded:
            break;
    }
    int count = CodedMarkCount();
    if (count <= 0) return std::nullopt;
    double low = std::min(from, to);
    double high = std::max(from, to);
    int first = std::max(0, static_cast<int>(std::floor(low / config_.fixed_increment)) - 1);
    int last = std::min(count, static_cast<int>(std::floor(high / config_.fixed_increment)) + 1);
    std::optional<double> best;
    auto consider = [&](double mark) {
        if (!Passed(mark, from, to)) return;
        if (!best || std::fabs(mark - from) < std::fabs(*best - from)) best = mark;
    };
    for (int j = first; j <= last; ++j) {
        consider(j * config_.fixed_increment);
        if (j < count) consider(CodedMark(j));
    }
    return best;
}

}  // namespace qbcsim
