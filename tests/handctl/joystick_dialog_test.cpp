// The "Joystick" dialog offscreen against the simulated board: the
// controls each firmware offers, Apply and P001, the live tick with its
// output, and both calibrations with a scripted stick and with the
// simulated hand's own calibration round.
#include "handctl/joystick_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <array>
#include <memory>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "handctl/joystick_calibration.h"
#include "infra/widgets/led_indicator.h"
#include "lighting/lamp_control.h"
#include "lighting/lamp_panel.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/dialog_fixture.h"

namespace {

// Runs the joystick dialog without a user: a test prepares board parameters and globals, opens the
// dialog, works its controls by name and advances its timer by hand. Results are read from the
// widgets, the board's parameters, the list of parameter writes and the log. A calibration blocks
// inside the click on its button, so the stick is moved from the prompts.while_open hook, which
// runs while a question is open. Firmware version, joystick mode and parameters must be set before
// Open, since the dialog chooses and fills its controls from them.
constexpr uint32_t kNewest = 0x2060703;  // the simulated board's firmware
// Min, Center, Max of X, Y, Z; Q's range.
constexpr int kRangeParams[] = {35, 36, 37, 39, 40, 41, 43, 44, 45};
constexpr int kQRangeParams[] = {206, 207, 208};

// One axis's calibrated range in ADC counts. The comparison covers the three values together, so a
// failing test reports the whole range.
struct Range {
    int32_t minimum, centre, maximum;
    bool operator==(const Range&) const = default;
};
// gtest uses this to print a Range in a failure message; without it the raw bytes would be shown.
std::ostream& operator<<(std::ostream& out, const Range& r) {
    return out << "Min " << r.minimum << " Center " << r.centre << " Max " << r.maximum;
}

// The settings the board is running with for an axis, asked from the board itself. Entries 1 and 2
// are 0 while a calibration question is open, and the tests compare the whole array before and
// after to see that the settings were restored.
std::array<uint8_t, 3> LiveSettings(int axis) {
    std::array<uint8_t, 3> s{};
    QBC_GetJoyStickSpeed(0, axis, &s[0], &s[1], &s[2]);
    return s;
}

class JoystickDialogTest : public DialogFixture<JoystickDialog> {
protected:
    // The version has to be in place before the dialog is built. Taking the log first throws away
    // earlier lines, so what a test reads afterwards comes from this opening.
    void Open(uint32_t firmware = kNewest) {
        g_total_fwversion = firmware;
        TakeLog();
        DialogFixture::Open();
    }
    // Uses isHidden because the dialog is mostly not shown on screen: isVisible would then be
    // false for its children whether or not they were hidden on purpose.
    bool Shown(const char* name) const { return !Find<QWidget>(root(), name)->isHidden(); }
    // One tick is one 100 ms timer period, the period ControlsFollowTheFirmware checks.
    void Tick(int ticks = 1) { RunTimer(*dialog, 100 * ticks); }

    // The stick held at (x, y, z) for one tick.
    void Hold(int x, int y, int z) {
        // Analog channels 3, 4 and 5 carry X, Y and Z. The tick comes after the three are set, so
        // the dialog sees one consistent position.
        sim::Board::SetAnalog(3, x);
        sim::Board::SetAnalog(4, y);
        sim::Board::SetAnalog(5, z);
        Tick();
    }

