#pragma once

#include <string>

// printf into a string, cut at 127 characters as the fixed text buffers of
// the windows' labels and fields are.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
