/*
 * Checks that the parameter values held in g_params and the board's own copy stay in step in both
 * directions. The tests change one side, run a sync call, then compare the two and drain the
 * captured log.
 */
#include <gtest/gtest.h>

#include "controller/qbc140.h"
#include "params/params.h"
#include "tests/params/board_fixture.h"

namespace {

using ParamSync = BoardFixture;

TEST_F(ParamSync, WriteChangedParamsWritesAndLogsOnlyTheDifferences) {
    // If the board already held these values there would be no difference to write or log.
    ASSERT_NE(BoardParam(100), 20);
    ASSERT_NE(BoardParam(300), -5);
    g_params[100] = 20;  // Y's target window
    g_params[300] = -5;
    WriteChangedParams();
    // Values are logged as unsigned 32-bit, so -5 prints as 2^32 - 5.
    const std::vector<std::string> expected = {"Setting param100 to 20",
                                               "Setting param300 to 4294967291"};
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_EQ(BoardParam(100), 20);
    EXPECT_EQ(BoardParam(300), -5);

    // Both sides now agree, so a second pass logs nothing.
    WriteChangedParams();
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ParamSync, ReadAllParamsMirrorsTheBoard) {
    QBC_SetParam(0, 0, 4711);
    QBC_SetParam(0, 511, -4711);
    ReadAllParams();
    EXPECT_EQ(g_params[0], 4711);
    EXPECT_EQ(g_params[511], -4711);
    for (int number = 0; number < kParamCount; ++number) {
        EXPECT_EQ(g_params[number], BoardParam(number)) << number;
    }
}

TEST_F(ParamSync, StoreParamSetsMirrorAndBoardWithoutLogging) {
    StoreParam(138, 2500);  // Z's encoder resolution
    EXPECT_EQ(g_params[138], 2500);
    EXPECT_EQ(BoardParam(138), 2500);
    StoreParam(138, 2500);
    StoreParam(512, 1);
    StoreParam(-1, 1);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(TakePartialLog(), "");
}

TEST_F(ParamSync, StepAccelerationWithAZeroLeadLogsAndStoresZero) {
    g_leadscrew_lead[1] = 0.0f;
    EXPECT_EQ(DisplayToRaw(1, UnitKind::StepAccelAsMm, 5.0f), 0);
    // Taking the text empties it, so the next check sees only its own message.
    EXPECT_EQ(TakePartialLog(), "Error Divide by zero g_leadscrew_lead[1]=0");
    EXPECT_EQ(DisplayToRaw(1, UnitKind::StepAccelAsInch, 5.0f), 0);
    EXPECT_EQ(TakePartialLog(), "Error Divide by zero g_leadscrew_lead[1]=0");
}

}  // namespace
