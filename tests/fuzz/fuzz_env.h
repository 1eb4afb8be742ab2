#pragma once

// A private scratch folder for a fuzz target's files (runtime objects,
// settings, program folder, board flash), made once per process so that a
// fuzz run never touches a user's own.
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace fuzzenv {

inline const std::string& Root() {
    static const std::string root = [] {
        char pattern[] = "/tmp/stagetune-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("stagetune fuzz: mkdtemp");
            std::abort();
        }
        const std::string folder = pattern;
        setenv("BRV_RUNTIME_DIR", (folder + "/run").c_str(), 1);
        setenv("BRV_SETTINGS", (folder + "/docs").c_str(), 1);
        setenv("BRV_PROGRAM_DIR", folder.c_str(), 1);
        setenv("QBCSIM_BOARD_FILE", (folder + "/board0.flash").c_str(), 1);
        return folder;
    }();
    return root;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

inline void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace fuzzenv
