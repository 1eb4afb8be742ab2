// The trackball's and the joystick's parameter packing, without the
// dialogs: what each page stores into which bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "controller/user_data.h"
#include "handctl/joystick.h"
#include "handctl/trackball.h"
#include "params/params.h"
#include "tests/support/board_test.h"

namespace {

// Checks how trackball and joystick pages turn into parameter words and back, with no dialog
// involved. A test fills a page, applies it for a given firmware number, and compares the packed
// word in the mirror g_params and, in places, on the simulated board through BoardParam. Loading
// goes the other way: a word is placed in the mirror and the page's fields are compared. The board
// has to be open first, because applying a page writes to it as well.
constexpr uint32_t kNewFirmware = 0x20207;  // new flag layout, dead band
constexpr uint32_t kOldFirmware = 0x20008;

// Unsigned, so that words with bit 31 set compare directly with the hexadecimal literals.
uint32_t Param(int number) { return static_cast<uint32_t>(g_params[number]); }

class HandLogic : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
    }
};

// The P022 bits each layout leaves as they were, bit by bit as the
// trackball's table lists them.
uint32_t KeptBits(bool new_layout) {
    uint32_t kept = 0;
    for (int bit = 0; bit < 32; ++bit) {
        // The new layout owns bits 3 to 14, which leaves 0xFFFF8007. The old one owns 4 to 6, 8 to
        // 10 and 12 to 14, with gaps at 7 and 11, which leaves 0xFFFF888F.
        const bool keep =
            new_layout ? (bit <= 2 || bit >= 15) : (bit <= 3 || bit == 7 || bit == 11 || bit >= 15);
        if (keep) kept |= 1u << bit;
    }
    return kept;
}

}  // namespace

