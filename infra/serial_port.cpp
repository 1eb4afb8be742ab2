/*
 * Drives a serial line through a non-blocking descriptor, where waiting is done by poll() against
 * deadlines on the monotonic clock. OpenDevice takes the descriptor with an exclusive flock,
 * SetLine puts the line into raw mode, and SetTimeouts stores the limits that Write and Read turn
 * into deadlines. Failures pass through Fail, which keeps the errno value for error().
 * LogPortOpenFailure turns such a value into log text.
 */
#include "infra/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "infra/log_channel.h"

namespace {

// Serial time-outs are about the wire, so they run on real time even while
// the program's clock is a manual one.
uint64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the sum is done in 64 bits: 5 s and 250,000,000 ns give 5250.
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

struct BaudRate {
    uint32_t baud;
    speed_t speed;
};

// clang-format off
constexpr BaudRate kBaudRates[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};
// clang-format on

const BaudRate* FindBaud(uint32_t baud) {
    for (const BaudRate& rate : kBaudRates) {
        if (rate.baud == baud) return &rate;
    }
    // A rate outside the table, such as 14400, is refused rather than rounded: SetLine turns the
    // null into EINVAL.
    return nullptr;
}

// A deadline `ms` after `start`; none for 0.
constexpr uint64_t kNoDeadline = std::numeric_limits<uint64_t>::max();
uint64_t DeadlineAfter(uint64_t start, uint64_t ms) { return ms == 0 ? kNoDeadline : start + ms; }

// Milliseconds poll() may wait until the deadline: -1 for none, 0 when it has passed.
int PollWait(uint64_t deadline, uint64_t now) {
    if (deadline == kNoDeadline) return -1;
    if (now >= deadline) return 0;
    // poll() takes an int, so a longer wait is cut to INT_MAX; the callers loop and work out the
    // rest again.
    return static_cast<int>(std::min<uint64_t>(deadline - now, std::numeric_limits<int>::max()));
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

std::string SerialPort::DeviceName(int com_port) {
    if (com_port < 1) return {};
    const std::string variable = "BRV_COM" + std::to_string(com_port);
    // COM 3 looks up BRV_COM3 and falls back to /dev/ttyS2; a variable set to empty counts as
    // unset here.
    if (const char* device = std::getenv(variable.c_str()); device && *device) return device;
    return "/dev/ttyS" + std::to_string(com_port - 1);
}

bool SerialPort::Fail(int error) {
    error_ = error;
    return false;
}

bool SerialPort::Open(int com_port) {
    // No device name (a port below 1, or $BRV_COM<n> set empty) is an
    // invalid name.
    return OpenDevice(DeviceName(com_port));
}

bool SerialPort::OpenDevice(const std::string& path) {
    // Closing first means that a failed open leaves the object closed, not on its former port.
    Close();
    if (path.empty()) return Fail(EINVAL);  // no name is an invalid name
    // Non-blocking, so that neither the open nor a read waits on the modem
    // lines; every wait is a poll() with its time-out.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(errno);
    // Not shared: a port that another program holds is refused.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Taken before close(), which may overwrite errno.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return Fail(error);
    }
    fd_ = fd;
    error_ = 0;
    return true;
}

void SerialPort::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The stored settings belong to the device just closed, so the next SetLine must read them
    // afresh. The time-outs are kept across a reopen.
    settings_read_ = false;
}

bool SerialPort::ReadSettings() {
    if (!IsOpen()) return Fail(EBADF);
    if (tcgetattr(fd_, &settings_) != 0) return Fail(errno);
    settings_read_ = true;
    error_ = 0;
    return true;
}

bool SerialPort::SetLine(uint32_t baud) {
    if (!IsOpen()) return Fail(EBADF);
    const BaudRate* rate = FindBaud(baud);
    if (rate == nullptr) return Fail(EINVAL);
    // Only the first call after an open needs the device's settings; later calls build on the ones
    // last applied.
    if (!settings_read_ && !ReadSettings()) return false;
    termios line = settings_;
    // Turns off input translation and flow control, so binary bytes arrive unchanged: ICRNL would
    // turn a CR into an LF, and IXON would swallow the stop and start characters.
    line.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    line.c_oflag &= ~OPOST;
    line.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    line.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    // CREAD enables the receiver; CLOCAL makes the driver ignore the modem control lines.
    line.c_cflag |= CS8 | CREAD | CLOCAL;
    // With both at zero, read() returns at once, giving 0 when nothing is waiting; Read takes that
    // as "nothing yet", not as end of file.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (cfsetispeed(&line, rate->speed) != 0 || cfsetospeed(&line, rate->speed) != 0) {
        return Fail(errno);
    }
    if (tcsetattr(fd_, TCSANOW, &line) != 0) return Fail(errno);
    // Stored only once the driver has taken it, so a failed change does not alter the base for the
    // next call.
    settings_ = line;
    error_ = 0;
    return true;
}