    // The range parameters of X..Q as the board holds them.
    std::vector<int32_t> RangeParams() const {
        // Reads the board, not the mirror, so a before and after comparison shows what was really
        // stored.
        std::vector<int32_t> values;
        for (int number : kRangeParams) values.push_back(BoardParam(number));
        for (int number : kQRangeParams) values.push_back(BoardParam(number));
        return values;
    }
    static Range BoardRange(int axis) {
        const JoystickAxisParams& p = JoystickParamsOf(axis);
        return {BoardParam(p.minimum), BoardParam(p.centre), BoardParam(p.maximum)};
    }
};

// ---- Opening: what each firmware offers -------------------------------------

TEST_F(JoystickDialogTest, ControlsFollowTheFirmware) {
    // The rows pin down where controls appear: 0x20200 has just the older list, and 0x20201
    // replaces it with separate button lists. The last two rows share a firmware and differ in the
    // mode: a five-button stick gains the fifth button's controls and loses the function checks.
    struct Case {
        uint32_t firmware;
        uint8_t mode;  // bit 7: a five-button stick
        bool older, buttons, config2, functions, five, q_track;
    };
    // clang-format off
    const Case cases[] = {
        {0x20200,   0x80, true,  false, false, false, false, false},
        {0x20201,   0x80, false, true,  false, false, false, false},
        {0x20306,   0x80, false, true,  true,  true,  false, false},
        {0x2040B,   0x80, false, true,  true,  true,  false, true},
        {0x2050201, 0x00, false, true,  true,  true,  false, true},
        {0x2050201, 0x80, false, true,  true,  false, true,  true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firmware << " mode " << int(c.mode));
        // Set before opening, because the dialog asks for the mode while it opens.
        sim::Board::SetJoystickMode(c.mode);
        Open(c.firmware);
        EXPECT_EQ(dialog->windowTitle(), "Joystick");
        EXPECT_EQ(dialog->TimerPeriodMs(), 100);
        EXPECT_EQ(Shown("comboOlderConfig"), c.older);
        EXPECT_EQ(Shown("labelOlderConfig"), c.older);
        EXPECT_EQ(Shown("comboButton1"), c.buttons);
        EXPECT_EQ(Shown("comboButton3"), c.buttons);
        EXPECT_EQ(Shown("comboExpo"), c.buttons);
        EXPECT_EQ(Shown("check2Axis"), c.buttons);
        EXPECT_EQ(Shown("comboButtonConfig2_1"), c.config2);
        EXPECT_EQ(Shown("checkButtonFunction1"), c.functions);
        EXPECT_EQ(Shown("comboButton5"), c.five);
        EXPECT_EQ(Shown("comboButtonConfig2_4"), c.five);
        EXPECT_EQ(Shown("labelButton4"), c.five);
        EXPECT_EQ(Shown("ledButton5"), c.five);
        EXPECT_TRUE(Shown("ledButton3"));
        EXPECT_EQ(Shown("checkQTrack"), c.q_track);
        EXPECT_EQ(Shown("checkThrottle"), c.q_track);
        EXPECT_FALSE(Shown("checkOpenLoop"));  // no stepper axis
        const auto log = TakeLog();
        // The version is logged as a 0 followed by its hex digits, so 0x20200 appears as 020200.
        // The row 0x2040B lies on the boundary and must not log it.
        EXPECT_EQ(Has(log, "g_total_fwversion 0" + QString::number(c.firmware, 16).toStdString()),
                  c.firmware < 0x2040B);
        // Older firmware is not asked for its mode at all, which is why mode 0x80 still gives no
        // fifth button in the first four rows.
        EXPECT_EQ(Starting(log, "QBC_GetJoyStickMode:").size(), c.firmware >= 0x2050201 ? 2u : 0u);
    }
}

TEST_F(JoystickDialogTest, OpenLoopNeedsAStepperAxis) {
    SetBoardParam(1, int32_t(0x00010321 | kOpenLoop));
    Open(0x20306);
    EXPECT_FALSE(Shown("checkOpenLoop"));
    EXPECT_EQ(g_params[1] & int32_t(kOpenLoop), 0);  // cleared in the mirror
    EXPECT_FALSE(Find<QCheckBox>(root(), "checkOpenLoop")->isChecked());

    // Opening cleared the flag in the mirror, so the word is stored anew before the second
    // attempt.
    SetBoardParam(1, int32_t(0x00010321 | kOpenLoop));
    SetBoardParam(AxisParam(kParamMotorType, 2), 3);  // Z: stepper motor
    Open(0x20306);
    EXPECT_TRUE(Shown("checkOpenLoop"));
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkOpenLoop")->isChecked());
}

TEST_F(JoystickDialogTest, DisplayShowsTheParametersAndLabelsTheirNumbers) {
    // Y's rates word: invert flag, fine rate 12 in the second byte, coarse rate 34 in the lowest.
    SetBoardParam(3, int32_t(kRatesInvert | (12u << 8) | 34u));  // Y rates
    SetBoardParam(45, 1000);                                     // Z max
    SetBoardParam(209, 7);                                       // Q dead band
    // Buttons 2, 1, 3, 0, 1; "2 Axis Joystick", "Level Based Buttons";
    // Expo nibble 0: no selection; "Throttle Mode".
    SetBoardParam(1, int32_t(0x10000000u | (1u << 24) | (0u << 20) | 0x9000u | 0x312u));
    brv_user_box_data.joystick_button_function[2] = 4;
    g_joystick_enabled[1] = false;
    // The labels take their parameter numbers at opening, so the flag is set before Open here, and
    // the dialog is opened again after it is cleared below.
    g_show_param_numbers = true;
    Open();
    EXPECT_EQ(Text(root(), "editCoarseRateY"), "34");
    EXPECT_EQ(Text(root(), "editFineRateY"), "12");
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkInvertY")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(root(), "checkEnableY")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkEnableX")->isChecked());
    EXPECT_EQ(Text(root(), "editMaxZ"), "1000");
    EXPECT_EQ(Text(root(), "editDeadbandQ"), "7");
    // Read from the word's nibbles: 0x312 gives buttons 1 to 3 as 2, 1, 3 from the lowest nibble
    // up, bits 20 to 23 give button 4 its 0, and bits 24 to 27 give button 5 its 1.
    const int buttons[] = {2, 1, 3, 0, 1};
    for (int k = 0; k < 5; ++k) {
        const std::string name = "comboButton" + std::to_string(k + 1);
        EXPECT_EQ(Find<QComboBox>(root(), name.c_str())->currentIndex(), buttons[k]) << name;
    }
    // The nibble is the list index plus one, so 0 maps to -1, no selection, and the last entry,
    // index 14, is "Expo 15".
    EXPECT_EQ(Find<QComboBox>(root(), "comboExpo")->currentIndex(), -1);
    EXPECT_EQ(Find<QComboBox>(root(), "comboButtonConfig2_2")->currentText(), "Goto Here");
    EXPECT_TRUE(Find<QCheckBox>(root(), "check2Axis")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkLevelBased")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkThrottle")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(root(), "checkEnableZDp")->isChecked());
    EXPECT_EQ(Text(root(), "labelMaxX"), "Max (ADC_Counts)(P037)");
    EXPECT_EQ(Text(root(), "labelInvertX"), "Invert Direction(P002)");
    // The words stand in X's column; Y's label holds just the number, and is therefore empty once
    // numbers are switched off.
    EXPECT_EQ(Text(root(), "labelCenterY"), "(P040)");
    EXPECT_EQ(Text(root(), "labelDeadbandQ"), "(P209)");
    EXPECT_EQ(Find<QLineEdit>(root(), "editMaxX")->accessibleName(), "Max (ADC_Counts)(P037)");
    EXPECT_EQ(Find<QComboBox>(root(), "comboOlderConfig")->itemText(2),
              "B1:Axis-Lock    B2:Z Track      B3:Speed Toggle");
    EXPECT_EQ(Find<QComboBox>(root(), "comboExpo")->itemText(14), "Expo 15");

    g_show_param_numbers = false;
    Open();
    EXPECT_EQ(Text(root(), "labelMaxX"), "Max (ADC_Counts)");
    EXPECT_EQ(Text(root(), "labelCenterY"), "");
}

