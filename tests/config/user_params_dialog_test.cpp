// The "User Parameters" dialog offscreen against the simulated board.
#include "config/user_params_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"
#include "zoom/zoom_service.h"

namespace {

// Keeps one dialog at a time on a simulated board that is opened before each test. Tests set the
// globals the page is built from, such as g_units, g_radio_last and g_show_param_numbers, before
// calling Open(), then drive the widgets by object name and compare the block, the item table and
// the texts.
class UserParamsDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        OpenBoardAsAtStartUp();
        ZoomTimer();  // the main window's first tick: the board's first presence probe
        prompts.questions.clear();
    }
    void TearDown() override {
        // Without this the dialog would live until the fixture object is destroyed, which is after
        // the base TearDown() has run.
        dialog.reset();
        DialogTest::TearDown();
    }

    // Changes the program's own parameter table, not the board. The resolution is derived from
    // that table, so the recompute has to follow the assignment.
    void SetCountsPerMm(int axis, int32_t counts) {
        g_params[AxisParam(kParamCountsPerMm, axis)] = counts;
        RecomputeResolution();
    }
    // The old dialog is destroyed before the new one is built, so two never exist together. The
    // log is emptied in between, so the next TakeLog() starts with what the construction writes.
    void Open() {
        dialog.reset();
        TakeLog();
        dialog = std::make_unique<UserParamsDialog>();
    }
    QWidget* root() const { return dialog.get(); }
    // isHidden() is the widget's own flag, whereas isVisible() is also false while a parent is not
    // shown.
    bool Visible(const char* name) const { return !Find<QWidget>(root(), name)->isHidden(); }

    // Moves the axis to `counts` on the board and waits until it stands.
    void MoveTo(int axis, int32_t counts) {
        // The axis needs simulated time to travel, hence the 20 seconds. A failing ASSERT_EQ
        // leaves only this helper: the calling test records the failure and goes on.
        QBC_SetAxisPos(0, axis, counts);
        AdvanceClock(20000);
        ASSERT_EQ(ReadAxisCounts(axis), counts);
    }

    // Null until Open(), and root() is then null too.
    std::unique_ptr<UserParamsDialog> dialog;
};

// Dereferences the lookup directly, so the number must be one the table holds. The reference leads
// into the table itself, so a read after Apply sees the newly packed value.
const UserDataItem& Item(int item) { return *FindUserDataItem(item); }

}  // namespace

TEST_F(UserParamsDialogTest, LengthsAreStoredInCountsByTheUnitsRule) {
    // One text goes into both length fields. `counts` is the integer to be stored, and
    // `shown_after` is that integer converted back, not the text that was typed.
    struct Case {
        DisplayUnits units;
        const char* typed;
        int32_t counts;
        const char* shown_after;
    };
    // 100 counts per millimetre on Y: millimetres and inches round half
    // away from zero, as-stored counts round to the nearer integer (a tie
    // goes up).
    // clang-format off
    const Case cases[] = {
        {DisplayUnits::Millimetre, "0.125",  13,  "0.13"},
        {DisplayUnits::Millimetre, "-0.125", -13, "-0.13"},
        {DisplayUnits::Inch,       "0.01",   25,  "0.00984252"},
        {DisplayUnits::AsStored,   "10.5",   11,  "11"},
        {DisplayUnits::AsStored,   "-10.5",  -10, "-10"},
    };
    // clang-format on
    g_radio_last = 1;
    SetCountsPerMm(1, 100);
    // At 100 counts per millimetre 0.125 mm is 12.5 counts, stored as 13 and shown as 0.13. An
    // entry of 0.01 in is 0.254 mm or 25.4 counts, stored as 25, and 0.25 mm shows as 0.00984252
    // in. The same tie of -10.5 would give -11 under the millimetre rule but gives -10 as stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_units = c.units;
        Open();
        Type(root(), "editZeroOffset", c.typed);
        Type(root(), "editSwFenceMinus", c.typed);
        Click(root(), "buttonApply");
        EXPECT_EQ(brv_user_box_data.machine_zero_offset[1], c.counts);
        // The fence is stored just as typed: the zero offset applied by the same click is not
        // added to it or taken from it.
        EXPECT_EQ(brv_user_box_data.sw_fence_minus[1], c.counts);
        EXPECT_EQ(Item(1014).int_value, c.counts);  // packed into the item table
        EXPECT_EQ(Item(1117).int_value, c.counts);
        EXPECT_EQ(Text(root(), "editZeroOffset"), c.shown_after);
    }
}

