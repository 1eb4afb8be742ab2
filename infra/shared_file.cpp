/*
 * Shares memory and locks between processes through files named by RuntimeObjectPath.
 * MapRuntimeFile opens, sizes, maps and if needed initialises the object under one exclusive
 * flock, so openers take turns and a later one finds finished contents. WithRuntimeFileLocked runs
 * a repair under the same lock.
 */
#include "infra/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "infra/paths.h"

int OpenRuntimeFile(const std::string& name) {
    std::string path = RuntimeObjectPath(name);
    if (path.empty()) return -1;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat info;
    // The name may already exist, so only a regular file owned by the effective user is accepted.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    if ((info.st_mode & 077) != 0) fchmod(fd, 0600);
    return fd;
}

const char* BootId() {
    static const std::string id = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string text;
        std::getline(in, text);
        // Leaves room for a terminator in a buffer of kBootIdSize; an unreadable source gives an
        // empty id.
        return text.substr(0, kBootIdSize - 1);
    }();
    return id.c_str();
}

namespace {

bool EnsureSize(int fd, size_t size) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    // A larger file is never cut, as others may have it mapped; growth adds zero bytes.
    if (static_cast<size_t>(info.st_size) >= size) return true;
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

}  // namespace

void InitialiseRobustMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    // If an owner dies holding the lock, the next locker gets EOWNERDEAD instead of waiting
    // forever.
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void* MapRuntimeFile(const std::string& name, size_t size, SharedFileCheck is_ready,
                     SharedFileInit initialise) {
    int fd = OpenRuntimeFile(name);
    if (fd < 0) return nullptr;
    void* address = nullptr;
    // The size is set under the flock too, so a second opener never maps a
    // file that is still shorter than the object.
    if (flock(fd, LOCK_EX) == 0) {
        if (EnsureSize(fd, size)) {
            address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (address == MAP_FAILED) address = nullptr;
        }
        // Without an is_ready check, initialise runs on every mapping. Neither callback may open
        // the same name through these functions: the second flock would wait for this one.
        if (address && initialise && !(is_ready && is_ready(address))) initialise(address);
        flock(fd, LOCK_UN);
    }
    // The mapping outlives the descriptor; UnmapRuntimeFile ends it and needs the same size.
    close(fd);
    return address;
}

void UnmapRuntimeFile(void* address, size_t size) {
    if (address) munmap(address, size);
}

bool WithRuntimeFileLocked(const std::string& name, void (*repair)(void* context), void* context) {
    int fd = OpenRuntimeFile(name);
    if (fd < 0) return false;
    bool locked = flock(fd, LOCK_EX) == 0;
    if (locked) {
        repair(context);
        flock(fd, LOCK_UN);
    }
    close(fd);
    // True means that repair ran, not that it succeeded.
    return locked;
}
