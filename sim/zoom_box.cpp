/*
 * Plays a serial zoom box on the master side of a pseudo-terminal. A thread of its own gathers
 * bytes into lines, records each line and answers probes according to the reply mode, while other
 * threads read the results and may change the mode. The mode, counters and flags they share are
 * atomic, and the command list has a mutex. The descriptors are set before the thread starts and
 * closed only after it has ended.
 */
#include "sim/zoom_box.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace sim {
namespace {

// Bounds the wait for input, and so how soon stop_ is noticed; it also bounds the wait for room in
// Send.
constexpr int kPollMs = 5;
constexpr int kNoiseFirstDelayMs = 40;
constexpr int kTooLongExtra = 500;
const char kGarbage[] = "\x15\x80#?\xfe\x01\r\n";

struct ReplyName {
    const char* name;
    ZoomBoxReply reply;
};

// clang-format off
constexpr ReplyName kReplyNames[] = {
    {"answer", ZoomBoxReply::Answer},   {"error", ZoomBoxReply::Error},
    {"silent", ZoomBoxReply::Silent},   {"garbage", ZoomBoxReply::Garbage},
    {"babble", ZoomBoxReply::Babble},   {"toolong", ZoomBoxReply::TooLong},
    {"noisefirst", ZoomBoxReply::NoiseFirst},
};
// clang-format on

// A position command "OB<n>" with n of 1..10.
bool ParsePosition(const std::string& command, int& position) {
    if (command.size() < 3 || command.compare(0, 2, "OB") != 0) return false;
    char* end = nullptr;
    const long value = std::strtol(command.c_str() + 2, &end, 10);
    if (end == command.c_str() + 2 || *end != '\0' || value < 1 || value > 10) return false;
    position = static_cast<int>(value);
    return true;
}

}  // namespace

// An unknown name leaves reply unchanged.
bool ParseZoomBoxReply(const std::string& name, ZoomBoxReply& reply) {
    for (const ReplyName& entry : kReplyNames) {
        if (name == entry.name) {
            reply = entry.reply;
            return true;
        }
    }
    return false;
}

// master_ is set only once the terminal is usable, so an early return leaves Started() false and
// no thread running.
ZoomBox::ZoomBox(ZoomBoxReply reply) : reply_(reply) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return;
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return;
    }
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The line is raw from the start, so nothing is echoed or translated
    // before the program sets it up itself.
    termios line{};
    if (slave_ >= 0 && tcgetattr(slave_, &line) == 0) {
        cfmakeraw(&line);
        tcsetattr(slave_, TCSANOW, &line);
    }
    // Without this a write to a full line could block the thread, and the destructor would wait
    // for it in join.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    device_ = name;
    thread_ = std::thread([this] { Run(); });
}

ZoomBox::~ZoomBox() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

std::vector<std::string> ZoomBox::Commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void ZoomBox::Run() {
    std::string line;
    while (!stop_) {
        pollfd in{master_, POLLIN, 0};
        if (poll(&in, 1, kPollMs) > 0 && (in.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n') {
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    Handle(line);
                    line.clear();
                } else if (line.size() < 256) {
                    // Characters past 256 are dropped, but the shortened line is still handled
                    // when its end arrives. A line split over several reads is joined here.
                    line += buffer[i];
                }
            }
        }
        // Nothing clears babbling_, so a later SetReply does not end the stream.
        if (babbling_) Send(kGarbage);
    }
}

void ZoomBox::Handle(const std::string& command) {
    {
        // The lock covers only the list, so Commands() need not wait while a reply is sent or
        // delayed.
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(command);
    }
    int position = 0;
    if (ParsePosition(command, position)) {
        position_ = position;
        return;
    }
    if (command != "OB?") return;
    // Counts probes in every mode, also those left unanswered.
    ++probes_;
    const std::string answer = "OB" + std::to_string(position_.load()) + "\r\n";
    switch (reply_.load()) {
        case ZoomBoxReply::Answer: Send(answer); break;
        case ZoomBoxReply::Error: Send("OB!\r\n"); break;
        case ZoomBoxReply::Silent: break;
        case ZoomBoxReply::Garbage: Send(kGarbage); break;
        case ZoomBoxReply::Babble: babbling_ = true; break;
        case ZoomBoxReply::TooLong:
            // Takes off the line end and puts it back after the filler: at position 3 that is
            // "OB3", 500 letters and "\r\n", 505 bytes in all.
            Send(answer.substr(0, answer.size() - 2) + std::string(kTooLongExtra, 'Z') + "\r\n");
            break;
        case ZoomBoxReply::NoiseFirst:
            Send(kGarbage);
            std::this_thread::sleep_for(std::chrono::milliseconds(kNoiseFirstDelayMs));
            Send(answer);
            break;
    }
}

void ZoomBox::Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size() && !stop_) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else {
            // The line is full (nobody reads): drop the rest, as a wire would.
            pollfd out{master_, POLLOUT, 0};
            if (poll(&out, 1, kPollMs) <= 0) return;
        }
    }
}

}  // namespace sim