// ---- Apply ---------------------------------------------------------------------

TEST_F(JoystickDialogTest, ApplyPacksTheButtonWordOfNewFirmware) {
    Open();
    const int buttons[] = {3, 0, 2, 1, 3};
    for (int k = 0; k < 5; ++k) {
        Choose(root(), ("comboButton" + std::to_string(k + 1)).c_str(), buttons[k]);
        // The choices run 4, 3, 2, 1, 0 for buttons 1 to 5, so swapped or shifted entries would
        // show in the table checked at the end.
        Choose(root(), ("comboButtonConfig2_" + std::to_string(k + 1)).c_str(), 4 - k);
    }
    Choose(root(), "comboExpo", 2);  // "Expo 3"
    SetChecked(root(), "check2Axis", true);
    SetChecked(root(), "checkQTrack", true);
    SetChecked(root(), "checkEnableZDp", true);
    // Unchecked explicitly, so that bit 0x8000 cannot come from the state the dialog opened with.
    SetChecked(root(), "checkLevelBased", false);
    Click(root(), "buttonApply");
    // Together 0x83135203: buttons 1 to 3 in the low nibbles (3, 0, 2), flags 0x5000, Expo 3 at
    // bit 16, button 4 = 1 at bit 20, button 5 = 3 at bit 24, and the top bit for "Enable Z" DP.
    const uint32_t expected = 0x80000000u | (3u << 24) | (1u << 20) | (3u << 16) | 0x4000u |
                              0x1000u | (2u << 8) | (0u << 4) | 3u;
    EXPECT_EQ(uint32_t(BoardParam(1)), expected);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(brv_user_box_data.joystick_button_function[k], 5 - k);
}

