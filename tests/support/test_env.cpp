#include "tests/support/test_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testenv {
namespace {
std::string g_root;

void SetIfUnset(const char* name, const std::string& value) { setenv(name, value.c_str(), 0); }
}  // namespace

void SetUpProcessEnvironment() {
    std::string pattern = (fs::temp_directory_path() / "stagetune-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    g_root = pattern;
    fs::create_directories(g_root + "/docs");
    fs::create_directories(g_root + "/program");
    SetIfUnset("BRV_RUNTIME_DIR", g_root + "/run");
    SetIfUnset("BRV_SETTINGS", g_root + "/docs");
    SetIfUnset("BRV_PROGRAM_DIR", g_root + "/program");
    SetIfUnset("QBCSIM_BOARD_FILE", g_root + "/board0.flash");
}

void TearDownProcessEnvironment() {
    if (g_root.empty()) return;
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
}

const std::string& Root() { return g_root; }

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testenv
