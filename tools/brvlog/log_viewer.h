#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infra/log_objects.h"
#include "infra/named_lock.h"

// The viewer side of the log channel. It binds the datagram socket
// "Brevant Log" in the runtime folder (its presence is what makes writers
// log at all), opens the shared buffer, its mutex and the event, and turns
// what writers leave there into lines:
//   - on each wake of the event it takes the whole buffer text out under the
//     mutex (leaving an empty string) and splits it at line feeds; a tail
//     without a line feed is kept and joined with what comes next;
//   - overflow flushes arrive as one datagram per line; a last piece still
//     without its line feed comes marked and is joined with what follows.
// Lines are delivered in the order they were written, as UTF-8.
//
// Two ways to run it: Poll() takes whatever is pending right now (for
// single-threaded tests), or Start() runs receiving threads that hand every
// line to a handler (the brvlog program).
class LogViewer {
public:
    using LineHandler = std::function<void(const std::string& line)>;

    LogViewer() = default;
    ~LogViewer();
    LogViewer(const LogViewer&) = delete;
    LogViewer& operator=(const LogViewer&) = delete;

    // Binds the socket (replacing the socket file of a viewer that is no
    // longer running) and opens the channel's objects. False, with a reason,
    // when another viewer runs or the runtime folder cannot be used.
    bool Open(std::string* error = nullptr);
    // Stops the threads, removes the socket file and closes everything.
    // Called on the thread that opened the viewer (it holds the viewer's
    // alive lock, which the kernel also frees when the thread ends).
    void Close();
    bool IsOpen() const { return socket_fd_ >= 0; }

    // Takes pending overflow datagrams, then the buffer text; returns the
    // complete lines. Not to be mixed with Start().
    std::vector<std::string> Poll();
    // The held tail without a line feed, as a line of its own (empty when none).
    std::string TakePartial();
    // Consumes the pending posts of the event and tells how many there were.
    int TakeEvents();
    // The buffer text as it stands, without taking it.
    std::u16string PeekBuffer();

    // Runs the viewer in threads until Stop(); HANDLER gets every line, on a
    // thread of the viewer, one line at a time. A tail without a line feed
    // that stays alone for PARTIAL_DELAY_MS is shown as a line too.
    bool Start(LineHandler handler, uint32_t partial_delay_ms = 1000);
    void Stop();

    const std::string& SocketPath() const { return socket_path_; }

private:
    void Fail(std::string* error, const std::string& reason);
    bool ClaimSocketPath(std::string* error);
    std::vector<std::u16string> ReceiveDatagrams();
    void AddDatagrams(const std::vector<std::u16string>& datagrams,
                      std::vector<std::string>& lines);
    void AddText(std::u16string_view text, std::vector<std::string>& lines);
    std::vector<std::string> Collect(bool queue, bool with_partial);
    void Queue(std::vector<std::string>&& lines);
    void EventLoop(uint32_t partial_delay_ms);
    void SocketLoop();
    void DeliveryLoop();

    int guard_fd_ = -1;         // flock held while this viewer runs
    bool holds_alive_ = false;  // the event's alive lock, held from Open to Close
    int socket_fd_ = -1;
    int wake_fd_ = -1;  // eventfd that stops the socket thread
    dev_t socket_dev_ = 0;
    ino_t socket_ino_ = 0;
    std::string socket_path_;
    char16_t* buffer_ = nullptr;
    logobj::EventFile* event_ = nullptr;
    NamedLock lock_;

    std::mutex take_mutex_;  // a take of datagrams and buffer is one step
    std::u16string partial_;

    LineHandler handler_;
    std::atomic<bool> stopping_{false};
    std::thread event_thread_;
    std::thread socket_thread_;
    std::thread delivery_thread_;
    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<std::string> queue_;
};
