#include "infra/log_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "infra/clock.h"
#include "infra/log_objects.h"
#include "infra/named_lock.h"

LogChannel g_log;

namespace {

// How long an overflow flush may wait, in all, for a viewer whose socket
// queue is full before the rest of the lines are given up. A viewer that
// let a flush wait this long is stuck (stopped, or paused in a pipe): later
// flushes do not wait for it again until it takes a line once more.
constexpr uint64_t kFlushBudgetMs = 1000;

// Under the manual clock a wait for the viewer advances virtual time by a
// millisecond after each real wait of 100 microseconds.
constexpr uint64_t kManualStepMs = 1;
constexpr long kManualStepRealNs = 100 * 1000;

size_t UnitLength(const char* text, bool* has_line_feed) {
    size_t length = 0;
    // Counting stops once the text cannot fit, so a huge text costs no more.
    while (text[length] && length < logobj::kBufferUnits) {
        if (text[length] == '\n') *has_line_feed = true;
        ++length;
    }
    return length;
}

size_t UnitLength(const char16_t* text, bool* has_line_feed) {
    size_t length = 0;
    while (text[length] && length < logobj::kBufferUnits) {
        if (text[length] == u'\n') *has_line_feed = true;
        ++length;
    }
    return length;
}

template <typename Char>
bool HasLineFeed(const Char* text) {
    for (; *text; ++text) {
        if (*text == Char('\n')) return true;
    }
    return false;
}

// Narrow text: each byte becomes one unit (ISO 8859-1, ASCII unchanged).
void CopyUnits(char16_t* to, const char* from, size_t count) {
    for (size_t i = 0; i < count; ++i) to[i] = static_cast<unsigned char>(from[i]);
}

void CopyUnits(char16_t* to, const char16_t* from, size_t count) {
    std::memcpy(to, from, count * sizeof(char16_t));
}

bool QueueHasRoom(int fd, int wait_ms) {
    pollfd waiting{fd, POLLOUT, 0};
    return poll(&waiting, 1, wait_ms) == 1 && (waiting.revents & POLLOUT);
}

// Waits until the viewer's queue has room or `ms` have passed.
void WaitForRoom(int fd, uint64_t ms) {
    if (!IsManualClock()) {
        QueueHasRoom(fd, static_cast<int>(ms) + 1);
        return;
    }
    pollfd waiting{fd, POLLOUT, 0};
    const timespec step{0, kManualStepRealNs};
    if (ppoll(&waiting, 1, &step, nullptr) == 0) AdvanceClock(kManualStepMs);
}

enum class Sent { Yes, ViewerGone, ViewerStuck };

// One datagram per line; waits while the viewer's queue is full, until the
// deadline (on the process clock).
Sent SendLine(int fd, const std::u16string& line, uint64_t deadline) {
    for (;;) {
        if (send(fd, line.data(), line.size() * sizeof(char16_t), MSG_DONTWAIT | MSG_NOSIGNAL) >=
            0) {
            return Sent::Yes;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Sent::ViewerGone;
        const uint64_t now = TickCount64();
        if (now >= deadline) return Sent::ViewerStuck;
        WaitForRoom(fd, deadline - now);
    }
}

}  // namespace

struct LogChannel::Handles {
    std::mutex guard;  // the system writes from one thread; this keeps stray threads safe
    int socket_fd = -1;
    sockaddr_un address{};
    socklen_t address_length = 0;
    NamedLock lock;
    char16_t* buffer = nullptr;
    logobj::EventFile* event = nullptr;
    bool confirmed = false;     // the viewer last connected holds the alive lock
    bool viewer_stuck = false;  // the last flush waited out its budget
    uint32_t generation = 0;
    bool absent_seen = false;  // no viewer at absent_generation (with the event mapped)
    uint32_t absent_generation = 0;
    bool line_dropped = false;  // no viewer when this line began
    bool refused = false;       // identity of the socket file that last refused
    dev_t refused_dev = 0;
    ino_t refused_ino = 0;
    timespec refused_ctime{};

