// The main window's logic without a board: status counts, readout
// arithmetic and the panel's text rules.
#include <gtest/gtest.h>

#include <cmath>

#include "app/board_commands.h"
#include "app/panel_rules.h"
#include "app/readouts.h"
#include "app/status_flags.h"
#include "controller/motion_primitives.h"
#include "controller/user_data.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"

namespace {

// Finds a panel row by its parameter number in the X block; the other axes use the same row with
// an offset of 40 per axis. An unknown number is reported as a failure, and the first row is
// returned so that the caller still has a valid reference.
const ParamField& Row(int x_number) {
    for (const ParamField& row : ParamFields()) {
        if (row.number == x_number) return row;
    }
    ADD_FAILURE() << "no panel row for P" << x_number;
    return ParamFields().front();
}

// The panel rules work on global state, so each test starts from reset parameters, shell state,
// user data, motion memory and goto memory. All axes get 1000 counts per mm, which makes one count
// 0.001 mm in the expected values.
class PanelRules : public testing::Test {
protected:
    void SetUp() override {
        ResetParamState();
        InitShellState();
        InitUserData();
        InitMotionPrimitives();
        ResetGotoMemory();
        for (int axis = 0; axis < kAxisCount; ++axis) {
            g_params[AxisParam(kParamCountsPerMm, axis)] = 1000;
        }
        // Must follow the loop: the resolution is derived from the counts per mm stored there.
        RecomputeResolution();
    }
};

}  // namespace

TEST(StatusFlags, CountsLimitFaultEncoderAndSystemBits) {
    struct Case {
        int axis;
        uint8_t status, error;
        uint16_t counter;
        uint32_t system;
        int count;
    };
    // The upper four status bits, the lower four error bits, the encoder bits 0x18 and the system
    // bits below 16 except bit 7 count. In the last row 0x90 gives two, 0x02 one and 0x0006 two,
    // so 5 in all.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {0, 0xF0, 0x0F, 0x18, 0xFFFF, 4 + 4 + 2 + 15},  // bit 7 of the system status is left out
        {1, 0x0F, 0xF0, 0x27, 0x80, 0},                 // none of the counted bits
        {4, 0x00, 0x00, 0x18, 0x00, 0},                 // the zoom axis has no encoder bits
        {3, 0x00, 0x00, 0x08, 0x10000, 1},              // system bits above 15 are left out
        {2, 0x90, 0x02, 0x00, 0x0006, 2 + 1 + 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountStatusBits(c.axis, c.status, c.error, c.counter, c.system), c.count)
            << "axis " << c.axis << " status " << int{c.status} << " error " << int{c.error};
    }
}

TEST(ReadoutArithmetic, AverageTruncatesAndVelocityNeedsElapsedTime) {
    ResetParamState();
    g_params[AxisParam(kParamCountsPerMm, 0)] = 1000;
    RecomputeResolution();
    ReadoutState state;
    const int32_t negative[kAxisCount] = {-1, 0, 0, 0, 0};
    const int32_t more_negative[kAxisCount] = {-2, 0, 0, 0, 0};
    // Three samples of -1 and one of -2 add up to -5; rounding down instead of truncating would
    // give -2.
    for (int i = 0; i < 3; ++i) StoreHistorySamples(state, negative);
    StoreHistorySamples(state, more_negative);
    // Four stores bring the index back to 0, so the history is full and each sample has its
    // weight.
    EXPECT_EQ(state.write_index, 0);
    EXPECT_EQ(HistoryAverage(state, 0), -1);  // -5 / 4, toward zero

    const int32_t at_one_mm[kAxisCount] = {1000, 0, 0, 0, 0};
    // Replaces every older sample, so that the average is exactly 1000.
    for (int i = 0; i < kHistorySamples; ++i) StoreHistorySamples(state, at_one_mm);
    state.velocity_average = 0;
    // The reference is an average of 0 at 5000 ms. The sample at 6000 ms then sees 1000 counts, or
    // 1 mm, in one second.
    state.velocity_time = 5000;
    g_units = DisplayUnits::Millimetre;
    EXPECT_EQ(SampleVelocity(state, 0, 6000).value_or("none"), "1.0000");  // 1 mm in 1 s
    // The sample becomes the reference for the next one.
    EXPECT_EQ(state.velocity_average, 1000);
    EXPECT_FALSE(SampleVelocity(state, 0, 6000).has_value());  // no time has passed
    g_units = DisplayUnits::Inch;
    // Only the average is set back; the time reference is still 6000 from the sample above. So 1
    // mm in 1 s is seen again, and 1 / 25.4 is 0.0394 in/s.
    state.velocity_average = 0;
    EXPECT_EQ(SampleVelocity(state, 0, 7000).value_or("none"), "0.0394");  // always four decimals
}

