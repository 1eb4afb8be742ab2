#include "tools/brvlog/log_viewer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "infra/paths.h"
#include "infra/shared_file.h"

namespace {

constexpr const char* kViewerGuardName = "Brevant Log.lock";
constexpr int kReceiveBufferBytes = 1 << 20;
constexpr long kEventWaitMs = 250;
constexpr long kAliveLockWaitMs = 1000;

// Lets later posts of the event be drained, so one wake stands for all
// the lines written before it (auto-reset behaviour).
int DrainPosts(sem_t* semaphore) {
    int count = 0;
    while (sem_trywait(semaphore) == 0) ++count;
    return count;
}

timespec MonotonicIn(long ms) {
    timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += ms / 1000;
    at.tv_nsec += (ms % 1000) * 1000000;
    if (at.tv_nsec >= 1000000000) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000;
    }
    return at;
}

bool IsLiveSocket(const std::string& path) {
    int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool live = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return live;
}

}  // namespace

LogViewer::~LogViewer() { Close(); }

void LogViewer::Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    Close();
}

// The socket file of a viewer that is gone would make writers think the
// viewer is there until they send; it is replaced only when provably dead:
// this viewer holds the viewer guard, and the socket refuses a connect.
bool LogViewer::ClaimSocketPath(std::string* error) {
    struct stat info;
    if (lstat(socket_path_.c_str(), &info) != 0) return true;
    if (!S_ISSOCK(info.st_mode)) {
        Fail(error, socket_path_ + " exists and is not a socket");
        return false;
    }
    if (IsLiveSocket(socket_path_)) {
        Fail(error, "another log viewer is running");
        return false;
    }
    unlink(socket_path_.c_str());
    return true;
}

bool LogViewer::Open(std::string* error) {
    if (IsOpen()) return true;
    socket_path_ = RuntimeObjectPath(logobj::kViewerName);
    std::string guard_path = RuntimeObjectPath(kViewerGuardName);
    if (socket_path_.empty() || guard_path.empty()) {
        Fail(error, "the runtime folder " + RuntimeDirCandidate() +
                        " cannot be created or is not private to this user");
        return false;
    }
    if (socket_path_ != logobj::ViewerSocketPath()) {
        Fail(error, "the runtime folder path is too long for a socket");
        return false;
    }

    guard_fd_ = OpenRuntimeFile(kViewerGuardName);
    if (guard_fd_ < 0 || flock(guard_fd_, LOCK_EX | LOCK_NB) != 0) {
        Fail(error, "another log viewer is running");
        return false;
    }
    buffer_ = logobj::MapBuffer();
    event_ = logobj::MapEvent();
    if (!buffer_ || !event_) {
        Fail(error, "cannot open the log buffer or its event in " + RuntimeDirCandidate());
        return false;
    }
    timespec until = MonotonicIn(kAliveLockWaitMs);
    int rc = pthread_mutex_clocklock(&event_->viewer_alive, CLOCK_MONOTONIC, &until);
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&event_->viewer_alive);
    holds_alive_ = rc == 0 || rc == EOWNERDEAD;
    event_->viewer_generation.fetch_add(1, std::memory_order_acq_rel);
    if (!ClaimSocketPath(error)) return false;

    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::string reason =
            std::string("cannot bind ") + socket_path_ + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        Fail(error, reason);
        return false;
    }
    socket_fd_ = fd;
    chmod(socket_path_.c_str(), 0600);
    struct stat info;
    if (stat(socket_path_.c_str(), &info) == 0) {
        socket_dev_ = info.st_dev;
        socket_ino_ = info.st_ino;
    }
    setsockopt(socket_fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    return true;
}

void LogViewer::Close() {
    Stop();
    if (socket_fd_ >= 0) {
        // Only the socket file this viewer made is removed.
        struct stat info;
        if (stat(socket_path_.c_str(), &info) == 0 && info.st_dev == socket_dev_ &&
            info.st_ino == socket_ino_) {
            unlink(socket_path_.c_str());
        }
        close(socket_fd_);
        socket_fd_ = -1;
    }
    // Released only once the socket is gone, so a writer that finds the
    // lock free also finds no viewer on the socket.
    if (holds_alive_) pthread_mutex_unlock(&event_->viewer_alive);
    holds_alive_ = false;
    if (guard_fd_ >= 0) {
        close(guard_fd_);
        guard_fd_ = -1;
    }
    if (event_) logobj::UnmapEvent(event_);
    if (buffer_) logobj::UnmapBuffer(buffer_);
    event_ = nullptr;
    buffer_ = nullptr;
    partial_.clear();
}

