// The brvlog program end to end: started beside a writer, it shows every
// line on standard output, appends it to the -o file and cleans up on SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "infra/log_channel.h"
#include "infra/paths.h"
#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"

namespace {

using infratest::SpawnedProgram;

// brvlog with its standard output in `out_path`; killed and reaped when the
// test ends, passed or not.
struct Viewer {
    Viewer(const std::vector<std::string>& args, const std::string& out_path)
        : out_path(out_path), program(BRVLOG_PROGRAM, args, {.stdout_path = out_path}) {}
    std::string Output() const { return testenv::ReadFile(out_path); }

    std::string out_path;
    SpawnedProgram program;
};

// The viewer shows a tail without a line feed as a line of its own once it
// has waited a while for the rest, so under load one written line can come
// out in two pieces. Texts are compared with the pieces joined.
std::string Joined(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

// Waits (bounded) until CONDITION holds.
template <typename F>
bool Eventually(F condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

TEST(BrvlogProgram, PrintsEveryLineAppendsToTheFileAndRemovesItsSocketOnSigterm) {
    std::string root = testenv::Root();
    std::string socket_path = RuntimeObjectPath("Brevant Log");
    std::string file = root + "/trace.log";
    const std::string earlier = "earlier line\n";
    testenv::WriteFile(file, earlier);
    Viewer viewer({"-o", file}, root + "/stdout.txt");
    ASSERT_TRUE(viewer.program.started());
    ASSERT_TRUE(Eventually([&] {
        struct stat info;
        return stat(socket_path.c_str(), &info) == 0;
    }));

    std::string expected;
    for (int i = 0; i < 300; ++i) {
        g_log << "Setting param " << 100 + i << " to " << 20 << "\n";
        expected += "Setting param " + std::to_string(100 + i) + " to 20\n";
    }
    ASSERT_TRUE(Eventually([&] { return Joined(viewer.Output()) == Joined(expected); }))
        << viewer.Output();
    viewer.program.Signal(SIGTERM);
    EXPECT_EQ(viewer.program.Wait(), 0);
    const std::string appended = testenv::ReadFile(file);
    ASSERT_EQ(appended.substr(0, earlier.size()), earlier);
    EXPECT_EQ(Joined(appended.substr(earlier.size())), Joined(expected));
    EXPECT_FALSE(std::filesystem::exists(socket_path));
    g_log << "dropped again\n";
}

// A line that an overflow flush cut into pieces (the viewer was stopped, as
// with Ctrl+Z) is printed as one line, so a grep for it finds it.
TEST(BrvlogProgram, PrintsALineCutByAFlushAsOneLine) {
    std::string root = testenv::Root();
    std::string socket_path = RuntimeObjectPath("Brevant Log");
    Viewer run({}, root + "/joined.txt");
    ASSERT_TRUE(run.program.started());
    ASSERT_TRUE(Eventually([&] {
        struct stat info;
        return stat(socket_path.c_str(), &info) == 0;
    }));
    run.program.Signal(SIGSTOP);
    const std::string filler(4977, 'f');
    g_log << filler << "\n";
    g_log << "Setting param " << 212 << " to " << 20 << "\n";  // flushed before the 20
    run.program.Signal(SIGCONT);
    const std::string expected = filler + "\nSetting param 212 to 20\n";
    EXPECT_TRUE(Eventually([&] { return run.Output() == expected; }))
        << run.Output().substr(std::min(run.Output().size(), filler.size()));
    run.program.Signal(SIGTERM);
    EXPECT_EQ(run.program.Wait(), 0);
}

TEST(BrvlogProgram, ExplainsItsOptions) {
    std::string root = testenv::Root();
    Viewer help({"-h"}, root + "/help.txt");
    EXPECT_EQ(help.program.Wait(), 0);
    EXPECT_NE(help.Output().find("Usage: brvlog [OPTIONS]"), std::string::npos);
    Viewer bad({"-x"}, root + "/bad.txt");
    EXPECT_EQ(bad.program.Wait(), 2);
}

}  // namespace
