// The circular goto's conversions and log lines, against the simulated board.
#include "motion/circular_goto.h"

#include <gtest/gtest.h>

#include "controller/board_connection.h"
#include "infra/clock.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/support/board_test.h"

namespace {

// These tests call RunCircularGoto directly with the seven texts a user could type, and read its
// result, the refusal flags and the log.
class CircularGoto : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);  // as the main window's first tick: velocity scale 100
        TakeLog();               // X at 1000 counts/mm
    }

    // Starts from the defaults and changes one field, so that a difference in the call or a
    // refusal can be traced to that field.
    static CircularTexts With(CircularField field, const std::string& text) {
        CircularTexts texts = CircularGotoDefaults();
        texts[field] = text;
        return texts;
    }
    // Takes the log, which empties it, so the next case in a loop starts without the lines of this
    // one.
    std::vector<std::string> CallLines() { return Starting(TakeLog(), "QBC_SetAxisPosCircle("); }
};

// Three trace lines come before the call line, and the whole log is compared, so an added, missing
// or reordered line fails the test.
TEST_F(CircularGoto, DefaultsLogTheirFourLinesAndStartTheCircle) {
    CircleRefusal refusal;
    EXPECT_EQ(RunCircularGoto(CircularGotoDefaults(), refusal), CircleResult::Sent);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "start angle value:0",
                             "end angle buf:180.0,value:180",
                             "fd:mm:0,0g_resolution[0]:0.0010000000475fdc/gr0:0",
                             "QBC_SetAxisPosCircle(0,10000(r),0(sa),180(ea),0(lin dist),"
                             "10000(vel),0.000000(pitch),0.000000(yaw))",
                         }));
    // Y is the axis to watch early on: at start angle 0 the path leaves along Y, while X has
    // barely begun to change.
    AdvanceClock(100);
    EXPECT_NE(sim::Board::CommandedPosition(1), 0);  // on its way round
}

// Lengths and velocities are cut towards zero, not rounded. 55.55 is just under 5555 after scaling
// and becomes 5554, 0.009 * 100 = 0.9 becomes 0, and 0.0005 mm is half a count and becomes 0. Such
// zeros are still sent. Pitch and yaw keep their fractions.
TEST_F(CircularGoto, InputsConvertAsTheBoardTakesThem) {
    struct Case {
        CircularField field;
        const char* text;
        const char* call;
    };
    // clang-format off
    const Case cases[] = {
        {kCircleVelocity, "12.5",   "QBC_SetAxisPosCircle(0,10000(r),0(sa),180(ea),0(lin dist),1250(vel),0.000000(pitch),0.000000(yaw))"},
        // 55.55 is read as the single-precision value just below it.
        {kCircleVelocity, "55.55",  "QBC_SetAxisPosCircle(0,10000(r),0(sa),180(ea),0(lin dist),5554(vel),0.000000(pitch),0.000000(yaw))"},
        {kCircleVelocity, "0.009",  "QBC_SetAxisPosCircle(0,10000(r),0(sa),180(ea),0(lin dist),0(vel),0.000000(pitch),0.000000(yaw))"},
        {kCircleRadius,   "0.0005", "QBC_SetAxisPosCircle(0,0(r),0(sa),180(ea),0(lin dist),10000(vel),0.000000(pitch),0.000000(yaw))"},
        {kCircleFeed,     "-2.5",   "QBC_SetAxisPosCircle(0,10000(r),0(sa),180(ea),-2500(lin dist),10000(vel),0.000000(pitch),0.000000(yaw))"},
        {kCirclePitch,    "12.25",  "QBC_SetAxisPosCircle(0,10000(r),0(sa),180(ea),0(lin dist),10000(vel),12.250000(pitch),0.000000(yaw))"},
        {kCircleRelAngle, "-90", "QBC_SetAxisPosCircle(0,10000(r),0(sa),-90(ea),0(lin dist),10000(vel),0.000000(pitch),0.000000(yaw))"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CircleRefusal refusal;
        EXPECT_EQ(RunCircularGoto(With(c.field, c.text), refusal), CircleResult::Sent);
        EXPECT_EQ(CallLines(), std::vector<std::string>{c.call});
    }
}

TEST_F(CircularGoto, AFeedDistanceIsLoggedWithItsCounts) {
    CircleRefusal refusal;
    RunCircularGoto(With(kCircleFeed, "2.5"), refusal);
    // 2.5 mm is 2500 counts, and the last number is those counts divided by the resolution: 2500 /
    // 0.001 = 2500000.
    EXPECT_TRUE(Has(TakeLog(), "fd:mm:2.5,2500g_resolution[0]:0.0010000000475fdc/gr0:2500000"));
}

// Besides text that is no finite number, values are refused when their scaled form exceeds 32 bits
// (limit 2147483647): 1e10 mm is 1e13 counts, -1e7 mm is -1e10, and velocity 3e7 * 100 is 3e9. An
// empty text is refused too.
TEST_F(CircularGoto, WhatTheWordsCannotHoldSendsNothing) {
    struct Case {
        CircularField field;
        const char* text;
    };
    const Case cases[] = {
        {kCircleVelocity, "fast"}, {kCircleVelocity, "nan"}, {kCircleStartAngle, "inf"},
        {kCircleRadius, "1e10"},   {kCircleFeed, "-1e7"},    {kCircleVelocity, "3e7"},
        {kCircleYaw, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CircleRefusal refusal;
        EXPECT_EQ(RunCircularGoto(With(c.field, c.text), refusal), CircleResult::FieldRefused);
        for (int field = 0; field < kCircleFieldCount; ++field) {
            // Exactly the field at fault is marked, and the six good ones stay unmarked.
            EXPECT_EQ(refusal.refused[field], field == c.field) << field;
        }
        EXPECT_TRUE(TakeLog().empty());
    }
    // The clock has to run before the positions mean anything, since a move that had been sent
    // would not show at once.
    AdvanceClock(500);
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(sim::Board::CommandedPosition(axis), 0);
}

// Millimetres cannot become counts without the resolution of X, so even valid texts send nothing.
// The result differs from FieldRefused because no field is to blame, and the one log line replaces
// the usual trace lines.
TEST_F(CircularGoto, WithoutAResolutionOfXNoMoveIsSentAndTheLogSaysWhy) {
    g_resolution[0] = 0.0f;
    CircleRefusal refusal;
    EXPECT_EQ(RunCircularGoto(CircularGotoDefaults(), refusal), CircleResult::NoResolution);
    EXPECT_EQ(TakeLog(),
              std::vector<std::string>{"Circular goto not sent: the resolution of X (P058) is 0"});
    AdvanceClock(500);
    EXPECT_EQ(sim::Board::CommandedPosition(1), 0);
}

}  // namespace
