#pragma once

#include <cstdint>

// The largest file the program reads whole: the settings store, zoom.ini and
// ".par" files are a few kilobytes; anything beyond this is not one of them
// and would freeze the window while it is read.
inline constexpr int64_t kMaxReadFileBytes = int64_t{16} * 1024 * 1024;