TEST_F(JoystickDialogTest, ApplyOnOlderFirmwareStoresTheListIndex) {
    SetBoardParam(1, 1);
    Open(0x20200);
    EXPECT_EQ(Find<QComboBox>(root(), "comboOlderConfig")->currentIndex(), 1);
    Choose(root(), "comboOlderConfig", 4);
    Click(root(), "buttonApply");
    // On this firmware the whole of P001 is the list index, with no nibbles or flags: 1 opens
    // entry 1, and entry 4 is stored as 4.
    EXPECT_EQ(BoardParam(1), 4);
}

TEST_F(JoystickDialogTest, ApplyWritesWhatChangedAndRefusesWhatCannotBeStored) {
    Open();
    Type(root(), "editCoarseRateX", "300");  // low eight bits: 44
    SetChecked(root(), "checkInvertX", true);
    Type(root(), "editDeadbandZ", "25");
    Type(root(), "editMaxY", "5000000000");  // no 32-bit word: refused
    Type(root(), "editMinQ", "nan");
    SetChecked(root(), "checkEnableZ", false);
    Click(root(), "buttonApply");
    // Two writes in all: unchanged fields and refused entries cause none. The fine rate 10 is
    // carried over from the old word, because both rates share one parameter.
    const std::vector<Write> expected = {{2, int32_t(kRatesInvert | (10u << 8) | 44u)}, {46, 25}};
    EXPECT_EQ(sim::Board::TakeParamWrites(), expected);
    // A refused entry is replaced by the value the board still holds, so the display does not
    // disagree with it.
    EXPECT_EQ(Text(root(), "editMaxY"), QString::number(BoardParam(41)));
    EXPECT_EQ(Text(root(), "editMinQ"), QString::number(BoardParam(206)));
    // The enable boxes end up in g_joystick_enabled and not in a parameter, hence no third write
    // above.
    EXPECT_FALSE(g_joystick_enabled[2]);
    EXPECT_FALSE(g_joystick_enabled[3]);  // Q has no box: Apply clears its flag
    EXPECT_TRUE(g_joystick_enabled[0]);
}

// ---- The tick ---------------------------------------------------------------------

TEST_F(JoystickDialogTest, TickShowsTheStickItsButtonsAndDrivesTheOutput) {
    sim::Board::SetJoystickMode(0x80);
    Open();
    sim::Board::SetAnalog(3, 970);  // X fully over
    // Bit n stands for button n + 1: 0x12 has bits 1 and 4 set, so buttons 2 and 5 are pressed.
    sim::Board::SetJoystickButtons(0x12);
    Tick();
    EXPECT_EQ(Text(root(), "editCurrentX"), "970");
    EXPECT_EQ(Text(root(), "editCurrentY"), "512");
    EXPECT_EQ(Text(root(), "editVelocityX"), "100");
    EXPECT_FALSE(Find<LedIndicator>(root(), "ledButton1")->isOn());
    EXPECT_TRUE(Find<LedIndicator>(root(), "ledButton2")->isOn());
    EXPECT_TRUE(Find<LedIndicator>(root(), "ledButton5")->isOn());

    // The output bit 0x20 of the first byte follows the box; the laser keeps it.
    g_extern_out1 = 0x04;
    ToggleAccessibly(root(), "checkOutput");
    Tick();
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x20);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x04);
    EXPECT_EQ(Starting(TakeLog(), "Setting output high SetExternIO:"),
              std::vector<std::string>{"Setting output high SetExternIO:32,&0x20,32"});
    WriteLaserOutput(true);
    // The laser's bit 0x10 is added to the 0x20 already set. This works because both writers go
    // through the shared g_extern_out0; a writer with its own copy would drop the other's bit.
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x30);
    WriteLaserOutput(false);
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x20);
    EXPECT_EQ(g_extern_out0, 0x20);

    // Checked while the bit is already set: nothing is written.
    dialog = std::make_unique<JoystickDialog>();
    // The new dialog takes the box's state from the output bit that is still set.
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkOutput")->isChecked());
    // Clears the board's output directly, past the dialog. If a tick wrote the unchanged state
    // again, the byte would return to 0x20 and the check below would fail.
    QBC_SetExternIO(0, 0, 0);
    Tick(3);
    EXPECT_EQ(sim::Board::ExternOutput(0), 0);
    EXPECT_TRUE(Starting(TakeLog(), "Setting output").empty());

    SetChecked(root(), "checkOutput", false);
    Tick();
    EXPECT_EQ(g_extern_out0, 0);
    EXPECT_TRUE(Has(TakeLog(), "Setting output low SetExternIO:0,&0x20,0"));
}

