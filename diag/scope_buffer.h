#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The scope's memory: one ring of time stamps (the program's clock, ms)
// and one ring of values per trace, all of the same length; the oldest
// sample goes when a new one comes to a full buffer.
class ScopeBuffer {
public:
    void Reset(int traces, size_t capacity);
    void Clear();
    void Append(int64_t time_ms, std::span<const float> values);

    int Traces() const { return traces_; }
    size_t Capacity() const { return capacity_; }
    size_t Size() const { return size_; }
    // Index 0 is the oldest sample.
    int64_t TimeAt(size_t index) const { return times_[Slot(index)]; }
    float ValueAt(int trace, size_t index) const {
        return values_[static_cast<size_t>(trace) * capacity_ + Slot(index)];
    }
    // The index of the first sample at or after `time_ms` (Size() if none).
    size_t FirstAtOrAfter(int64_t time_ms) const;
    size_t MemoryBytes() const;

private:
    size_t Slot(size_t index) const { return (start_ + index) % capacity_; }

    int traces_ = 0;
    size_t capacity_ = 1;
    size_t start_ = 0;
    size_t size_ = 0;
    std::vector<int64_t> times_ = std::vector<int64_t>(1);
    std::vector<float> values_;
};

// How a board and axis were set when a capture was taken, so that the
// file still says what it shows a month later.
struct AxisGains {
    int32_t p = 0;
    int32_t d = 0;
    int32_t i = 0;
    int32_t i_limit = 0;
    int32_t velocity = 0;
    int32_t acceleration = 0;
    int32_t jerk = 0;
    bool operator==(const AxisGains&) const = default;
};

// The stored gains of an axis in the parameter mirror.
AxisGains GainsOfAxis(int axis);

struct CaptureContext {
    std::string program_version;
    std::string board_serial;
    int axis = 0;
    std::string units;  // "(mm)", "(in)", "(counts)"
    int sample_period_ms = 10;
    AxisGains gains;
    bool operator==(const CaptureContext&) const = default;
};

// A stretch of samples kept apart from the live buffer: a triggered
// capture, a step-test run, or a file loaded back. Times in seconds from
// its zero (the trigger, the start of a move).
struct ScopeCapture {
    std::string title;
    CaptureContext context;
    std::vector<std::string> names;  // one per trace, with its unit: "X Position (mm)"
    std::vector<double> times_s;
    std::vector<std::vector<float>> values;  // [trace][sample]
    bool operator==(const ScopeCapture&) const = default;
};

// The samples of [from_ms, to_ms] with times relative to zero_ms.
ScopeCapture CaptureOf(const ScopeBuffer& buffer, int64_t from_ms, int64_t to_ms, int64_t zero_ms,
                       std::vector<std::string> names);

// What a plot draws of one trace between two times: for each of `buckets`
// slices of the span its first, lowest, highest and last sample, in time
// order, so that a redraw costs the same however many samples there are.
struct PlotPoints {
    std::vector<double> x;  // seconds relative to zero_ms
    std::vector<double> y;
};
void DecimateForPlot(const ScopeBuffer& buffer, int trace, int64_t from_ms, int64_t to_ms,
                     int64_t zero_ms, int buckets, PlotPoints& out);
// The same for a trace of a capture between two of its times (seconds).
void DecimateCaptureForPlot(const ScopeCapture& capture, size_t trace, double from_s, double to_s,
                            int buckets, PlotPoints& out);
