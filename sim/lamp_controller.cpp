/*
 * Plays a serial lamp controller on the master side of a pseudo-terminal. The constructor opens
 * both ends and starts a thread in Serve, which polls for bytes and hands them to Take. Take cuts
 * them into lines, records each one and passes it to Handle, which changes the lamp state or
 * answers through Send. Setters and getters run on the caller's threads, so mutex_ guards the
 * answer settings, the record and the lamp state. The mutex is not recursive: Handle takes no lock
 * and relies on Take holding it.
 */
#include "sim/lamp_controller.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "infra/clock.h"

namespace sim {

namespace {

constexpr int kServePollMs = 5;
constexpr size_t kMaxLine = 1024;  // longer text without a line feed is dropped
constexpr const char* kGarbage = "#E?1\n";

// "$<device><two letters><five digits>": the device and the argument, or
// false when the line is not of that form.
bool ParseCommand(const std::string& line, const char* letters, int& device, int& argument) {
    // For "$3DO00123" with the letters "DO" this gives device 3 and argument 123. The outputs may
    // already be changed when the result is false, so they count only after true.
    if (line.size() < 4 || line[0] != '$') return false;
    size_t at = 1;
    device = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        device = device * 10 + (line[at] - '0');
        // Stopping above 99 also keeps a long run of digits from overflowing the int.
        if (device > 99) return false;
        ++at;
    }
    // If at is still 1, no digit followed the "$".
    if (at == 1 || line.compare(at, 2, letters) != 0) return false;
    at += 2;
    if (line.size() - at != 5) return false;
    argument = 0;
    for (; at < line.size(); ++at) {
        if (line[at] < '0' || line[at] > '9') return false;
        argument = argument * 10 + (line[at] - '0');
    }
    return true;
}

}  // namespace

LampController::LampController() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        close(master_);
        master_ = -1;
        return;
    }
    device_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ >= 0) {
        // Raw from the start: nothing the controller sends is echoed back.
        termios settings{};
        if (tcgetattr(slave_, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(slave_, TCSANOW, &settings);
        }
    }
    // Send writes while mutex_ is held, so a blocking write to a full terminal would stall the
    // thread and all callers waiting for the lock.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { Serve(); });
}

LampController::~LampController() {
    // The thread sees the flag after its current round. It must be joined before the descriptors
    // are closed, since it still polls and writes master_.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

void LampController::SetProbeAnswer(ProbeAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
    // Ends a running chatter; with Chatter set again, it takes another probe to restart it.
    chattering_ = false;
}

void LampController::SetProbeReply(const std::string& reply) {
    std::lock_guard lock(mutex_);
    answer_ = ProbeAnswer::Reply;
    reply_ = reply;
}

std::vector<LampController::Command> LampController::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::string> LampController::CommandTexts() const {
    std::vector<std::string> texts;
    // Commands() takes the lock itself, so this method must not hold it.
    for (const Command& command : Commands()) texts.push_back(command.text);
    return texts;
}

bool LampController::WaitForCommands(size_t count, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    // Counts the whole record since the last ClearCommands, so commands that came before the call
    // satisfy it at once.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return commands_.size() >= count; });
}

void LampController::ClearCommands() {
    std::lock_guard lock(mutex_);
    // Only the record is emptied; intensities, segment mask and shut-down state stay.
    commands_.clear();
}

int LampController::Intensity(int device) const {
    std::lock_guard lock(mutex_);
    return device >= 0 && device < kDevices ? intensity_[device] : 0;
}

int LampController::SegmentMask() const {
    std::lock_guard lock(mutex_);
    return segment_mask_;
}

bool LampController::IsShutDown() const {
    std::lock_guard lock(mutex_);
    return shut_down_;
}

void LampController::Serve() {
    while (!stop_) {
        pollfd entry{master_, POLLIN, 0};
        const int ready = poll(&entry, 1, kServePollMs);
        if (ready > 0 && (entry.revents & POLLIN)) {
            char bytes[256];
            const ssize_t got = read(master_, bytes, sizeof bytes);
            if (got > 0) Take(bytes, static_cast<size_t>(got));
        } else if (ready > 0) {
            // The far side is not open: wait for the program to open it.
            std::this_thread::sleep_for(std::chrono::milliseconds(kServePollMs));
        }
        // Taken only now because Take locks the same mutex. Chatter sends one garbage line per
        // round.
        std::lock_guard lock(mutex_);
        if (chattering_) Send(kGarbage);
    }
}

void LampController::Take(const char* bytes, size_t size) {
    std::lock_guard lock(mutex_);
    const uint64_t now = TickCount64();
    pending_.append(bytes, size);
    size_t end = 0;
    while ((end = pending_.find('\n')) != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        // Recorded before it is handled, but under one lock, so whoever sees the command also sees
        // its effect.
        commands_.push_back({pending_.substr(0, end + 1), now});
        pending_.erase(0, end + 1);
        Handle(line);
    }
    // What is left here has no line feed; a shorter rest waits for the next read to complete it.
    if (pending_.size() > kMaxLine) pending_.clear();
    arrived_.notify_all();
}

void LampController::Handle(const std::string& line) {
    if (line == "$1PU") {
        switch (answer_) {
            case ProbeAnswer::Reply: Send(reply_); break;
            case ProbeAnswer::Garbage: Send(kGarbage); break;
            case ProbeAnswer::Chatter: chattering_ = true; break;
            case ProbeAnswer::Silent: break;
        }
        return;
    }
    if (line == "$1PD") {
        shut_down_ = true;
        return;
    }
    int device = 0;
    int argument = 0;
    // The parser lets devices up to 99 through, so the bound protects intensity_: "$10DO00001" is
    // recorded but changes nothing.
    if (ParseCommand(line, "DO", device, argument) && device < kDevices) {
        intensity_[device] = argument;
    } else if (ParseCommand(line, "QD", device, argument) && device == 0) {
        segment_mask_ = argument;
    }
}

void LampController::Send(const std::string& text) {
    // A full buffer drops the rest, as a line does that nobody reads.
    [[maybe_unused]] const ssize_t written = write(master_, text.data(), text.size());
}

}  // namespace sim