TEST_F(JoystickDialogTest, ThreeButtonStickLightsItsButtonsAndFunctionChecks) {
    sim::Board::SetJoystickMode(0x00);
    // The second nibble, button 2, holds 2; the nibbles of buttons 1 and 3 are 0. A function box
    // is checked where the nibble is 0.
    SetBoardParam(1, 0x00010020);  // button 1 and 3 without firmware function
    Open(0x20306);
    sim::Board::SetJoystickButtons(0x05);
    Tick();
    EXPECT_TRUE(Find<LedIndicator>(root(), "ledButton1")->isOn());
    EXPECT_FALSE(Find<LedIndicator>(root(), "ledButton2")->isOn());
    EXPECT_TRUE(Find<LedIndicator>(root(), "ledButton3")->isOn());
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkButtonFunction1")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(root(), "checkButtonFunction2")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkButtonFunction3")->isChecked());
}

TEST_F(JoystickDialogTest, ExitStopsTheTimer) {
    Open();
    // Shown first, since an unshown dialog would pass the last check without Exit doing anything.
    dialog->show();
    Click(root(), "buttonExit");
    EXPECT_FALSE(dialog->IsTimerRunning());
    EXPECT_FALSE(dialog->isVisible());
}

// ---- "Calibrate" ---------------------------------------------------------------------

class CalibrateTest : public JoystickDialogTest {
protected:
    // With the round left on, the simulated hand would start moving the stick once it is
    // disengaged and disturb the positions the tests hold.
    void SetUp() override {
        JoystickDialogTest::SetUp();
        sim::Board::SetStickRound(false);  // the test's own hand
    }
    // "Calibrate" with the stick moved through `moves` while the question
    // is open, ending at `centre`.
    void Calibrate(const std::vector<std::array<int, 3>>& moves, std::array<int, 3> centre,
                   PromptAnswer answer = PromptAnswer::Ok) {
        prompts.answers = {answer};
        // The click below returns only after the question is answered, so the movement has to
        // happen in this hook. It captures copies because it stays stored in prompts after this
        // function returns.
        prompts.while_open = [this, moves, centre] {
            // The open question is already counted here, so 1 means the first one. The list must
            // be empty before Calibrate is called, or the stick will not move.
            if (prompts.questions.size() != 1) return;  // a later box is the report
            for (const auto& m : moves) Hold(m[0], m[1], m[2]);
            // Held last, because the position at the time of OK becomes the centre.
            Hold(centre[0], centre[1], centre[2]);
        };
        Click(root(), "buttonCalibrate");
    }
};

