// The "SW Fence" dialog offscreen against the simulated board.
#include "config/sw_fence_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"

namespace {

using Write = sim::Board::ParamWrite;

// Runs the dialog against a simulated board with 100 counts per millimetre on X, Y and Z, so
// expected counts are easy to work out. The dialog applies its page on OK, on the close box, on an
// axis switch and once more when it is destroyed. Tests must therefore mind when the dialog goes
// away, because that too can write to the board.
class SwFenceDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        OpenBoardAsAtStartUp();
        prompts.questions.clear();
        for (int axis = 0; axis < 3; ++axis) g_params[AxisParam(kParamCountsPerMm, axis)] = 100;
        // The conversion figures are derived from the parameters, so they have to be computed
        // again after the counts per millimetre are changed.
        RecomputeResolution();
    }
    void TearDown() override {
        // Destroying the dialog applies its page, so it has to go while the base fixture still has
        // everything in place.
        dialog.reset();
        DialogTest::TearDown();
    }
    void Open() {
        dialog.reset();  // its last application goes before the writes are counted
        sim::Board::TakeParamWrites();
        // Discards earlier log lines, so a later TakeLog() starts with what the opening itself
        // wrote.
        TakeLog();
        dialog = std::make_unique<SwFenceDialog>();
    }
    QWidget* root() const { return dialog.get(); }

    std::unique_ptr<SwFenceDialog> dialog;
};

}  // namespace

TEST_F(SwFenceDialogTest, MillimetresAreWrittenAsCountsHalfAwayFromZero) {
    g_units = DisplayUnits::Millimetre;
    g_radio_last = 1;
    Open();
    // 2.5 x 100 = 250 counts. The lower fence gives -12.5, which rounds away from zero to -13.
    Type(root(), "editFencePlus", "2.5");
    Type(root(), "editFenceMinus", "-0.125");
    Click(root(), "buttonOk");
    const std::vector<Write> written = {{108, 250}, {109, -13}};
    EXPECT_EQ(sim::Board::TakeParamWrites(), written);
    EXPECT_EQ(g_params[108], 250);
    EXPECT_EQ(g_params[109], -13);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The window applies the page once more as it goes: the same values.
    dialog.reset();
    // An edited field is written again even though the board already holds the value, so there is
    // no set-if-changed check here.
    EXPECT_EQ(sim::Board::TakeParamWrites(), written);
    EXPECT_EQ(BoardParam(108), 250);
}

TEST_F(SwFenceDialogTest, InchesAndCountsAsStored) {
    g_radio_last = 0;
    g_units = DisplayUnits::Inch;
    Open();
    Type(root(), "editFencePlus", "0.1");  // 100 x 2.54 counts
    dialog->reject();                      // the close box applies too
    EXPECT_EQ(BoardParam(68), 254);
    // Shown in inches, this number is cut to a few digits and could not be read back exactly. A
    // field nobody edited therefore keeps its stored count.
    EXPECT_EQ(BoardParam(69), -1000000000);  // untouched: exactly as it was
    dialog.reset();

    // Units change only once the dialog is gone. Its last application would otherwise read the
    // text "0.1" in the new unit.
    g_units = DisplayUnits::AsStored;
    Open();
    EXPECT_EQ(Text(root(), "editFencePlus"), "254");
    EXPECT_EQ(Text(root(), "editFenceMinus"), "-1000000000");
    EXPECT_EQ(Text(root(), "editStoredPlus"), "1000000000");
    Type(root(), "editFencePlus", "10.7");  // read as an integer: refused
    Click(root(), "buttonOk");
    EXPECT_EQ(BoardParam(68), 254);
    dialog.reset();
    Open();
    // Exponent notation is accepted for stored units as long as the value is whole, unlike 10.7
    // above.
    Type(root(), "editFencePlus", "1e3");
    Click(root(), "buttonOk");
    EXPECT_EQ(BoardParam(68), 1000);
}

TEST_F(SwFenceDialogTest, OpeningOnQOrZoomSwitchesToX) {
    // Fences exist here for X, Y and Z only. Opening on 3 or 4 also changes the shared
    // g_radio_last, so the choice outlasts this dialog.
    for (int axis : {3, 4}) {
        g_radio_last = axis;
        Open();
        EXPECT_EQ(g_radio_last, 0);
        EXPECT_TRUE(Find<QRadioButton>(root(), "radioAxisX")->isChecked());
    }
    g_radio_last = 2;
    Open();
    EXPECT_TRUE(Find<QRadioButton>(root(), "radioAxisZ")->isChecked());
}

