/*
 * Checks the calls that turn counts into positions and texts, start moves, scale velocities and
 * set software fences, against a simulated board on a virtual clock. A test typically sets the
 * globals that the code reads (g_params, g_offset, g_resolution, brv_user_box_data), makes one
 * call, then compares the cached parameter, the board's own copy and the log. A move only
 * progresses when the clock is advanced, so a position is read after AdvanceClock. TakeLog is
 * called before the step under test to drop the lines logged by the preparation.
 */
#include "controller/motion_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/controller/controller_fixture.h"

namespace {

using MotionPrimitives = ControllerTest;

// Moves an axis to a board target and waits for it in virtual time.
void MoveAndSettle(int axis, int32_t target) {
    // GotoTarget only starts the move; the axis arrives while the virtual clock runs on.
    GotoTarget(axis, target);
    AdvanceClock(20000);
}

TEST(SaturateToInt32, CutsAtTheNearerEndInsteadOfWrapping) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // The sum is made in 64 bits, so the value really is one above the range when it reaches the
    // function.
    EXPECT_EQ(SaturateToInt32(int64_t{kMax} + 1), kMax);
    EXPECT_EQ(SaturateToInt32(int64_t{kMin} - 1), kMin);
    EXPECT_EQ(SaturateToInt32(int64_t{kMax}), kMax);
    EXPECT_EQ(SaturateToInt32(int64_t{-5} + 3), -2);
    // 2147483648 is one above the maximum. Taken as a signed 32-bit pattern it would be the
    // minimum, the wrong end.
    EXPECT_EQ(SaturateToInt32(uint32_t{0x80000000u}), kMax);
    EXPECT_EQ(SaturateToInt32(uint64_t{7}), 7);

    EXPECT_EQ(SaturateToInt32(4999.9f), 4999);  // toward zero
    EXPECT_EQ(SaturateToInt32(-2.7f), -2);
    EXPECT_EQ(SaturateToInt32(2147483647.9), kMax);
    EXPECT_EQ(SaturateToInt32(2147483648.0), kMax);
    // The fraction goes first: -2147483648.9 becomes -2147483648, which still fits, while the next
    // case is a whole count too low and is cut.
    EXPECT_EQ(SaturateToInt32(-2147483648.9), kMin);
    EXPECT_EQ(SaturateToInt32(-2147483649.0), kMin);
    EXPECT_EQ(SaturateToInt32(1e20f), kMax);
    EXPECT_EQ(SaturateToInt32(-1e20f), kMin);
    EXPECT_EQ(SaturateToInt32(std::numeric_limits<double>::infinity()), kMax);
    EXPECT_EQ(SaturateToInt32(-std::numeric_limits<float>::infinity()), kMin);
    // NaN compares false with both limits, so range checks alone do not catch it, and a plain cast
    // of it to an integer is undefined in C++.
    EXPECT_EQ(SaturateToInt32(std::nan("")), 0);
}

TEST_F(MotionPrimitives, PositionsComeFromLatchZeroUnlessTheAxisIsAnOpenLoopStepper) {
    MoveAndSettle(0, 5000);
    int32_t position_value = 0;
    QBC_GetAxisPosValue(0, 0, &position_value);
    ASSERT_EQ(position_value, 5000);

    // 0x0B is binary 1011; the low three bits are 011, so the set bit 3 must not disturb the type.
    g_params[AxisParam(64, 0)] = 0x0B;  // type 3 in the low three bits
    int32_t out = -1;
    EXPECT_EQ(ReadAxisCounts(0, out), 0);  // latch 0 not yet live
    EXPECT_EQ(out, 0);
    g_params[AxisParam(64, 0)] = 4;
    EXPECT_EQ(ReadAxisCounts(0, out), 5000);
    EXPECT_EQ(out, 5000);

    g_params[AxisParam(64, 0)] = 3;
    ApplyStartupDefaults();  // latch 0 of X..Q follows the encoder from now on
    EXPECT_EQ(ReadAxisCounts(0), 5000);
    // This test never moves axis 4, so its expected value is read from the board rather than
    // written as a constant.
    EXPECT_EQ(ReadAxisCounts(4), [] {
        int32_t zoom = 0;
        QBC_GetAxisPosValue(0, 4, &zoom);
        return zoom;
    }());
}

