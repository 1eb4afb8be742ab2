#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A simulated serial zoom box: the peer on the master side of a
// pseudo-terminal, whose other side the program opens as its COM port
// (BRV_COM<n> = DeviceName()). The box takes text commands ended by
// "\r\n" (a bare "\n" is taken too):
//   "OB?"   probe: answered with "OB" and the present position, "\r\n"
//   "OB<n>" move to position n (1..10); not answered
// A box can be told to misbehave, for tests and demonstrations.
namespace sim {

enum class ZoomBoxReply {
    Answer,      // "OB<position>\r\n"
    Error,       // "OB!\r\n": the box refuses
    Silent,      // never a byte
    Garbage,     // one burst of bytes outside the protocol per probe
    Babble,      // once probed, bytes outside the protocol without end
    TooLong,     // "OB<position>" followed by 500 more bytes
    NoiseFirst,  // a burst of garbage, then after 40 ms the answer
};

// The reply mode named "answer", "error", "silent", "garbage", "babble",
// "toolong" or "noisefirst"; false for any other name.
bool ParseZoomBoxReply(const std::string& name, ZoomBoxReply& reply);

class ZoomBox {
public:
    explicit ZoomBox(ZoomBoxReply reply = ZoomBoxReply::Answer);
    ~ZoomBox();
    ZoomBox(const ZoomBox&) = delete;
    ZoomBox& operator=(const ZoomBox&) = delete;

    // False when no pseudo-terminal could be made.
    bool Started() const { return master_ >= 0; }
    // The device the program opens (the pseudo-terminal's slave side).
    const std::string& DeviceName() const { return device_; }

    void SetReply(ZoomBoxReply reply) { reply_ = reply; }
    // The last position a move command asked for; 0 before any.
    int Position() const { return position_; }
    int Probes() const { return probes_; }
    // Every command line received, without its line end.
    std::vector<std::string> Commands() const;

private:
    void Run();
    void Handle(const std::string& command);
    void Send(const std::string& bytes);

    int master_ = -1;
    int slave_ = -1;  // kept open, so the box never sees a hang-up
    std::string device_;
    std::atomic<ZoomBoxReply> reply_;
    std::atomic<int> position_{0};
    std::atomic<int> probes_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> babbling_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

}  // namespace sim