TEST_F(SwFenceDialogTest, AnAxisSwitchAppliesTheAxisLeftAndShowsTheNewOne) {
    g_units = DisplayUnits::Millimetre;
    g_show_param_numbers = true;
    g_radio_last = 0;
    brv_user_box_data.sw_fence_plus[2] = 1234;
    brv_user_box_data.sw_fence_minus[2] = -50;
    Open();
    // 1000000000 counts / 100 = 10000000 mm, which the six-digit format prints as 1e+07.
    EXPECT_TRUE(Has(TakeLog(), "Value to convert 1000000000 result of unconvert 1e+07"));
    Type(root(), "editFencePlus", "3");
    // Leaving X stores 3 mm as 300 counts in P68. The page then shows Z, whose stored fences of
    // 1234 and -50 counts read 12.34 and -0.5 mm.
    SetChecked(root(), "radioAxisZ", true);
    EXPECT_EQ(BoardParam(68), 300);
    EXPECT_EQ(g_radio_last, 2);
    EXPECT_EQ(Text(root(), "editStoredPlus"), "12.34");
    EXPECT_EQ(Text(root(), "editStoredMinus"), "-0.5");
    // The fences are board parameters, 68 and 69 plus 2 x 40 for Z. The stored fences and the
    // enabled flag carry numbers above 1000 because they are items of the user data block.
    EXPECT_EQ(Text(root(), "labelFencePlus"), "+ SW Fence (mm)(P148)");
    EXPECT_EQ(Text(root(), "labelFenceMinus"), "- SW Fence (mm)(P149)");
    EXPECT_EQ(Text(root(), "labelStoredPlus"), "+ Stored (mm)(P1109)");
    EXPECT_EQ(Text(root(), "labelStoredMinus"), "- Stored (mm)(P1121)");
    EXPECT_EQ(Text(root(), "checkSwFenceEnabled"), "SW Fence Enabled(P1095)");
    EXPECT_EQ(Find<QLineEdit>(root(), "editFencePlus")->accessibleName(), "+ SW Fence (mm)(P148)");
    EXPECT_TRUE(Find<QLineEdit>(root(), "editStoredPlus")->isReadOnly());
    Click(root(), "buttonOk");
    EXPECT_TRUE(Has(TakeLog(), "Value to unconvert 12.34 result of unconvert 1234"));
    // The stored fences only show.
    EXPECT_EQ(brv_user_box_data.sw_fence_plus[2], 1234);
}

TEST_F(SwFenceDialogTest, TheEnabledFlagIsStoredInTheWorkingBlockOnly) {
    brv_user_box_data.sw_fence_enabled[1] = true;
    g_radio_last = 1;
    // Taken before opening, so the last check can show that OK changed the block in memory but
    // left the flash word alone.
    const uint32_t flash_word = sim::Board::FlashUserWord(38);  // holds item 1095
    Open();
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkSwFenceEnabled")->isChecked());
    SetChecked(root(), "checkSwFenceEnabled", false);
    Click(root(), "buttonOk");
    EXPECT_FALSE(brv_user_box_data.sw_fence_enabled[1]);
    EXPECT_TRUE(brv_user_box_data.sw_fence_enabled[0] == false);
    EXPECT_EQ(sim::Board::FlashUserWord(38), flash_word);
}

TEST_F(SwFenceDialogTest, TextsTheFenceCannotHoldAreRefusedAndCrossedFencesAreKept) {
    g_units = DisplayUnits::Millimetre;
    g_radio_last = 0;
    Open();
    Type(root(), "editFencePlus", "abc");
    Type(root(), "editFenceMinus", "5");  // above the upper fence: the user's choice
    Click(root(), "buttonOk");
    EXPECT_EQ(sim::Board::TakeParamWrites(), (std::vector<Write>{{69, 500}}));
    // The refused text is replaced by the last good value, and only the lower fence, 5 x 100 = 500
    // counts, is written.
    EXPECT_EQ(Text(root(), "editFencePlus"), "1e+07");

    Open();
    // 3e7 x 100 exceeds the signed 32-bit limit of 2147483647. The next text parses as a number
    // but is not finite, so it is refused too.
    Type(root(), "editFencePlus", "3e7");  // three billion counts
    Type(root(), "editFenceMinus", "-inf");
    Click(root(), "buttonOk");
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    EXPECT_EQ(BoardParam(68), 1000000000);
    EXPECT_EQ(Text(root(), "editFencePlus"), "1e+07");
    EXPECT_EQ(Text(root(), "editFenceMinus"), "5");
    // A refused text is simply put back and raises no prompt. Prompts are for a board that does
    // not take a write.
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(SwFenceDialogTest, AFenceTheBoardDidNotTakeIsReported) {
    g_radio_last = 0;
    Open();
    Type(root(), "editFencePlus", "4000");
    // The board disappears only after the text is typed, so it is the write on OK that fails.
    sim::Board::SetPresent(false);
    Click(root(), "buttonOk");
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].caption, "SW Fence");
    EXPECT_EQ(prompts.questions[0].icon, PromptIcon::Warning);
    EXPECT_EQ(prompts.questions[0].owner, static_cast<const QWidget*>(dialog.get()));
    // The dialog applies its page again when TearDown() destroys it, so the board has to be back
    // by then.
    sim::Board::SetPresent(true);
}

// A fence set here stops a goto there.
TEST_F(SwFenceDialogTest, AGotoStopsAtTheFenceSetInTheDialog) {
    g_units = DisplayUnits::Millimetre;
    g_radio_last = 0;
    const int32_t start = ReadAxisCounts(0);
    Open();
    Type(root(), "editFencePlus", "5");  // 500 counts
    Click(root(), "buttonOk");
    dialog.reset();
    // The target lies 3000 counts ahead, far past the fence at 500, so only the fence can end the
    // move early.
    GotoTarget(0, start + 3000);
    AdvanceClock(20000);
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, 0, &status, &error);
    const int32_t stopped = ReadAxisCounts(0);
    EXPECT_LE(stopped, 500);
    // The lower bound shows that the axis really ran up to the fence and was not simply refused
    // the move.
    EXPECT_GT(stopped, 400);
    EXPECT_TRUE(status & QBC_AXIS_SOFT_LIMIT_PLUS);
}
