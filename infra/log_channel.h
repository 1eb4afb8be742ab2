#pragma once

#include <string>

// The diagnostic log channel: a write-only trace into the shared buffer
// "BRV_LOG_MAPNAME" that the viewer (tools/brvlog) takes text out of.
// Writing is cheap when no viewer runs: the text is dropped and nothing is
// created. Lines are built from pieces and ended with "\n"; only a piece
// holding a line feed wakes the viewer.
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

private:
    struct Handles;
    Handles* handles_ = nullptr;  // created on the first write seen by a viewer
};

extern LogChannel g_log;
