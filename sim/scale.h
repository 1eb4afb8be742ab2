#pragma once

#include <optional>

namespace qbcsim {

// How the distance-coded marks of a scale are laid out, in counts: the
// board's fixed increment, pitch and coding parameters describe it.
struct CodedLayout {
    double pitch = 0;  // counts per pitch line
    int lines = 0;     // pitch lines per fixed increment
    bool alternative = false;
};

// The linear scale of an axis, in scale counts from the scale's true zero.
// A single reference mark sits at one position. Distance-coded scales carry
// a fixed mark at every fixed increment (the first at zero) and one coded
// mark between each two, whose distance from the fixed mark before it, in
// pitch lines, tells which increment it is:
//   standard coding:   half + 1 + j lines after fixed mark j
//   alternative coding: j + 1 lines after fixed mark j
// where half is half the pitch lines per increment. Two neighbouring marks
// thus identify their place on the scale.
struct ScaleConfig {
    enum class Kind { None, Single, DistanceCoded };
    Kind kind = Kind::None;
    double single_mark = 0;      // Single: mark position
    bool mark_inverted = false;  // the mark pulse is active low
    double mark_width = 4;       // counts
};

class Scale {
public:
    Scale() = default;
    explicit Scale(const ScaleConfig& config) : config_(config) {}

    const ScaleConfig& Config() const { return config_; }

    // The first mark passed moving from 'from' to 'to' (from excluded, to
    // included), if any. Coded marks lie as 'layout' says.
    std::optional<double> FirstMarkBetween(double from, double to, const CodedLayout& layout) const;

private:
    ScaleConfig config_;
};

}  // namespace qbcsim
