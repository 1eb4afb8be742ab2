// The touch probe: its switch, poll and deflection estimate, and the
// "Touch Probe" dialog offscreen against the simulated board.
#include "config/touch_probe_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "infra/settings.h"
#include "infra/widgets/led_indicator.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"

namespace {

using Write = sim::Board::ParamWrite;

// Covers the probe's deflection estimate and the dialog built on it. Each test opens the dialog on
// a simulated board, with the write list and the log emptied first, so the lines and writes it
// finds come from the opening and what follows. Probe contact is simulated, and polling is driven
// by hand through OnTimer() or RunTimer(), which keeps the number of polls exact.
class TouchProbeTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        OpenBoardAsAtStartUp();
        // Opening the board may leave prompts behind. They are dropped so that tests can count
        // only those of the dialog.
        prompts.questions.clear();
    }
    void TearDown() override {
        dialog.reset();
        DialogTest::TearDown();
    }
    void Open() {
        // The old dialog is destroyed before the writes and the log are emptied, so nothing it
        // does on the way out is counted for the new one.
        dialog.reset();
        sim::Board::TakeParamWrites();
        TakeLog();
        dialog = std::make_unique<TouchProbeDialog>();
    }
    QWidget* root() const { return dialog.get(); }
    bool Lit(const char* name) const { return Find<LedIndicator>(root(), name)->isOn(); }

    // Only axis `axis` considered, with the given Vel x10 and Acc.
    static void OnlyAxis(int axis, int32_t velocity_x10, int32_t acceleration) {
        // Motor type 0 takes an axis out of the estimate. All are cleared first and the wanted one
        // is switched on afterwards, since the loop covers it too.
        for (int a = 0; a < kStageAxisCount; ++a) g_params[AxisParam(kParamMotorType, a)] = 0;
        g_params[AxisParam(kParamMotorType, axis)] = 1;
        g_params[AxisParam(61, axis)] = velocity_x10;
        g_params[AxisParam(62, axis)] = acceleration;
    }

    std::unique_ptr<TouchProbeDialog> dialog;
};

}  // namespace

// ---- The deflection estimate ------------------------------------------------