TEST_F(HandLogic, TrackballKeepsTheOtherBitsOfP022AndSetsBothEnableBits) {
    struct Case {
        uint32_t firmware;
        uint32_t enable_bits[kTrackballAxes];
    };
    // An axis has two neighbouring enable bits, starting at 3 + 3 * axis in the new layout and 4 +
    // 4 * axis in the old.
    const Case cases[] = {
        {kNewFirmware, {(1u << 3) | (1u << 4), (1u << 6) | (1u << 7), (1u << 9) | (1u << 10)}},
        {kOldFirmware, {(1u << 4) | (1u << 5), (1u << 8) | (1u << 9), (1u << 12) | (1u << 13)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        const uint32_t kept = KeptBits(c.firmware == kNewFirmware);
        for (int bit = 0; bit < 32; ++bit) {
            SCOPED_TRACE(bit);
            g_params[kTrackballFlagsParam] = static_cast<int32_t>(1u << bit);
            ApplyTrackballPage(TrackballPage{}, c.firmware);
            // The page is empty, so a bit the layout owns comes out 0 and any other survives: bit
            // 7 is cleared in the new layout but kept in the old.
            EXPECT_EQ(Param(kTrackballFlagsParam), (1u << bit) & kept);
        }
        for (int axis = 0; axis < kTrackballAxes; ++axis) {
            TrackballPage page;
            page.axis[axis].enable = true;
            g_params[kTrackballFlagsParam] = 0;
            ApplyTrackballPage(page, c.firmware);
            EXPECT_EQ(Param(kTrackballFlagsParam), c.enable_bits[axis]) << axis;
            EXPECT_EQ(BoardParam(kTrackballFlagsParam), static_cast<int32_t>(c.enable_bits[axis]));
        }
    }
}

TEST_F(HandLogic, TrackballRatesWordPacksRatesInvertAndDeadBand) {
    TrackballPage page;
    page.axis[1] = {0x1E8, 0x45, 0x7F, true, false};  // coarse keeps its low byte (488 -> 232)
    ApplyTrackballPage(page, kNewFirmware);
    // From the top byte down: dead band 7F, invert in bit 16, fine 45, coarse E8.
    EXPECT_EQ(Param(TrackballRatesParam(1)), 0x7F0145E8u);
    ApplyTrackballPage(page, 0x20206);  // no dead band yet
    // The top byte is 0 although the page still holds 0x7F and the word before had it set.
    EXPECT_EQ(Param(TrackballRatesParam(1)), 0x000145E8u);

    g_params[TrackballRatesParam(2)] = static_cast<int32_t>(0x20016432u);
    // Bit 9 is half of axis 2's pair in the new layout but belongs to axis 1 in the old, which is
    // why the old firmware reads axis 2 as disabled below.
    g_params[kTrackballFlagsParam] = 1 << 9;
    const TrackballPage loaded = LoadTrackballPage(kNewFirmware);
    EXPECT_EQ(loaded.axis[2].coarse, 0x32);
    EXPECT_EQ(loaded.axis[2].fine, 0x64);
    EXPECT_EQ(loaded.axis[2].dead_band, 0x20);
    EXPECT_TRUE(loaded.axis[2].invert);
    EXPECT_TRUE(loaded.axis[2].enable) << "either enable bit checks the box";
    EXPECT_FALSE(LoadTrackballPage(kOldFirmware).axis[2].enable);
}

TEST_F(HandLogic, JoystickButtonConfigPacksEveryFieldInItsBits) {
    JoystickPage page;
    EXPECT_EQ(PackButtonConfig(page), 0u) << "no selection counts as 0, Expo as none";
    page.button[0] = 3;
    page.button[1] = 2;
    page.button[2] = 1;
    page.button[3] = 2;
    page.button[4] = 3;
    page.expo = 4;  // "Expo 5": nibble 5
    // Buttons 0 to 2 fill the nibbles from bit 0 up (3, 2, 1), Expo sits at bit 16, and buttons 3
    // and 4 follow at bits 20 and 24.
    EXPECT_EQ(PackButtonConfig(page), 0x03250123u);
    page = JoystickPage{};
    page.two_axis = page.open_loop = page.q_track = page.level_based = true;
    page.throttle = page.enable_z_dp = true;
    // The first four flags take bits 12 to 15, the last two bits 28 and 31.
    EXPECT_EQ(PackButtonConfig(page), 0x9000F000u);
}

TEST_F(HandLogic, JoystickApplyWritesRatesRangesAndButtonFunctions) {
    JoystickPage page = LoadJoystickPage(kJoyFwFiveButtons, true);
    page.axis[0].coarse = 0x150;  // the rate keeps its low byte
    page.axis[0].fine = 7;
    page.axis[0].invert = true;
    page.axis[0].maximum = 4000;
    page.axis[0].centre = 2048;
    page.axis[0].minimum = 100;
    page.axis[0].dead_band = 12;
    page.config2[4] = 4;
    ApplyJoystickPage(page, kJoyFwFiveButtons);
    const JoystickAxisParams& x = JoystickParamsOf(0);
    // Invert is bit 16, fine 7 the second byte, and 0x150 is cut to 0x50.
    EXPECT_EQ(Param(x.rates), 0x10750u);
    EXPECT_EQ(Param(x.maximum), 4000u);
    EXPECT_EQ(Param(x.centre), 2048u);
    EXPECT_EQ(Param(x.minimum), 100u);
    EXPECT_EQ(Param(x.dead_band), 12u);
    EXPECT_EQ(BoardParam(x.rates), 0x10750);
    // The function table counts buttons from 1, so the page's entry 4 lands in entry 5.
    EXPECT_EQ(brv_user_box_data.joystick_button_function[5], 4);

    const JoystickPage back = LoadJoystickPage(kJoyFwFiveButtons, true);
    EXPECT_EQ(back.axis[0].coarse, 0x50);
    EXPECT_TRUE(back.axis[0].invert);
    EXPECT_EQ(back.config2[4], 4);
}
