#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// brvlog --driver FILE: the driver call trace (libqbctrace's lines or JSON
// lines) shown among the log channel's lines by time, so that a log line
// stands beside the driver calls it caused. Times are seconds of the
// system's monotonic clock: a trace line's own time is counted from the
// trace's start, which its first line names.

// Reads the lines a trace file gained since the last read; a file that is
// not there yet, or was started again (shorter than before), is read from
// its beginning.
class TraceTail {
public:
    explicit TraceTail(std::string path) : path_(std::move(path)) {}

    struct Line {
        double time;  // monotonic seconds; negative when the line carries none
        std::string text;
    };
    std::vector<Line> ReadNew();

private:
    Line Parse(const std::string& text);

    std::string path_;
    long offset_ = 0;
    std::string partial_;
    double start_ = -1;  // monotonic start of the trace, from its first line
};

// Lines of both sources held back for HOLD seconds, then handed out in
// time order (a late one at once).
class Interleaver {
public:
    explicit Interleaver(double hold_s) : hold_s_(hold_s) {}
    void Add(double time, std::string text);
    std::vector<std::string> TakeReady(double now);
    std::vector<std::string> TakeAll();

private:
    struct Entry {
        double time;
        uint64_t order;  // arrival, for equal times
        std::string text;
    };
    double hold_s_;
    uint64_t next_order_ = 0;
    std::vector<Entry> entries_;
};

double MonotonicSeconds();