TEST_F(MotionPrimitives, ReadoutTextsShowEncoderFaultsAndRelativePositions) {
    g_params[AxisParam(64, 1)] = 4;
    g_resolution[1] = 0.001f;
    MoveAndSettle(1, 12700);
    g_offset[1] = 100;
    brv_user_box_data.machine_zero_offset[1] = -20;  // 12700 - 100 + 20 = 12620 counts

    // 12620 counts x 0.001 = 12.62, shown with four decimals; in inches 12.62 / 25.4 = 0.49685,
    // shown with five.
    g_units = DisplayUnits::Millimetre;
    EXPECT_EQ(FormatAxisPosition(1), "12.6200");
    g_units = DisplayUnits::AsStored;
    EXPECT_EQ(FormatAxisPosition(1), "12.6200");
    g_units = DisplayUnits::Inch;
    EXPECT_EQ(FormatAxisPosition(1), "0.49685");

    // Both error bits are raised at once. The frequency error (0x10) is shown first, and the
    // signal error (0x08) only after 0x10 has been cleared.
    sim::Board::RaiseEncoderError(1, 0x18);
    EXPECT_EQ(FormatAxisPosition(1), "0.49685");  // an open-loop stepper has no encoder
    g_params[AxisParam(64, 1)] = 3;
    EXPECT_EQ(FormatAxisPosition(1), "freq error");
    QBC_ClearEncoderError(0, 1, 0x10);
    uint16_t counter = 0;
    QBC_GetCounterStatus(0, 1, &counter);
    ASSERT_EQ(counter & 0x18, 0x08);
    EXPECT_EQ(FormatAxisPosition(1), "sig error");
}

TEST_F(MotionPrimitives, GotoTargetLogsTheTargetAndStartsTheMove) {
    TakeLog();
    EXPECT_EQ(GotoTarget(2, -150), 1);
    // The sign follows the word directly, because the text has no separator before the number.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"    goto target-150"});
    AdvanceClock(5000);
    int32_t z = 0;
    QBC_GetAxisPosValue(0, 2, &z);
    EXPECT_EQ(z, -150);
}

TEST_F(MotionPrimitives, VelocityPercentagesAreScaledAndCutTo16Bits) {
    struct Case {
        uint16_t scale;
        uint32_t percent;
        uint16_t sent;
    };
    // The percentage is cut to 16 bits before the product is: 70000 becomes 4464, and 446400 - 6 x
    // 65536 = 53184.
    const Case cases[] = {
        {100, 50, 5000},
        {1, 50, 50},
        {100, 70000, 53184},  // (70000 & 0xFFFF) x 100 = 446400, cut to 16 bits
        {1, 65536 + 7, 7},
    };
    for (const Case& c : cases) {
        g_vel_scale = c.scale;
        EXPECT_EQ(BoardVelocity(c.percent), c.sent) << c.scale << " x " << c.percent;
    }
    SetAxisVelocityPercent(3, 70000);
    // The remembered percentage keeps its full 32 bits, although the board velocity made from it
    // is cut.
    EXPECT_EQ(g_last_vel_percent[3], 70000u);
}

TEST_F(MotionPrimitives, DisablingOpensEveryFenceAndNamesTheEnabledOnes) {
    // Only axis 1 is flagged, so one log line is expected although the fences of all four axes are
    // opened.
    brv_user_box_data.sw_fence_enabled[1] = true;
    for (int axis = 0; axis < 4; ++axis) {
        QBC_SetParam(0, AxisParam(68, axis), 100 + axis);
        QBC_SetParam(0, AxisParam(69, axis), -100 - axis);
    }
    TakeLog();

    DisableSoftwareFences();

    for (int axis = 0; axis < 4; ++axis) {
        EXPECT_EQ(g_params[AxisParam(68, axis)], 1000000000);
        EXPECT_EQ(g_params[AxisParam(69, axis)], -1000000000);
        EXPECT_EQ(BoardParam(AxisParam(68, axis)), 1000000000);
        EXPECT_EQ(BoardParam(AxisParam(69, axis)), -1000000000);
    }
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"KVD:Disabling software fence on axis 1"});
}

