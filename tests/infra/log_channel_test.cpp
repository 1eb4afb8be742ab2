#include "infra/log_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "infra/clock.h"
#include "infra/log_objects.h"
#include "infra/named_lock.h"
#include "infra/paths.h"
#include "tests/infra/process_helpers.h"
#include "tools/brvlog/log_viewer.h"

namespace fs = std::filesystem;
using infratest::Child;
using infratest::MakeScratchFolder;
using infratest::ScopedEnv;
using Lines = std::vector<std::string>;

namespace {

std::u16string Units(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// A viewer on the channel of this process, emptied before each test.
class LogChannelTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(viewer_.Open(&error)) << error;
        viewer_.Poll();
        viewer_.TakePartial();
        viewer_.TakeEvents();
    }
    void TearDown() override { UseRealClock(); }

    LogViewer viewer_;
};

// With no viewer nothing is made in the runtime folder, also when a dead
// viewer left its socket file behind.
TEST(LogChannelWithoutViewer, DropsTheTextAndCreatesNothing) {
    std::string dir = MakeScratchFolder("log-none");
    ScopedEnv env("BRV_RUNTIME_DIR", dir);
    LogChannel log;
    log << "nobody reads this\n" << 42 << 0.5;
    log.Write(u"wide\n");
    log.Printf("%d,%d\n", 3, 4);
    EXPECT_TRUE(fs::is_empty(dir));

    int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = dir + "/Brevant Log";
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    log << "still nobody\n";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A viewer started later replaces the stale socket and is seen at once.
    LogViewer viewer;
    ASSERT_TRUE(viewer.Open());
    log << "now seen\n";
    EXPECT_EQ(viewer.Poll(), (Lines{"now seen"}));
}

// A line begun while no viewer runs is dropped whole: a viewer that starts
// in the middle of it, the first one or a later one, never gets its tail.
TEST(LogChannelWithoutViewer, ALineBegunWithoutAViewerIsDroppedWhole) {
    std::string dir = MakeScratchFolder("log-midline");
    ScopedEnv env("BRV_RUNTIME_DIR", dir);
    LogChannel log;
    for (int viewer_start = 0; viewer_start < 2; ++viewer_start) {
        log << "Moving from " << 1;
        LogViewer viewer;
        ASSERT_TRUE(viewer.Open());
        log << " to " << 2 << "\n";
        log.Printf("%s\n", "next");
        EXPECT_EQ(viewer.Poll(), (Lines{"next"})) << viewer_start;
        EXPECT_EQ(viewer.TakePartial(), "");
    }
}

TEST_F(LogChannelTest, PiecesBuildLinesAndOnlyALineFeedSignals) {
    g_log << "Moving from " << 1 << " to " << 2;
    EXPECT_EQ(viewer_.TakeEvents(), 0);
    EXPECT_EQ(viewer_.PeekBuffer(), u"Moving from 1 to 2");
    g_log << "\n";
    EXPECT_EQ(viewer_.TakeEvents(), 1);
    g_log.Printf("%d,%d\n", 3, 4);
    EXPECT_EQ(viewer_.TakeEvents(), 1);
    EXPECT_EQ(viewer_.PeekBuffer(), u"Moving from 1 to 2\n3,4\n");
    EXPECT_EQ(viewer_.Poll(), (Lines{"Moving from 1 to 2", "3,4"}));
    EXPECT_EQ(viewer_.PeekBuffer(), u"");
}

TEST_F(LogChannelTest, PrintfTakesPositionalArgumentsAndLongTexts) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"  // positional arguments are POSIX, not ISO
    g_log.Printf("%2$s=%1$d\n", 7, "P100");
#pragma GCC diagnostic pop
    std::string long_text(3000, 'p');
    g_log.Printf("%s\n", long_text.c_str());
    EXPECT_EQ(viewer_.Poll(), (Lines{"P100=7", long_text}));
}

TEST_F(LogChannelTest, NumbersAreWrittenInDecimalAndDoublesWithTwelveDigits) {
    g_log << 0.1 << "|" << 1e20 << "|" << 4294967295u << "|" << -5 << "|" << LONG_MIN << "|"
          << ULONG_MAX << "|" << 0.0 << "|" << 1.0 / 3.0 << "|" << -2.5e-7 << "|"
          << std::string("text");
    EXPECT_EQ(viewer_.PeekBuffer(),
              Units("0.1|1e+20|4294967295|-5|-9223372036854775808|18446744073709551615|0|"
                    "0.333333333333|-2.5e-07|text"));
}