// A shown value keeps six significant digits; an untouched field must not
// move the value it shows.
TEST_F(UserParamsDialogTest, UntouchedFieldsKeepTheirExactValues) {
    g_units = DisplayUnits::Millimetre;
    g_radio_last = 0;
    SetCountsPerMm(0, 1000);
    // At 1000 counts per millimetre this is 1234.567 mm, shown as 1234.57. Reading that text back
    // would store 1234570, three counts away.
    brv_user_box_data.machine_zero_offset[0] = 1234567;
    brv_user_box_data.sw_fence_minus[0] = -1000000000;
    brv_user_box_data.zoom_position[2] = 12.345678f;
    brv_user_box_data.distance_per_rev[0] = 6.3512345f;
    // Comparing the whole block also catches a change in a field this test never names.
    const BrvUserBoxData before = brv_user_box_data;
    Open();
    EXPECT_EQ(Text(root(), "editZeroOffset"), "1234.57");
    EXPECT_EQ(Text(root(), "editZoomPos2"), "12.3457");
    // OK applies the page, so this is where rounded texts would overwrite exact values if
    // untouched fields were parsed again.
    Click(root(), "buttonOk");
    EXPECT_EQ(brv_user_box_data, before);
}

// The block keeps a quarter of the steps and half of the microsteps as whole numbers: 201 / 4 is
// 50, shown again as 200, and 7 / 2 is 3, shown as 6.
TEST_F(UserParamsDialogTest, StepperBytesKeepTheTruncatedQuarterAndHalf) {
    g_radio_last = 0;
    Open();
    Type(root(), "editStepsPerRev", "201");
    Type(root(), "editMicroSteps", "7");
    Type(root(), "editDistancePerRev", "5.08");
    Click(root(), "buttonApply");
    EXPECT_EQ(brv_user_box_data.steps_per_rev_div4[0], 50);
    EXPECT_EQ(brv_user_box_data.microsteps_div2[0], 3);
    EXPECT_FLOAT_EQ(brv_user_box_data.distance_per_rev[0], 5.08f);
    EXPECT_EQ(Text(root(), "editStepsPerRev"), "200");
    EXPECT_EQ(Text(root(), "editMicroSteps"), "6");

    // In inches the distance shows and reads in inches, kept in millimetres.
    g_units = DisplayUnits::Inch;
    Open();
    // The 5.08 mm stored above is 5.08 / 25.4 = 0.2 in, and the 0.5 in typed next is stored as
    // 12.7 mm.
    EXPECT_EQ(Text(root(), "editDistancePerRev"), "0.2");
    Type(root(), "editDistancePerRev", "0.5");
    Click(root(), "buttonOk");
    EXPECT_FLOAT_EQ(brv_user_box_data.distance_per_rev[0], 12.7f);
}

TEST_F(UserParamsDialogTest, TextsTheFieldCannotHoldKeepTheFieldsValue) {
    g_units = DisplayUnits::Millimetre;
    SetCountsPerMm(0, 1000);
    brv_user_box_data.machine_zero_offset[0] = 2500;
    brv_user_box_data.zoom_position[3] = 7.5f;
    brv_user_box_data.counts_per_360_q = 360000;
    // Taken after the setup, so the six refused entries below must leave every field of the block
    // as it stands here.
    const BrvUserBoxData before = brv_user_box_data;
    Open();
    Type(root(), "editZeroOffset", "1e7");            // ten billion counts: beyond 32 bits
    Type(root(), "editZoomPos3", "abc");              // no number
    Type(root(), "editStepsPerRev", "1024");          // 256 does not fit the byte
    Type(root(), "editMicroSteps", "-2");             // nor does -1
    Type(root(), "editAutoHomeVelocity", "nan");      // not finite
    Type(root(), "editCountsPer360", "99999999999");  // beyond 32 bits
    Click(root(), "buttonApply");
    EXPECT_EQ(brv_user_box_data, before);
    // Apply shows the page from the block again, so a refused text gives way to the value that was
    // kept: 2500 counts at 1000 per millimetre read 2.5.
    EXPECT_EQ(Text(root(), "editZeroOffset"), "2.5");
    EXPECT_EQ(Text(root(), "editZoomPos3"), "7.5");
    // These are the start-up values. The block holds 50 and 32, which show as 200 and 64.
    EXPECT_EQ(Text(root(), "editStepsPerRev"), "200");
    EXPECT_EQ(Text(root(), "editMicroSteps"), "64");
    EXPECT_EQ(Text(root(), "editCountsPer360"), "360000");

    // A lower fence above the upper one is the user's own choice.
    Type(root(), "editSwFencePlus", "-5");
    Type(root(), "editSwFenceMinus", "5");
    Click(root(), "buttonOk");
    // The limits are neither swapped nor clamped against each other: -5 mm becomes -5000 counts
    // and 5 mm becomes 5000.
    EXPECT_EQ(brv_user_box_data.sw_fence_plus[0], -5000);
    EXPECT_EQ(brv_user_box_data.sw_fence_minus[0], 5000);
}

