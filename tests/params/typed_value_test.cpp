// Typed numbers: what a field takes, and what it refuses because the stored
// 32-bit parameter, the goto's counts or the 16-bit velocity word cannot
// hold it.
#include "params/typed_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "controller/board_connection.h"
#include "params/params.h"

namespace {

// Starts with 1000 counts per millimetre on every axis, so one count is 0.001 mm and the expected
// values can be worked out by hand. The parameter and board state is global, so it is reset again
// afterwards to keep it from leaking into later tests.
class TypedValue : public testing::Test {
protected:
    void SetUp() override {
        ResetParamState();
        InitBoardConnectionState();
        for (int axis = 0; axis < kAxisCount; ++axis) {
            g_params[AxisParam(kParamCountsPerMm, axis)] = 1000;
        }
        // The resolution is derived from the parameters, so it must be recomputed after they are
        // written.
        RecomputeResolution();
    }
    void TearDown() override {
        ResetParamState();
        InitBoardConnectionState();
    }
};

}  // namespace

// Surrounding blanks, a leading plus and an exponent are accepted, but text left over after the
// number refuses the whole entry, as do hexadecimal and a decimal comma. 1e39 is refused because
// the largest float is about 3.4e38.
TEST(TypedNumber, TheWholeTextIsOneFiniteDecimalNumber) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // clang-format off
    const Case cases[] = {
        {"12.5", 12.5f},        {"  -3 ", -3.0f},         {"1e3", 1000.0f},      {".5", 0.5f},
        {"\t+7", 7.0f},         {"5.", 5.0f},             {"-2.5E-1", -0.25f},   {"1e3mm", std::nullopt},
        {"12abc", std::nullopt}, {"0x10", std::nullopt},   {"1,5", std::nullopt}, {"", std::nullopt},
        {" ", std::nullopt},    {"abc", std::nullopt},    {"-", std::nullopt},   {"+-1", std::nullopt},
        {"- 1", std::nullopt},  {"1 2", std::nullopt},    {"1e", std::nullopt},  {"nan", std::nullopt},
        {"NaN", std::nullopt},  {"inf", std::nullopt},    {"-infinity", std::nullopt},
        {"1e39", std::nullopt}, {"1e40", std::nullopt},   {"1e400", std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(ParseTypedNumber(c.text), c.value) << '"' << c.text << '"';
}

// The value decides, not the spelling: 2.5e1 is 25 and passes, 2.5 does not. 2147483647 must come
// back exactly, which a float cannot do, so this path needs more precision than the float from
// ParseTypedNumber.
TEST(TypedNumber, WholeNumberFieldsRefuseFractionsAndWhatInt32CannotHold) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // clang-format off
    const Case cases[] = {
        {"2.5", std::nullopt},        {"-2.5", std::nullopt},     {"1e6", 1000000},
        {"1e3", 1000},                {"2.5e1", 25},              {"-0", 0},
        {"2147483647", INT32_MAX},    {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
        {"-3e9", std::nullopt},       {"1e12", std::nullopt},     {"12abc", std::nullopt},
        {"1e30", std::nullopt},       {"inf", std::nullopt},      {"x", std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(TypedInt32(c.text), c.value) << '"' << c.text << '"';
}

// Ties go upward, so 2.5 gives 3 but -2.5 gives -2. The largest float below 2^31 is 2147483520,
// which makes it the highest entry that passes, while -2147483648 is exactly representable and is
// accepted.
TEST(TypedNumber, RoundedFieldsRoundToNearestWithinTheInt32Range) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // clang-format off
    const Case cases[] = {
        {"2.5", 3},                   {"-2.5", -2},               {"2147483520", 2147483520},
        {"2147483647", std::nullopt}, {"-2147483648", INT32_MIN}, {"1e12", std::nullopt},
        {"2.5x", std::nullopt},
    };
    // clang-format on
    // 2147483647 reads as the float 2147483648, one past the range.
    for (const Case& c : cases) {
        EXPECT_EQ(TypedRoundedInt32(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(TypedNumber, LimitedAndHexadecimalFields) {
    EXPECT_EQ(TypedClampedInt("300", 0, 100), 100);
    // Clamping also covers numbers too large for a float, so -1e40 lands on the lower limit
    // instead of being refused. A fraction is still refused, even inside the limits.
    EXPECT_EQ(TypedClampedInt("-1e40", 0, 100), 0);
    EXPECT_EQ(TypedClampedInt("50.5", 0, 100), std::nullopt);
    EXPECT_EQ(ReadTypedHex("0x1F", 255), 0x1Fu);
    EXPECT_EQ(ReadTypedHex(" ff ", 255), 0xFFu);
    // The digits are read as hexadecimal, so this is 256, one above the limit of 255.
    EXPECT_EQ(ReadTypedHex("100", 255), std::nullopt);
    EXPECT_EQ(ReadTypedHex("0x", 255), std::nullopt);
    EXPECT_EQ(ReadTypedHex("1g", 255), std::nullopt);
    EXPECT_EQ(ReadTypedHex("-1", 255), std::nullopt);
}

// The limit applies to the stored value, not the typed one. 84550 inches is 2147570 mm, or
// 2147570000 counts, which is past 2147483647. 2147483 mm gives 2147483000 counts, a number a
// float cannot hold exactly, so the multiplication needs more than float precision.
TEST_F(TypedValue, ParameterFieldsRefuseWhatTheirStoredValueCannotHold) {
    struct Case {
        const char* text;
        UnitKind kind;
        std::optional<int32_t> stored;
    };
    // clang-format off
    const Case cases[] = {
        {"12.7", UnitKind::CountsAsMm, 12700},
        {"0.5", UnitKind::CountsAsInch, 12700},
        {"3000000", UnitKind::CountsAsMm, std::nullopt},   // 3e9 counts
        {"2147483", UnitKind::CountsAsMm, 2147483000},
        {"84550", UnitKind::CountsAsInch, std::nullopt},
        {"1e12", UnitKind::None, std::nullopt},            // "Cutoff Delay (ms)"
        {"250", UnitKind::None, 250},
        {"-1e30", UnitKind::MmAsInch, std::nullopt},
        {"nan", UnitKind::CountsAsMm, std::nullopt},
        {"50", UnitKind::VelocityAsMm, 50},
        {"3e9", UnitKind::VelocityAsMm, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(TypedParamValue(c.text, 0, c.kind), c.stored)
            << '"' << c.text << "\" kind " << static_cast<int>(c.kind);
    }
}

TEST_F(TypedValue, ParameterFieldsConvertAsDisplayToRawDoes) {
    g_total_fwversion = 0x2000B;  // velocity in tenths
    // With tenths in use 50 is stored as 500. By the same factor 300000000 becomes 3e9 and is
    // refused, although the typed number itself would fit.
    EXPECT_EQ(TypedParamValue("50", 1, UnitKind::VelocityAsMm), 500);
    // Both paths must agree, including on rounding: 2.5 without a unit is stored as 3.
    EXPECT_EQ(TypedParamValue("2.5", 1, UnitKind::None), DisplayToRaw(1, UnitKind::None, 2.5f));
    EXPECT_EQ(TypedParamValue("300000000", 1, UnitKind::VelocityAsMm), std::nullopt);
}

// At 1000 counts per millimetre the limit lies near 2147483 mm. 84200 inches is 2138680 mm and
// fits, while 84600 inches is 2148840 mm and does not.
TEST_F(TypedValue, TargetsRefuseCountsBeyondTheInt32Range) {
    struct Case {
        const char* text;
        DisplayUnits units;
        bool fits;
    };
    // clang-format off
    const Case cases[] = {
        {"2140000", DisplayUnits::Millimetre, true},
        {"2148000", DisplayUnits::Millimetre, false},
        {"-2148000", DisplayUnits::Millimetre, false},
        {"84200", DisplayUnits::Inch, true},
        {"84600", DisplayUnits::Inch, false},
        {"1e30", DisplayUnits::Millimetre, false},
        {"-1e30", DisplayUnits::Inch, false},
        {"1e37", DisplayUnits::Inch, false},           // infinite once in millimetres
        {"inf", DisplayUnits::Millimetre, false},
        {"x", DisplayUnits::Millimetre, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(TypedTargetCounts(c.text, 0, c.units).has_value(), c.fits)
            << '"' << c.text << '"';
        // The millimetre form is held to the same count limit, so both functions accept and refuse
        // the same entries.
        EXPECT_EQ(TypedTargetMm(c.text, 0, c.units).has_value(), c.fits) << '"' << c.text << '"';
    }
}

TEST_F(TypedValue, TargetsConvertAsTheGotoSendsThem) {
    EXPECT_EQ(TypedTargetCounts("3", 0, DisplayUnits::Millimetre), 3000);
    EXPECT_EQ(TypedTargetCounts("1", 0, DisplayUnits::Inch), 25400);
    EXPECT_EQ(TypedTargetCounts("-5", 0, DisplayUnits::AsStored), -5000);  // millimetres
    // A refusal would become 0 here and fail the comparison, without reading an empty optional.
    EXPECT_FLOAT_EQ(TypedTargetMm("2", 2, DisplayUnits::Inch).value_or(0), 50.8f);
    EXPECT_FLOAT_EQ(TypedTargetMm("2", 2, DisplayUnits::AsStored).value_or(0), 2.0f);
}

// With zero counts per millimetre a target comes to 0 counts, so even 1e30 passes the range check.
// An axis number out of range is a different case and gives no value at all.
TEST_F(TypedValue, TargetWithoutResolutionHasNoCounts) {
    g_params[AxisParam(kParamCountsPerMm, 3)] = 0;
    RecomputeResolution();
    EXPECT_EQ(TypedTargetCounts("1e30", 3, DisplayUnits::Millimetre), 0);
    EXPECT_EQ(TargetCounts(7, 1.0), std::nullopt);
}

TEST(TypedVelocityPercent, RefusesWhatWouldWrapTheSixteenBitWord) {
    struct Case {
        const char* text;
        uint16_t scale;
        std::optional<int32_t> percent;
    };
    // clang-format off
    const Case cases[] = {
        {"50", 100, 50},           {"12.5", 100, 12},          {"0", 100, 0},
        {"655", 100, 655},         {"655.9", 100, 655},        {"656", 100, std::nullopt},
        {"-7", 100, std::nullopt}, {"-7", 1, std::nullopt},    {"-0.5", 100, 0},
        {"65535", 1, 65535},       {"65536", 1, std::nullopt}, {"1e30", 100, std::nullopt},
        {"nan", 1, std::nullopt},  {"fast", 1, std::nullopt},  {"100", 0, 100},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(TypedVelocityPercent(c.text, c.scale), c.percent)
            << '"' << c.text << "\" scale " << c.scale;
    }
}

// Converted carelessly, 4294967296 would wrap to 0 and -1 to 4294967295, so both are refused.
// Exponent notation is fine as long as the result is whole.
TEST(TypedUint32, TakesUnsignedDecimalsAndRefusesWhatWouldWrap) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    };
    // clang-format off
    const Case cases[] = {
        {"0", 0u},              {"  +42", 42u},            {"4294967295", 4294967295u},
        {"17.9", std::nullopt}, {"12ms", std::nullopt},    {"4294967296", std::nullopt},
        {"1e3", 1000u},
        {"-1", std::nullopt},   {"abc", std::nullopt},     {"", std::nullopt},
        {"+", std::nullopt},    {" ", std::nullopt},       {"99999999999999999999", std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(TypedUint32(c.text), c.value) << '"' << c.text << '"';
}