TEST(ReadoutArithmetic, LengthsInInchesHaveFiveDecimals) {
    ResetParamState();
    g_params[AxisParam(kParamCountsPerMm, 0)] = 1000;
    RecomputeResolution();
    g_units = DisplayUnits::AsStored;
    // 12700 counts are 12.7 mm or 0.5 in. Values as stored are shown like millimetres, with four
    // decimals.
    EXPECT_EQ(FormatReadoutLength(12700, 0), "12.7000");
    g_units = DisplayUnits::Millimetre;
    EXPECT_EQ(FormatReadoutLength(-12700, 0), "-12.7000");
    g_units = DisplayUnits::Inch;
    EXPECT_EQ(FormatReadoutLength(12700, 0), "0.50000");
}

TEST(ReadoutArithmetic, PercentsTruncateToUnsigned) {
    EXPECT_EQ(PercentToUnsigned(50.9f), 50u);
    // More than 16 bits hold, so the result must not be cut to that width.
    EXPECT_EQ(PercentToUnsigned(70000.0f), 70000u);
    // The value wraps modulo 2^32. C++ leaves the direct conversion of a negative float to an
    // unsigned type undefined, so the result needs a defined path.
    EXPECT_EQ(PercentToUnsigned(-1.0f), 0xFFFFFFFFu);
    // NaN has no integer value either; 0 is the fixed answer.
    EXPECT_EQ(PercentToUnsigned(std::nanf("")), 0u);
}

