#pragma once

#include <cstdint>

// The largest files the program reads whole. Anything beyond is not one of
// them (a copy gone wrong, a disk image picked by mistake) and would freeze
// the window while it is read: it reads as absent, with one log line.

// The settings store and zoom.ini: a few kilobytes as written, with room for
// a machine builder's notes (the parse is kept while the file is unchanged).
inline constexpr int64_t kMaxSettingsFileBytes = int64_t{128} * 1024 * 1024;
// A ".par" file: some twenty kilobytes as written.
inline constexpr int64_t kMaxParamFileBytes = int64_t{16} * 1024 * 1024;
