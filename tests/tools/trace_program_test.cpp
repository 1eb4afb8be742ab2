// stagetune --trace FILE, the real program offscreen: it starts itself again
// with the trace library in front of the driver and records its calls.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"

namespace {

bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(TraceOption, TheWindowProgramRecordsItsDriverCallsWithoutThePolls) {
    const std::string trace = testenv::Root() + "/window-trace.log";
    const std::string out = testenv::Root() + "/window-trace.out";
    infratest::SpawnedProgram program(STAGETUNE_PROGRAM, {"--trace", trace, "--trace-no-polls"},
                                      {.stdout_path = out, .stderr_path = out});
    ASSERT_TRUE(program.started());
    // The versions are read right after the open, the parameters after them.
    ASSERT_TRUE(Eventually([&] {
        return testenv::ReadFile(trace).find("QBC_GetParam(0, 1) = 1") != std::string::npos;
    })) << testenv::ReadFile(out);
    // Started again under its own name, so ps and pkill still find it.
    EXPECT_EQ(testenv::ReadFile("/proc/" + std::to_string(program.pid()) + "/comm"), "stagetune\n");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << testenv::ReadFile(out);
    const std::string lines = testenv::ReadFile(trace);
    EXPECT_EQ(lines.rfind("# qbctrace 1 monotonic_start=", 0), 0u) << lines.substr(0, 200);
    EXPECT_NE(lines.find(" QBC_OpenDrv() = 1  ["), std::string::npos);
    EXPECT_NE(lines.find(" QBC_CloseDrv() = 1  ["), std::string::npos);  // written at the end
    EXPECT_EQ(lines.find("QBC_GetAxisPosValue"), std::string::npos);
    EXPECT_EQ(testenv::ReadFile(out).find("qbctrace:"), std::string::npos);
}

TEST(TraceOption, WithoutItsFileItIsAUsageError) {
    const std::string out = testenv::Root() + "/window-trace-usage.out";
    const std::string err = testenv::Root() + "/window-trace-usage.err";
    infratest::SpawnedProgram program(STAGETUNE_PROGRAM, {"--trace"},
                                      {.stdout_path = out, .stderr_path = err});
    EXPECT_EQ(program.Wait(), 2);
    EXPECT_EQ(testenv::ReadFile(err),
              "stagetune: --trace needs the name of a file (see stagetune --help)\n");
    EXPECT_EQ(testenv::ReadFile(out), "");
}

}  // namespace