TEST_F(LogChannelTest, NarrowBytesBecomeOneUnitEachAndWideTextIsKept) {
    g_log << "\xE9t\xE9 ";
    g_log.Write(u"\u03a9\U0001F600\n");
    EXPECT_EQ(viewer_.PeekBuffer(), u"\u00e9t\u00e9 \u03a9\U0001F600\n");
    EXPECT_EQ(viewer_.Poll(), (Lines{"\xC3\xA9t\xC3\xA9 \xCE\xA9\xF0\x9F\x98\x80"}));
}

TEST_F(LogChannelTest, TextOfFiveThousandUnitsIsDroppedWholeAndOneLessIsKept) {
    std::string accepted(4999, 'a');
    g_log << accepted.c_str();
    EXPECT_EQ(viewer_.PeekBuffer(), Units(accepted));
    viewer_.Poll();
    viewer_.TakePartial();

    std::string dropped(4998, 'b');
    dropped += "\n";
    dropped += "c";  // 5000 units
    g_log << dropped;
    g_log.Write(std::u16string(5000, u'w').c_str());
    g_log.Printf("%s", std::string(6000, 'd').c_str());
    EXPECT_EQ(viewer_.PeekBuffer(), u"");
    EXPECT_EQ(viewer_.TakeEvents(), 0);
}

TEST_F(LogChannelTest, OverflowFlushesTheBufferLineByLineBeforeTheNewText) {
    std::string line(999, 'x');
    for (int i = 0; i < 4; ++i) {
        line[0] = static_cast<char>('1' + i);
        g_log << line << "\n";  // 4000 units in all
    }
    EXPECT_EQ(viewer_.PeekBuffer().size(), 4000u);
    std::string next(1000, 'n');  // 1000 + 1 + 4000 > 5000
    g_log << next;
    EXPECT_EQ(viewer_.PeekBuffer(), Units(next));

    Lines lines = viewer_.Poll();
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        line[0] = static_cast<char>('1' + i);
        EXPECT_EQ(lines[i], line);
    }
    EXPECT_EQ(viewer_.TakePartial(), next);
}

// The flush sends "a" and "b" as two lines; "b" had no line feed yet, so
// the viewer joins it with the text that follows.
TEST_F(LogChannelTest, FlushTurnsRunsOfLineFeedsIntoOneSeparator) {
    g_log << "a\n\nb";
    viewer_.TakeEvents();
    std::string filler(4996, 'f');  // 4996 + 1 + 4 > 5000
    g_log << filler;
    EXPECT_EQ(viewer_.Poll(), (Lines{"a"}));
    EXPECT_EQ(viewer_.TakePartial(), "b" + filler);
    EXPECT_EQ(viewer_.TakeEvents(), 0);
}

// A line whose pieces an overflow flush separated reaches the viewer whole.
TEST_F(LogChannelTest, LineCutByAFlushArrivesAsOneLine) {
    g_log << std::string(4977, 'f') << "\n";
    g_log << "Setting param " << 212 << " to ";  // fills the buffer to 4999 units
    g_log << 20;                                 // 2 + 1 + 4999 > 5000: flushed first
    EXPECT_EQ(viewer_.PeekBuffer(), u"20");
    g_log << "\n";
    EXPECT_EQ(viewer_.Poll(), (Lines{std::string(4977, 'f'), "Setting param 212 to 20"}));
}

TEST_F(LogChannelTest, AnExactFitIsAppendedWithoutAFlush) {
    std::string first(3999, 'a');
    g_log << first;
    std::string second(1000, 'b');  // 1000 + 1 + 3999 = 5000
    g_log << second;
    EXPECT_EQ(viewer_.PeekBuffer(), Units(first + second));
}

TEST_F(LogChannelTest, MutexHeldElsewhereLongerThanTheWaitDropsTheText) {
    g_log << "before\n";
    Child holder([](Child& self) {
        NamedLock lock;
        if (!lock.Acquire("BRV_LOG_MAPLOCKNAME", 0)) return 1;
        self.Signal();
        self.AwaitContinue();
        return 0;
    });
    ASSERT_TRUE(holder.WaitForSignal());
    viewer_.TakeEvents();
    UseManualClock(0);
    g_log << "lost\n";
    EXPECT_EQ(TickCount64(), 5000u);
    EXPECT_EQ(viewer_.TakeEvents(), 0);
    holder.Continue();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(viewer_.PeekBuffer(), u"before\n");
}

