/*
 * Keeps the one trace of the process: settings come from the environment or from qbctrace_start,
 * and lines gather in memory until a block is full or 100 ms have passed since the last flush.
 * There is no timer, so a flush needs a Write, a Tick or a Stop. One mutex guards file and buffer;
 * the methods ending in Locked expect the caller to hold it. A failed write ends the trace, not
 * the driver calls.
 */
#include "tools/qbctrace/trace_log.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/qbc140.h"

namespace qbctrace {
namespace {

// A flush starts at 32768 bytes and a line has at most 2046, so the buffer stays below the 65536
// reserved in Start.
constexpr size_t kBlock = 32 * 1024;
constexpr int64_t kFlushNs = 100 * 1000 * 1000;

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    return value && *value ? value : nullptr;
}

Settings FromEnvironment() {
    Settings settings;
    if (const char* path = Env("QBC_TRACE_FILE")) settings.path = path;
    if (const char* format = Env("QBC_TRACE_FORMAT"))
        settings.json = std::strcmp(format, "json") == 0;
    // Just the exact text 0 turns polls off; false or no leaves them on.
    if (const char* polls = Env("QBC_TRACE_POLLS")) settings.polls = std::strcmp(polls, "0") != 0;
    return settings;
}

// The driver the calls go to: the library that defines the next QBC_OpenDrv.
std::string NextDriverPath() {
    Dl_info info{};
    void* next = dlsym(RTLD_NEXT, "QBC_OpenDrv");
    if (next && dladdr(next, &info) && info.dli_fname) return info.dli_fname;
    return "none";
}

void FlushAtExit() { TheLog().Stop(); }

}  // namespace

int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying: 3 s is already 3000000000 ns, too much for a signed 32-bit
    // number.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool TraceLog::Start(const Settings& settings) {
    // Comes before the lock because Stop takes the same mutex. A running trace therefore ends even
    // if the new file cannot be opened.
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    if (settings.path.empty()) return false;
    fd_ = open(settings.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        std::fprintf(stderr, "qbctrace: cannot write %s (%s); no driver trace\n",
                     settings.path.c_str(), std::strerror(errno));
        return false;
    }
    path_ = settings.path;
    json_ = settings.json;
    polls_ = settings.polls;
    start_ns_ = MonotonicNs();
    flushed_ns_ = start_ns_;
    buffer_.clear();
    buffer_.reserve(2 * kBlock);
    // The start on the system's monotonic clock lets a reader place each
    // call beside other time-stamped lines (brvlog --driver).
    char header[1024];
    const double start_s = static_cast<double>(start_ns_.load()) / 1e9;
    const std::string driver = NextDriverPath();
    int size = json_
                   ? std::snprintf(header, sizeof header,
                                   "{\"trace\":\"qbctrace\",\"version\":1,\"monotonic_start\":%.6f,"
                                   "\"pid\":%d,\"driver\":\"%s\"}\n",
                                   start_s, static_cast<int>(getpid()), driver.c_str())
                   : std::snprintf(header, sizeof header,
                                   "# qbctrace 1 monotonic_start=%.6f pid=%d driver=%s\n", start_s,
                                   static_cast<int>(getpid()), driver.c_str());
    // Set before the header is flushed, so that a failed write can clear it and Start returns
    // false.
    active_ = true;
    // Registered once, however often Start runs.
    static const bool flushed_at_exit = std::atexit(FlushAtExit) == 0;
    (void)flushed_at_exit;
    buffer_.append(header, static_cast<size_t>(size));
    FlushLocked();
    return active_;
}

void TraceLog::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (active_) FlushLocked();
    active_ = false;
    // Tested apart from active_, since a failed write ends the trace but leaves the file open.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void TraceLog::Write(const char* line, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The trace may have stopped while the driver call was running.
    if (!active_) return;
    buffer_.append(line, size);
    if (buffer_.size() >= kBlock || MonotonicNs() - flushed_ns_ >= kFlushNs) FlushLocked();
}

void TraceLog::Tick() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (active_ && !buffer_.empty() && MonotonicNs() - flushed_ns_ >= kFlushNs) FlushLocked();
}

void TraceLog::FlushLocked() {
    size_t done = 0;
    while (done < buffer_.size()) {
        // One write may take only part of the buffer, so the loop goes on from done.
        ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            FailLocked(n < 0 ? errno : ENOSPC);
            return;
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
    flushed_ns_ = MonotonicNs();
}

void TraceLog::FailLocked(int error) {
    std::fprintf(stderr, "qbctrace: writing %s failed (%s); the driver trace stops here\n",
                 path_.c_str(), std::strerror(error));
    active_ = false;
    buffer_.clear();
}

TraceLog& TheLog() {
    static TraceLog* log = [] {
        auto* made = new TraceLog;  // outlives the static objects that call the driver
        Settings settings = FromEnvironment();
        if (!settings.path.empty()) made->Start(settings);
        return made;
    }();
    return *log;
}

}  // namespace qbctrace

extern "C" {

__attribute__((visibility("default"))) int qbctrace_start(const char* path, int json, int polls) {
    qbctrace::Settings settings;
    settings.path = path ? path : "";
    settings.json = json != 0;
    settings.polls = polls != 0;
    // TheLog first starts any trace the environment asks for; Start then replaces it. A null path
    // just ends the running trace and returns 0.
    return qbctrace::TheLog().Start(settings) ? 1 : 0;
}

__attribute__((visibility("default"))) void qbctrace_stop(void) { qbctrace::TheLog().Stop(); }

}  // extern "C"