    ~Handles() {
        if (event) logobj::UnmapEvent(event);
        if (buffer) logobj::UnmapBuffer(buffer);
        if (socket_fd >= 0) close(socket_fd);
    }

    // Whether a viewer takes text, asked for every piece. A line begun with
    // no viewer is dropped whole, without asking again until its line feed
    // (a viewer that starts meanwhile never gets the tail of a line alone).
    // Once a viewer was seen, the event it keeps answers without a system
    // call: the same viewer still holds its alive lock, or none started
    // since it was found gone and the lock is free.
    bool ViewerPresent() {
        if (confirmed) {
            if (SameViewerAlive()) return true;
            confirmed = false;
        }
        if (line_dropped) return false;
        if (!(event && absent_seen && NoViewerStartedSince(absent_generation))) {
            const uint32_t generation_before =
                event ? event->viewer_generation.load(std::memory_order_acquire) : 0;
            if (LookForViewer()) {
                absent_seen = false;
                return true;
            }
            absent_seen = event != nullptr;
            absent_generation = generation_before;
        }
        line_dropped = true;
        return false;
    }

    // A piece dropped for want of a viewer; its line feed ends the line.
    void Dropped(bool has_line_feed) {
        if (has_line_feed) line_dropped = false;
    }

    bool SameViewerAlive() {
        return event->viewer_generation.load(std::memory_order_acquire) == generation &&
               logobj::ViewerHoldsAliveLock(event);
    }

    // A viewer counts the start in the event before it binds its socket, and
    // holds the alive lock from before that until after it removed it.
    bool NoViewerStartedSince(uint32_t generation_seen) {
        return event->viewer_generation.load(std::memory_order_acquire) == generation_seen &&
               !logobj::ViewerHoldsAliveLock(event);
    }

    // The viewer is present while its socket accepts a connect: a missing
    // file fails at once, and the file a dead viewer left behind refuses (and
    // is remembered, so it is not asked again). A viewer that holds the
    // alive lock is confirmed, and later known by the lock and the start
    // count alone. The socket stays connected to it for the overflow flush.
    bool LookForViewer() {
        if (!ResolveAddress()) return false;
        struct stat info;
        if (stat(address.sun_path, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
        if (IsRefusedSocket(info)) return false;
        if (socket_fd < 0) socket_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (socket_fd < 0) return false;
        if (!Connect()) {
            if (errno == ECONNREFUSED) RememberRefused(info);
            return false;
        }
        viewer_stuck = false;
        // The start count is read before a second connect, so a viewer that
        // took over in between is never mistaken for the one connected to.
        if (!event) event = logobj::MapEvent();
        if (event) {
            generation = event->viewer_generation.load(std::memory_order_acquire);
            if (!Connect()) return false;
            confirmed = logobj::ViewerHoldsAliveLock(event);
        }
        return true;
    }

    bool Connect() {
        return connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), address_length) == 0;
    }

    bool ResolveAddress() {
        if (address_length != 0) return true;
        std::string path = logobj::ViewerSocketPath();
        if (path.empty()) return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        address_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        return true;
    }

    bool IsRefusedSocket(const struct stat& info) const {
        return refused && info.st_dev == refused_dev && info.st_ino == refused_ino &&
               info.st_ctim.tv_sec == refused_ctime.tv_sec &&
               info.st_ctim.tv_nsec == refused_ctime.tv_nsec;
    }

    void RememberRefused(const struct stat& info) {
        refused = true;
        refused_dev = info.st_dev;
        refused_ino = info.st_ino;
        refused_ctime = info.st_ctim;
    }

