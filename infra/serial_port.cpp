#include "infra/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

struct BaudRate {
    int baud;
    speed_t speed;
};

// clang-format off
constexpr BaudRate kBaudRates[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};
// clang-format on

bool SpeedOf(int baud, speed_t& speed) {
    for (const BaudRate& rate : kBaudRates) {
        if (rate.baud == baud) {
            speed = rate.speed;
            return true;
        }
    }
    return false;
}

// Poll time-outs run on the real clock: the port's peer lives in real time
// even while the process clock is a test's manual one.
using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Waits until `fd` is ready for `events`; false on time-out or error
// (errno set on error, 0 on time-out).
bool WaitFor(int fd, short events, int timeout_ms) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeout_ms);
        if (ready > 0) {
            if (entry.revents & (POLLERR | POLLNVAL)) {
                errno = EIO;
                return false;
            }
            return true;
        }
        if (ready == 0) {
            errno = 0;
            return false;
        }
        if (errno != EINTR) return false;
    }
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

std::string SerialPort::DeviceName(int com_number) {
    if (com_number < 1) return {};
    const std::string variable = "BRV_COM" + std::to_string(com_number);
    if (const char* device = std::getenv(variable.c_str()); device != nullptr) return device;
    return "/dev/ttyS" + std::to_string(com_number - 1);
}

bool SerialPort::Fail(Failure failure, int error) {
    failure_ = failure;
    error_ = error;
    Close();
    return false;
}

bool SerialPort::Open(int com_number, int baud) {
    Close();
    failure_ = Failure::None;
    error_ = 0;
    const std::string device = DeviceName(com_number);
    if (device.empty()) return Fail(Failure::Open, EINVAL);
    // Non-blocking: a line without carrier must not hang the open, and
    // every read and write waits through poll.
    fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return Fail(Failure::Open, errno);
    // Not shared: a port another program (or this one) holds is busy. The
    // lock holds for every user; the terminal's own exclusive mode below
    // keeps out programs that do not lock.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return Fail(Failure::Open, EBUSY);

    termios settings{};
    if (tcgetattr(fd_, &settings) != 0) return Fail(Failure::ReadSettings, errno);
    speed_t speed = 0;
    if (!SpeedOf(baud, speed)) return Fail(Failure::ApplySettings, EINVAL);
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0 ||
        tcsetattr(fd_, TCSANOW, &settings) != 0) {
        return Fail(Failure::ApplySettings, errno);
    }
    ioctl(fd_, TIOCEXCL);
    // A fresh port starts with empty buffers.
    tcflush(fd_, TCIOFLUSH);
    return true;
}

void SerialPort::Close() {
    if (fd_ < 0) return;
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    fd_ = -1;
}

bool SerialPort::Write(const void* bytes, size_t size, int timeout_ms) {
    if (fd_ < 0) return false;
    const auto deadline = After(timeout_ms);
    const auto* next = static_cast<const unsigned char*>(bytes);
    size_t left = size;
    while (left > 0) {
        const ssize_t written = write(fd_, next, left);
        if (written > 0) {
            next += written;
            left -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (!WaitFor(fd_, POLLOUT, MsLeft(deadline))) return false;
    }
    return true;
}

long SerialPort::Read(void* buffer, size_t max, int timeout_ms, int interval_ms) {
    if (fd_ < 0) return -1;
    const auto deadline = After(timeout_ms);
    auto* next = static_cast<unsigned char*>(buffer);
    size_t count = 0;
    while (count < max) {
        int wait = MsLeft(deadline);
        if (count > 0 && interval_ms > 0 && interval_ms < wait) wait = interval_ms;
        if (!WaitFor(fd_, POLLIN, wait)) {
            if (errno != 0) return -1;
            break;  // time-out: what came so far is the answer
        }
        const ssize_t got = read(fd_, next + count, max - count);
        if (got > 0) {
            count += static_cast<size_t>(got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            // 0 is a hang-up of the line's other end.
            if (count > 0) break;
            return -1;
        }
        if (MsLeft(deadline) == 0) break;
    }
    return static_cast<long>(count);
}
