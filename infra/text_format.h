#pragma once

#include <string>

// printf into a string of at most 127 characters, the size of the texts the
// program's labels and readouts hold; longer results are cut there.
__attribute__((format(printf, 1, 2))) std::string FormatText(const char* format, ...);