bool SerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
    if (!IsOpen()) return Fail(EBADF);
    timeouts_ = timeouts;
    error_ = 0;
    return true;
}

bool SerialPort::Write(std::string_view bytes) {
    if (!IsOpen()) return Fail(EBADF);
    // With 10 ms per byte and a constant of 100, five bytes get 10 x 5 + 100 = 150 ms.
    const uint64_t total =
        uint64_t{timeouts_.write_per_byte} * bytes.size() + timeouts_.write_constant;
    const uint64_t deadline = DeadlineAfter(MonotonicMs(), total);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return Fail(errno);
        const int wait = PollWait(deadline, MonotonicMs());
        // Reached only when the driver takes no more bytes. Those already handed over stay sent,
        // and the caller is not told how many.
        if (wait == 0) return Fail(ETIMEDOUT);
        pollfd out{fd_, POLLOUT, 0};
        const int rc = poll(&out, 1, wait);
        if (rc < 0 && errno != EINTR) return Fail(errno);
        if (rc > 0 && (out.revents & (POLLERR | POLLNVAL))) return Fail(EIO);
    }
    error_ = 0;
    return true;
}

bool SerialPort::Read(char* buffer, size_t size, size_t& got) {
    // Cleared before the open check, so the count is valid on failure too; after a later I/O error
    // it holds the bytes already stored.
    got = 0;
    if (!IsOpen()) return Fail(EBADF);
    const uint64_t start = MonotonicMs();
    const uint64_t total_deadline =
        DeadlineAfter(start, uint64_t{timeouts_.read_per_byte} * size + timeouts_.read_constant);
    const bool no_limits = total_deadline == kNoDeadline && timeouts_.read_interval == 0;
    uint64_t last_byte = start;
    while (got < size) {
        const ssize_t n = ::read(fd_, buffer + got, size - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            last_byte = MonotonicMs();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return Fail(errno);
        if (no_limits) break;
        // Nothing more has arrived yet: wait for it within the time-outs.
        uint64_t deadline = total_deadline;
        if (got > 0 && timeouts_.read_interval != 0) {
            // The gap limit can only shorten the wait: with a total of 100 ms, an interval of 20
            // and the last byte at 40 ms, the read ends at 60 ms.
            deadline = std::min(deadline, last_byte + timeouts_.read_interval);
        }
        const int wait = PollWait(deadline, MonotonicMs());
        // Running out of time is a success with fewer bytes, so callers must check `got`.
        if (wait == 0) break;
        pollfd in{fd_, POLLIN, 0};
        const int rc = poll(&in, 1, wait);
        if (rc < 0 && errno != EINTR) return Fail(errno);
        if (rc > 0 && (in.revents & (POLLERR | POLLNVAL))) return Fail(EIO);
        // A hang-up counts as an error only when no input is left, so bytes that came before it
        // are still read.
        if (rc > 0 && (in.revents & POLLHUP) && !(in.revents & POLLIN)) return Fail(EIO);
    }
    error_ = 0;
    return true;
}

void SerialPort::DiscardInput() {
    if (IsOpen()) tcflush(fd_, TCIFLUSH);
}

namespace {
// The codes the open failure is reported with: those of a missing device
// and of a name that is none, else the system's own number.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorInvalidName = 123;

int OpenErrorCode(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return kErrorFileNotFound;
        case ENAMETOOLONG:
        case ENOTDIR:
        case EINVAL: return kErrorInvalidName;
        default: return error;
    }
}

}  // namespace

void LogPortOpenFailure(int error) {
    if (error != 0) g_log << "RS232 CreateFile failed with Error" << std::strerror(error) << "\n";
    const int code = OpenErrorCode(error);
    // EINVAL, as from an empty device name, ends here as 123; EBUSY has no mapping and is logged
    // by its own number.
    if (code == kErrorInvalidName) {
        g_log << "RS232 CreateFile failed with ERROR_INVALID_NAME\n";
    } else if (code == kErrorFileNotFound) {
        g_log << "RS232 CreateFile failed with ERROR_FILE_NOT_FOUND\n";
    } else {
        g_log.Printf("RS232 CreateFile failed with error %d.\n", code);
    }
}
