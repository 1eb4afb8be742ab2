#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A serial port as the program's serial devices (lamp controller, zoom box)
// use it: COM n is the device named by $BRV_COM<n>, else /dev/ttyS<n-1>;
// raw 8N1 at a given baud; reads and writes bounded by the time-outs below,
// measured in real time with poll(). Failures leave the errno value in
// error().
//
//   SerialPort port;
//   if (!port.Open(3)) Log(port.error());
//   port.ReadSettings(); port.SetLine(9600); port.SetTimeouts({20, 10, 10, 10, 100});
//   port.Write("OB?\r\n"); port.Read(buffer, 9, got);

// The read and write time-outs of a serial port, in milliseconds.
// A read of n bytes ends when n bytes came, when more than `read_interval`
// passed between two bytes (once one came), or when the read total
// (read_per_byte x n + read_constant) has passed. A write ends when every
// byte went out or its total (write_per_byte x n + write_constant) passed.
// A total of 0 sets no limit; a read with both limits 0 returns at once
// with what has arrived.
struct SerialTimeouts {
    uint32_t read_interval = 0;
    uint32_t read_per_byte = 0;
    uint32_t read_constant = 0;
    uint32_t write_per_byte = 0;
    uint32_t write_constant = 0;
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The device of COM n: $BRV_COM<n> when set, else /dev/ttyS<n-1>;
    // empty for n below 1.
    static std::string DeviceName(int com_port);

    // Opens COM n (or a device by path) for reading and writing, as an
    // existing device, for this program alone: a port another program holds
    // fails with EBUSY. Any port this object held is closed first.
    bool Open(int com_port);
    bool OpenDevice(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Reads the port's present line settings (kept for SetLine); false when
    // the device is no serial port.
    bool ReadSettings();
    // Raw 8 data bits, no parity, one stop bit at `baud`, every other
    // setting as read; false for a baud the port does not offer.
    bool SetLine(uint32_t baud);
    bool SetTimeouts(const SerialTimeouts& timeouts);
    const SerialTimeouts& timeouts() const { return timeouts_; }

    // True when every byte went out within the write time-out.
    bool Write(std::string_view bytes);
    // Reads up to `size` bytes within the read time-outs into `buffer`;
    // `got` is the count (0 when nothing came in time). False on an I/O
    // error (a closed port, a hung-up peer).
    bool Read(char* buffer, size_t size, size_t& got);
    // Drops what has arrived and not been read yet.
    void DiscardInput();

    // errno of the last failure; 0 after a success.
    int error() const { return error_; }

private:
    bool Fail(int error);

    int fd_ = -1;
    int error_ = 0;
    bool settings_read_ = false;
    termios settings_{};  // as ReadSettings read them
    SerialTimeouts timeouts_;
};

// Logs why a port did not open, as the serial devices report it:
// "RS232 CreateFile failed with Error<reason>", then the Windows code the
// failure stands for (ERROR_FILE_NOT_FOUND for a missing device,
// ERROR_INVALID_NAME for a name that is none, else the error number).
void LogPortOpenFailure(int error);
