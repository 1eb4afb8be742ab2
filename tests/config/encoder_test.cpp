// The encoder page without the dialog: what it loads from the parameters and
// what its apply writes, and the typed fields' reading.
#include "config/encoder.h"

#include <gtest/gtest.h>

#include <optional>

#include "controller/board_connection.h"
#include "params/params.h"
#include "params/units.h"
#include "tests/support/board_test.h"

namespace {

// Follows the encoder page both ways: from counts on the simulated board to millimetre texts, and
// from typed lengths back to counts. Loading divides by the counts per millimetre, applying
// divides by the resolution, so a zero on either side needs its own result. The typed-field tests
// need no board, as they just decide which texts are accepted.
constexpr int kY = 1;
constexpr int kZoom = 4;

class EncoderPageTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
    }
};

}  // namespace

// With 500 counts per mm the resolution is 1 / 500 = 0.002, the increment 10000 / 500 = 20 and the
// pitch 10 / 500 = 0.02.
TEST_F(EncoderPageTest, LoadShowsTheResolutionAndTheMarkGeometryInMillimetres) {
    SetBoardParam(AxisParam(kParamCountsPerMm, kY), 500);
    SetBoardParam(AxisParam(70, kY), 10000);
    SetBoardParam(AxisParam(71, kY), 10);
    const EncoderPage page = LoadEncoderPage(kY);
    EXPECT_EQ(page.resolution.text, "0.002000");
    EXPECT_EQ(page.fixed_increment.text, "20");
    EXPECT_EQ(page.pitch.text, "0.02");
    // Zero counts per mm must show a pitch of 0 and not the result of a division by zero.
    SetBoardParam(AxisParam(kParamCountsPerMm, kY), 0);
    EXPECT_EQ(LoadEncoderPage(kY).pitch.text, "0");
}

TEST_F(EncoderPageTest, ApplyWritesTheCountsOfTheTypedLengths) {
    EncoderPage page = LoadEncoderPage(kY);
    page.resolution.value = 0.002f;
    page.fixed_increment.value = 20.0f;
    page.pitch.value = 0.02f;
    ApplyEncoderPage(kY, page);
    EXPECT_EQ(BoardParam(AxisParam(kParamCountsPerMm, kY)), 500);
    EXPECT_EQ(BoardParam(AxisParam(70, kY)), 10000);
    EXPECT_EQ(BoardParam(AxisParam(71, kY)), 10);
    EXPECT_EQ(g_resolution[kY], 0.002f);

    // Zoom's counts come from its resolution too: 1 / 0.0005 = 2000.
    EncoderPage zoom = LoadEncoderPage(kZoom);
    zoom.resolution.value = 0.0005f;
    ApplyEncoderPage(kZoom, zoom);
    EXPECT_EQ(BoardParam(AxisParam(kParamCountsPerMm, kZoom)), 2000);
}

TEST(EncoderFields, TypedLengthsRefuseCountsBeyond32Bits) {
    struct Case {
        const char* text;
        std::optional<float> resolution;
    };
    // 1e-9 means 1000000000 counts per mm and still fits in 32 bits; 1e-30 does not.
    const Case resolutions[] = {
        {"0.002", 0.002f}, {"0", 0.0f}, {"-0.5", -0.5f}, {"1e-9", 1e-9f},
        {"1e-30", {}},     {"inf", {}}, {"1e40", {}},    {"0.002mm", {}},
    };
    for (const Case& c : resolutions)
        EXPECT_EQ(TypedEncoderResolution(c.text), c.resolution) << c.text;
    EXPECT_EQ(TypedEncoderLength("20", 0.002f), 20.0f);
    EXPECT_EQ(TypedEncoderLength("1e12", 0.002f), std::nullopt);
    // At 0.000001 mm per count, -2147 is about -2147000000 counts, just inside the signed 32-bit
    // minimum of -2147483648; -2148 falls below it.
    EXPECT_EQ(TypedEncoderLength("-2147", 0.000001f), -2147.0f);
    EXPECT_EQ(TypedEncoderLength("-2148", 0.000001f), std::nullopt);
    EXPECT_EQ(TypedEncoderLength("1e12", 0.0f), 1e12f) << "no resolution: 0 counts";
}