TEST(PanelText, ParsesLikeScanfButOnlyFiniteNumbers) {
    struct Case {
        const char* text;
        bool parses;
        float value;
    };
    // Leading blanks and exponents are accepted, but anything left over after the number refuses
    // the whole text. Hexadecimal, "nan" and "inf" are refused although strtod would take them.
    const Case cases[] = {
        {"12.5", true, 12.5f}, {"  -3", true, -3.0f}, {"1e3", true, 1000.0f}, {"1e3x", false, 0},
        {"abc", false, 0},     {"", false, 0},        {"nan", false, 0},      {"inf", false, 0},
        {"-", false, 0},       {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // No case has this value, so it shows that a refused text leaves the output untouched.
        float value = -99.0f;
        EXPECT_EQ(ParsePanelNumber(c.text, value), c.parses) << '"' << c.text << '"';
        EXPECT_EQ(value, c.parses ? c.value : -99.0f) << '"' << c.text << '"';
    }
}

TEST_F(PanelRules, FieldTextsFollowUnitsAndStepperScale) {
    const ParamField& zone = Row(55);
    const ParamField& joy_vel = Row(79);
    const ParamField& p_gain = Row(50);
    g_params[55] = 12700;
    g_params[79] = 20000;
    g_params[50] = 120;

    g_units = DisplayUnits::AsStored;
    EXPECT_EQ(PanelFieldText(zone, 0, 0), "12700");
    EXPECT_EQ(PanelFieldText(joy_vel, 0, 0), "20000");
    g_units = DisplayUnits::Millimetre;
    EXPECT_EQ(PanelFieldText(zone, 0, 0), "12.7");
    // A gain has no length unit, so its text is the stored number in millimetres too.
    EXPECT_EQ(PanelFieldText(p_gain, 0, 0), "120");
    EXPECT_EQ(PanelFieldText(joy_vel, 0, 0), "?????");  // no valid stepper scale yet
    g_units = DisplayUnits::Inch;
    EXPECT_EQ(PanelFieldText(zone, 0, 0), "0.5");

    // 200 x 64 gives the 12800 steps per turn used below. The quotient is 9.921875, shown with six
    // significant digits.
    SetStepperScale(0, 6.35f, 200.0f, 64.0f);
    g_units = DisplayUnits::Millimetre;
    EXPECT_EQ(PanelFieldText(joy_vel, 0, 0), "9.92188");  // 6.35 x 20000 / 12800
}

TEST_F(PanelRules, ApplyStoresConvertedValuesIntoTheAxisBlock) {
    const ParamField& zone = Row(55);
    g_units = DisplayUnits::Millimetre;
    // Axis 1 adds 40 to the row's number, so P055 becomes P095: 12.7 mm x 1000 counts.
    ASSERT_TRUE(ApplyPanelField(zone, 1, "12.7"));
    EXPECT_EQ(g_params[95], 12700);  // Y block
    g_units = DisplayUnits::Inch;
    // Block base and axis are separate arguments and have to belong together: 40 is the base of
    // axis 1.
    EXPECT_EQ(PanelFieldText(zone, 40, 1), "0.5");
    g_units = DisplayUnits::AsStored;
    ASSERT_TRUE(ApplyPanelField(zone, 1, "2.5"));
    EXPECT_EQ(g_params[95], 3);  // halves round up
    // Halves go up towards plus infinity, not away from zero, so -2.5 becomes -2 and not -3.
    ASSERT_TRUE(ApplyPanelField(zone, 1, "-2.5"));
    EXPECT_EQ(g_params[95], -2);
}

TEST_F(PanelRules, TextThatIsNoNumberLeavesItsOwnParameterAlone) {
    g_units = DisplayUnits::Millimetre;
    g_params[55] = 5;
    g_params[59] = 100;
    // A refused field returns false and stores nothing, and it does not keep the good field after
    // it from being applied.
    EXPECT_FALSE(ApplyPanelField(Row(55), 0, "abc"));
    EXPECT_TRUE(ApplyPanelField(Row(59), 0, "250"));
    EXPECT_FALSE(ApplyPanelField(Row(60), 0, ""));
    EXPECT_EQ(g_params[55], 5);
    EXPECT_EQ(g_params[59], 250);
    EXPECT_EQ(g_params[60], 0);
}

TEST_F(PanelRules, UntouchedTextKeepsValuesBeyondSixDigits) {
    g_units = DisplayUnits::Millimetre;
    g_params[65] = 1234567;  // shown as "1234.57"
    const std::string shown = PanelFieldText(Row(65), 0, 0);
    EXPECT_EQ(shown, "1234.57");
    // Converting "1234.57" back would store 1234570 and lose the last digit. Text equal to what is
    // shown therefore leaves the parameter alone.
    EXPECT_TRUE(ApplyPanelField(Row(65), 0, shown));
    EXPECT_EQ(g_params[65], 1234567);
    // One digit differs, so this text counts as typed and is converted: 1234.58 mm x 1000.
    EXPECT_TRUE(ApplyPanelField(Row(65), 0, "1234.58"));
    EXPECT_EQ(g_params[65], 1234580);
}

TEST_F(PanelRules, StepperRowsStayUnchangedWithoutValidScale) {
    g_units = DisplayUnits::Inch;
    g_params[79] = 20000;
    g_params[81] = 10;
    // The text is a valid number, so the result is true, but without a scale there is no
    // conversion and the stored value stays.
    EXPECT_TRUE(ApplyPanelField(Row(79), 0, "3"));
    EXPECT_TRUE(ApplyPanelField(Row(81), 0, "3"));
    EXPECT_EQ(g_params[79], 20000);
    EXPECT_EQ(g_params[81], 10);
}

TEST_F(PanelRules, LabelsCarryParameterNumbersOnRequest) {
    g_units = DisplayUnits::Millimetre;
    EXPECT_EQ(PanelLabelText(Row(55), 0), "Continuation Zone (mm)");
    g_show_param_numbers = true;
    // The number is that of the axis's own parameter: 50 + 3 x 40 = 170. Below, 50 + 40 = 90 is
    // padded to three digits, and 61 + 4 x 40 = 221.
    EXPECT_EQ(PanelLabelText(Row(50), 3), "P(P170)");
    EXPECT_EQ(PanelLabelText(Row(50), 1), "P(P090)");
    g_units = DisplayUnits::AsStored;
    EXPECT_EQ(PanelLabelText(Row(61), 4), "Vel (mm/s)x10(P221)");

    // The units are still as stored here, and the unit labels then read as in millimetres.
    const UnitLabels mm = UnitLabelTexts();
    EXPECT_EQ(mm.zero_button[4], "Zm(mm)");
    EXPECT_EQ(mm.velocity, "Velocity (mm/s)");
    g_units = DisplayUnits::Inch;
    const UnitLabels inch = UnitLabelTexts();
    EXPECT_EQ(inch.zero_button[0], "X(in)");
    EXPECT_EQ(inch.position, "Position (in)");
    EXPECT_EQ(inch.max_following, "Max Following (in)");
    EXPECT_EQ(inch.target, "Target (in)");
}

TEST_F(PanelRules, TargetIsKeptInMillimetres) {
    g_target_mm[2] = 25.4f;
    g_units = DisplayUnits::Inch;
    EXPECT_EQ(TargetFieldText(2), "1.00000");
    // The same text as shown is not converted, so the float stays bit for bit the same and can be
    // compared exactly.
    EXPECT_TRUE(ApplyTargetText(2, "1.00000"));
    EXPECT_EQ(g_target_mm[2], 25.4f);  // untouched text changes nothing
    // 2 in x 25.4 = 50.8 mm, whatever unit the field is shown in.
    EXPECT_TRUE(ApplyTargetText(2, "2"));
    EXPECT_FLOAT_EQ(g_target_mm[2], 50.8f);
    EXPECT_FALSE(ApplyTargetText(2, "two"));
    EXPECT_FLOAT_EQ(g_target_mm[2], 50.8f);
    g_units = DisplayUnits::AsStored;
    EXPECT_EQ(TargetFieldText(2), "50.8000");
}

TEST_F(PanelRules, VelocityPercentIsSentOnlyWhenItChanges) {
    g_vel_percent[0] = 100.0f;
    EXPECT_EQ(VelPercentText(0), "100");
    EXPECT_TRUE(ApplyVelPercentText(0, "50"));
    EXPECT_EQ(g_vel_percent[0], 50.0f);
    EXPECT_EQ(g_last_vel_percent[0], 50u);
    // Sets the remembered percent back to 0, so a second sending would show up as 50 again.
    InitMotionPrimitives();
    EXPECT_TRUE(ApplyVelPercentText(0, "50"));
    EXPECT_EQ(g_last_vel_percent[0], 0u);  // nothing sent the second time
    // A refused text keeps the percent that was in force.
    EXPECT_FALSE(ApplyVelPercentText(0, "fast"));
    EXPECT_EQ(g_vel_percent[0], 50.0f);
}

TEST(PanelSelection, UnitsAndBlockFollowTheRadioButtons) {
    EXPECT_EQ(UnitsFromRadios(true, false), DisplayUnits::Inch);
    EXPECT_EQ(UnitsFromRadios(false, true), DisplayUnits::Millimetre);
    // With neither radio button on, the values are shown as stored.
    EXPECT_EQ(UnitsFromRadios(false, false), DisplayUnits::AsStored);
    EXPECT_EQ(BlockBase(0), 0);
    EXPECT_EQ(BlockBase(3), 120);
    // An axis of -1 gets the last block, the base that axis 4 has with 40 parameters per axis.
    EXPECT_EQ(BlockBase(-1), 160);
}

TEST(NewFlashDefaults, ClearTheUpperHalfAndSetTheTable) {
    ResetParamState();
    // Filled with 7 so that three outcomes can be told apart: a cleared parameter reads 0, a table
    // entry its default and an untouched one still 7.
    for (int32_t& value : g_params) value = 7;
    ApplyNewFlashDefaults();
    struct Expect {
        int number;
        int32_t value;
    };
    // The upper half starts at P256 and is cleared before the defaults go in, which repeat every
    // 40 numbers: P260, P300, P340, P380. In the lower half only certain parameters are cleared;
    // neighbours such as P012 and P090 keep their 7.
    const Expect expected[] = {
        {256, 0},  {260, 100},        {300, 100},        {340, 100}, {380, 100}, {264, 10},
        {384, 10}, {261, 1000000000}, {381, 1000000000}, {511, 0},   {13, 0},    {84, 0},
        {89, 0},   {124, 0},          {129, 0},          {164, 0},   {169, 0},   {230, 0},
        {231, 0},  {237, 0},          {241, 0},          {244, 0},   {255, 0},   {12, 7},
        {90, 7},   {130, 7},          {232, 7},          {236, 7},   {242, 7},   {243, 7},
    };
    for (const Expect& e : expected) EXPECT_EQ(g_params[e.number], e.value) << "P" << e.number;
}
