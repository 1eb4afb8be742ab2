// The stepper calculator ("Dialog") offscreen against the simulated board.
#include "config/stepper_calc_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "controller/board_connection.h"
#include "controller/user_data.h"
#include "params/shell_state.h"
#include "tests/config/config_dialog_test.h"

namespace {

constexpr int kX = 0, kY = 1, kZ = 2;
constexpr uint32_t kNewFirmware = 0x2060703;

// Prepares known stepper geometry and a new firmware, then opens the calculator on one axis. The
// dialog takes motor types and parameters from the g_params mirror, keeps the geometry in per-axis
// globals, and copies it in reduced form to the user data block. The tests compare all of these,
// and check that calculating never writes a board parameter.
class StepperCalcDialogTest : public ConfigDialogTest<StepperCalcDialog> {
protected:
    void SetUp() override {
        ConfigDialogTest::SetUp();
        // The geometry lives in globals that the dialog itself changes, so each test starts from
        // the same 6.35 mm, 200 steps and 64 microsteps on the first four axes.
        for (int axis = 0; axis < 4; ++axis) SetStepperScale(axis, 6.35f, 200, 64);
        g_total_fwversion = kNewFirmware;
    }
    // Only the mirror is changed. That is enough, because the dialog takes the motor type from
    // there when it opens.
    void SetMotorType(int axis, int code) { g_params[AxisParam(64, axis)] = code; }
    void OpenOn(int axis) {
        g_radio_last = axis;
        Open();
    }
    // Types into all three fields whatever the motor. On a servo axis the first one is the
    // voltage, and the other two are hidden.
    void Geometry(const char* lead, const char* steps, const char* microsteps) {
        Type(root(), "editLead", lead);
        Type(root(), "editStepsPerRev", steps);
        Type(root(), "editMicrosteps", microsteps);
    }
};

}  // namespace

TEST_F(StepperCalcDialogTest, LayoutFollowsTheMotorType) {
    // `first` covers the lead field with its label, `stepper` the steps and microsteps, and `calc`
    // the button with its results. The first field has two uses, a lead for steppers and a target
    // voltage for servos, so its label is part of the case.
    struct Case {
        int code;
        const char* title;
        bool first, stepper, calc;
        const char* first_label;
    };
    const char* lead = "Distance Stage moves for one revolution of motor(mm/rev)";
    const char* volts = "Motor Voltage At Target Velocity (V)";
    // clang-format off
    const Case cases[] = {
        {0, "Motor: Disabled",           false, false, false, lead},
        {1, "Motor: Brushed DC Servo",   true,  false, true,  volts},
        {2, "Motor: Brushless DC Servo", true,  false, true,  volts},
        {3, "Motor: Stepper",            true,  true,  true,  lead},
        {4, "Motor: Open Loop Stepper",  true,  true,  true,  lead},
        {6, "Motor: Disabled",           false, false, false, lead},  // no such motor
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The type must be set before opening, as the layout is chosen from it. Code 6 has no
        // motor and must look exactly like code 0.
        SetMotorType(kY, c.code);
        OpenOn(kY);
        EXPECT_EQ(dialog->windowTitle(), "Dialog");
        EXPECT_EQ(Text(root(), "labelMotorKind"), c.title);
        EXPECT_EQ(Visible("editLead"), c.first);
        EXPECT_EQ(Visible("labelLead"), c.first);
        EXPECT_EQ(Visible("editStepsPerRev"), c.stepper);
        EXPECT_EQ(Visible("labelMicrosteps"), c.stepper);
        EXPECT_EQ(Visible("buttonCalc"), c.calc);
        EXPECT_EQ(Visible("editTorque"), c.calc);
        EXPECT_EQ(Text(root(), "labelLead"), c.first_label);
        EXPECT_EQ(Find<QLineEdit>(root(), "editLead")->accessibleName(), c.first_label);
    }
}