TEST_F(TouchProbeTest, DeflectionEstimateTakesTheLargestStopDistance) {
    // `text` is the distance in millimetres with three decimals, or question marks when a term
    // cannot be worked out. `cell` names the axis and the term that won: in these cases 1 goes
    // with the joystick term and 2 with the move term. Q is shown by its letter alone.
    struct Case {
        const char* name;
        std::function<void()> set_up;
        const char* text;
        const char* cell;
    };
    // The move term is v x v / (2 x a) plus the distance covered during the debounce time. For Z,
    // 100 mm/s at 1000 mm/s/s gives 5 mm, and 100 µs of debounce adds 0.01: 5.010, more than X's
    // 1.255. For Q, 200 mm/s at 100 mm/s/s gives 200 + 0.02. With a deceleration time of 200 at 50
    // mm/s the stop takes 0.5 x 200 / 50 = 2 mm, and 0.005 is added. That case has no acceleration
    // at all, so the time replaces it.
    const Case cases[] = {
        {"no axis considered",
         [] {
             for (int a = 0; a < kStageAxisCount; ++a) g_params[AxisParam(kParamMotorType, a)] = 0;
         },
         "0.000", "x0"},
        // 50 mm/s at 1000 mm/s/s stops in 1.25 mm; 20 x 5 µs at 50 mm/s adds 0.005 mm.
        {"move term", [] { OnlyAxis(0, 500, 1000); }, "1.255", "x2"},
        {"Z stops longest",
         [] {
             OnlyAxis(0, 500, 1000);
             g_params[AxisParam(kParamMotorType, 2)] = 3;
             g_params[AxisParam(61, 2)] = 1000;
             g_params[AxisParam(62, 2)] = 1000;
         },
         "5.010", "z2"},
        {"Q stops longest", [] { OnlyAxis(3, 2000, 100); }, "200.020", "q"},
        // A probe deceleration time D: the term is 0.5 x D / v.
        {"deceleration time",
         [] {
             OnlyAxis(1, 500, 0);
             g_params[kProbeDecelTimeParam] = 200;
         },
         "2.005", "y2"},
        // The joystick term is the debounce distance alone, as large as the
        // move term's: the first of two equal values stays.
        {"no acceleration", [] { OnlyAxis(1, 500, 0); }, "?????", "y1"},
        {"no velocity with a deceleration time",
         [] {
             OnlyAxis(0, 0, 1000);
             g_params[kProbeDecelTimeParam] = 10;
         },
         "?????", "x0"},
        // Open loop joystick: 0.0005 mm per micro-step, 20000 µsteps/s = 10
        // mm/s, 10 µsteps/s per 1000 µs cycle = 5 mm/s/s: 10 mm to stop.
        {"joystick term",
         [] {
             OnlyAxis(0, 100, 1000);
             g_params[1] = kOpenLoopJoystickBit;
             SetStepperScale(0, 1.0f, 200.0f, 10.0f);
         },
         "10.001", "x1"},
        {"joystick without a stepper calculation",
         [] {
             OnlyAxis(0, 100, 1000);
             g_params[1] = kOpenLoopJoystickBit;
         },
         "?????", "x2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases change global parameters and the stepper scale. Each round therefore starts
        // again from the board's values before the common baseline is laid over them.
        ResetParamState();
        ReadAllParams();
        RecomputeResolution();
        g_params[kProbeDebounceParam] = 20;
        g_params[kProbeDecelTimeParam] = 0;
        g_params[kParamControlCycle] = 1000;
        g_params[1] = 0;
        // Runs after the baseline so that a case can override it, for example with a deceleration
        // time or the joystick bit in P1.
        c.set_up();
        const DeflectionEstimate estimate = EstimateMaxDeflection();
        EXPECT_EQ(DeflectionText(estimate), c.text);
        EXPECT_EQ(DeflectionAxisText(estimate), c.cell);
        // The dialog must show the same two texts as the direct call, so both are checked under
        // identical parameters.
        Open();
        EXPECT_EQ(Text(root(), "editMaxDeflection"), c.text);
        EXPECT_EQ(Text(root(), "editMaxDeflectionAxis"), c.cell);
    }
}

// ---- The dialog --------------------------------------------------------------

TEST_F(TouchProbeTest, OpeningShowsTheParametersAndOptions) {
    // Trigger inversion uses one bit per input, starting at bit 0 for input 1, so input 2 must
    // stay unticked here.
    SetBoardParam(kProbeInputFlagsParam, 0x41 | 0x80);  // Invert Trig In 1, TP Disabled
    SetBoardParam(kProbeDebounceParam, -1);             // shown unsigned
    // Distance and velocity are stored in hundredths: 115 reads 1.15 and 2550 reads 25.50, with
    // two decimals kept.
    SetBoardParam(kProbeRetractDistanceParam, 115);
    SetBoardParam(kProbeRetractVelocityParam, 2550);
    // The probe options come from the settings and not from board parameters. No Pdamp entry is
    // written here, and its box is expected to be clear.
    WriteStagetuneSetting("TouchProbeIsTP200", "1");
    WriteStagetuneSetting("TouchProbePpoff", "1");
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Touch Probe");
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkInvertTrigIn1")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(root(), "checkInvertTrigIn2")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkTpDisabled")->isChecked());
    EXPECT_EQ(Text(root(), "editDebounceTime"), "4294967295");
    EXPECT_EQ(Text(root(), "editRetractDistance"), "1.15");
    EXPECT_EQ(Text(root(), "editRetractVelocity"), "25.50");
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkTp200")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(root(), "checkPdamp")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkPpoff")->isChecked());
    // Opening also copies the options into the globals that the code outside the dialog uses.
    EXPECT_TRUE(g_tp_is_tp200 && g_tp_ppoff && !g_tp_pdamp);
    EXPECT_EQ(Find<QLineEdit>(root(), "editTpDecelTime")->accessibleName(),
              "TP Decel Time (0 means use ACC)");
}

