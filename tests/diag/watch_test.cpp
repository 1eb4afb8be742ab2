// The watch window's cells and layout without widgets.
#include "diag/watch.h"

#include <gtest/gtest.h>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/board_test.h"

namespace {

// A font whose text is 6 x its height wide and 1.2 x its height high.
WatchTextExtent ScaledFont(int font_height) { return {6 * font_height, font_height * 12 / 10}; }

TEST(WatchLayout, CellsFillTheWindowAndTheFontJustFits) {
    const WatchLayout layout = LayoutWatchWindow(662, 378, 75, 23, ScaledFont);
    // w = (662 - 62) / 3 = 200, h = (378 - 78) / 2 = 150
    EXPECT_EQ(layout.cells[0], (WatchRect{21, 21, 200, 150}));
    EXPECT_EQ(layout.cells[1], (WatchRect{231, 21, 200, 150}));
    EXPECT_EQ(layout.cells[2], (WatchRect{441, 21, 200, 150}));
    EXPECT_EQ(layout.ok, (WatchRect{566, 334, 75, 23}));
    // 6 x 34 = 204 >= 200 first: 33.
    EXPECT_EQ(layout.font_height, 33);
    EXPECT_EQ(layout.choice, (WatchRect{21, 207, 200, 7 * 33}));
}

TEST(WatchLayout, TheFontIsTheLastHeightBeforeTheTextReachesTheCell) {
    struct Case {
        int width;
        int height;
        int font;
    };
    // clang-format off
    const Case cases[] = {
        {600, 1000, 99},  // as wide as the cell at 100
        {2000, 60, 49},   // as high as the cell at 50 (1.2 x 50 = 60)
        {48, 100, 7},     // already too small at the first height, 8
        {5000, 5000, 12}, // nothing below 200 reaches the cell
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(FitWatchFont(c.width, c.height, ScaledFont), c.font);
    }
    int measured = 0;
    FitWatchFont(5000, 5000, [&](int height) {
        ++measured;
        return ScaledFont(height);
    });
    EXPECT_EQ(measured, 192);  // heights 8 to 199
}

class WatchCells : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);
        TakeLog();
    }
};

TEST_F(WatchCells, LengthsInTheDisplayUnit) {
    g_max_lag[0] = 254;
    g_max_lag[1] = -1000;
    g_max_lag[3] = 77;  // Q is never shown
    g_units = DisplayUnits::Inch;
    EXPECT_EQ(WatchCellTexts(WatchChoice::LagMax), (WatchTexts{"0.01000", "-0.03937", "0.00000"}));
    g_units = DisplayUnits::AsStored;
    EXPECT_EQ(WatchCellTexts(WatchChoice::LagMax), (WatchTexts{"0.2540", "-1.0000", "0.0000"}));
    QBC_SetAxisPos(0, 2, 2500);
    AdvanceClock(3000);
    EXPECT_EQ(WatchCellTexts(WatchChoice::Position), (WatchTexts{"0.0000", "0.0000", "2.5000"}));
    EXPECT_EQ(WatchCellTexts(WatchChoice::Lag)[2], "0.0000");
}

TEST_F(WatchCells, BytesInHexadecimal) {
    // X stopped at its fence plus: in position, active, software limit +.
    QBC_SetParam(0, 68, 1500);
    QBC_SetAxisPos(0, 0, 4000);
    AdvanceClock(3000);
    EXPECT_EQ(WatchCellTexts(WatchChoice::Status), (WatchTexts{"0x15", "0x05", "0x05"}));
    QBC_ClearAxisError(0, 0x0F);
    QBC_SetParam(0, 68, 1000000000);
    QBC_SetParam(0, 66 + 40, 1);  // Y's board limit: any move is a following error
    QBC_SetAxisPos(0, 1, 4000);
    AdvanceClock(100);
    EXPECT_EQ(WatchCellTexts(WatchChoice::Error), (WatchTexts{"0x00", "0x02", "0x00"}));
}

TEST_F(WatchCells, JoystickShowsTheButtonWordTheStickAndItsButtons) {
    g_params[1] = 0x000107A5;              // bits 4 to 7: 0xA
    sim::Board::SetJoystickButtons(0x09);  // buttons 1 and 4 of the five-button stick
    // Stick connected; the pressed buttons with the five-button flag (the
    // third output), not the firmware functions they switched on (the second).
    EXPECT_EQ(WatchCellTexts(WatchChoice::Joystick), (WatchTexts{"0x0A", "0x01", "0x89"}));
}

}  // namespace
