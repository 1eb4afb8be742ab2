#pragma once

#include <atomic>
#include <string>

// The diagnostic log channel: a write-only trace into the shared buffer
// "BRV_LOG_MAPNAME" that the viewer (tools/brvlog) takes text out of.
// Writing is cheap when no viewer runs: the text is dropped and nothing is
// created. Lines are built from pieces and ended with "\n"; only a piece
// holding a line feed wakes the viewer. The viewer counts as present while
// its datagram socket "Brevant Log" in the runtime folder accepts a connect.
class LogChannel {
public:
    LogChannel() = default;
    ~LogChannel();
    LogChannel(const LogChannel&) = delete;
    LogChannel& operator=(const LogChannel&) = delete;

    void Write(const char* text);      // each byte becomes one UTF-16 unit
    void Write(const char16_t* text);  // appended unchanged
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    LogChannel& operator<<(const char* text);
    LogChannel& operator<<(const std::string& text);
    LogChannel& operator<<(int value);
    LogChannel& operator<<(long value);
    LogChannel& operator<<(unsigned int value);
    LogChannel& operator<<(unsigned long value);
    LogChannel& operator<<(double value);  // "%.12g"

    struct Handles;

private:
    template <typename Char>
    void Append(const Char* text);
    Handles& handles();

    // Process-local state (the probe socket) made on the first write; the
    // named objects in it are made on the first write that finds a viewer.
    std::atomic<Handles*> handles_{nullptr};
};

extern LogChannel g_log;
