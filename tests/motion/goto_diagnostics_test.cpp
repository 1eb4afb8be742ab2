/*
 * Checks the two records kept for finding out why a goto went wrong: a short history of samples
 * for each axis, dumped on request, and a lag log with one line per axis and tick. The history
 * keeps the newest 20 samples and overwrites older ones. The lag log depends on a setting read at
 * its start, writes a heading, then adds three lines per tick until it is stopped. Both keep their
 * state outside the fixture, so it is reset before each test, and the simulated clock makes the
 * logged times exact.
 */
#include "motion/goto_diagnostics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "controller/qbc140.h"
#include "infra/clock.h"
#include "infra/named_lock.h"
#include "infra/settings.h"
#include "tests/params/board_fixture.h"

namespace {

class GotoDiagnostics : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        ResetGotoDiagnostics();
    }
    // The running log and the setting would outlast the test, so both are put back here, even
    // after a failed assertion.
    void TearDown() override {
        StopLagLog();
        WriteSetting("CreateZoomLogThread", "0");
        BoardFixture::TearDown();
    }
};

// Builds the expected dump line. Status and error are printed in decimal, so an error of 0x80
// shows as 128.
std::string HistoryLine(int lag, int pos, int target, int status, int error, uint32_t time) {
    char line[160];
    std::snprintf(line, sizeof line, "lag,%d,pos,%d,target,%d,status,%d,error,%d,time,%u", lag, pos,
                  target, status, error, time);
    return line;
}

TEST_F(GotoDiagnostics, DumpShowsTheLastTwentySamplesOldestFirst) {
    std::vector<uint32_t> times;
    // 25 samples go into room for 20, so numbers 1 to 5 are lost. Each field gets its own multiple
    // of i, which makes swapped fields or a wrong order show up.
    for (int i = 1; i <= 25; ++i) {
        AdvanceClock(10);
        times.push_back(static_cast<uint32_t>(TickCount64()));
        AddHistorySample(1, -i, 100 * i, 1000 * i, static_cast<uint8_t>(i), 0x80);
    }
    TakeLog();
    DumpHistory(1);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 21u);
    EXPECT_EQ(log[0], "Logging past 20 lag values and pos values and target values");
    for (int i = 6; i <= 25; ++i) {
        EXPECT_EQ(log[i - 5], HistoryLine(-i, 100 * i, 1000 * i, i, 128, times[i - 1]));
    }
    // Other axes are untouched.
    EXPECT_EQ(HistoryAt(0, 0).time, 0u);
}

TEST_F(GotoDiagnostics, DumpBeforeAnySampleShowsZeros) {
    DumpHistory(3);
    const std::vector<std::string> log = TakeLog();
    // The dump has a fixed length: the heading and 20 lines, with zeros where no sample was added.
    ASSERT_EQ(log.size(), 21u);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(log[i], HistoryLine(0, 0, 0, 0, 0, 0));
}

TEST_F(GotoDiagnostics, LagLogIsOffUnlessTheSettingAsksForIt) {
    WriteSetting("CreateZoomLogThread", "0");
    StartLagLog();
    WriteLagLog();
    EXPECT_FALSE(IsLagLogOn());
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GotoDiagnostics, LagLogWritesThreeLinesPerTickWithOneCounter) {
    WriteSetting("CreateZoomLogThread", "1");
    const uint64_t start = TickCount64();
    StartLagLog();
    EXPECT_EQ(LagLogStartTime(), start);
    AdvanceClock(250);
    WriteLagLog();
    AdvanceClock(10);
    WriteLagLog();
    StopLagLog();
    // After the stop a tick neither writes nor counts, so the counter stays at 2.
    WriteLagLog();
    EXPECT_EQ(LagLogLineCounter(), 2);
    // A new start time leaves the flag and the counter alone.
    AdvanceClock(5);
    RestartLagLogTime();
    // The clock has moved 250 + 10 + 5 ms since the first start.
    EXPECT_EQ(LagLogStartTime(), start + 265);
    EXPECT_FALSE(IsLagLogOn());
    EXPECT_EQ(LagLogLineCounter(), 2);

    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0],
              "Time,Target,Actual,Nominal,Lag,V-Soll,V-Ist,Part-V,Part-P,Part-I,Part-D,Base,PID,"
              "R-Cnt,Flags,Status,Cnt");
    const char* prefixes[] = {"XGACV,", "YGACV,", "ZGACV,"};
    for (int tick = 0; tick < 2; ++tick) {
        for (int axis = 0; axis < 3; ++axis) {
            const std::string& line = log[1 + 3 * tick + axis];
            EXPECT_EQ(line.rfind(prefixes[axis], 0), 0u) << line;
            const std::string time = std::to_string(tick == 0 ? 250 : 260);
            // The prefix is six characters long, so the time begins at index 6. Including the
            // comma keeps 2500 from passing as 250.
            EXPECT_EQ(line.substr(6, time.size() + 1), time + ",") << line;
            EXPECT_EQ(line.substr(line.rfind(',') + 1), std::to_string(tick)) << line;
        }
    }
    // Flags and status: "0x" and at least six and four upper-case digits.
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    // Entries 13 and 14 are the Flags and Status columns. The data is read again after the tick,
    // so the comparison relies on both words of the resting Z axis not having changed since.
    QBC_GetAxisLoopData(0, 2, data);
    char tail[64];
    std::snprintf(tail, sizeof tail, ",0x%06X,0x%04X,1", static_cast<unsigned>(data[13]),
                  static_cast<unsigned>(data[14]));
    const std::string& z_line = log[6];
    EXPECT_EQ(z_line.substr(z_line.size() - std::strlen(tail)), tail);
}

TEST_F(GotoDiagnostics, LagLogSkipsATickWhileTheBoardLockIsHeldElsewhere) {
    WriteSetting("CreateZoomLogThread", "1");
    StartLagLog();
    TakeLog();
    {
        std::atomic<bool> acquired{false}, release{false};
        // The lock has to be held by another thread, and the two flags make the order certain:
        // WriteLagLog runs after the acquire and before the release.
        std::thread holder([&] {
            NamedLock lock;
            bool held = lock.Acquire("UFC_LOCK", 1000);
            // Set even if the acquire failed, since the main thread would otherwise wait for ever.
            acquired = true;
            while (!release) std::this_thread::yield();
            if (held) lock.Release();
        });
        while (!acquired) std::this_thread::yield();
        WriteLagLog();
        release = true;
        holder.join();
    }
    EXPECT_TRUE(TakeLog().empty());
    // A skipped tick does not use up a number, so the next one that is written still ends in 0.
    EXPECT_EQ(LagLogLineCounter(), 0);
    WriteLagLog();
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].substr(log[0].rfind(',')), ",0");
}

}  // namespace