TEST_F(CalibrateTest, RecordsTheExtremesAndTheCentre) {
    // With Z disabled the expected range runs from 0 to twice the centre, at most 1024: a centre
    // of 400 gives 800, while 600 would give 1200 and is cut to 1024.
    struct Case {
        const char* name;
        bool z_enabled;
        bool two_axis;
        int z_centre;
        Range x, y, z;
    };
    // X and Y swept 80..950 and 60..990; Z as the case says.
    // clang-format off
    const Case cases[] = {
        {"all enabled", true, false, 512, {80, 510, 950}, {60, 515, 990}, {30, 512, 1000}},
        {"Z disabled, centred at 600", false, false, 600, {80, 510, 950}, {60, 515, 990}, {0, 600, 1024}},
        {"Z disabled, centred at 400", false, false, 400, {80, 510, 950}, {60, 515, 990}, {0, 400, 800}},
        {"2 axis joystick: Z copies Y", true, true, 512, {80, 510, 950}, {60, 515, 990}, {60, 515, 990}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        const auto live_x = LiveSettings(0);
        SetChecked(root(), "checkEnableZ", c.z_enabled);
        SetChecked(root(), "check2Axis", c.two_axis);
        const int z = c.z_centre;
        // The stick goes to one end of X or Y at a time. Z goes along to 30 and 1000 when enabled;
        // otherwise it rests at its centre throughout, so its range cannot come from movement.
        const std::vector<std::array<int, 3>> moves = {{80, 515, c.z_enabled ? 30 : z},
                                                       {950, 515, z},
                                                       {510, 60, z},
                                                       {510, 990, c.z_enabled ? 1000 : z}};
        // Q takes no part in this calibration, so its range must survive it.
        const std::vector<int32_t> q_before = {BoardParam(206), BoardParam(207), BoardParam(208)};
        Calibrate(moves, {510, 515, z});
        // A single box means that no failure report followed the question.
        EXPECT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].text,
                  "Move Joystick to all Extremes Then Center and hit OK");
        EXPECT_EQ(prompts.questions[0].caption, "Joystick Calibration");
        EXPECT_EQ(prompts.questions[0].buttons, PromptButtons::OkCancel);
        EXPECT_EQ(BoardRange(0), c.x);
        EXPECT_EQ(BoardRange(1), c.y);
        EXPECT_EQ(BoardRange(2), c.z);
        EXPECT_EQ(std::vector<int32_t>({BoardParam(206), BoardParam(207), BoardParam(208)}),
                  q_before);
        EXPECT_EQ(Text(root(), "editMaxY"), QString::number(c.y.maximum));  // displayed again
        // The speed settings are zeroed for the duration of the question; this shows that they
        // came back.
        EXPECT_EQ(LiveSettings(0), live_x);
        EXPECT_EQ(g_joy_state, 0);
        const auto log = TakeLog();
        char line[64];
        std::snprintf(line, sizeof line, "Max:%d Min:%d Center:%d", c.x.maximum, c.x.minimum,
                      c.x.centre);
        EXPECT_TRUE(Has(log, line));
        EXPECT_TRUE(Has(log, "g_joy_min[0]=510"));  // the current X reading
        // Empties the list so that the hook sees a count of 1 again in the next case.
        prompts.questions.clear();
    }
}

TEST_F(CalibrateTest, StickMovesNoAxisWhileTheQuestionIsOpen) {
    Open();
    const auto live = LiveSettings(1);
    prompts.answers = {PromptAnswer::Cancel};
    prompts.while_open = [this] {
        // The state is 1 while calibrating and must be back at 0 however the question is answered.
        EXPECT_EQ(g_joy_state, 1);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(LiveSettings(axis)[1], 0);
            EXPECT_EQ(LiveSettings(axis)[2], 0);
        }
        // The same position gives velocity 100 at the end of the test, so the 0 here comes from
        // the disengaged stick and not from a small deflection.
        Hold(512, 990, 512);
        EXPECT_EQ(Text(root(), "editVelocityY"), "0");
    };
    const std::vector<int32_t> before = RangeParams();
    Click(root(), "buttonCalibrate");
    EXPECT_EQ(RangeParams(), before);  // Cancel: nothing written
    EXPECT_EQ(LiveSettings(1), live);
    EXPECT_EQ(g_joy_state, 0);
    Hold(512, 990, 512);
    EXPECT_EQ(Text(root(), "editVelocityY"), "100");  // the stick works again
}

TEST_F(CalibrateTest, AStickThatNeverMovesIsReportedAndNothingStored) {
    Open();
    const auto live = LiveSettings(0);
    const std::vector<int32_t> before = RangeParams();
    // Discards the writes recorded so far, so the list checked below holds those of the
    // calibration alone.
    sim::Board::TakeParamWrites();
    // The one sample is 512 for X, Y and Z, so minimum, centre and maximum coincide. X is the
    // first axis checked and the one named in the report.
    Calibrate({}, {512, 512, 512});
    ASSERT_EQ(prompts.questions.size(), 2u);
    EXPECT_EQ(prompts.questions[1].caption, "Joystick Calibration");
    EXPECT_NE(prompts.questions[1].text.find("X axis gave no usable range"), std::string::npos);
    EXPECT_EQ(RangeParams(), before);
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    EXPECT_EQ(LiveSettings(0), live);

    // OK before any sample was taken: nothing to store either.
    prompts.questions.clear();
    prompts.answers = {PromptAnswer::Ok};
    // Without a hook no tick runs while the box is open, so the recorded extremes stay empty.
    prompts.while_open = nullptr;
    Click(root(), "buttonCalibrate");
    EXPECT_EQ(prompts.questions.size(), 2u);
    EXPECT_EQ(RangeParams(), before);
}