TEST_F(StepperCalcDialogTest, CalcFiguresByMotorAndFirmware) {
    // The firmware values lie on both sides of the changes in formula. 0x20100 itself still uses
    // an old one: 1024 / 15 = 68.27, shown as 68. The two versions below it propose 1024
    // undivided, and the torque differs even between those two. Servos get no torque proposal, so
    // that text stays empty.
    struct Case {
        const char* name;
        int code;
        uint32_t firmware;
        const char* lead;
        const char* pv;
        const char* torque;
    };
    // P049 1000, P098 1000 counts/mm, P101 1000, P118 (holding torque) 5.
    // clang-format off
    const Case cases[] = {
        {"servo at 10 V",        1, kNewFirmware, "10", "384",     ""},
        {"stepper, > 0x20100",   3, kNewFirmware, "5",  "2560000", "150"},  // 200 x 1000 x 64 / 5
        {"stepper, 0x20100",     4, 0x20100,      "5",  "68",      "150"},  // 1024 / 15
        {"stepper, 0x2000C",     3, 0x2000C,      "5",  "1024",    "10"},
        {"stepper, 0x2000A",     3, 0x2000A,      "5",  "1024",    "1"},
    };
    // clang-format on
    g_params[49] = 1000;
    // P098, P101 and P118 belong to Y: they are P058, P061 and P078 moved up by 40. P049 is used
    // under the same number for this axis.
    g_params[98] = 1000;
    g_params[118] = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_params[101] = c.code == 1 ? 100 : 1000;
        g_total_fwversion = c.firmware;
        SetMotorType(kY, c.code);
        OpenOn(kY);
        Geometry(c.lead, "200", "64");
        Click(root(), "buttonCalc");
        EXPECT_EQ(Text(root(), "editPVNominal"), c.pv);
        EXPECT_EQ(Text(root(), "editTorque"), c.torque);
        // "Calc" also stores the geometry. On the servo axis the stored "lead" is really the 10 V
        // typed into the first field.
        EXPECT_EQ(g_leadscrew_lead[kY], std::stof(c.lead));
        EXPECT_TRUE(sim::Board::TakeParamWrites().empty());  // proposals only
    }
}

// A zero P049, P058 or P061 leaves a quotient undefined: the result names
// the parameter instead.
TEST_F(StepperCalcDialogTest, ZeroDivisorsShowWhichParameterIsZero) {
    struct Case {
        const char* name;
        int code;
        uint32_t firmware;
        // Index of the one parameter set to 0. The message names the number for the axis in use,
        // so P058 and P061 appear as P098 and P101 on Y.
        int zero;
        const char* pv;
        const char* torque;
    };
    // clang-format off
    const Case cases[] = {
        {"servo, P049",           1, kNewFirmware, 49,  "P049 is 0", ""},
        {"servo, P098",           2, kNewFirmware, 98,  "P098 is 0", ""},
        {"servo, P101",           1, kNewFirmware, 101, "P101 is 0", ""},
        {"stepper, old, P098",    3, 0x20100,      98,  "P098 is 0", "150"},
        {"stepper, P101",         3, 0x20100,      101, "68",        "P101 is 0"},
        {"stepper, new, P049",    3, kNewFirmware, 49,  "2560000",   "150"},  // P V without P049
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four values are set afresh each round, which also restores the one the previous case
        // cleared. The zero has to be put in after them, or it would be overwritten.
        g_params[49] = 1000;
        g_params[98] = 1000;
        g_params[101] = 1000;
        g_params[118] = 5;
        g_params[c.zero] = 0;
        g_total_fwversion = c.firmware;
        SetMotorType(kY, c.code);
        OpenOn(kY);
        Geometry("5", "200", "64");
        Click(root(), "buttonCalc");
        // The two results fail separately. For the old stepper formula a zero P098 spoils only the
        // P V figure and a zero P101 only the torque, while the other still shows its number.
        EXPECT_EQ(Text(root(), "editPVNominal"), c.pv);
        EXPECT_EQ(Text(root(), "editTorque"), c.torque);
    }
}