TEST_F(TouchProbeTest, RetractDistanceIsReadInSinglePrecisionAndTruncated) {
    struct Case {
        const char* typed;
        int32_t stored;
    };
    // The float nearest to 1.15 is about 1.14999998. Times 100 that is 114.999998, which truncates
    // to 114, and 0.29 becomes 28 in the same way. The float for 12.34 lies slightly above it and
    // gives 1234, while -0.5 is exact. Rounding, or reading the text in double precision, would
    // change these results.
    const Case cases[] = {{"1.15", 114}, {"0.29", 28}, {"12.34", 1234}, {"-0.5", -50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Open();
        Type(root(), "editRetractDistance", c.typed);
        // The velocity field is given the same text because it must follow the same conversion as
        // the distance.
        Type(root(), "editRetractVelocity", c.typed);
        Click(root(), "buttonOk");
        EXPECT_EQ(BoardParam(kProbeRetractDistanceParam), c.stored);
        EXPECT_EQ(BoardParam(kProbeRetractVelocityParam), c.stored);
    }
}

// "0.29" shown for 29 would read back as 28: an untouched field keeps 29.
TEST_F(TouchProbeTest, UntouchedHundredthsKeepTheirValue) {
    SetBoardParam(kProbeRetractDistanceParam, 29);
    Open();
    EXPECT_EQ(Text(root(), "editRetractDistance"), "0.29");
    Click(root(), "buttonOk");
    EXPECT_EQ(BoardParam(kProbeRetractDistanceParam), 29);
    // The text is converted only if it was edited, so merely opening the dialog and pressing OK
    // cannot shift a value by a hundredth.
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
}

TEST_F(TouchProbeTest, OkStoresOnlyWhatChangedAndSendsTheEnableSequence) {
    // Taken before the dialog changes the word, as the expected value is built from it.
    const int32_t flags_before = g_params[kProbeInputFlagsParam];
    // Starts from "0" so that the 1 found at the end can only have come from OK.
    WriteStagetuneSetting("TouchProbeIsTP200", "0");
    Open();
    SetChecked(root(), "checkInvertTrigIn3", true);
    SetChecked(root(), "checkTpLedActive", true);
    Type(root(), "editDebounceTime", "7");
    SetChecked(root(), "checkTp200", true);
    SetChecked(root(), "checkPdamp", true);
    Click(root(), "buttonOk");
    // Input 3 is bit 2 (0x04) and the active LED is 0x20. The mask keeps the low seven bits of the
    // earlier flags.
    EXPECT_EQ(BoardParam(kProbeInputFlagsParam), (flags_before & 0x7F) | 0x04 | 0x20);
    const std::vector<Write> writes = sim::Board::TakeParamWrites();
    ASSERT_EQ(writes.size(), 2u);  // P023 and P024; the others were unchanged
    EXPECT_EQ(writes[0].number, kProbeInputFlagsParam);
    EXPECT_EQ(writes[1], (Write{kProbeDebounceParam, 7}));
    // The complete log in its exact order. The mode number in the last line, 6, is the one read
    // back from the board's latch mode below.
    const std::vector<std::string> expected = {
        "enableTouchProbe enabled", "SLM 2-7",
        "loc_enableTouchProbe(true) is calling QBC_SetTouchProbe 6"};
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_TRUE(g_tp_enabled);
    EXPECT_EQ(ReadSettingInt("stagetune", "TouchProbeIsTP200", "0"), 1);
    // The Pdamp box was ticked too, but unlike the TP200 choice it is not saved to the settings.
    EXPECT_EQ(ReadSettingInt("stagetune", "TouchProbePdamp", "0"), 0);  // only read
    int mode = -1;
    QBC_GetLatchMode(0, 2, 2, &mode);
    EXPECT_EQ(mode, 6);
    EXPECT_FALSE(dialog->IsTimerRunning());
}

TEST_F(TouchProbeTest, OpenLoopJoystickWithTheProbeOnWarnsThenStores) {
    SetBoardParam(1, kOpenLoopJoystickBit);
    // With no flag set the probe counts as enabled, which together with the joystick bit is the
    // condition for the warning.
    SetBoardParam(kProbeInputFlagsParam, 0);
    Open();
    Type(root(), "editTpDecelTime", "3");
    Click(root(), "buttonOk");
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text,
              "We recommend that you do not use open loop joystick with touch probe enabled.  "
              "This is due to acceleration inaccuracies caused by mode switching during touch "
              "probe hits.");
    EXPECT_EQ(prompts.questions[0].caption, "Warning");
    EXPECT_EQ(prompts.questions[0].icon, PromptIcon::Warning);
    // The warning only informs: the values are stored all the same.
    EXPECT_EQ(BoardParam(kProbeDecelTimeParam), 3);

    prompts.questions.clear();
    Open();
    // The joystick bit is still set on the board. Ticking this box alone is enough to keep the
    // warning away.
    SetChecked(root(), "checkTpDisabled", true);
    Click(root(), "buttonOk");
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(TouchProbeTest, CancelStoresNothing) {
    Open();
    Type(root(), "editDebounceTime", "99");
    SetChecked(root(), "checkTp200", true);
    Click(root(), "buttonCancel");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Cancel leaves no trace on the board, in the log or in the globals, so the enable sequence is
    // not sent either.
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_FALSE(g_tp_is_tp200);
}

TEST_F(TouchProbeTest, TextsTheParametersCannotHoldAreRefused) {
    // Known starting values, since a refusal can only be recognised by the old number still being
    // there.
    SetBoardParam(kProbeDebounceParam, 20);
    SetBoardParam(kProbeRetractDistanceParam, 50);
    SetBoardParam(kProbeDecelTimeParam, 0);
    Open();
    Type(root(), "editDebounceTime", "-1");             // "%u" would wrap it
    Type(root(), "editRetractDistance", "3e7");         // three billion hundredths
    Type(root(), "editTpDecelTime", "abc");             // no number
    // The text is a proper float, but its hundredths, 429496729600, are far beyond a signed 32-bit
    // parameter. The board's 500 must stay, shown as 5.00.
    Type(root(), "editRetractVelocity", "4294967296");  // fine as a float: 429496729600
    Click(root(), "buttonOk");
    EXPECT_EQ(BoardParam(kProbeDebounceParam), 20);
    EXPECT_EQ(BoardParam(kProbeRetractDistanceParam), 50);
    EXPECT_EQ(BoardParam(kProbeDecelTimeParam), 0);
    EXPECT_EQ(BoardParam(kProbeRetractVelocityParam), 500);
    // Each refused field shows its last good value again, in its own format: whole numbers for the
    // times, two decimals for distance and velocity.
    EXPECT_EQ(Text(root(), "editDebounceTime"), "20");
    EXPECT_EQ(Text(root(), "editRetractDistance"), "0.50");
    EXPECT_EQ(Text(root(), "editTpDecelTime"), "0");
    EXPECT_EQ(Text(root(), "editRetractVelocity"), "5.00");
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(TouchProbeTest, SettingsTheBoardDidNotTakeAreReported) {
    Open();
    Type(root(), "editDebounceTime", "8");
    // The board is taken away after the typing, so the failure happens while OK writes.
    sim::Board::SetPresent(false);
    Click(root(), "buttonOk");
    // Restored ahead of the ASSERT below, which leaves the test at once when it fails. TearDown()
    // then still finds a board.
    sim::Board::SetPresent(true);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].caption, "Touch Probe");
    EXPECT_EQ(prompts.questions[0].text,
              "The touch probe settings could not all be written to the board.");
}

