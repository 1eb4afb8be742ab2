#pragma once

#include <cstdint>
#include <optional>

// The distance-coded evaluation: two neighbouring reference marks of a
// distance-coded scale, and where on the scale they lie, give the counter
// value of the scale's zero.

struct CodedMarkPair {
    int32_t last = 0;      // the mark passed last, counts
    int32_t previous = 0;  // the mark before it, counts
    bool acu = false;      // alternative coding (P073 = 2)
    bool rev = false;      // the axis counts reversed (P020 bit)
    double res = 0;        // millimetres per count
    double pit = 0;        // pitch of the marks, millimetres
    double inc = 0;        // fixed increment of the marks, millimetres
};

// The offset of the scale's zero in counts, with the evaluation's log
// lines. Nothing when the resolution is not finer than the pitch (both
// positive, the resolution the smaller), or when
// the marks' span fits no pair of neighbouring marks of the coding (the
// capture is then not to be trusted) or leaves the 32-bit counter range.
std::optional<double> EvaluateCodedMarks(const CodedMarkPair& pair);