// ---- "Calibrate Long" ---------------------------------------------------------------------

class CalibrateLongTest : public CalibrateTest {
protected:
    // Per question the stick is held as `hold` says (channel, low, high),
    // a tremor between low and high.
    struct Hold3 {
        int low[3], high[3];
    };
    void CalibrateLong(const std::vector<Hold3>& holds, std::deque<PromptAnswer> answers) {
        prompts.answers = answers;
        prompts.while_open = [this, holds] {
            // The open question is already in the list, so its index is the size less one.
            const size_t question = prompts.questions.size() - 1;
            // A question beyond the script, such as the failure report, leaves the stick as it
            // was.
            if (question >= holds.size()) return;
            for (int axis = 0; axis < 3; ++axis) {
                sim::Board::ScriptStick(3 + axis, holds[question].low[axis],
                                        holds[question].high[axis]);
            }
            // Half a second of samples per question, enough to see both ends of the tremor.
            Tick(5);
        };
        Click(root(), "buttonCalibrateLong");
    }
    // A small tremor around 512 for the axes that are not being asked about.
    static Hold3 AtRest() { return {{510, 510, 510}, {514, 514, 514}}; }
    static Hold3 Axis(int axis, int low, int high) {
        Hold3 h = AtRest();
        h.low[axis] = low;
        h.high[axis] = high;
        return h;
    }
};