std::vector<std::u16string> LogViewer::ReceiveDatagrams() {
    std::vector<std::u16string> datagrams;
    char16_t unit_buffer[logobj::kBufferUnits + 1];
    for (;;) {
        ssize_t got = recv(socket_fd_, unit_buffer, sizeof unit_buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        datagrams.emplace_back(unit_buffer, static_cast<size_t>(got) / sizeof(char16_t));
    }
    return datagrams;
}

// Each datagram ends a line (the held tail joins the first one), except one
// marked as unfinished: it is held and joined with what follows.
void LogViewer::AddDatagrams(const std::vector<std::u16string>& datagrams,
                             std::vector<std::string>& lines) {
    for (const std::u16string& datagram : datagrams) {
        if (!datagram.empty() && datagram.back() == logobj::kUnfinishedLineMark) {
            partial_.append(datagram, 0, datagram.size() - 1);
            continue;
        }
        std::u16string line = partial_ + datagram;
        partial_.clear();
        if (!line.empty()) lines.push_back(logobj::ToUtf8(line));
    }
}

void LogViewer::AddText(std::u16string_view text, std::vector<std::string>& lines) {
    size_t last_line_feed = text.rfind(u'\n');
    if (last_line_feed == std::u16string_view::npos) {
        partial_.append(text);
        return;
    }
    std::u16string complete = partial_;
    complete.append(text.substr(0, last_line_feed));
    partial_.assign(text.substr(last_line_feed + 1));
    for (const std::u16string& line : logobj::SplitLines(complete)) {
        lines.push_back(logobj::ToUtf8(line));
    }
}

// Datagrams first: a writer sends them only while it holds the mutex, so
// every one already queued is older than the buffer text taken under it.
// With QUEUE set the lines are queued for delivery within the same step, so
// the receiving threads never overtake each other.
std::vector<std::string> LogViewer::Collect(bool queue, bool with_partial) {
    std::vector<std::string> lines;
    if (!IsOpen()) return lines;
    bool locked = lock_.Acquire(logobj::kLockName, logobj::kLockWaitMs);
    std::lock_guard<std::mutex> step(take_mutex_);
    std::vector<std::u16string> datagrams = ReceiveDatagrams();
    std::u16string text;
    if (locked) {
        text.assign(buffer_, logobj::BufferLength(buffer_));
        buffer_[0] = u'\0';
        lock_.Release();  // writers wait no longer than the copy
    }
    AddDatagrams(datagrams, lines);
    AddText(text, lines);
    if (with_partial && !partial_.empty()) {
        lines.push_back(logobj::ToUtf8(partial_));
        partial_.clear();
    }
    if (queue) Queue(std::move(lines));
    return lines;
}

std::vector<std::string> LogViewer::Poll() { return Collect(false, false); }

std::string LogViewer::TakePartial() {
    std::lock_guard<std::mutex> step(take_mutex_);
    std::string line = logobj::ToUtf8(partial_);
    partial_.clear();
    return line;
}

int LogViewer::TakeEvents() { return event_ ? DrainPosts(&event_->semaphore) : 0; }

std::u16string LogViewer::PeekBuffer() {
    if (!buffer_ || !lock_.Acquire(logobj::kLockName, logobj::kLockWaitMs)) return {};
    std::u16string text(buffer_, logobj::BufferLength(buffer_));
    lock_.Release();
    return text;
}

void LogViewer::Queue(std::vector<std::string>&& lines) {
    if (lines.empty()) return;
    {
        std::lock_guard<std::mutex> hold(queue_mutex_);
        for (std::string& line : lines) queue_.push_back(std::move(line));
    }
    queue_ready_.notify_one();
}

bool LogViewer::Start(LineHandler handler, uint32_t partial_delay_ms) {
    if (!IsOpen() || event_thread_.joinable()) return false;
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) return false;
    handler_ = std::move(handler);
    stopping_ = false;
    delivery_thread_ = std::thread([this] { DeliveryLoop(); });
    socket_thread_ = std::thread([this] { SocketLoop(); });
    event_thread_ = std::thread([this, partial_delay_ms] { EventLoop(partial_delay_ms); });
    return true;
}

void LogViewer::Stop() {
    if (!event_thread_.joinable()) return;
    stopping_ = true;
    sem_post(&event_->semaphore);
    uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(wake_fd_, &one, sizeof one);
    event_thread_.join();
    socket_thread_.join();
    // What arrived up to now is still shown, the held tail included.
    Collect(true, true);
    {
        std::lock_guard<std::mutex> hold(queue_mutex_);
        queue_.push_back({});  // an empty entry ends the delivery thread
    }
    queue_ready_.notify_one();
    delivery_thread_.join();
    close(wake_fd_);
    wake_fd_ = -1;
    TakeEvents();
}

void LogViewer::EventLoop(uint32_t partial_delay_ms) {
    size_t quiet_ms = 0;
    while (!stopping_) {
        timespec until = MonotonicIn(kEventWaitMs);
        bool woken = sem_clockwait(&event_->semaphore, CLOCK_MONOTONIC, &until) == 0;
        if (woken) DrainPosts(&event_->semaphore);
        if (stopping_) break;
        // A tail without a line feed is shown once nothing followed it for
        // the delay.
        bool show_tail = !woken && quiet_ms + kEventWaitMs >= partial_delay_ms;
        Collect(true, show_tail);
        quiet_ms = woken || show_tail ? 0 : quiet_ms + kEventWaitMs;
    }
}

void LogViewer::SocketLoop() {
    pollfd watched[2] = {{socket_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    while (!stopping_) {
        if (poll(watched, 2, -1) < 0 && errno != EINTR) break;
        if (stopping_ || (watched[1].revents & POLLIN)) break;
        if (!(watched[0].revents & POLLIN)) continue;
        std::lock_guard<std::mutex> step(take_mutex_);
        std::vector<std::string> lines;
        AddDatagrams(ReceiveDatagrams(), lines);
        Queue(std::move(lines));
    }
}

void LogViewer::DeliveryLoop() {
    for (;;) {
        std::string line;
        {
            std::unique_lock<std::mutex> hold(queue_mutex_);
            queue_ready_.wait(hold, [this] { return !queue_.empty(); });
            line = std::move(queue_.front());
            queue_.pop_front();
        }
        if (line.empty()) return;
        if (handler_) handler_(line);
    }
}
