#pragma once

#include <cstddef>
#include <string>

// A serial port "COM n": the device named by $BRV_COM<n> when set, else
// /dev/ttyS<n-1>. Opened for reading and writing by this process alone,
// raw 8 data bits, no parity, one stop bit at the given baud. Reads and
// writes wait at most their time-outs (poll), never longer.
class SerialPort {
public:
    // Which step of Open failed.
    enum class Failure { None, Open, ReadSettings, ApplySettings };

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The device of COM `com_number`; empty for numbers below 1.
    static std::string DeviceName(int com_number);

    // Closes a port held before. False when the device cannot be opened or
    // set up; LastFailure and LastError then say where and why (errno).
    bool Open(int com_number, int baud);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // True when every byte was written within `timeout_ms`.
    bool Write(const void* bytes, size_t size, int timeout_ms);
    // Reads up to `max` bytes within `timeout_ms` in all; once a byte has
    // come, `interval_ms` (when above 0) of silence ends the read early.
    // The number of bytes read, or -1 when reading failed.
    long Read(void* buffer, size_t max, int timeout_ms, int interval_ms = 0);

    Failure LastFailure() const { return failure_; }
    int LastError() const { return error_; }

private:
    bool Fail(Failure failure, int error);

    int fd_ = -1;
    Failure failure_ = Failure::None;
    int error_ = 0;
};
