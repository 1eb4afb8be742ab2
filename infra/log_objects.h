#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "infra/shared_file.h"

// The named objects of the log channel, shared by the writer (LogChannel)
// and the viewer (tools/brvlog). All live in the per-user runtime folder.
namespace logobj {

static_assert(std::endian::native == std::endian::little,
              "the shared buffer and the datagrams are UTF-16LE");

inline constexpr const char* kViewerName = "Brevant Log";        // viewer's datagram socket
inline constexpr const char* kMapName = "BRV_LOG_MAPNAME";       // shared text buffer
inline constexpr const char* kLockName = "BRV_LOG_MAPLOCKNAME";  // guards the buffer
inline constexpr const char* kEventName = "BRV_LOG_EVENTNAME";   // a line is waiting

inline constexpr size_t kBufferBytes = 10000;
inline constexpr size_t kBufferUnits = kBufferBytes / sizeof(char16_t);  // text + NUL
inline constexpr uint32_t kLockWaitMs = 5000;

// The event: a process-shared counting semaphore. The viewer takes every
// pending post after a wake, which makes it behave as an auto-reset event.
// Beside it, a robust mutex that a running viewer holds for its whole life,
// and a count of viewer starts: once a connect has shown a viewer, a writer
// checks with a try-lock and the count that the same viewer is still there
// instead of connecting again for every piece of text. The kernel releases
// the mutex of a viewer that dies before its socket is closed; a file left
// from an earlier boot (whose mutex may still name a viewer that never died
// in the kernel's eyes) is initialised afresh.
struct EventFile {
    std::atomic<uint32_t> magic;
    uint32_t layout_size;
    char boot_id[kBootIdSize];
    sem_t semaphore;
    pthread_mutex_t viewer_alive;
    std::atomic<uint32_t> viewer_generation;  // counts viewer starts
};

// True while a viewer holds VIEWER_ALIVE (a try-lock that finds it free
// gives it back at once).
bool ViewerHoldsAliveLock(EventFile* event);

// Maps the buffer (10000 bytes, a file of zeroes is an empty text) or the
// event; null when the runtime folder or the file cannot be used.
char16_t* MapBuffer();
void UnmapBuffer(char16_t* buffer);
EventFile* MapEvent();
void UnmapEvent(EventFile* event);

// Length of the buffer text, never more than kBufferUnits - 1 even when a
// foreign writer left no terminating NUL.
size_t BufferLength(const char16_t* buffer);

// An overflow flush sends each line of the buffer as one datagram. The last
// piece, when no line feed ended it yet, carries this unit at its end (a
// line never holds one): the viewer keeps it and joins it with what follows.
inline constexpr char16_t kUnfinishedLineMark = u'\0';

// The lines of TEXT: split at line feeds, runs of line feeds are one
// separator (no empty lines), a trailing piece without a line feed is a
// line too.
std::vector<std::u16string> SplitLines(std::u16string_view text);

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string ToUtf8(std::u16string_view text);

// Absolute path of the viewer socket (not checked); empty when it would not
// fit a socket address.
std::string ViewerSocketPath();

}  // namespace logobj