TEST_F(TouchProbeTest, WithoutTesterModeNothingPolls) {
    g_tester_mode = 0;
    Open();
    EXPECT_FALSE(dialog->IsTimerRunning());
    for (const char* name : {"buttonDisable", "buttonEnable", "editTriggerStatus"}) {
        // isHidden() tells whether the widget was hidden explicitly. isVisible() would be false
        // for every child here, as the dialog itself is not shown.
        EXPECT_TRUE(Find<QWidget>(root(), name)->isHidden()) << name;
    }
    SetChecked(root(), "checkLog", true);
    // The contact is held so that a poll would have something to report. Even OnTimer() called by
    // hand must then do nothing.
    sim::Board::SetProbeContact(sim::ProbeContact::Held);
    AdvanceClock(100);
    dialog->OnTimer();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_FALSE(Lit("ledTpActive"));
    EXPECT_FALSE(Lit("ledTpRetracting"));
}

TEST_F(TouchProbeTest, TesterModePollsAndLogsEachTrigger) {
    g_tester_mode = 1;
    // Moves X to a position other than zero, so that the trigger line shows a real coordinate:
    // 2500 counts appear as 2.5000.
    QBC_SetAxisPos(0, 0, 2500);
    AdvanceClock(20000);
    Open();
    EXPECT_EQ(dialog->TimerPeriodMs(), 1);
    EXPECT_FALSE(Find<QWidget>(root(), "buttonEnable")->isHidden());
    Click(root(), "buttonEnable");
    // Drops the lines written by switching the probe on, leaving only those of the polls.
    TakeLog();

    sim::Board::SetProbeContact(sim::ProbeContact::Tap);
    dialog->OnTimer();
    const std::vector<std::string> first = Starting(TakeLog(), "(tp beep),");
    ASSERT_EQ(first.size(), 1u);
    // The line starts with a running trigger number, from 0, followed by the axis positions.
    EXPECT_TRUE(first[0].starts_with("(tp beep),0,2.5000,0.0000,0.0000,")) << first[0];
    // The last field is the tick count of the poll. The comparison holds because the clock is not
    // advanced between the poll and this check.
    EXPECT_TRUE(first[0].ends_with("," + std::to_string(TickCount64()))) << first[0];
    EXPECT_EQ(Text(root(), "editTriggerStatus"), "0x00");  // re-armed by the poll

    RunTimer(*dialog, 20);
    sim::Board::SetProbeContact(sim::ProbeContact::Held);
    RunTimer(*dialog, 1);
    const std::vector<std::string> second = Starting(TakeLog(), "(tp beep),");
    // The log spans the 20 polls after the tap as well, so a single line also shows that polling
    // without a new contact reports nothing.
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].starts_with("(tp beep),1,")) << second[0];
    EXPECT_TRUE(Lit("ledTpActive"));

    // "Log" adds the status line of every poll.
    SetChecked(root(), "checkLog", true);
    RunTimer(*dialog, 1);
    const std::vector<std::string> status = TakeLog();
    // The contact is still held, yet only the status line appears: one contact is reported once,
    // not on every poll.
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(status[0].starts_with(std::to_string(TickCount64()) + ",")) << status[0];
}

