// Reference marks: the latch set-up, the poll with its rejection rule, the
// logging poll and the evaluation of one or two marks into the readout zero.
#include "homing/reference_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "controller/motion_primitives.h"
#include "homing/distance_coding.h"
#include "tests/homing/homing_fixture.h"
#include "tests/support/board_test.h"

namespace {

// Exercises marks from two sides: some tests hand counter values straight to EvaluateHome and read
// g_offset and the log, others drive the simulated X stage over its marks and read what the poll
// has collected. For a driven scan the scale and the latch are set up first, then the stage moves
// while LogReferenceMarks runs on each tick, and PollReferenceMark gives the count and the last
// two marks. TakeLog empties the log, so it is called just before the step whose lines are
// compared.
class ReferenceMarkTest : public HomingFixtureOf<BoardTest> {
protected:
    // X's distance-coded scale as the worked examples have it: 1000
    // counts/mm, pitch 20 counts, fixed increment 20000 counts.
    void SetScale(int32_t pitch, int32_t increment, bool alternative, bool reversed) {
        SetBoardParam(71, pitch);
        SetBoardParam(70, increment);
        SetBoardParam(73, alternative ? 2 : 0);
        // This parameter holds one direction bit per axis. Writing it whole sets or clears X's bit
        // and clears those of the other axes.
        SetBoardParam(20, reversed ? 1 : 0);
    }

    // X runs slowly from 2 mm before its scale's zero to 3 mm after it,
    // with the logging poll on every 10 ms tick.
    void ScanAcrossTheStartOfTheScale(int32_t direction = 1) {
        // The latch holds one capture at a time. At full speed two neighbouring marks could pass
        // between two polls and count as one.
        SetAxisVelocityPercent(kXAxis, 5);
        // The target is a counter value 3000 counts beyond the zero, or before it for a direction
        // of -1, which brings the stage back over the same marks.
        GotoTarget(kXAxis, ScaleZeroCounts(kXAxis) + direction * 3000);
        for (int ms = 0; ms < 3000; ms += kTickMs) {
            AdvanceClock(kTickMs);
            LogReferenceMarks();
        }
    }
};

}  // namespace

// Checks the zero together with each intermediate value in the log, so a wrong result can be
// traced to the step that went astray.
TEST_F(ReferenceMarkTest, DistanceCodedWorkedExamples) {
    // The first row: 10020 counts at 20 counts a line are 501 lines. That pair belongs to the
    // first increment, so nothing is subtracted and the zero is the fixed mark at 100000. The
    // third row swaps the two marks and must give the same.
    struct Row {
        int32_t previous, last;
        bool acu, rev;
        const char* span;
        const char* lines;
        // Distance from the start of the scale to the fixed mark that opens the increment. In the
        // fourth row 1000 - 501 gives 499 lines from that mark to the coded one; the alternative
        // coding begins at 1 line, so 498 increments of 20000 lie before it.
        const char* k;
        // In the second row the fixed mark is the later one, at 109960. Its increment starts 20000
        // earlier, at 89960, and another 20000 lead back to the zero at 69960. With reversed
        // counting, as in the last row, the increment starts at its higher count.
        int32_t offset;
    };
    // clang-format off
    const Row rows[] = {
        {100000, 110020, false, false, "10020", "501", "0",       100000},
        {100000, 109960, false, false, "9960",  "498", "20000",   69960},
        {110020, 100000, false, false, "10020", "501", "0",       100000},
        {100000, 110020, true,  false, "10020", "501", "9960000", -9869980},
        {100000, 109960, true,  false, "9960",  "498", "9940000", -9840000},
        {100000, 110020, false, true,  "10020", "501", "0",       110020},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.previous) + "," + std::to_string(row.last) +
                     (row.acu ? " acu" : "") + (row.rev ? " rev" : ""));
        SetScale(20, 20000, row.acu, row.rev);
        // Drops the lines of earlier steps, so that the comparison below sees those of
        // EvaluateHome alone.
        TakeLog();
        ASSERT_TRUE(EvaluateHome(kXAxis, row.last, row.previous, 2));
        EXPECT_EQ(g_offset[kXAxis], row.offset);
        const auto lines = TakeLog();
        const std::string last = std::to_string(row.last);
        const std::string previous = std::to_string(row.previous);
        // The parameters appear in millimetres: 1000 counts/mm give a resolution of 0.001, which
        // turns a pitch of 20 counts into 0.02 and an increment of 20000 into 20.
        const std::vector<std::string> expected = {
            "c-scale reference mark home on axis: 0 last count: " + last + " previous count:No " +
                previous,
            "incoming parameters: last: " + last + " prev: " + previous + " acu " +
                (row.acu ? "1" : "0") + " res 0.001 pit 0.02 inc 20",
            "Interpolation:              5",
            "counts/pitch line:          20",
            "pitchLines per fixIncrement 1000",
            "Counts per fixed Increment: 20000",
            std::string("span in counts:             ") + row.span,
            std::string("span in pitch lines (abs):  ") + row.lines,
            std::string("offset from increment start to zero: ") + row.k,
            "calculated dynamic offset: " + std::to_string(row.offset),
            "Offset:" + std::to_string(row.offset),
            "g_offset[0]=" + std::to_string(row.offset),
        };
        EXPECT_EQ(lines, expected);
    }
}