TEST_F(UserParamsDialogTest, ZoomAndMachineFieldsGoIntoTheBlockAndReachFlashOnlyWithTheSave) {
    Open();
    Type(root(), "editZoomPos3", "12.5");
    Type(root(), "editZoomBacklash", "-0.25");
    Type(root(), "editHomeStartPos", "4");
    SetChecked(root(), "checkLampRs232", true);
    SetChecked(root(), "checkHomingEnabled", true);
    Choose(root(), "comboZeroingMethod", 4);
    // A sample of the user flash just behind the marker word, compared after OK to show that
    // applying the page leaves the flash alone.
    const uint32_t word_before = sim::Board::FlashUserWord(kUserDataMarkerWord + 1);
    Click(root(), "buttonOk");
    EXPECT_FLOAT_EQ(brv_user_box_data.zoom_position[3], 12.5f);
    EXPECT_FLOAT_EQ(brv_user_box_data.zoom_backlash, -0.25f);
    EXPECT_FLOAT_EQ(brv_user_box_data.zoom_park, 4.0f);
    EXPECT_TRUE(brv_user_box_data.lamp_rs232);
    // Homing and zeroing method are kept per axis and go to the selected one, while the zoom and
    // lamp values above have no axis index.
    EXPECT_TRUE(brv_user_box_data.homing_enabled[g_radio_last]);
    EXPECT_EQ(brv_user_box_data.zeroing_method[g_radio_last], 4);
    EXPECT_FLOAT_EQ(Item(1063).float_value, 12.5f);
    EXPECT_EQ(Item(1096).byte_value, 0x02);
    EXPECT_TRUE(Has(TakeLog(), "COMBO current select 4"));
    // OK also sends no parameter to the board. The new values stay in the program until the save.
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    EXPECT_EQ(sim::Board::FlashUserWord(kUserDataMarkerWord + 1), word_before);

    ASSERT_TRUE(SaveToFlash());
    // The copy's value is cleared first, so the 12.5 checked below can only have come from the
    // read.
    UserDataItem stored = Item(1063);
    stored.float_value = 0;
    ReadUserItem(stored);
    EXPECT_FLOAT_EQ(stored.float_value, 12.5f);
}

TEST_F(UserParamsDialogTest, TheCloseBoxKeepsThePageOnShowButNotTheAxesLeftBefore) {
    g_radio_last = 0;
    Open();
    const float zoom_position_before = brv_user_box_data.zoom_position[1];
    // Guards the last check: if the position were 9 already, dropping the typed text could not be
    // told from storing it.
    ASSERT_NE(zoom_position_before, 9.0f);
    Type(root(), "editAutoHomeVelocity", "30");
    SetChecked(root(), "radioAxisY", true);  // X's page is applied
    EXPECT_EQ(g_radio_last, 1);
    Type(root(), "editAutoHomeVelocity", "60");
    Type(root(), "editZoomPos1", "9");
    // QDialog routes its close box to reject(). The text typed on Y's page and the zoom position
    // are dropped, while X's 30 was stored when the radio moved to Y.
    dialog->reject();
    // The dialog object still exists here, so the timer has to be stopped by the closing itself,
    // not by the destructor.
    EXPECT_FALSE(dialog->IsTimerRunning());
    EXPECT_FLOAT_EQ(brv_user_box_data.auto_home_velocity_percent[0], 30.0f);
    EXPECT_FLOAT_EQ(brv_user_box_data.auto_home_velocity_percent[1], 0.0f);
    EXPECT_FLOAT_EQ(brv_user_box_data.zoom_position[1], zoom_position_before);
}

