#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A simulated RS-232 lamp controller on a pseudo-terminal. The program opens
// the terminal's device (DeviceName(), e.g. through BRV_COM2) as its serial
// port; the controller reads each line it is sent, records it with its
// arrival time on the process clock, keeps the intensities, the segment mask
// and the shut-down state the commands set, and answers the probe "$1PU".
// A thread of its own serves the terminal, so the probe is answered while
// the program waits for it.
namespace sim {

class LampController {
public:
    enum class ProbeAnswer {
        Reply,    // "*1PU\n" (or the text given with SetProbeReply)
        Silent,   // never answers
        Garbage,  // answers once with text that is no reply
        Chatter,  // sends garbage without end once probed
    };

    struct Command {
        std::string text;     // as sent, with its line feed
        uint64_t arrival_ms;  // TickCount64() when it arrived
        bool operator==(const Command&) const = default;
    };

    static constexpr int kDevices = 10;

    LampController();
    ~LampController();
    LampController(const LampController&) = delete;
    LampController& operator=(const LampController&) = delete;

    // False when no pseudo-terminal could be made.
    bool IsOpen() const { return master_ >= 0; }
    const std::string& DeviceName() const { return device_; }

    void SetProbeAnswer(ProbeAnswer answer);
    void SetProbeReply(const std::string& reply);

    // Every command so far, in order of arrival.
    std::vector<Command> Commands() const;
    std::vector<std::string> CommandTexts() const;
    // Waits (real time, at most `timeout_ms`) until `count` commands have
    // arrived; false when they did not.
    bool WaitForCommands(size_t count, int timeout_ms = 5000) const;
    void ClearCommands();

    // The state the commands left: "$nDO" intensity per device, the "$0QD"
    // segment mask (-1 before any), "$1PD" seen.
    int Intensity(int device) const;
    int SegmentMask() const;
    bool IsShutDown() const;

private:
    void Serve();
    void Take(const char* bytes, size_t size);
    void Handle(const std::string& line);
    void Send(const std::string& text);

    int master_ = -1;
    int slave_ = -1;  // held open so the terminal stays up between the program's opens
    std::string device_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::string pending_;  // bytes of an unfinished line
    std::vector<Command> commands_;
    ProbeAnswer answer_ = ProbeAnswer::Reply;
    std::string reply_ = "*1PU\n";
    bool chattering_ = false;
    int intensity_[kDevices] = {};
    int segment_mask_ = -1;
    bool shut_down_ = false;
};

}  // namespace sim
