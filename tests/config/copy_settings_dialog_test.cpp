// The "Copy Settings" and "System" dialogs offscreen against the simulated
// board.
#include "config/copy_settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

#include "config/copy_settings.h"
#include "config/system_dialog.h"
#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"

namespace {

using Write = sim::Board::ParamWrite;

// Parameter number of entry i in an axis's first block. Blocks lie 40 apart, so Zoom (axis 4)
// starts 160 after X, at P210.
int First(int axis, int i) { return kFirstBlockStart + 40 * axis + i; }
int Second(int axis, int i) { return kSecondBlockStart + 40 * axis + i; }

// Opens the simulated board for each test and owns the dialogs under test. Tests set parameters
// first, open a dialog, act on it, then compare the board's write log, the board's values and the
// mirror g_params.
class CopySettingsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        OpenBoardAsAtStartUp();
        // Drops prompts recorded while the board was opened, so a test counts just those from its
        // own steps.
        prompts.questions.clear();
    }
    // The dialogs go before the base fixture is torn down, as they were created after it was set
    // up.
    void TearDown() override {
        copy.reset();
        system.reset();
        DialogTest::TearDown();
    }
    void OpenCopy() {
        // Empties the write log before the dialog is built, so writes made by the constructor
        // would show up in the test as well.
        sim::Board::TakeParamWrites();
        copy = std::make_unique<CopySettingsDialog>();
    }
    // Gives the blocks of `axis` values of their own on board and mirror.
    static void MarkBlocks(int axis, int32_t base) {
        for (int i = 0; i < kCopyBlockLength; ++i) {
            SetBoardParam(First(axis, i), base + i);
            // The 1000 offset tells the blocks apart: base 7000 gives 7000 + i and 8000 + i. Zoom
            // has no second block to mark.
            if (axis != kZoomAxis) SetBoardParam(Second(axis, i), base + 1000 + i);
        }
    }

    std::unique_ptr<CopySettingsDialog> copy;
    std::unique_ptr<SystemDialog> system;
};

}  // namespace

// Y is the source. Entry 5 of X's first block and entry 9 of its second are made equal beforehand,
// so those two writes must not appear.
TEST_F(CopySettingsTest, CopiesTheSourceBlocksToTheOtherTargetsWritingOnlyWhatDiffers) {
    MarkBlocks(1, 7000);
    MarkBlocks(0, 100);
    MarkBlocks(2, 300);
    SetBoardParam(First(0, 5), 7005);  // already equal: not written
    SetBoardParam(Second(0, 9), 8009);
    g_radio_last = 1;
    OpenCopy();
    EXPECT_TRUE(Find<QRadioButton>(copy.get(), "radioSourceY")->isChecked());
    SetChecked(copy.get(), "checkTargetX", true);
    SetChecked(copy.get(), "checkTargetY", true);  // the source itself is left out
    Click(copy.get(), "buttonCopy");

    std::vector<Write> expected;
    // The order matters in this comparison: both blocks advance together, first block before
    // second for each i. At i = 5 just the second block is written, at i = 9 just the first.
    for (int i = 0; i < kCopyBlockLength; ++i) {
        if (i != 5) expected.push_back({First(0, i), 7000 + i});
        if (i != 9) expected.push_back({Second(0, i), 8000 + i});
    }
    EXPECT_EQ(sim::Board::TakeParamWrites(), expected);
    for (int i = 0; i < kCopyBlockLength; ++i) {
        EXPECT_EQ(g_params[First(0, i)], 7000 + i);
        EXPECT_EQ(BoardParam(Second(0, i)), 8000 + i);
        EXPECT_EQ(BoardParam(First(2, i)), 300 + i);  // not a target
    }
    // A second copy finds nothing to write; the dialog stays open for it.
    Click(copy.get(), "buttonCopy");
    // The first copy made board and mirror equal to the source, so no entry differs now.
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(CopySettingsTest, ToOrFromZoomOnlyTheFirstBlockIsCopied) {
    MarkBlocks(0, 100);
    MarkBlocks(3, 400);
    MarkBlocks(4, 500);
    g_radio_last = 0;
    OpenCopy();
    SetChecked(copy.get(), "checkTargetZoom", true);
    SetChecked(copy.get(), "checkTargetQ", true);
    Click(copy.get(), "buttonCopy");
    for (int i = 0; i < kCopyBlockLength; ++i) {
        EXPECT_EQ(BoardParam(210 + i), 100 + i);        // Zoom: P210..P249
        EXPECT_EQ(BoardParam(Second(3, i)), 1100 + i);  // Q gets both blocks
    }
    // Q owns 170..209 and 380..419, Zoom 210..249. A second block for Zoom would begin at 420, so
    // a write there fails the test.
    for (const Write& write : sim::Board::TakeParamWrites()) {
        EXPECT_TRUE((write.number >= 170 && write.number < 250) ||
                    (write.number >= 380 && write.number < 420))
            << write.number;
    }

    // Choosing a source also moves the axis selection shared with the main window.
    SetChecked(copy.get(), "radioSourceZoom", true);
    EXPECT_EQ(g_radio_last, 4);
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());  // choosing a source writes nothing
    SetChecked(copy.get(), "checkTargetZoom", false);
    SetChecked(copy.get(), "checkTargetQ", false);
    SetChecked(copy.get(), "checkTargetZ", true);
    MarkBlocks(2, 300);
    sim::Board::TakeParamWrites();
    Click(copy.get(), "buttonCopy");
    for (int i = 0; i < kCopyBlockLength; ++i) {
        // Zoom received X's 100 + i in the first copy, so Z now gets those values and not the 500
        // + i Zoom was marked with.
        EXPECT_EQ(BoardParam(First(2, i)), 100 + i);
        EXPECT_EQ(BoardParam(Second(2, i)), 1300 + i);  // kept
    }
}

