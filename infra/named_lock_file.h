#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "infra/named_lock.h"
#include "infra/shared_file.h"

// Layout of the mapped file of one named mutex (see NamedLock). The boot
// identifier makes a file left over from an earlier boot, whose mutex may
// still name a long-gone owner that the kernel never marked dead, be
// initialised afresh.
struct NamedLock::Shared {
    std::atomic<uint32_t> magic;
    uint32_t layout_size;
    char boot_id[kBootIdSize];
    pthread_mutex_t mutex;
};

inline constexpr uint32_t kNamedLockMagic = 0x4B4C5242;  // "BRLK"
