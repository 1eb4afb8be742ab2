// brvlog --driver: the trace's calls placed among the log lines by time.
#include "tools/brvlog/trace_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

TEST(TraceMerge, TraceLinesTakeTheirTimeFromTheTracesStartInBothForms) {
    const std::string path = testenv::Root() + "/merge-trace.log";
    // The header starts the trace at 100.0, so the call stamped 0.250 belongs at 100.25. The last
    // piece, "1.5", has no newline yet and must be held back, which leaves one line to return.
    testenv::WriteFile(path,
                       "# qbctrace 1 monotonic_start=100.000000 pid=1 driver=x\n"
                       "0.250 QBC_SetParam(0, 60, 20) = 1  [4 \u00b5s]\n"
                       "1.5");  // not finished yet
    TraceTail tail(path);
    std::vector<TraceTail::Line> lines = tail.ReadNew();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].time, 100.25);
    EXPECT_EQ(lines[0].text, "0.250 QBC_SetParam(0, 60, 20) = 1  [4 \u00b5s]");
    // With the file unchanged, a second read gives nothing: the finished line is not repeated and
    // the unfinished one is still withheld.
    EXPECT_TRUE(tail.ReadNew().empty());
    // A new trace in the same file, now in JSON: read from its beginning.
    testenv::WriteFile(
        path,
        "{\"trace\":\"qbctrace\",\"version\":1,\"monotonic_start\":200.5,\"pid\":1}\n"
        "{\"t\":0.125000,\"fn\":\"QBC_StopAxis\"}\n");
    lines = tail.ReadNew();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].time, 200.625);
}

TEST(TraceMerge, LinesComeOutInTimeOrderOnceTheHoldIsOver) {
    // The hold is 0.5 s, so at 10.6 everything stamped up to 10.1 is due: 9.0, 10.0 and 10.001,
    // sorted by time although they were added in another order. The line at 10.2 waits until
    // TakeAll, which takes no account of the hold.
    Interleaver lines(0.5);
    lines.Add(10.0, "Setting param60 to 20");
    lines.Add(10.2, "later log line");
    lines.Add(10.001, "driver: QBC_SetParam(0, 60, 20) = 1");
    lines.Add(9.0, "driver: earlier call");
    EXPECT_EQ(lines.TakeReady(10.6),
              (std::vector<std::string>{"driver: earlier call", "Setting param60 to 20",
                                        "driver: QBC_SetParam(0, 60, 20) = 1"}));
    EXPECT_EQ(lines.TakeAll(), std::vector<std::string>{"later log line"});
}

}  // namespace
