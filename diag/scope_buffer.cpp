/*
 * Keeps the scope's recent samples in a ring of fixed size and reduces a span of them, or of a
 * stored capture, to the few points a plot needs. Reset sizes the ring before samples are
 * appended; start_ and size_ then turn an index in order of age into a slot, so times and values
 * stay aligned. Spans are found by binary search, which needs times that never go backwards. Both
 * plot functions share one point picker and differ in where they read.
 */
#include "diag/scope_buffer.h"

#include <algorithm>

#include "controller/param_mirror.h"

void ScopeBuffer::Reset(int traces, size_t capacity) {
    traces_ = traces;
    capacity_ = std::max<size_t>(capacity, 1);
    times_.assign(capacity_, 0);
    // Values lie trace by trace, slot s of trace t at t * capacity_ + s: with a capacity of 100,
    // slot 5 of trace 2 is element 205. A capacity of at least 1 keeps the modulo in Slot defined.
    values_.assign(capacity_ * static_cast<size_t>(traces), 0.0f);
    Clear();
}

void ScopeBuffer::Clear() {
    start_ = 0;
    size_ = 0;
}

void ScopeBuffer::Append(int64_t time_ms, std::span<const float> values) {
    size_t slot;
    if (size_ < capacity_) {
        slot = Slot(size_);
        ++size_;
    } else {
        // A full ring overwrites its oldest slot and moves the start on: with capacity 4 and
        // start_ 3, slot 3 is written and start_ wraps to 0.
        slot = start_;
        start_ = (start_ + 1) % capacity_;
    }
    times_[slot] = time_ms;
    for (int trace = 0; trace < traces_; ++trace) {
        const size_t i = static_cast<size_t>(trace);
        // A missing value is stored as 0, because the slot may still hold the value of an
        // overwritten sample.
        values_[i * capacity_ + slot] = i < values.size() ? values[i] : 0.0f;
    }
}

size_t ScopeBuffer::FirstAtOrAfter(int64_t time_ms) const {
    size_t low = 0;
    size_t high = size_;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (TimeAt(mid) < time_ms) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

size_t ScopeBuffer::MemoryBytes() const {
    return times_.capacity() * sizeof(int64_t) + values_.capacity() * sizeof(float);
}

AxisGains GainsOfAxis(int axis) {
    auto p = [axis](int x_number) { return g_params[AxisParam(x_number, axis)]; };
    return {p(50), p(51), p(52), p(53), p(61), p(62), p(63)};
}

ScopeCapture CaptureOf(const ScopeBuffer& buffer, int64_t from_ms, int64_t to_ms, int64_t zero_ms,
                       std::vector<std::string> names) {
    ScopeCapture capture;
    capture.names = std::move(names);
    capture.values.resize(static_cast<size_t>(buffer.Traces()));
    // Adding 1 makes to_ms inclusive: the search then gives the first sample after it, which
    // serves as an exclusive end.
    const size_t end = buffer.FirstAtOrAfter(to_ms + 1);
    for (size_t i = buffer.FirstAtOrAfter(from_ms); i < end; ++i) {
        capture.times_s.push_back(static_cast<double>(buffer.TimeAt(i) - zero_ms) / 1000.0);
        for (int trace = 0; trace < buffer.Traces(); ++trace) {
            capture.values[static_cast<size_t>(trace)].push_back(buffer.ValueAt(trace, i));
        }
    }
    return capture;
}

namespace {

// Picks, per slice of [first, end), its first, lowest, highest and last
// sample in time order; all of them when there are few.
template <typename Value, typename Add>
void PickPlotPoints(size_t first, size_t end, int buckets, const Value& value, const Add& add) {
    if (first >= end || buckets < 1) return;
    const size_t count = end - first;
    // Four points per slice is the most the loop below could pick, so a span this short is passed
    // on whole.
    if (count <= static_cast<size_t>(buckets) * 4) {
        for (size_t i = first; i < end; ++i) add(i);
        return;
    }
    const auto slices = static_cast<size_t>(buckets);
    for (size_t b = 0; b < slices; ++b) {
        // Multiplying before dividing leaves no gap between slices: 11 samples in 2 slices become
        // [0, 5) and [5, 11).
        const size_t lo = first + count * b / slices;
        const size_t hi = first + count * (b + 1) / slices;
        if (lo >= hi) continue;
        size_t low = lo;
        size_t high = lo;
        float low_value = value(lo);
        float high_value = low_value;
        for (size_t i = lo + 1; i < hi; ++i) {
            const float v = value(i);
            if (v < low_value) {
                low = i;
                low_value = v;
            }
            if (v > high_value) {
                high = i;
                high_value = v;
            }
        }
        // The picks never descend, so repeats are neighbours and one comparison drops them. In a
        // slice that only rises, the lowest is lo and the highest is hi - 1, which leaves two
        // points of four.
        const size_t picks[4] = {lo, std::min(low, high), std::max(low, high), hi - 1};
        for (size_t k = 0; k < 4; ++k) {
            if (k == 0 || picks[k] != picks[k - 1]) add(picks[k]);
        }
    }
}

}  // namespace

void DecimateForPlot(const ScopeBuffer& buffer, int trace, int64_t from_ms, int64_t to_ms,
                     int64_t zero_ms, int buckets, PlotPoints& out) {
    out.x.clear();
    out.y.clear();
    PickPlotPoints(
        buffer.FirstAtOrAfter(from_ms), buffer.FirstAtOrAfter(to_ms + 1), buckets,
        [&](size_t i) { return buffer.ValueAt(trace, i); },
        [&](size_t i) {
            out.x.push_back(static_cast<double>(buffer.TimeAt(i) - zero_ms) / 1000.0);
            out.y.push_back(buffer.ValueAt(trace, i));
        });
}

void DecimateCaptureForPlot(const ScopeCapture& capture, size_t trace, double from_s, double to_s,
                            int buckets, PlotPoints& out) {
    out.x.clear();
    out.y.clear();
    if (trace >= capture.values.size()) return;
    const std::vector<double>& times = capture.times_s;
    const std::vector<float>& values = capture.values[trace];
    // One sample either side, so the line runs to the edges of the view.
    size_t first =
        static_cast<size_t>(std::lower_bound(times.begin(), times.end(), from_s) - times.begin());
    size_t end =
        static_cast<size_t>(std::upper_bound(times.begin(), times.end(), to_s) - times.begin());
    if (first > 0) --first;
    if (end < times.size()) ++end;
    PickPlotPoints(
        first, std::min(end, values.size()), buckets, [&](size_t i) { return values[i]; },
        [&](size_t i) {
            out.x.push_back(times[i]);
            out.y.push_back(values[i]);
        });
}