// "OK" takes the lead only within 0.001 to 30 mm; any other makes one
// display unit one microstep (12800, 200, 64) and marks the scale invalid.
TEST_F(StepperCalcDialogTest, OkChecksTheLeadRange) {
    // A refused lead becomes 12800 because 200 steps x 64 microsteps make 12800 microsteps per
    // revolution: 12800 / 12800 is one unit each. Both ends of the range, 0.001 and 30, are
    // accepted. A blank text counts as 0 and takes the axis default, 6.35 on X and 2.54 on Z, so
    // it is valid.
    struct Case {
        int axis;
        const char* lead;
        bool valid;
        float lead_taken;
    };
    // clang-format off
    const Case cases[] = {
        {kX, "35",     false, 12800.0f},
        {kX, "30",     true,  30.0f},
        {kX, "0.001",  true,  0.001f},
        {kX, "0.0009", false, 12800.0f},
        {kX, "-2",     false, 12800.0f},
        {kX, "",       true,  6.35f},  // 0 takes the default
        {kZ, " ",      true,  2.54f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lead);
        SetMotorType(c.axis, 3);
        OpenOn(c.axis);
        // 400 and 128 differ from the fallback 200 and 64, so the checks can tell whether the
        // typed values were kept or replaced along with a refused lead.
        Geometry(c.lead, "400", "128");
        Click(root(), "buttonOk");
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(g_calc_valid[c.axis], c.valid);
        EXPECT_EQ(g_leadscrew_lead[c.axis], c.lead_taken);
        EXPECT_EQ(g_steps_per_rev[c.axis], c.valid ? 400.0f : 200.0f);
        EXPECT_EQ(g_microsteps[c.axis], c.valid ? 128.0f : 64.0f);
        EXPECT_EQ(brv_user_box_data.distance_per_rev[c.axis], c.lead_taken);
        // The block holds steps divided by 4 and microsteps divided by 2: 400 and 128 become 100
        // and 64, the fallback 200 and 64 become 50 and 32.
        EXPECT_EQ(brv_user_box_data.steps_per_rev_div4[c.axis], c.valid ? 100 : 50);
        EXPECT_EQ(brv_user_box_data.microsteps_div2[c.axis], c.valid ? 64 : 32);
    }
}

// Calc, an axis change and the close box store the geometry (zero values
// take their defaults) without touching the scale's validity; each user
// data field holds its quotient in its byte.
TEST_F(StepperCalcDialogTest, GeometryIsStoredPerAxis) {
    SetMotorType(kZ, 3);
    SetMotorType(kX, 4);
    SetMotorType(kY, 1);
    // Set to false so that a "Calc" which marked the scale valid would be noticed. Only "OK" may
    // change this flag.
    g_calc_valid[kZ] = false;
    OpenOn(kZ);
    Geometry("", "201", "600");
    Click(root(), "buttonCalc");
    EXPECT_EQ(Text(root(), "editLead"), "2.54");
    EXPECT_EQ(g_leadscrew_lead[kZ], 2.54f);
    // 201 / 4 is 50.25 and the fraction is dropped.
    EXPECT_EQ(brv_user_box_data.steps_per_rev_div4[kZ], 50);
    EXPECT_EQ(brv_user_box_data.microsteps_div2[kZ], 255);  // 300 does not fit a byte
    EXPECT_FALSE(g_calc_valid[kZ]);

    Geometry("4", "200", "32");
    // The switch stores Z's typed geometry before X's is loaded, so Z keeps 4 mm while the field
    // already shows X's 6.35.
    SetChecked(root(), "radioAxisX", true);
    EXPECT_EQ(g_leadscrew_lead[kZ], 4.0f);
    EXPECT_EQ(g_microsteps[kZ], 32.0f);
    EXPECT_EQ(Text(root(), "editLead"), "6.35");

    Geometry("0", "0", "0");
    // Changed before the switch, as Y's values are read into the fields at that moment. The 16
    // also differs from the 64 that X's zero falls back to, so a value carried over from X would
    // show.
    g_microsteps[kY] = 16;
    SetChecked(root(), "radioAxisY", true);  // a servo axis
    EXPECT_EQ(g_leadscrew_lead[kX], 6.35f);
    EXPECT_EQ(g_steps_per_rev[kX], 200.0f);
    EXPECT_EQ(g_microsteps[kX], 64.0f);
    EXPECT_EQ(Text(root(), "editMicrosteps"), "16");  // its own, though hidden

    Type(root(), "editLead", "12");  // the servo's voltage, taken by "Calc"
    Click(root(), "buttonCalc");
    Type(root(), "editLead", "abc");  // no number: the last good value stays
    // The dialog is shown first because QDialog turns a close into reject() only while it is
    // visible.
    dialog->show();
    dialog->close();
    EXPECT_EQ(Text(root(), "editLead"), "12");
    EXPECT_EQ(brv_user_box_data.distance_per_rev[kY], 12.0f);
    // 16 / 2. The hidden fields of a servo axis are stored as well, so they must have been loaded
    // with that axis's own numbers.
    EXPECT_EQ(brv_user_box_data.microsteps_div2[kY], 8);
    // Y kept the validity it had before the dialog opened, although "Calc" and the close box both
    // stored its geometry.
    EXPECT_TRUE(g_calc_valid[kY]);
    EXPECT_EQ(g_radio_last, kY);
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
}