// Resolution and pitch as the parameters may hold them, negative, zero or
// not numbers at all: nothing unless the resolution is finer than the pitch.
TEST(DistanceCoding, NothingWithoutAResolutionFinerThanThePitch) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // Two rows show why a test of the ratio alone is not enough: with both values negative, pitch
    // over resolution is still a plausible 20, and a resolution of 1e-300 gives a ratio that no
    // integer type can hold.
    struct Case {
        double res, pit, inc;
    };
    // clang-format off
    const Case cases[] = {
        {-1, 0.5, 20},    {-2, -1, 20},     {-0.001, 0.02, 20}, {0.001, -0.02, 20},
        {0, 0.02, 20},    {0.001, 0, 20},   {0.02, 0.02, 20},   {0.03, 0.02, 20},
        {-0.001, -0.02, 20}, {nan, 0.02, 20}, {0.001, nan, 20},  {inf, 0.02, 20},
        {0.001, inf, 20}, {-inf, 0.02, 20}, {1e-300, 0.02, 20}, {0.001, 0.02, -20},
        {0.001, 0.02, nan}, {0.001, 0.02, inf},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (const bool acu : {false, true}) {
            const CodedMarkPair pair{110020, 100000, acu, false, c.res, c.pit, c.inc};
            EXPECT_EQ(EvaluateCodedMarks(pair), std::nullopt)
                << c.res << " " << c.pit << " " << c.inc << (acu ? " acu" : "");
        }
    }
    // The counterpart with usable values and the same two marks. It gives a zero, so the empty
    // results above come from the parameters and not from the marks.
    const CodedMarkPair good{110020, 100000, false, false, 0.001, 0.02, 20};
    EXPECT_EQ(EvaluateCodedMarks(good), 100000.0);
}

// With a count of 1 the previous value, here 99, plays no part; the last mark alone becomes the
// zero.
TEST_F(ReferenceMarkTest, OneMarkIsTheZero) {
    EXPECT_TRUE(EvaluateHome(kYAxis, 1234, 99, 1));
    EXPECT_EQ(g_offset[kYAxis], 1234);
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"g_offset[1]=1234",
                                        "single reference mark home on axis: 1 count: 1234"}));
}