TEST_F(TouchProbeTest, DisableSwitchesTheProbeOffAndOkKeepsItOff) {
    g_tester_mode = 1;
    Open();
    // Ticked before "Disable" is pressed, so the option is already set when the switch-off mode is
    // sent.
    SetChecked(root(), "checkPpoff", true);
    Click(root(), "buttonDisable");
    EXPECT_FALSE(g_tp_enabled);
    // Switching off logs the mode change first and the "disabled" line last, whereas switching on
    // begins with its "enabled" line.
    const std::vector<std::string> expected = {
        "SLM 2-8", "loc_enableTouchProbe(false) is calling QBC_SetTouchProbe 9",
        "enableTouchProbe disabled"};
    EXPECT_EQ(TakeLog(), expected);
    sim::Board::SetProbeContact(sim::ProbeContact::Held);
    RunTimer(*dialog, 5);
    EXPECT_FALSE(Lit("ledTpActive"));  // switched off, it does not trigger
    EXPECT_TRUE(Starting(TakeLog(), "(tp beep)").empty());

    // OK sends the sequence for the state the probe is in. After "Disable" that is the switch-off
    // again, so closing the dialog does not turn the probe back on.
    Click(root(), "buttonOk");
    EXPECT_FALSE(g_tp_enabled);
    EXPECT_TRUE(Has(TakeLog(), "loc_enableTouchProbe(false) is calling QBC_SetTouchProbe 9"));
}