TEST_F(MotionPrimitives, EnablingClosesOnlyTheFencesOfHomedEnabledAxes) {
    BringBoardUp();
    BrvUserBoxData& d = brv_user_box_data;
    d.sw_fence_enabled[0] = d.sw_fence_enabled[1] = true;
    d.sw_fence_plus[0] = 500;
    d.sw_fence_minus[0] = -500;
    d.machine_zero_offset[0] = -20;
    g_offset[0] = 100;
    g_axis_homed[0] = true;  // X homed; Y enabled but not homed; Z not enabled
    // A value that is neither a closed nor an opened fence, so that any write to the fence of axis
    // 3 would show.
    StoreParam(AxisParam(68, 3), 1234);
    TakeLog();

    EnableSoftwareFences();

    // A fence is stored relative to the machine zero and goes to the board in raw counts: 500 - 20
    // + 100 = 580 and -500 - 20 + 100 = -420.
    EXPECT_EQ(g_params[68], 580);
    EXPECT_EQ(g_params[69], -420);
    EXPECT_EQ(BoardParam(68), 580);
    EXPECT_EQ(BoardParam(69), -420);
    for (int axis : {1, 2}) {
        EXPECT_EQ(BoardParam(AxisParam(68, axis)), 1000000000);
        EXPECT_EQ(BoardParam(AxisParam(69, axis)), -1000000000);
    }
    EXPECT_EQ(BoardParam(AxisParam(68, 3)), 1234);  // Q has no fence flags
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "KVD:Enabling software fence on axis 0",
                             "KVD:Failed to enable software fence on axis 1 Autohome not complete",
                         }));
}

TEST_F(MotionPrimitives, EnablingWithoutTheBoardUsesTheLastOffsetsRead) {
    brv_user_box_data.sw_fence_enabled[2] = true;
    // 2000000000 + 2000000000 does not fit in 32 bits; the minus fence, left at its default, gives
    // -1000000000 + 2000000000.
    brv_user_box_data.sw_fence_plus[2] = 2000000000;
    brv_user_box_data.machine_zero_offset[2] = 2000000000;
    g_axis_homed[2] = true;
    sim::Board::SetPresent(false);

    EnableSoftwareFences();

    EXPECT_EQ(g_params[AxisParam(68, 2)], INT32_MAX);  // clamped, not wrapped
    EXPECT_EQ(g_params[AxisParam(69, 2)], 1000000000);
}

TEST_F(MotionPrimitives, StartupDefaultsKeepANonZeroP022AndSetTheLatchesAndIoOption) {
    for (int32_t p022 : {300, 0}) {
        // Zeroed before each round, so the ones found below must come from ApplyStartupDefaults in
        // that round.
        for (int p : {8, 10, 12, 14}) StoreParam(p, 0);
        StoreParam(22, p022);
        ApplyStartupDefaults();
        for (int p : {8, 10, 12, 14}) {
            EXPECT_EQ(g_params[p], 1);
            EXPECT_EQ(BoardParam(p), 1);
        }
        EXPECT_EQ(g_params[22], p022 == 0 ? 219 : 300);
        EXPECT_EQ(BoardParam(22), g_params[22]);
    }
    for (int axis = 0; axis < 4; ++axis) {
        // -1 is not a mode expected here, so a read that leaves the variable alone fails the
        // check.
        int mode = -1;
        QBC_GetLatchMode(0, axis, 0, &mode);
        EXPECT_EQ(mode, 1);
    }
    int32_t option = 0;
    QBC_GetIoOption(0, &option);
    EXPECT_EQ(option, 10);
}

}  // namespace
