/*
 * Checks the conversions between raw controller values and displayed numbers, then the table of
 * parameter rows and the rule that shows or hides them. The conversions depend on global state:
 * the counts per millimetre and the resolution derived from them, the stepper scale, the control
 * cycle and the firmware version. Tests therefore set that state first and then call RawToDisplay
 * and DisplayToRaw, often with matching values to show that one undoes the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "controller/board_connection.h"
#include "params/params.h"

namespace {

// Resets the shared state on both sides of a test, so a scale or firmware version set in one
// cannot change the results of another.
class Units : public testing::Test {
protected:
    void SetUp() override {
        ResetParamState();
        InitBoardConnectionState();
    }
    void TearDown() override {
        ResetParamState();
        InitBoardConnectionState();
    }

    // Recomputes straight after the write, because g_resolution holds the reciprocal (1000 counts
    // give 0.001) and does not follow g_params by itself.
    static void SetCountsPerMm(int axis, int32_t counts) {
        g_params[AxisParam(kParamCountsPerMm, axis)] = counts;
        RecomputeResolution();
    }
};

// Ties move up rather than away from zero: -2.5 gives -2 and -0.5 gives 0.
TEST(RoundToNearest, PicksTheNearerIntegerAndTheCeilingOnATie) {
    struct Case {
        float value;
        int32_t expected;
    };
    const Case cases[] = {
        {0.5f, 1},   {-0.5f, 0}, {2.5f, 3}, {-2.5f, -2}, {2.4f, 2},       {-2.6f, -3},
        {25.4f, 25}, {2.54f, 3}, {0.0f, 0}, {-0.49f, 0}, {1e6f, 1000000},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundToNearest(c.value), c.expected) << c.value;
}

// Casting a float that is NaN or out of range to an integer is undefined in C++, so these inputs
// need fixed results: the nearest limit, or 0 for NaN.
TEST(RoundToNearest, ClampsValuesOutsideTheIntegerRange) {
    EXPECT_EQ(RoundToNearest(1e20f), INT32_MAX);
    EXPECT_EQ(RoundToNearest(-1e20f), INT32_MIN);
    EXPECT_EQ(RoundToNearest(std::numeric_limits<float>::infinity()), INT32_MAX);
    EXPECT_EQ(RoundToNearest(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(Units, EncoderCountsConvertThroughTheResolution) {
    SetCountsPerMm(0, 1000);
    EXPECT_FLOAT_EQ(g_resolution[0], 0.001f);
    EXPECT_FLOAT_EQ(RawToDisplay(12700, 0, UnitKind::CountsAsMm), 12.7f);
    EXPECT_FLOAT_EQ(RawToDisplay(12700, 0, UnitKind::CountsAsInch), 0.5f);
    // 0.5 inch is 12.7 mm, and 12.7 * 1000 is 12700 counts.
    EXPECT_EQ(DisplayToRaw(0, UnitKind::CountsAsInch, 0.5f), 12700);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::CountsAsMm, 12.7f), 12700);
    // Target Window 0.02 mm on Y with 1000 counts/mm is stored as 20.
    SetCountsPerMm(1, 1000);
    EXPECT_EQ(DisplayToRaw(1, UnitKind::CountsAsMm, 0.02f), 20);
}

// Counts follow a different tie rule from RoundToNearest: -2.5 becomes -3 here, not -2. The inputs
// 1.25 and -1.25 are exact in binary, so doubling them gives true ties.
TEST_F(Units, EncoderCountsRoundHalfAwayFromZero) {
    SetCountsPerMm(2, 2);
    EXPECT_EQ(DisplayToRaw(2, UnitKind::CountsAsMm, 1.25f), 3);    // 2.5
    EXPECT_EQ(DisplayToRaw(2, UnitKind::CountsAsMm, -1.25f), -3);  // -2.5
    EXPECT_EQ(DisplayToRaw(2, UnitKind::CountsAsMm, -1.2f), -2);
}

TEST_F(Units, ResolutionParameterIsUnsigned) {
    g_params[AxisParam(kParamCountsPerMm, 3)] = -1;  // 4294967295 counts/mm
    RecomputeResolution();
    // Read as signed, the parameter would give a resolution of -1 and flip the sign of displayed
    // positions.
    EXPECT_GT(g_resolution[3], 0.0f);
    EXPECT_FLOAT_EQ(g_resolution[3], static_cast<float>(1.0 / 4294967295.0));
}

// The reciprocal of zero does not exist, so the resolution is 0 and both directions yield 0
// instead of infinity.
TEST_F(Units, ZeroResolutionShowsZeroAndStoresZero) {
    SetCountsPerMm(0, 0);
    EXPECT_EQ(g_resolution[0], 0.0f);
    for (int32_t stored : {0, 1, -12345, 1000000}) {
        EXPECT_EQ(RawToDisplay(stored, 0, UnitKind::CountsAsMm), 0.0f);
        EXPECT_EQ(RawToDisplay(stored, 0, UnitKind::CountsAsInch), 0.0f);
    }
    EXPECT_EQ(DisplayToRaw(0, UnitKind::CountsAsMm, 12.7f), 0);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::CountsAsInch, 0.5f), 0);
}

// The stored unit is a whole millimetre, so precision is lost: 1 inch is 25.4 and is stored as 25,
// 0.1 inch is 2.54 and is stored as 3.
TEST_F(Units, MillimetreUnitsShownInInches) {
    EXPECT_EQ(DisplayToRaw(0, UnitKind::MmAsInch, 1.0f), 25);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::MmAsInch, 0.1f), 3);
    EXPECT_FLOAT_EQ(RawToDisplay(254, 0, UnitKind::MmAsInch), 10.0f);
}

TEST_F(Units, VelocityIsInTenthsOnlyAfterFirmware2000A) {
    g_total_fwversion = 0x2000B;
    EXPECT_FLOAT_EQ(RawToDisplay(500, 0, UnitKind::VelocityAsMm), 50.0f);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::VelocityAsMm, 50.0f), 500);
    EXPECT_FLOAT_EQ(RawToDisplay(254, 0, UnitKind::VelocityAsInch), 1.0f);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::VelocityAsInch, 1.0f), 254);
    // The boundary version itself still uses whole units, so raw 254 now shows as 10 inches per
    // second, where 0x2000B showed 1.
    g_total_fwversion = 0x2000A;
    EXPECT_FLOAT_EQ(RawToDisplay(500, 0, UnitKind::VelocityAsMm), 500.0f);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::VelocityAsMm, 500.0f), 500);
    EXPECT_FLOAT_EQ(RawToDisplay(254, 0, UnitKind::VelocityAsInch), 10.0f);
}

TEST_F(Units, StepperRatesUseTheStepperScale) {
    SetStepperScale(0, 6.35f, 200.0f, 64.0f);  // 12800 micro-steps per 6.35 mm
    ASSERT_TRUE(g_calc_valid[0]);
    EXPECT_FLOAT_EQ(RawToDisplay(12800, 0, UnitKind::StepRateAsMm), 6.35f);
    EXPECT_FLOAT_EQ(RawToDisplay(12800, 0, UnitKind::StepRateAsInch), 0.25f);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::StepRateAsMm, 6.35f), 12800);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::StepRateAsInch, 0.25f), 12800);

    g_params[kParamControlCycle] = 4;
    // Acceleration is the rate times the control cycle parameter: 4 * 6.35 is 25.4 mm, exactly 1
    // inch.
    EXPECT_FLOAT_EQ(RawToDisplay(12800, 0, UnitKind::StepAccelAsMm), 4 * 6.35f);
    EXPECT_FLOAT_EQ(RawToDisplay(12800, 0, UnitKind::StepAccelAsInch), 1.0f);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::StepAccelAsMm, 4 * 6.35f), 12800);
    EXPECT_EQ(DisplayToRaw(0, UnitKind::StepAccelAsInch, 1.0f), 12800);
}

// A rejected lead replaces all three scale values, including the valid 400 and 16. With the
// fallback, 200 * 64 / 12800 is one micro-step per displayed unit, so 777 stays 777.
TEST_F(Units, InvalidStepperScaleShowsMicroStepsUnchanged) {
    for (float lead : {0.0f, 31.0f, 0.0009f}) {
        SetStepperScale(1, lead, 400.0f, 16.0f);
        EXPECT_FALSE(g_calc_valid[1]) << lead;
        EXPECT_EQ(g_leadscrew_lead[1], 12800.0f);
        EXPECT_EQ(g_steps_per_rev[1], 200.0f);
        EXPECT_EQ(g_microsteps[1], 64.0f);
        EXPECT_FLOAT_EQ(RawToDisplay(777, 1, UnitKind::StepRateAsMm), 777.0f);
    }
    // Both ends of the accepted range are inclusive. Finding 400 steps shows that the given values
    // were kept.
    for (float lead : {0.001f, 30.0f}) {
        SetStepperScale(1, lead, 400.0f, 16.0f);
        EXPECT_TRUE(g_calc_valid[1]) << lead;
        EXPECT_EQ(g_leadscrew_lead[1], lead);
        EXPECT_EQ(g_steps_per_rev[1], 400.0f);
    }
}

TEST_F(Units, KindsOutsideOneToNineAndBadAxesLeaveValuesAlone) {
    SetCountsPerMm(0, 1000);
    EXPECT_EQ(RawToDisplay(12345, 0, UnitKind::None), 12345.0f);
    EXPECT_EQ(RawToDisplay(12345, 0, static_cast<UnitKind>(10)), 12345.0f);
    EXPECT_EQ(RawToDisplay(12345, 5, UnitKind::CountsAsMm), 12345.0f);
    EXPECT_EQ(RawToDisplay(12345, -1, UnitKind::CountsAsMm), 12345.0f);
    // The reverse direction must still produce an integer, so an unconverted 2.5 is rounded to 3.
    EXPECT_EQ(DisplayToRaw(0, UnitKind::None, 2.5f), 3);
    EXPECT_EQ(DisplayToRaw(7, UnitKind::CountsAsMm, 2.5f), 3);
}

TEST_F(Units, ConversionsReadTheCurrentStateEveryTime) {
    SetCountsPerMm(0, 1000);
    EXPECT_FLOAT_EQ(RawToDisplay(1000, 0, UnitKind::CountsAsMm), 1.0f);
    SetCountsPerMm(0, 500);
    EXPECT_FLOAT_EQ(RawToDisplay(1000, 0, UnitKind::CountsAsMm), 2.0f);
    // Without a recompute the reverse already uses the new parameter.
    g_params[AxisParam(kParamCountsPerMm, 0)] = 2000;
    EXPECT_EQ(DisplayToRaw(0, UnitKind::CountsAsMm, 1.0f), 2000);
}

TEST(ParamFields, TableHoldsTheTwentyOneRowsInPanelOrder) {
    auto fields = ParamFields();
    ASSERT_EQ(fields.size(), 21u);
    // The numbers have gaps, so a row's index cannot be worked out from its parameter number;
    // index 8 is parameter 61, for example.
    const uint8_t numbers[] = {50, 51, 52, 53, 54, 55, 59, 60, 61, 62, 63,
                               65, 66, 74, 76, 77, 78, 79, 80, 81, 82};
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].number, numbers[i]) << i;
    EXPECT_STREQ(fields[8].Label(DisplayUnits::AsStored), "Vel (mm/s)x10");
    EXPECT_EQ(fields[8].Kind(DisplayUnits::Millimetre), UnitKind::VelocityAsMm);
    EXPECT_EQ(fields[8].Kind(DisplayUnits::AsStored), UnitKind::None);
    EXPECT_STREQ(fields[17].Label(DisplayUnits::AsStored), "Joy Vel (µsteps/s)");
    EXPECT_EQ(fields[19].Kind(DisplayUnits::Inch), UnitKind::StepAccelAsInch);
}

// Class 0 stays hidden for types 0 to 4. Type 5 yields Unchanged for all four classes, which is
// neither a show nor a hide.
TEST(ParamFields, VisibilityFollowsTheMotorType) {
    using V = RowVisibility;
    // class 0..3 for motor types 0..5
    const V expected[6][4] = {
        {V::Hidden, V::Hidden, V::Hidden, V::Hidden},
        {V::Hidden, V::Shown, V::Hidden, V::Shown},
        {V::Hidden, V::Shown, V::Hidden, V::Shown},
        {V::Hidden, V::Shown, V::Shown, V::Shown},
        {V::Hidden, V::Shown, V::Shown, V::Hidden},
        {V::Unchanged, V::Unchanged, V::Unchanged, V::Unchanged},
    };
    for (int type = 0; type < 6; ++type) {
        for (uint8_t cls = 0; cls < 4; ++cls) {
            // The cast makes the class print as a number, since a uint8_t would be streamed as a
            // character.
            EXPECT_EQ(RowVisible(cls, type), expected[type][cls]) << type << "/" << int(cls);
        }
    }
}

}  // namespace