// Each row breaks one condition of the evaluation. Whatever the reason, the call returns false,
// logs a 0 as its result and leaves the stored zero as it was.
TEST_F(ReferenceMarkTest, TwoMarksThatGiveNoZeroLeaveTheZeroAlone) {
    struct Case {
        const char* name;
        int32_t counts_per_mm, pitch, increment;
        int32_t previous, last;
        bool board;
        // Null for the rows that are refused without a reason of their own in the log; the check
        // for it is skipped then.
        const char* line;  // the reason in the log, if any
    };
    // clang-format off
    const Case cases[] = {
        {"no resolution",            0,    20, 20000,      100000, 110020, true,  nullptr},
        {"pitch no finer than a count", 1000, 1, 20000,    100000, 110020, true,  nullptr},
        {"no board",                 1000, 20, 20000,      100000, 110020, false, "incoming parameters: last: 110020 prev: 100000 acu 0 res 0.001 pit 0 inc 0"},
        {"a whole increment apart",  1000, 20, 20000,      100000, 120000, true,  "Distance-coded marks rejected: a span of 1000 pitch lines fits no pair of marks"},
        {"the same place",           1000, 20, 20000,      100000, 100000, true,  "Distance-coded marks rejected: a span of 0 pitch lines fits no pair of marks"},
        {"beyond 32 bits",           1000, 2,  2147483647, 100000, 110020, true,  "Distance-coded marks rejected: outside the 32-bit counter range"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetBoardParam(58, c.counts_per_mm);
        SetScale(c.pitch, c.increment, false, false);
        if (!c.board) {
            sim::Board::SetPresent(false);
            // The absence is noticed only once the probe interval has passed. The evaluation then
            // works with a pitch and an increment of 0, as the expected line shows.
            AdvanceClock(kPresenceProbeIntervalMs);
        }
        // A value none of the rows could produce by accident, so any write to the zero shows.
        g_offset[kXAxis] = 777;
        TakeLog();
        EXPECT_FALSE(EvaluateHome(kXAxis, c.last, c.previous, 2));
        EXPECT_EQ(g_offset[kXAxis], 777);
        const auto lines = TakeLog();
        EXPECT_TRUE(Has(lines, "Offset:0"));
        EXPECT_TRUE(Starting(lines, "g_offset[").empty());
        if (c.line) {
            EXPECT_TRUE(Has(lines, c.line));
        }
        // All rows share one fixture, so the board has to be back before the next row sets its
        // parameters.
        sim::Board::SetPresent(true);
        ASSERT_TRUE(IsQBCBoardLoaded(true) || (AdvanceClock(kPresenceProbeIntervalMs), true));
    }
}

// Tests both sides of the boundary: at 990 counts the second mark is dropped, at 991 it counts.
// The scale is laid out so that the pitch itself is the distance between the two.
TEST_F(ReferenceMarkTest, AMarkWithin990CountsOfTheLastIsTheSameMark) {
    // The alternative coding puts the first coded mark one pitch line after
    // the scale's zero mark: a pitch of 990 or 991 counts lays two marks
    // that far apart.
    struct Case {
        int32_t pitch;
        int32_t marks;
    };
    for (const Case c : {Case{990, 1}, Case{991, 2}}) {
        SCOPED_TRACE(c.pitch);
        sim::Board::SetStagePosition(kXAxis, -2000);
        SetScale(c.pitch, 10 * c.pitch, true, false);
        const int32_t zero = ScaleZeroCounts(kXAxis);
        // Without this flag LogReferenceMarks takes no capture, and the count after the scan would
        // not show the rule at work.
        g_ref_mark_logging[kXAxis] = true;
        updateReferenceMarkTypeAndEnable(kXAxis, true);
        TakeLog();
        ScanAcrossTheStartOfTheScale();

        const ReferenceMarks marks = PollReferenceMark(kXAxis);
        EXPECT_EQ(marks.count, c.marks);
        const auto lines = TakeLog();
        const auto logged = Starting(lines, "Ref Mark,");
        // An assertion rather than an expectation, because the entries are indexed below and a
        // missing one would be read past the end.
        ASSERT_EQ(logged.size(), static_cast<size_t>(c.marks));
        EXPECT_TRUE(logged[0].starts_with("Ref Mark,1," + std::to_string(zero) + ","));
        if (c.marks == 1) {
            // The dropped mark does not replace the one before it, so the next distance is still
            // measured from the mark that was kept.
            EXPECT_EQ(marks.last, zero);
            EXPECT_TRUE(Has(lines, "Removed AXIS 0 reference mark due to rules"));
        } else {
            // The fields are the number of the mark, its counter value, that of the mark before it
            // and the distance between the two.
            EXPECT_EQ(logged[1], "Ref Mark,2," + std::to_string(zero + 991) + "," +
                                     std::to_string(zero) + ",991");
            EXPECT_TRUE(Starting(lines, "Removed AXIS").empty());
        }
        // Clears the collected marks, so that the second pitch does not start from the count of
        // the first.
        InitReferenceMarks();
    }
}

// The distance rule must not apply to the first mark after a set-up. If it did, a scan that
// returns over the mark it met last would drop it as a repeat and find nothing.
TEST_F(ReferenceMarkTest, TheFirstMarkAfterASetUpCountsEvenWhereTheLatchStood) {
    sim::Board::SetSingleMark(kXAxis, 0);
    sim::Board::SetStagePosition(kXAxis, -2000);
    const int32_t mark = ScaleZeroCounts(kXAxis);
    g_ref_mark_logging[kXAxis] = true;  // the logging poll takes every capture
    updateReferenceMarkTypeAndEnable(kXAxis, true);
    ScanAcrossTheStartOfTheScale();
    ASSERT_EQ(PollReferenceMark(kXAxis).count, 1);

    // Set up afresh, the latch still shows that capture; the same mark met
    // again on the way back is a mark all the same.
    updateReferenceMarkTypeAndEnable(kXAxis, true);
    // The new set-up sets the count to 0 but keeps the latch's old value as the last mark, so that
    // this stale capture is not mistaken for a new one.
    const ReferenceMarks reset = PollReferenceMark(kXAxis);
    EXPECT_EQ(reset.count, 0);
    EXPECT_EQ(reset.last, mark);
    ScanAcrossTheStartOfTheScale(-1);
    const ReferenceMarks marks = PollReferenceMark(kXAxis);
    EXPECT_EQ(marks.count, 1);
    EXPECT_EQ(marks.last, mark);
    // The old latch value has moved into the previous place although it was never counted. With a
    // count of 1 it has no meaning for the evaluation.
    EXPECT_EQ(marks.previous, mark);
}

// The pitch of 991 puts two marks in the path that would both be logged if the flag were set. Here
// the latch is enabled but nobody reads it during the scan, so just one capture is left to poll at
// the end.
TEST_F(ReferenceMarkTest, WithoutLoggingNoMarkIsLogged) {
    sim::Board::SetStagePosition(kXAxis, -2000);
    SetScale(991, 9910, true, false);
    updateReferenceMarkTypeAndEnable(kXAxis, true);
    TakeLog();
    ScanAcrossTheStartOfTheScale();
    EXPECT_TRUE(Starting(TakeLog(), "Ref Mark,").empty());
    // The latch still holds the capture nobody polled.
    EXPECT_EQ(PollReferenceMark(kXAxis).count, 1);
}
