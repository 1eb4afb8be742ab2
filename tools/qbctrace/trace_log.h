#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The trace file of libqbctrace. Started from the environment at the first
// driver call (or by qbctrace_start):
//   QBC_TRACE_FILE    the file, created or emptied
//   QBC_TRACE_FORMAT  text (default): one readable line per call;
//                     json: one JSON object per line
//   QBC_TRACE_POLLS   0: leave out the readout polls (positions, status
//                     words, inputs, voltages), keep every command
// Lines are written in blocks (at most a tenth of a second late, and at the
// end of the process). When a write fails (a full disk) the trace stops with
// one line on standard error; the driver calls go on untouched.
namespace qbctrace {

enum class Kind { Command, Poll };

struct Settings {
    std::string path;
    bool json = false;
    bool polls = true;
};

class TraceLog {
public:
    bool Start(const Settings& settings);
    void Stop();
    bool Active() const { return active_; }
    bool Records(Kind kind) const { return active_ && (kind == Kind::Command || polls_); }
    bool Json() const { return json_; }
    int64_t StartNs() const { return start_ns_; }
    void Write(const char* line, size_t size);
    // A call left out of the trace: the lines before it still go out in time.
    void Tick();

private:
    void FlushLocked();
    void FailLocked(int error);

    std::mutex mutex_;
    int fd_ = -1;
    // Read by every call without the mutex; written under it.
    std::atomic<bool> active_{false};
    std::atomic<bool> json_{false};
    std::atomic<bool> polls_{true};
    std::atomic<int64_t> start_ns_{0};
    int64_t flushed_ns_ = 0;
    std::string path_;
    std::string buffer_;
};

TraceLog& TheLog();  // started from the environment on first use
int64_t MonotonicNs();

}  // namespace qbctrace
