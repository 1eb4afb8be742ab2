#include "tests/support/test_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace testenv {
namespace {
std::string g_root;

// Without its scratch folder a test would work on the developer's own
// settings, program folder and board flash, so the run ends here.
[[noreturn]] void Abandon(const std::string& what, const std::error_code& error) {
    std::fprintf(stderr, "test environment: cannot make %s: %s\n", what.c_str(),
                 error.message().c_str());
    TearDownProcessEnvironment();
    std::exit(EXIT_FAILURE);
}

void MakeFolder(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) Abandon("the scratch folder " + path, error);
}

// Replaces what the developer may have exported for daily use.
void Override(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
}  // namespace

void SetUpProcessEnvironment() {
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (error) Abandon("a scratch folder (no folder for temporary files, see TMPDIR)", error);
    std::string pattern = (temp / "stagetune-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        const std::error_code reason(errno, std::generic_category());
        Abandon("a scratch folder in " + temp.string(), reason);
    }
    g_root = pattern;
    MakeFolder(g_root + "/docs");
    MakeFolder(g_root + "/program");
    Override("BRV_RUNTIME_DIR", g_root + "/run");
    Override("BRV_SETTINGS", g_root + "/docs");
    Override("BRV_PROGRAM_DIR", g_root + "/program");
    Override("QBCSIM_BOARD_FILE", g_root + "/board0.flash");
    Override("XDG_DATA_HOME", g_root + "/data");
    // Each test process keeps a board of its own, on its manual clock.
    Override("QBCSIM_PRIVATE", "1");
}

void TearDownProcessEnvironment() {
    if (g_root.empty()) return;
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
    g_root.clear();
}

const std::string& Root() { return g_root; }

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void WriteSparseFile(const std::string& path, const std::string& text, int64_t size) {
    WriteFile(path, text);
    fs::resize_file(path, static_cast<uintmax_t>(size));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testenv