TEST_F(UserParamsDialogTest, FenceRowsShowForXYZOnlyAndTheRadioFollowsTheAxis) {
    const char* const fence_rows[] = {"checkSwFenceEnabled",   "editSwFencePlus",
                                      "buttonSwFencePlusHere", "labelSwFenceMinus",
                                      "editSwFenceMinus",      "buttonSwFenceMinusHere"};
    // Axis 3 is Q, which has motor fields but no software fence, so the steps field stays while
    // the fence rows go.
    g_radio_last = 3;
    Open();
    EXPECT_TRUE(Find<QRadioButton>(root(), "radioAxisQ")->isChecked());
    for (const char* name : fence_rows) EXPECT_FALSE(Visible(name)) << name;
    EXPECT_TRUE(Visible("editStepsPerRev"));
    EXPECT_EQ(dialog->TimerPeriodMs(), 10);

    SetChecked(root(), "radioAxisZ", true);
    for (const char* name : fence_rows) EXPECT_TRUE(Visible(name)) << name;
    SetChecked(root(), "radioAxisZoom", true);
    for (const char* name : fence_rows) EXPECT_FALSE(Visible(name)) << name;
    // Moving the radio writes the axis back to g_radio_last, where Zoom counts as 4.
    EXPECT_EQ(g_radio_last, 4);

    // Hidden fields never show.
    for (const char* name : {"editMemoryInitialized", "checkStartupZeroingEnabled", "editZoomAxis",
                             "editFlickDecel"}) {
        EXPECT_FALSE(Visible(name)) << name;
    }
    // An axis value of none of the four stage axes checks "Zoom".
    g_radio_last = 4;
    Open();
    EXPECT_TRUE(Find<QRadioButton>(root(), "radioAxisZoom")->isChecked());
}

TEST_F(UserParamsDialogTest, LabelsFollowUnitsAndParameterNumbers) {
    g_units = DisplayUnits::Millimetre;
    g_show_param_numbers = true;
    g_radio_last = 2;
    Open();
    // The number in brackets follows the selected axis: the zero offset is item 1014 for Y and
    // 1018 for Z, which is selected here.
    EXPECT_EQ(Text(root(), "labelZeroOffset"), "Zero Offset (mm)(P1018)");
    EXPECT_EQ(Text(root(), "labelZeroingMethod"), "Zeroing Method(P1006)");
    EXPECT_EQ(Text(root(), "labelSwFencePlus"), "SW Fence + (mm)(P1109)");
    EXPECT_EQ(Text(root(), "labelStepsPerRev"), "Steps Per Rev (Stp)(P1137)");
    EXPECT_EQ(Text(root(), "labelDistancePerRev"), "Distance Per Motor Revolution (mm)(P1151)");
    // Zoom positions take four numbers each: position 3 is item 1063, so position 10 is 1063 + 7 *
    // 4 = 1091.
    EXPECT_EQ(Text(root(), "labelZoomPos10"), "Zoom Pos 10(P1091)");
    EXPECT_EQ(Text(root(), "checkHomingEnabled"), "Auto Homing Enabled(P1001)");
    EXPECT_EQ(Text(root(), "labelCountsPer360"), "(c) per 360° of stage(P1159)");
    // Assistive tools read the accessible name, so it has to carry the same unit and number as the
    // visible label.
    EXPECT_EQ(Find<QLineEdit>(root(), "editZeroOffset")->accessibleName(),
              "Zero Offset (mm)(P1018)");

    g_units = DisplayUnits::Inch;
    g_show_param_numbers = false;
    Open();
    EXPECT_EQ(Text(root(), "labelSwFenceMinus"), "SW Fence - (in)");
    EXPECT_EQ(Text(root(), "labelDistancePerRev"), "Distance Per Motor Revolution (in)");
    g_units = DisplayUnits::AsStored;
    Open();
    EXPECT_EQ(Text(root(), "labelZeroOffset"), "Zero Offset (c)");
    // The distance is kept in millimetres, so its as-stored unit is mm, not counts like the zero
    // offset.
    EXPECT_EQ(Text(root(), "labelDistancePerRev"), "Distance Per Motor Revolution (mm)");
    const auto* combo = Find<QComboBox>(root(), "comboZeroingMethod");
    ASSERT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(2), "Ref Marks Distance Encoded");
}