// The viewer dies while the writer is in an overflow flush to it: the writer
// goes on, later text is dropped, and a new viewer takes over.
TEST(LogChannelViewerDeath, WriterNeverHangsAndANewViewerTakesOver) {
    Child dying([](Child& self) {
        LogViewer viewer;
        if (!viewer.Open()) return 1;
        self.Signal();
        pause();  // reads nothing, so its socket queue fills up
        return 0;
    });
    ASSERT_TRUE(dying.WaitForSignal());
    // Killed once the writer waits in its flush to the full queue.
    const pid_t writer = infratest::CurrentThreadId();
    std::thread killer([&] {
        EXPECT_TRUE(infratest::WaitUntilBlocked(writer));
        dying.Kill();
    });
    std::string line(40, 'z');
    for (int i = 0; i < 400; ++i) g_log << i << line << "\n";
    killer.join();
    g_log << "after death\n";

    LogViewer viewer;
    std::string error;
    ASSERT_TRUE(viewer.Open(&error)) << error;
    Lines left = viewer.Poll();
    left.push_back(viewer.TakePartial());  // pieces of a line cut off by the death
    for (const std::string& l : left) EXPECT_EQ(l.find("after death"), std::string::npos);
    g_log << "seen again\n";
    EXPECT_EQ(viewer.Poll(), (Lines{"seen again"}));
}

// A viewer that takes nothing (stopped, or paused at the end of a pipe)
// costs one wait of the flush budget; after it the lines it cannot take are
// dropped at once, as with no viewer, until it reads again.
TEST(LogChannelStuckViewer, StallsTheWriterOnceAtMost) {
    LogViewer viewer;
    ASSERT_TRUE(viewer.Open());
    viewer.Poll();
    viewer.TakePartial();
    UseManualClock(0);
    const std::string line(60, 's');
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < 100000 && TickCount64() == 0 && std::chrono::steady_clock::now() < give_up;
         ++i) {
        g_log << "line " << i << line << "\n";
    }
    const uint64_t stall = TickCount64();
    EXPECT_GE(stall, 1000u);
    EXPECT_LT(stall, 1100u);
    for (int i = 0; i < 5000; ++i) g_log << "dropped " << i << line << "\n";  // many overflows
    EXPECT_EQ(TickCount64(), stall);

    // Once it reads again, it gets every line again (on the real clock, so
    // that its threads have the whole budget to keep up).
    UseRealClock();
    viewer.Poll();
    viewer.TakePartial();
    std::mutex mutex;
    std::condition_variable arrived;
    Lines received;
    bool reading = false;
    ASSERT_TRUE(viewer.Start([&](const std::string& got) {
        std::lock_guard<std::mutex> hold(mutex);
        if (got.rfind("seen ", 0) == 0) received.push_back(got);
        if (got == "reading again") reading = true;
        arrived.notify_all();
    }));
    // The viewer reads once more before the next overflow (its thread has
    // taken what was queued while it was stuck).
    g_log << "reading again\n";
    {
        std::unique_lock<std::mutex> hold(mutex);
        arrived.wait_for(hold, std::chrono::seconds(20), [&] { return reading; });
    }
    Lines expected;
    for (int i = 0; i < 500; ++i) {  // several buffers
        g_log << "seen " << i << line << "\n";
        expected.push_back("seen " + std::to_string(i) + line);
    }
    // The viewer's thread takes the last lines when it wakes; wait for it
    // rather than stopping it first, until every line arrived or none came
    // for a while (lines a busy machine made the flushes drop never come).
    {
        std::unique_lock<std::mutex> hold(mutex);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        size_t seen = 0;
        do {
            seen = received.size();
            arrived.wait_for(hold, std::chrono::milliseconds(500), [&] {
                return received.size() >= expected.size() || received.size() != seen;
            });
        } while (received.size() < expected.size() && received.size() != seen &&
                 std::chrono::steady_clock::now() < until);
    }
    viewer.Stop();
    // The viewer's queue holds few datagrams, so the rest of a flush waits
    // for its thread; how many make it within the budget depends on the
    // machine's load. What does not: the first flush after the viewer read
    // again sends (it no longer drops at once), so the lines that fit the
    // empty queue arrive.
    ASSERT_GE(received.size(), 8u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 8, received.begin()));
}

