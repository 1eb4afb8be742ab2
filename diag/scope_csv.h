#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "diag/scope_buffer.h"

// A capture as a CSV file: a header of "# key,value" lines with its
// context (program version, board serial number, axis, units, sample
// period, gains), a column line starting "time (s)", then one row per
// sample. A file loads back only when it is such a capture.

inline constexpr const char* kScopeCsvMagic = "# stagetune scope capture";
inline constexpr size_t kScopeCsvMaxBytes = 64u * 1024 * 1024;

std::string ScopeCaptureCsv(const ScopeCapture& capture);
bool WriteScopeCsv(const std::string& path, const ScopeCapture& capture);

struct CsvLoad {
    std::optional<ScopeCapture> capture;
    std::string error;  // the message when there is no capture
};

CsvLoad ParseScopeCsv(const std::string& text);
CsvLoad ReadScopeCsv(const std::string& path);
