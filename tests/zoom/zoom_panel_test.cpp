// The zoom dialog's logic without the dialog: P235 and its percentage, the
// "Apply" of a typed percentage and the keys.
#include "zoom/zoom_panel.h"

#include <gtest/gtest.h>

#include <optional>

#include "controller/user_data.h"
#include "params/params.h"
#include "tests/zoom/zoom_fixture.h"
#include "zoom/zoom_service.h"

namespace {

// The two sides of the firmware threshold: the last version word with the 2.0 % floor and the
// first one with the 0.1 % floor.
constexpr uint32_t kCoarse = kFwFineSecondHome - 1;
constexpr uint32_t kFine = kFwFineSecondHome;

class ZoomPanelTest : public ZoomTest {};

}  // namespace

TEST(ZoomPanel, P235AndItsPercentageFollowTheFirmwareFloor) {
    struct Case {
        uint32_t firmware;
        int32_t p235;
        float percent;
    };
    // On coarse firmware 150 means 1.5 %, under the floor, and shows as 10, while 200 sits exactly
    // on the floor and shows as 2.
    const Case shown[] = {
        {kCoarse, 150, 10.0f}, {kCoarse, 200, 2.0f}, {kCoarse, 1234, 12.34f},
        {kFine, 5, 0.1f},      {kFine, 10, 0.1f},    {kFine, 1234, 12.34f},
    };
    for (const Case& c : shown) EXPECT_FLOAT_EQ(SecondHomePercent(c.p235, c.firmware), c.percent);

    struct Stored {
        uint32_t firmware;
        float percent;
        std::optional<int32_t> p235;
    };
    // Storing raises a low value to the floor instead: 1.5 becomes 200 on coarse firmware. 3e7
    // times 100 is 3000000000, above the int32_t maximum of 2147483647, so there is no value.
    const Stored stored[] =
        {
            {kCoarse, 1.5f, 200},        {kCoarse, 2.0f, 200}, {kCoarse, 2.125f, 213},
            {kFine, 0.05f, 10},          {kFine, 1.5f, 150},   {kFine, 55.0f, 5500},
            {kFine, 3e7f, std::nullopt},  // beyond what P235 holds
        };
    for (const Stored& c : stored) {
        EXPECT_EQ(SecondHomeParamValue(c.percent, c.firmware), c.p235) << c.percent;
    }
}

TEST_F(ZoomPanelTest, ApplyStoresOnlyAPercentageTheOneReadingTakes) {
    const int32_t before = g_params[kSecondHomeVelocityParam];
    // The whole text must be a finite decimal number: trailing letters and hexadecimal are
    // refused, and 1e40 exceeds a float's range.
    for (const char* refused : {"12abc", "inf", "", "1e40", "0x10", "3e7"}) {
        EXPECT_EQ(ApplySecondHomePercent(refused), std::nullopt) << refused;
        EXPECT_EQ(g_params[kSecondHomeVelocityParam], before);
    }
    // Exponents are accepted: 5e1 is 50 %, stored as 5000. It lies above both floors, so the
    // firmware does not matter.
    const std::optional<int32_t> stored = ApplySecondHomePercent("5e1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, 5000);
    EXPECT_EQ(g_params[kSecondHomeVelocityParam], 5000);
    EXPECT_TRUE(Has(TakeLog(), "IDD_BUTTON_APPLY_PERCENT:50,5000"));
}

TEST_F(ZoomPanelTest, KeysZeroToNineHomeAndMove) {
    brv_user_box_data.zoom_position[3] = 1.0f;
    TakeLog();
    ZoomDialogKey('3');
    EXPECT_EQ(g_zoom_target, 3);
    EXPECT_TRUE(Has(TakeLog(), "Keydown wParam 33"));
    ZoomDialogKey('A');  // no position: only logged
    EXPECT_EQ(g_zoom_target, 3);
    EXPECT_TRUE(Has(TakeLog(), "Keydown wParam 41"));
    // No tick has run since the 3 was pressed, so homing replaces a move that has not finished.
    ZoomDialogKey('0');
    EXPECT_EQ(g_zoom_target, -1) << "0 homes";
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
}
