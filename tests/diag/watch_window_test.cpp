// The watch window offscreen against the simulated board.
#include "diag/watch_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>

#include "controller/board_connection.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "tests/support/dialog_test.h"

namespace {

// Drives one watch window against a board opened as at start-up. The fixture opens the board, then
// the window, and keeps the pointer OpenedWatchWindow returns; the tests resize that window, pick
// a choice or advance its timer with RunTimer, and read the cells back. The cells are filled by
// the timer's tick, so a test must run at least one 100 ms period before it expects text in them.
class WatchWindowTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        OpenBoardAsAtStartUp();
        OpenWatchWindow();
        window = OpenedWatchWindow();
        // A fatal failure in SetUp makes gtest skip the test body, so no test dereferences a null
        // window; TearDown still runs.
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        CloseWatchWindow();
        DialogTest::TearDown();
    }

    WatchWindow* window = nullptr;
};

TEST_F(WatchWindowTest, OpensWithTheChoicesAndLag) {
    EXPECT_EQ(window->windowTitle(), "Watch");
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->TimerPeriodMs(), 100);
    auto* choice = Find<QComboBox>(window, "comboChoice");
    ASSERT_EQ(choice->count(), kWatchChoiceCount);
    EXPECT_EQ(choice->itemText(0), "lag");
    EXPECT_EQ(choice->itemText(5), "joystick");
    EXPECT_EQ(choice->currentText(), "lag");
    OpenWatchWindow();  // a second "Watch" raises the same window
    EXPECT_EQ(OpenedWatchWindow(), window);
}

TEST_F(WatchWindowTest, TheFontGrowsWithTheWindowUntilTheTextJustFits) {
    int previous = 0;
    for (const QSize size : {QSize(300, 180), QSize(600, 300), QSize(1400, 700)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        const WatchLayout& layout = window->Layout();
        auto* cell = Find<QLineEdit>(window, "editCellX");
        // Integer division drops the remainder: at 300 x 180 the cell is 238 / 3 = 79 wide and 102
        // / 2 = 51 high.
        EXPECT_EQ(cell->geometry(),
                  QRect(21, 21, (size.width() - 62) / 3, (size.height() - 78) / 2));
        EXPECT_EQ(cell->font().pixelSize(), layout.font_height);
        EXPECT_EQ(Find<QComboBox>(window, "comboChoice")->font().pixelSize(), layout.font_height);
        EXPECT_GT(layout.font_height, previous);
        previous = layout.font_height;
        // "00000.00000" fits at the chosen height and reaches the cell at the next.
        const WatchTextExtent fits = MeasureWatchText(layout.font_height);
        const WatchTextExtent reaches = MeasureWatchText(layout.font_height + 1);
        EXPECT_TRUE(fits.width < cell->width() && fits.height < cell->height());
        // Reaching the cell in one dimension is enough to stop the growth, hence the "or" here
        // against the "and" above.
        EXPECT_TRUE(reaches.width >= cell->width() || reaches.height >= cell->height());
        auto* ok = Find<QWidget>(window, "buttonOk");
        EXPECT_EQ(ok->geometry().right() + 1, size.width() - 21);
        EXPECT_EQ(ok->geometry().bottom() + 1, size.height() - 21);
    }
    // QFontInfo tells which font is really in use, so a substitute for a missing family fails
    // here.
    EXPECT_EQ(QFontInfo(Find<QLineEdit>(window, "editCellX")->font()).family(), kWatchFontFamily);
}

TEST_F(WatchWindowTest, CellsShowTheChoiceAndAreWrittenOnlyOnChange) {
    g_units = DisplayUnits::Inch;
    g_max_lag[0] = 254;
    Choose(window, "comboChoice", 1);  // "lag max"
    int writes = 0;
    QObject::connect(Find<QLineEdit>(window, "editCellX"), &QLineEdit::textChanged,
                     [&] { ++writes; });
    // Ten periods pass with the value unchanged, and the count stays at one. 254 / 25400 gives the
    // 0.01 inch shown.
    RunTimer(*window, 1000);
    EXPECT_EQ(Text(window, "editCellX"), "0.01000");
    EXPECT_EQ(writes, 1);
    Choose(window, "comboChoice", 3);  // "status"
    RunTimer(*window, 100);
    EXPECT_EQ(Text(window, "editCellY"), "0x05");
}

TEST_F(WatchWindowTest, WithoutABoardTheCellsStayAsTheyAre) {
    g_board_installed = 0;
    RunTimer(*window, 500);
    EXPECT_EQ(Text(window, "editCellX"), "");
}

TEST_F(WatchWindowTest, OkClosesTheWindowAndForgetsIt) {
    Click(window, "buttonOk");
    EXPECT_FALSE(window->IsTimerRunning());
    // A deferred deletion waits for the event loop, which does not run here, so it is delivered by
    // hand. After it `window` must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenedWatchWindow(), nullptr);
}

}  // namespace
