/*
 * Maps the log channel's shared text buffer and event file, probes for a living viewer, and cuts
 * and converts the text. MapEvent hands EventReady and EventInitialise to MapRuntimeFile as the
 * test for a usable file and the way to set one up, while MapBuffer passes neither. On the text
 * side, BufferLength bounds what may be read, SplitLines yields the lines and ToUtf8 converts
 * UTF-16.
 */
#include "infra/log_objects.h"

#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "infra/paths.h"
#include "infra/shared_file.h"

namespace logobj {
namespace {

constexpr uint32_t kEventMagic = 0x45564C42;  // "BLVE"

// The acquire load pairs with the release store that ends EventInitialise: whoever sees the magic
// also sees the size and boot id compared next.
bool EventReady(const void* address) {
    auto* event = static_cast<const EventFile*>(address);
    return event->magic.load(std::memory_order_acquire) == kEventMagic &&
           event->layout_size == sizeof(EventFile) &&
           std::strncmp(event->boot_id, BootId(), sizeof event->boot_id) == 0;
}

void EventInitialise(void* address) {
    auto* event = static_cast<EventFile*>(address);
    event->magic.store(0, std::memory_order_relaxed);
    sem_init(&event->semaphore, 1, 0);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    // Robust makes a try-lock return EOWNERDEAD once the holder has died; without it a dead viewer
    // would go on looking alive.
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&event->viewer_alive, &attributes);
    pthread_mutexattr_destroy(&attributes);
    event->viewer_generation.store(0, std::memory_order_relaxed);
    event->layout_size = sizeof(EventFile);
    std::memset(event->boot_id, 0, sizeof event->boot_id);
    std::strncpy(event->boot_id, BootId(), sizeof event->boot_id - 1);
    event->magic.store(kEventMagic, std::memory_order_release);
}

// Four units at a time: true when one of them is zero.
bool HasZeroUnit(uint64_t four_units) {
    // Subtracting 1 turns a 0x0000 unit into 0xFFFF, setting its top bit; the ~four_units term
    // drops units such as 0x9000 whose top bit was set already. A borrow starts only at a zero
    // unit, so the yes-or-no answer is exact.
    return ((four_units - 0x0001000100010001ull) & ~four_units & 0x8000800080008000ull) != 0;
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

char16_t* MapBuffer() {
    return static_cast<char16_t*>(MapRuntimeFile(kMapName, kBufferBytes, nullptr, nullptr));
}

void UnmapBuffer(char16_t* buffer) { UnmapRuntimeFile(buffer, kBufferBytes); }

EventFile* MapEvent() {
    return static_cast<EventFile*>(
        MapRuntimeFile(kEventName, sizeof(EventFile), EventReady, EventInitialise));
}

void UnmapEvent(EventFile* event) { UnmapRuntimeFile(event, sizeof(EventFile)); }

bool ViewerHoldsAliveLock(EventFile* event) {
    int rc = pthread_mutex_trylock(&event->viewer_alive);
    if (rc == EBUSY || rc == EDEADLK) return true;  // EDEADLK: the viewer is this thread
    // EOWNERDEAD also means the lock was obtained; unlocking without marking it consistent would
    // make the mutex unusable for good.
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&event->viewer_alive);
    if (rc == 0 || rc == EOWNERDEAD) pthread_mutex_unlock(&event->viewer_alive);
    return false;
}

size_t BufferLength(const char16_t* buffer) {
    constexpr size_t kLimit = kBufferUnits - 1;
    size_t length = 0;
    // The limit is 4999 units, so blocks end at 4996 and the loop below checks the last three; it
    // also finds the exact zero inside a block that broke off here.
    for (; length + 4 <= kLimit; length += 4) {
        uint64_t four;
        std::memcpy(&four, buffer + length, sizeof four);
        if (HasZeroUnit(four)) break;
    }
    while (length < kLimit && buffer[length] != u'\0') ++length;
    return length;
}

std::vector<std::u16string> SplitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        // With "a\n\nb" the second line feed gives end == start, so only "a" and "b" are stored.
        if (end > start) lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra ++i skips
            // the low half just used.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string ViewerSocketPath() {
    std::string path = RuntimeDirCandidate() + "/" + kViewerName;
    // Strictly less, so that the terminating NUL fits too.
    return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : std::string();
}

}  // namespace logobj