TEST_F(CopySettingsTest, OpensOnTheMainWindowsAxisWithNoTargets) {
    // None of these selects another axis than X, so each opens on X, and g_radio_last is corrected
    // to 0.
    for (int axis : {0, 5, -1}) {
        g_radio_last = axis;
        OpenCopy();
        EXPECT_EQ(g_radio_last, 0);
        EXPECT_TRUE(Find<QRadioButton>(copy.get(), "radioSourceX")->isChecked());
    }
    g_radio_last = 3;
    OpenCopy();
    EXPECT_TRUE(Find<QRadioButton>(copy.get(), "radioSourceQ")->isChecked());
    for (const char* name :
         {"checkTargetX", "checkTargetY", "checkTargetZ", "checkTargetQ", "checkTargetZoom"}) {
        EXPECT_FALSE(Find<QCheckBox>(copy.get(), name)->isChecked()) << name;
    }
    Click(copy.get(), "buttonCopy");  // no targets: nothing
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    Click(copy.get(), "buttonExit");
    EXPECT_EQ(copy->result(), QDialog::Rejected);
}

TEST_F(CopySettingsTest, ACopyTheBoardDidNotTakeIsReported) {
    g_radio_last = 0;
    OpenCopy();
    SetChecked(copy.get(), "checkTargetY", true);
    sim::Board::SetPresent(false);
    Click(copy.get(), "buttonCopy");
    // The board returns before the assertions, since a failing ASSERT_EQ leaves the test at once.
    // All the failed writes together give one message.
    sim::Board::SetPresent(true);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].caption, "Copy Settings");
    EXPECT_EQ(prompts.questions[0].text,
              "Not every copied parameter could be written to the board.");
}

// ---- System ------------------------------------------------------------------

TEST_F(CopySettingsTest, SystemStoresTheTimingIntoTheMirrorOnly) {
    SetBoardParam(49, 1000);
    // The field shows the same 32 bits unsigned, 4294967295, and OK must turn them back into -1.
    SetBoardParam(34, -1);
    SetBoardParam(47, 250);
    sim::Board::TakeParamWrites();
    system = std::make_unique<SystemDialog>();
    EXPECT_EQ(system->windowTitle(), "System");
    EXPECT_EQ(Text(system.get(), "editCycleTime"), "1000");
    EXPECT_EQ(Text(system.get(), "editHeartbeatTime"), "4294967295");
    EXPECT_EQ(Text(system.get(), "editStartupDelay"), "250");
    EXPECT_EQ(Find<QLineEdit>(system.get(), "editCycleTime")->accessibleName(),
              "Cycle Time (µs) P049");
    Type(system.get(), "editStartupDelay", "400");
    Click(system.get(), "buttonOk");
    EXPECT_EQ(g_params[49], 1000);
    EXPECT_EQ(g_params[34], -1);
    EXPECT_EQ(g_params[47], 400);
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    EXPECT_EQ(BoardParam(47), 250);
    WriteChangedParams();  // the main window's next parameter write
    EXPECT_EQ(sim::Board::TakeParamWrites(), (std::vector<Write>{{47, 400}}));
}

// Covers letters, a negative number and 4294967296, one past the unsigned range. OK keeps each
// stored value, and the fields show it again.
TEST_F(CopySettingsTest, SystemKeepsTheValueOfTextThatIsNoUnsignedNumber) {
    SetBoardParam(49, 1000);
    SetBoardParam(34, 500);
    SetBoardParam(47, 250);
    system = std::make_unique<SystemDialog>();
    Type(system.get(), "editCycleTime", "abc");
    Type(system.get(), "editHeartbeatTime", "-5");
    Type(system.get(), "editStartupDelay", "4294967296");
    Click(system.get(), "buttonOk");
    EXPECT_EQ(g_params[49], 1000);
    EXPECT_EQ(g_params[34], 500);
    EXPECT_EQ(g_params[47], 250);
    EXPECT_EQ(Text(system.get(), "editCycleTime"), "1000");
    EXPECT_EQ(Text(system.get(), "editHeartbeatTime"), "500");

    system = std::make_unique<SystemDialog>();
    Type(system.get(), "editCycleTime", "2000");
    system->reject();  // the close box stores nothing
    EXPECT_EQ(g_params[49], 1000);
}