// An event file from an earlier boot whose viewer lock still names a viewer
// that never died in the kernel's eyes: the next viewer starts afresh, and
// once it closes writers drop their text again.
TEST(LogViewerOpen, EventFileOfAnEarlierBootNeverKeepsAViewerAlive) {
    std::string dir = MakeScratchFolder("log-boot");
    ScopedEnv env("BRV_RUNTIME_DIR", dir);
    logobj::EventFile* event = logobj::MapEvent();
    ASSERT_NE(event, nullptr);
    std::strcpy(event->boot_id, "an-earlier-boot");
    event->viewer_alive.__data.__lock = 0x3fffffff;  // owner thread id, not marked dead
    event->viewer_alive.__data.__owner = 0x3fffffff;
    logobj::UnmapEvent(event);

    LogChannel log;
    {
        LogViewer viewer;
        ASSERT_TRUE(viewer.Open());
        log << "seen\n";
        EXPECT_EQ(viewer.Poll(), (Lines{"seen"}));
    }
    log << "dropped\n";
    LogViewer next;
    ASSERT_TRUE(next.Open());
    EXPECT_EQ(next.Poll(), Lines{});
}

// Writers notice at once that a viewer closed and that another one took over.
TEST(LogViewerOpen, RefusesASecondViewerAndHandsOverWhenClosed) {
    LogViewer first;
    ASSERT_TRUE(first.Open());
    first.Poll();
    first.TakePartial();
    LogViewer second;
    std::string error;
    EXPECT_FALSE(second.Open(&error));
    EXPECT_EQ(error, "another log viewer is running");

    g_log << "to first\n";
    EXPECT_EQ(first.Poll(), (Lines{"to first"}));
    first.Close();
    g_log << "to nobody\n";
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(second.Poll(), Lines{});
    g_log << "to second\n";
    EXPECT_EQ(second.Poll(), (Lines{"to second"}));
}

// The threaded viewer receives all text, in order, across many overflow
// flushes racing its own takes from the buffer. A flush sends a line that
// was still being built as a line of its own, so a line may come in two.
TEST(LogViewerThreads, DeliversAllTextInOrder) {
    LogViewer viewer;
    ASSERT_TRUE(viewer.Open());
    viewer.Poll();
    viewer.TakePartial();
    std::mutex mutex;
    std::condition_variable arrived;
    std::string received;
    size_t line_count = 0;
    ASSERT_TRUE(viewer.Start([&](const std::string& line) {
        std::lock_guard<std::mutex> hold(mutex);
        received += line;
        ++line_count;
        arrived.notify_one();
    }));
    constexpr int kLines = 5000;
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
        g_log << "line " << i << " of the test\n";
        expected += "line " + std::to_string(i) + " of the test";
    }
    {
        std::unique_lock<std::mutex> hold(mutex);
        arrived.wait_for(hold, std::chrono::seconds(60),
                         [&] { return received.size() >= expected.size(); });
    }
    viewer.Stop();
    EXPECT_GE(line_count, static_cast<size_t>(kLines));
    EXPECT_EQ(received, expected);
}

TEST(LogViewerThreads, ShowsALoneTailAfterTheDelayAndAtStop) {
    LogViewer viewer;
    ASSERT_TRUE(viewer.Open());
    viewer.Poll();
    viewer.TakePartial();
    std::mutex mutex;
    std::condition_variable arrived;
    Lines lines;
    ASSERT_TRUE(viewer.Start(
        [&](const std::string& line) {
            std::lock_guard<std::mutex> hold(mutex);
            lines.push_back(line);
            arrived.notify_one();
        },
        0));
    g_log << "no line feed yet";
    {
        std::unique_lock<std::mutex> hold(mutex);
        arrived.wait_for(hold, std::chrono::seconds(30), [&] { return !lines.empty(); });
    }
    g_log << "kept to the end";
    viewer.Stop();
    EXPECT_EQ(lines, (Lines{"no line feed yet", "kept to the end"}));
}

TEST(LogObjects, SplitsAtLineFeedsWithoutEmptyLines) {
    using U = std::vector<std::u16string>;
    EXPECT_EQ(logobj::SplitLines(u"a\n\nb"), (U{u"a", u"b"}));
    EXPECT_EQ(logobj::SplitLines(u"\n\na\n"), (U{u"a"}));
    EXPECT_EQ(logobj::SplitLines(u""), U{});
    EXPECT_EQ(logobj::ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

}  // namespace