TEST_F(UserParamsDialogTest, HereTakesTheLivePositionOfAHomedAxis) {
    g_radio_last = 0;
    g_offset[0] = 200;
    MoveTo(0, 1500);
    g_axis_homed[0] = true;
    Open();
    RunTimer(*dialog, 10);
    Click(root(), "buttonZeroOffsetHere");
    // Position less g_offset: 1500 - 200 = 1300.
    EXPECT_EQ(brv_user_box_data.machine_zero_offset[0], 1300);
    EXPECT_EQ(Text(root(), "editZeroOffset"), "1300");
    EXPECT_TRUE(Starting(TakeLog(), "pos ").empty());  // the zero offset logs nothing

    // The fence is taken relative to the zero offset the block holds; the
    // page shows the block again, so a zero offset typed but not applied is
    // not stored under the fence taken from the old one.
    MoveTo(0, 5000);
    Type(root(), "editZeroOffset", "500");
    Click(root(), "buttonSwFencePlusHere");
    EXPECT_EQ(Text(root(), "editZeroOffset"), "1300");
    // 5000 - 200 - 1300 = 3500. With the typed 500 it would have been 4300.
    EXPECT_EQ(brv_user_box_data.sw_fence_plus[0], 3500);
    EXPECT_EQ(Text(root(), "editSwFencePlus"), "3500");
    const std::vector<std::string> expected = {
        "pos 5000", "brv_user_box_data.machine_zero_offset[g_radio_last] 1300",
        "g_offset[g_radio_last] 200", "storing value as pos-g_offset-machine_zero_offset3500",
        "Setting selection to " +
            std::to_string(brv_user_box_data.zeroing_method[0])};  // loaded again
    // The list is compared whole and in order, so one extra line fails the test. The earlier
    // TakeLog() has already removed what opening the dialog wrote.
    EXPECT_EQ(TakeLog(), expected);
    Click(root(), "buttonSwFenceMinusHere");
    EXPECT_EQ(brv_user_box_data.sw_fence_minus[0], 3500);
    // The typed 500 was replaced when the page was shown again, so OK applies 1300.
    Click(root(), "buttonOk");
    EXPECT_EQ(brv_user_box_data.machine_zero_offset[0], 1300);
}

TEST_F(UserParamsDialogTest, HereIsRefusedForAnAxisNotHomed) {
    g_radio_last = 1;
    MoveTo(1, 4000);
    Open();
    const char* const buttons[] = {"buttonZeroOffsetHere", "buttonSwFencePlusHere",
                                   "buttonSwFenceMinusHere"};
    for (const char* name : buttons) {
        EXPECT_FALSE(Find<QPushButton>(root(), name)->isEnabled()) << name;
    }
    // Three ticks of the 10 ms timer must not switch the buttons on while the axis is not homed.
    RunTimer(*dialog, 30);
    for (const char* name : buttons) {
        EXPECT_FALSE(Find<QPushButton>(root(), name)->isEnabled()) << name;
    }
    // Called directly, past the disabled buttons: the handlers check homing themselves. Otherwise
    // the live position of 4000 would end up in the block.
    dialog->OnZeroOffsetHere();
    dialog->OnFenceHere(FenceSide::Plus);
    EXPECT_EQ(brv_user_box_data.machine_zero_offset[1], 0);
    EXPECT_EQ(brv_user_box_data.sw_fence_plus[1], 1000000000);

    // Homed, the buttons come on with the next tick; X, still not homed,
    // turns them off again on the switch.
    g_axis_homed[1] = true;
    RunTimer(*dialog, 10);
    for (const char* name : buttons) {
        EXPECT_TRUE(Find<QPushButton>(root(), name)->isEnabled()) << name;
    }
    // No tick runs between the switch and the check, so changing the axis has to update the
    // buttons at once.
    SetChecked(root(), "radioAxisX", true);
    EXPECT_FALSE(Find<QPushButton>(root(), "buttonZeroOffsetHere")->isEnabled());
}

// 1000 + 2000 + 2147483000 is 2147486000, which is 2353 more than a signed 32-bit integer holds,
// so the largest value is stored.
TEST_F(UserParamsDialogTest, AFenceFromHereFarBeyondTheRangeSaturates) {
    g_radio_last = 0;
    g_axis_homed[0] = true;
    MoveTo(0, 1000);
    brv_user_box_data.machine_zero_offset[0] = -2147483000;
    g_offset[0] = -2000;
    Open();
    // Needs no tick first: the axis was homed before Open(), and the buttons already take their
    // state when the dialog is built.
    Click(root(), "buttonSwFencePlusHere");
    EXPECT_EQ(brv_user_box_data.sw_fence_plus[0], 2147483647);  // never wrapped negative
}