    // Empties the buffer into the viewer, line by line. A last piece without
    // a line feed is marked as unfinished, so the viewer joins it with the
    // text that completes it.
    void Flush(size_t used) {
        if (viewer_stuck && !QueueHasRoom(socket_fd, 0)) {
            buffer[0] = u'\0';  // still stuck: dropped without a wait
            return;
        }
        viewer_stuck = false;
        std::u16string_view text(buffer, used);
        std::vector<std::u16string> lines = logobj::SplitLines(text);
        if (!lines.empty() && text.back() != u'\n') lines.back() += logobj::kUnfinishedLineMark;
        const uint64_t deadline = TickCount64() + kFlushBudgetMs;
        for (const std::u16string& line : lines) {
            const Sent sent = SendLine(socket_fd, line, deadline);
            viewer_stuck = sent == Sent::ViewerStuck;
            if (sent != Sent::Yes) break;
        }
        buffer[0] = u'\0';
    }

    void Signal() {
        if (!event) event = logobj::MapEvent();
        if (event) sem_post(&event->semaphore);
    }
};

LogChannel::~LogChannel() { delete handles_.exchange(nullptr); }

LogChannel::Handles& LogChannel::handles() {
    Handles* current = handles_.load(std::memory_order_acquire);
    if (current) return *current;
    auto* made = new Handles;
    if (handles_.compare_exchange_strong(current, made)) return *made;
    delete made;
    return *current;
}

template <typename Char>
void LogChannel::Append(const Char* text) {
    if (!text) return;
    Handles& h = handles();
    std::lock_guard<std::mutex> serialise(h.guard);
    bool has_line_feed = false;
    if (!h.ViewerPresent()) {
        h.Dropped(HasLineFeed(text));
        return;
    }
    size_t length = UnitLength(text, &has_line_feed);
    if (length + 1 > logobj::kBufferUnits) return;  // dropped whole, never cut

    if (!h.buffer) h.buffer = logobj::MapBuffer();
    if (!h.buffer) return;
    if (!h.lock.Acquire(logobj::kLockName, logobj::kLockWaitMs)) return;
    size_t used = logobj::BufferLength(h.buffer);
    if (length + 1 + used > logobj::kBufferUnits) {
        h.Flush(used);
        used = 0;
    }
    CopyUnits(h.buffer + used, text, length);
    h.buffer[used + length] = u'\0';
    h.lock.Release();

    if (has_line_feed) h.Signal();
}

void LogChannel::Write(const char* text) { Append(text); }

void LogChannel::Write(const char16_t* text) { Append(text); }

void LogChannel::Printf(const char* format, ...) {
    if (!format) return;
    {
        Handles& h = handles();
        std::lock_guard<std::mutex> serialise(h.guard);
        if (!h.ViewerPresent()) {  // nobody to format for
            h.Dropped(std::strchr(format, '\n') != nullptr);
            return;
        }
    }
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int needed = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (needed >= 0) {
        auto* text = static_cast<char*>(std::malloc(static_cast<size_t>(needed) + 1));
        if (text) {
            vsnprintf(text, static_cast<size_t>(needed) + 1, format, again);
            Write(text);
            std::free(text);
        }
    }
    va_end(again);
}

LogChannel& LogChannel::operator<<(const char* text) {
    Write(text);
    return *this;
}

LogChannel& LogChannel::operator<<(const std::string& text) {
    Write(text.c_str());
    return *this;
}

namespace {
// Numbers are converted in base 10 into a buffer that any of them fits.
__attribute__((format(printf, 2, 3))) void WriteNumber(LogChannel& log, const char* format, ...) {
    char digits[349];
    va_list args;
    va_start(args, format);
    std::vsnprintf(digits, sizeof digits, format, args);
    va_end(args);
    log.Write(digits);
}
}  // namespace

LogChannel& LogChannel::operator<<(int value) {
    WriteNumber(*this, "%d", value);
    return *this;
}

LogChannel& LogChannel::operator<<(long value) {
    WriteNumber(*this, "%ld", value);
    return *this;
}

LogChannel& LogChannel::operator<<(unsigned int value) {
    WriteNumber(*this, "%u", value);
    return *this;
}

LogChannel& LogChannel::operator<<(unsigned long value) {
    WriteNumber(*this, "%lu", value);
    return *this;
}

LogChannel& LogChannel::operator<<(double value) {
    WriteNumber(*this, "%.12g", value);
    return *this;
}