TEST_F(CalibrateLongTest, SamplesEachHeldEnd) {
    struct Case {
        const char* name;
        int min_low, min_high, max_low, max_high;
        Range expected;
    };
    // The inner edge of a tremor counts, so the held end can be reached every time: 95 to 105
    // gives minimum 105, and 890 to 900 gives maximum 890. A reversed stick reads high at its
    // minimum, so the two ends change places: 100 to 120 gives 120 and 900 to 910 gives 900.
    const Case cases[] = {
        {"normal", 95, 105, 890, 900, {105, 502, 890}},
        {"reversed", 900, 910, 100, 120, {120, 502, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        const auto live_z = LiveSettings(2);
        std::vector<Hold3> holds;
        for (int axis = 0; axis < 3; ++axis) {
            // The order must match the questions: minimum then maximum, for X, Y and Z in turn.
            holds.push_back(Axis(axis, c.min_low, c.min_high));
            holds.push_back(Axis(axis, c.max_low, c.max_high));
        }
        // The final hold is the centre, for the three axes at once; 500 to 504 gives the expected
        // 502.
        holds.push_back({{500, 500, 500}, {504, 504, 504}});
        // Seven answers: two ends for three axes, plus the centre.
        CalibrateLong(holds, std::deque<PromptAnswer>(7, PromptAnswer::Ok));
        ASSERT_EQ(prompts.questions.size(), 7u);
        EXPECT_EQ(prompts.questions[0].text,
                  "Hold X axis Joystick at minimum.  Do not release until next prompt. Press OK");
        EXPECT_EQ(prompts.questions[5].text,
                  "Hold Z axis Joystick at maximum.  Do not release until next prompt. Press OK");
        EXPECT_EQ(prompts.questions[6].text, "Center Joystick then press OK");
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(BoardRange(axis), c.expected) << axis;
        EXPECT_EQ(Text(root(), "editMinZ"), QString::number(c.expected.minimum));
        EXPECT_EQ(LiveSettings(2), live_z);
        prompts.questions.clear();
    }
}

TEST_F(CalibrateLongTest, TwoAxisJoystickCopiesYToZ) {
    Open();
    SetChecked(root(), "check2Axis", true);
    // Z is not asked about, which leaves 2 * 2 + 1 = 5 questions. Y's centre lies at 400 to 404,
    // away from the others, so a Z range computed from its own readings would not match the copy.
    CalibrateLong({Axis(0, 95, 105),
                   Axis(0, 890, 900),
                   Axis(1, 50, 60),
                   Axis(1, 950, 960),
                   {{500, 400, 500}, {504, 404, 504}}},
                  std::deque<PromptAnswer>(5, PromptAnswer::Ok));
    ASSERT_EQ(prompts.questions.size(), 5u);
    EXPECT_EQ(prompts.questions[4].text, "Center Joystick then press OK");
    EXPECT_EQ(BoardRange(1), (Range{60, 402, 950}));
    EXPECT_EQ(BoardRange(2), BoardRange(1));
}

TEST_F(CalibrateLongTest, CancelAtTheThirdQuestionChangesNothing) {
    Open();
    const std::vector<int32_t> before = RangeParams();
    const auto live = LiveSettings(0);
    sim::Board::TakeParamWrites();
    // Both ends of X are sampled by the time of Cancel, yet nothing may be stored: the ranges are
    // written after the last question, not axis by axis.
    CalibrateLong({Axis(0, 95, 105), Axis(0, 890, 900), Axis(1, 95, 105)},
                  {PromptAnswer::Ok, PromptAnswer::Ok, PromptAnswer::Cancel});
    EXPECT_EQ(prompts.questions.size(), 3u);
    EXPECT_EQ(RangeParams(), before);
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    EXPECT_EQ(LiveSettings(0), live);
    // X is moved fully over after the cancel, to show that the stick drives its axis again.
    sim::Board::SetAnalog(3, 970);
    Tick();
    EXPECT_EQ(Text(root(), "editVelocityX"), "100");  // the stick works again
}

TEST_F(CalibrateLongTest, AStickThatNeverMovesIsReportedAndNothingStored) {
    Open();
    const std::vector<int32_t> before = RangeParams();
    const auto live = LiveSettings(1);
    sim::Board::TakeParamWrites();
    // The hold has no tremor and is the same for each question, so both ends equal the centre. The
    // eighth answer closes the report.
    CalibrateLong(std::vector<Hold3>(7, {{512, 512, 512}, {512, 512, 512}}),
                  std::deque<PromptAnswer>(8, PromptAnswer::Ok));
    ASSERT_EQ(prompts.questions.size(), 8u);
    EXPECT_NE(prompts.questions[7].text.find("no usable range"), std::string::npos);
    EXPECT_EQ(RangeParams(), before);
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    EXPECT_EQ(LiveSettings(1), live);
}

// ---- The simulated hand, as a user meets it ----------------------------------------

// The simulator's own hand runs its calibration round once the stick is
// disengaged: a user who waits for the round before OK, and who answers
// each hold question within the hold time, gets real ranges.
TEST_F(JoystickDialogTest, BothCalibrationsComputeRealRangesWithTheSimulatedHand) {
    Open();
    prompts.answers = {PromptAnswer::Ok};
    prompts.while_open = [this] { Tick(200); };  // 20 s: the whole round
    Click(root(), "buttonCalibrate");
    for (int axis = 0; axis < 3; ++axis) {
        const Range r = BoardRange(axis);
        // One-sided limits, because "Calibrate" keeps the furthest readings it saw, and a tremor
        // may carry them past the held ends.
        EXPECT_LE(r.minimum, 96) << axis;
        EXPECT_GE(r.maximum, 932) << axis;
        EXPECT_NEAR(r.centre, 514, 4) << axis;
    }
    EXPECT_EQ(sim::Board::StickRoundPosition(), -1);  // let go again

    sim::Board::SetAnalog(3, 512);  // a round starts from wherever the stick rests
    prompts.questions.clear();
    prompts.answers = std::deque<PromptAnswer>(7, PromptAnswer::Ok);
    // Ten ticks are short enough to answer while the hand still holds the end in question; a
    // longer wait would sample the hand on its way to the next one.
    prompts.while_open = [this] { Tick(10); };  // a second per question
    Click(root(), "buttonCalibrateLong");
    ASSERT_EQ(prompts.questions.size(), 7u);
    for (int axis = 0; axis < 3; ++axis) {
        const Range r = BoardRange(axis);
        // Limits on both sides here, since this calibration takes an inner edge of the held end
        // rather than the furthest reading.
        EXPECT_NEAR(r.minimum, 96, 4) << axis;
        EXPECT_NEAR(r.maximum, 932, 4) << axis;
        EXPECT_NEAR(r.centre, 514, 4) << axis;
    }
}

}  // namespace
