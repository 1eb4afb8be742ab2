#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>

// A small file in the runtime folder mapped shared into this process: the
// Linux form of the named kernel objects (mutexes, the log buffer, the
// event). The file is private to the user (0600); a file of another owner
// or a link is refused.
//
// `is_ready` tells whether the mapped contents are initialised; when it says
// no, `initialise` runs while an exclusive flock on the file is held and
// `is_ready` is asked again under it, so two processes that open the same
// new file at once never initialise it twice. Either may be null (a file of
// zeroes is then ready as it is).
// Opens the runtime object file NAME for reading and writing, creating it
// 0600 (and taking group and other access away from an existing one); -1
// when the folder is unusable or the file is not this user's own regular
// file. The descriptor is closed on exec.
int OpenRuntimeFile(const std::string& name);

// This boot's identifier (empty when unknown). Objects that hold a mutex
// record it: a file left over from an earlier boot may hold a mutex whose
// owner the kernel never marked dead, and is initialised afresh.
const char* BootId();
inline constexpr size_t kBootIdSize = 40;  // room for the identifier and a NUL

using SharedFileCheck = bool (*)(const void* address);
using SharedFileInit = void (*)(void* address);

void* MapRuntimeFile(const std::string& name, size_t size, SharedFileCheck is_ready,
                     SharedFileInit initialise);
void UnmapRuntimeFile(void* address, size_t size);

// A mutex for a shared file: process-shared, robust (a holder's death is
// reported to the next locker) and recursive.
void InitialiseRobustMutex(pthread_mutex_t* mutex);

// Runs `repair` under the file's exclusive flock (for objects found broken
// after they were mapped). False when the file cannot be opened.
bool WithRuntimeFileLocked(const std::string& name, void (*repair)(void* context), void* context);
