// The main window offscreen on the simulated board, its fields and toggles:
// every field named by its label, tool tips, and radios and boxes that run
// their command however they change.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/panel_rules.h"
#include "app/panel_widgets.h"
#include "app/tool_tip.h"
#include "controller/motion_primitives.h"
#include "infra/clock.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/app/main_window_fixture.h"

namespace {

// Every edit field is reached through its label: the label's buddy is the
// field, and the name a screen reader hears is the label's text. The
// per-axis readouts have no label; they sit beside their readout-zero
// buttons and carry the button's text.
void ExpectEveryFieldNamedByItsLabel(const QWidget& window, const char* state) {
    // The state text goes into the failure messages, because the same check runs several times in
    // one test. An ASSERT in here leaves only this function, not the test that called it.
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    const QList<QLineEdit*> fields = window.findChildren<QLineEdit*>();
    // A fixed total of 32 keeps the loop from passing on an empty or shortened list, and makes a
    // newly added field show up here.
    EXPECT_EQ(fields.size(), 21 + 2 + 4 + 5) << state;
    for (QLineEdit* field : fields) {
        const QString name = field->objectName();
        QStringList label_texts;
        for (const QLabel* label : labels) {
            // A label knows its buddy but a field does not know its label, so the search runs over
            // all the labels. Gathering every match lets the check below catch a field with two
            // labels as well as one with none.
            if (label->buddy() == field) label_texts << label->text();
        }
        QString expected;
        if (name.startsWith("editAxis")) {
            EXPECT_TRUE(label_texts.isEmpty()) << state << ": " << name.toStdString();
            // mid(8) drops the eight letters of "editAxis": "editAxisZoom" leads to
            // "buttonZeroZoom", whose text "Zm" is then the expected name. The widget names must
            // keep this pairing.
            const auto* button = window.findChild<QPushButton*>("buttonZero" + name.mid(8));
            ASSERT_NE(button, nullptr) << name.toStdString();
            expected = button->text();
        } else {
            ASSERT_EQ(label_texts.size(), 1) << state << ": " << name.toStdString();
            expected = label_texts.front();
        }
        // Without this check, a blank label and a blank accessible name would agree and pass.
        EXPECT_FALSE(expected.isEmpty()) << state << ": " << name.toStdString();
        EXPECT_EQ(field->accessibleName(), expected) << state << ": " << name.toStdString();
        // The name is asked for a second time through the accessibility interface, the way a
        // screen reader gets it, because the property alone does not prove what is reported. Qt
        // owns the interface, so it is not deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(accessible, nullptr) << name.toStdString();
        EXPECT_EQ(accessible->text(QAccessible::Name), expected)
            << state << ": " << name.toStdString();
    }
}

}  // namespace

TEST_F(MainWindowTest, EveryControlCarriesItsLabel) {
    sim::Board::SetPresent(false);  // the form's own texts: nothing refreshes them
    Open();
    struct Control {
        const char* name;
        const char* text;
        bool shown;
    };
    // The last column tells whether the button is shown when the window opens. A hidden button
    // must still exist and carry its text, since the window may show it later: Home appears once
    // the Zoom axis is selected.
    const Control controls[] = {
        {"radioAxisX", "X", true},
        {"radioAxisY", "Y", true},
        {"radioAxisZ", "Z", true},
        {"radioAxisQ", "Q", true},
        {"radioAxisZoom", "Zoom", true},
        {"radioUnitsMm", "(mm)", true},
        {"radioUnitsIn", "(in)", true},
        {"radioUnitsAsStored", "As Stored", true},
        {"checkDisplayParamNumber", "Display Param Number", true},
        {"buttonApply", "Apply", true},
        {"buttonZeroX", "X", true},
        {"buttonZeroY", "Y", true},
        {"buttonZeroZ", "Z", true},
        {"buttonZeroQ", "Q", true},
        {"buttonZeroZoom", "Zm", true},
        {"buttonExit", "Exit", true},
        {"buttonSaveToFlash", "Save To Flash", true},
        {"buttonDelNewFlash", "Del New Flash", true},
        {"buttonReRead", "Re-Read", false},
        {"buttonLoadFromFile", "Load From File", true},
        {"buttonSaveToFile", "Save To File", true},
        {"buttonReset", "Reset", true},
        {"buttonClearCount", "Clear Count", true},
        {"buttonGoto", "Goto", true},
        {"buttonContinuousGoto", "Continuous Goto", true},
        {"buttonStop", "Stop", true},
        {"buttonAutoHome", "Auto Home", true},
        {"buttonHome", "Home", false},
        {"buttonContinuousHome", "Continuous Home", false},
        {"button4AxisGoto", "4 Axis Goto", true},
        {"buttonCircularGoto", "Circular Goto", true},
        {"buttonStatus", "Status", true},
        {"buttonZoom", "Zoom", true},
        {"buttonLamp", "Lamp", true},
        {"buttonGpio", "GPIO", true},
        {"buttonJoystick", "Joystick", true},
        {"buttonTrackball", "Trackball", true},
        {"buttonEncoder", "Encoder", true},
        {"buttonMotor", "Motor", true},
        {"buttonCalc", "Calc", true},
        {"buttonUserParam", "User param", true},
        {"buttonTouchProbe", "Touch Probe", true},
        {"buttonSystem", "System", true},
        {"buttonSwFence", "SW Fence", false},
        {"buttonCopySettings", "Copy Settings", false},
        {"buttonVideo", "Video", true},
    };
    for (const Control& control : controls) {
        const auto* button = Find<QAbstractButton>(control.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), control.text) << control.name;
        // isHidden tells the button's own state. isVisible would also depend on whether the
        // windows around it are shown.
        EXPECT_EQ(!button->isHidden(), control.shown) << control.name;
        EXPECT_TRUE(button->isEnabled()) << control.name;
    }
    EXPECT_TRUE(Find<QPushButton>("buttonExit")->isDefault());
    for (const char* readout : {"editPosition", "editFollowingError", "editVelocity",
                                "editMaxFollowing", "editAxisX", "editAxisZoom"}) {
        EXPECT_TRUE(Edit(readout)->isReadOnly()) << readout;
    }
    EXPECT_FALSE(Edit("editTarget")->isReadOnly());
    // The labels carry no unit here. Once a unit is chosen the text grows, as in "Position (mm)".
    EXPECT_EQ(LabelText("labelVelPercent"), "Vel %");
    EXPECT_EQ(LabelText("labelTarget"), "Target");
    EXPECT_EQ(LabelText("labelPosition"), "Position");
    EXPECT_EQ(LabelText("labelFollowingError"), "Following Error");
    EXPECT_EQ(LabelText("labelVelocity"), "Velocity");
    EXPECT_EQ(LabelText("labelMaxFollowing"), "Max Following");
    ExpectEveryFieldNamedByItsLabel(*window, "form");
}

// Unit and parameter-number changes rewrite the label texts, and the accessible names have to
// follow. The check is therefore repeated after each change and not just at start-up.
TEST_F(MainWindowTest, EveryEditFieldIsNamedByItsLabelInEveryUnitMode) {
    Open();
    ExpectEveryFieldNamedByItsLabel(*window, "start-up");
    Click("radioUnitsMm");
    ExpectEveryFieldNamedByItsLabel(*window, "(mm)");
    Click("radioUnitsIn");
    ExpectEveryFieldNamedByItsLabel(*window, "(in)");
    Click("radioAxisZoom");
    Find<QCheckBox>("checkDisplayParamNumber")->click();
    // Each axis has its own block of 40 parameters. P is number 50 for X, so for Zoom, axis 4, it
    // is 50 + 4 * 40 = 210.
    EXPECT_EQ(Edit("editP")->accessibleName(), "P(P210)");
    ExpectEveryFieldNamedByItsLabel(*window, "parameter numbers");
}

// Each row of the parameter panel finds its field and label in the form
// through the widget-name table, and the label shows the row's text.
TEST_F(MainWindowTest, EveryPanelRowIsWiredToItsFieldAndLabel) {
    Open();
    Click("radioUnitsMm");
    for (const ParamField& field : ParamFields()) {
        // A null result means a parameter row has no entry in the name table. The ASSERT stops
        // there because the lines below read through the pointer.
        const PanelWidgetNames* names = FindPanelWidgets(field.number);
        ASSERT_NE(names, nullptr) << "P" << int{field.number};
        QLineEdit* edit = Edit(names->edit);
        auto* label = Find<QLabel>(names->label);
        ASSERT_TRUE(edit && label) << names->edit;
        EXPECT_EQ(label->buddy(), edit) << names->label;
        // The expected text is built for the axis selected now, since a row's label can depend on
        // it.
        EXPECT_EQ(label->text().toStdString(), PanelLabelText(field, g_radio_last)) << names->label;
    }
}

TEST_F(MainWindowTest, ToolTipFailuresAreLogged) {
    QWidget dialog;
    auto* control = new QLineEdit(&dialog);
    // Drops the lines logged so far, so the list compared at the end holds just the tool tip
    // failures.
    TakeLog();
    // The arguments are control, dialog and text. A missing dialog logs "1b", a missing control
    // "2", and an empty or null text "1c"; each returns null and sets no tip.
    EXPECT_EQ(AddToolTip(control, nullptr, "tip"), nullptr);
    EXPECT_EQ(AddToolTip(nullptr, &dialog, "tip"), nullptr);
    EXPECT_EQ(AddToolTip(control, &dialog, ""), nullptr);
    EXPECT_EQ(AddToolTip(control, &dialog, nullptr), nullptr);
    EXPECT_TRUE(control->toolTip().isEmpty());
    EXPECT_EQ(AddToolTip(control, &dialog, "tip"), control);
    EXPECT_EQ(control->toolTip(), "tip");
    // Four failed calls give four lines in call order. The successful call adds none.
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"TT Fail 1b", "TT Fail 2", "TT Fail 1c", "TT Fail 1c"}));
}

// A radio can be changed by a screen reader, by setChecked or by a click. The test mixes the first
// two and expects the same command to run: apply the fields in the old unit, then show them in the
// new one.
TEST_F(MainWindowTest, UnitRadiosRunTheirCommandHoweverTheyAreChecked) {
    Open();
    auto* mm = Find<QRadioButton>("radioUnitsMm");
    auto* in = Find<QRadioButton>("radioUnitsIn");
    auto* as_stored = Find<QRadioButton>("radioUnitsAsStored");

    ToggleAccessibly(mm);
    EXPECT_TRUE(mm->isChecked());
    EXPECT_FALSE(as_stored->isChecked());
    EXPECT_EQ(g_units, DisplayUnits::Millimetre);
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (mm)");
    EXPECT_EQ(LabelText("labelPosition"), "Position (mm)");

    Type("editContinuationZone", "12.7");
    // The 12.7 typed in millimetres must be stored before the unit changes: 12.7 * 1000 = 12700.
    // The field then shows 12700 / 25400 = 0.5 inches. Converting in the other order would read
    // 12.7 as inches.
    in->setChecked(true);
    EXPECT_EQ(g_units, DisplayUnits::Inch);
    EXPECT_EQ(g_params[55], 12700);  // applied in the units left
    EXPECT_EQ(Text("editContinuationZone"), "0.5");
    EXPECT_EQ(Edit("editContinuationZone")->accessibleName(), "Continuation Zone (in)");

    ToggleAccessibly(in);  // the checked radio stays checked: nothing changes
    EXPECT_TRUE(in->isChecked());
    EXPECT_EQ(g_units, DisplayUnits::Inch);

    Type("editContinuationZone", "1");
    ToggleAccessibly(as_stored);
    EXPECT_EQ(g_units, DisplayUnits::AsStored);
    // 1 inch is stored as 25400, and "As Stored" shows that number unconverted.
    EXPECT_EQ(g_params[55], 25400);
    EXPECT_EQ(Text("editContinuationZone"), "25400");
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (c)");
}

TEST_F(MainWindowTest, AxisRadiosAndTheParamNumberBoxRunTheirCommandHoweverTheyChange) {
    Open();
    Type("editP", "130");
    // Leaving X first writes the typed 130 to X's P, number 50. Only then is the panel filled from
    // Y's P, number 50 + 40 = 90.
    Find<QRadioButton>("radioAxisY")->setChecked(true);
    EXPECT_EQ(g_radio_last, 1);
    EXPECT_EQ(g_params[50], 130);  // the axis left was applied
    EXPECT_EQ(Text("editP"), QString::number(g_params[90]));
    EXPECT_FALSE(Find<QRadioButton>("radioAxisX")->isChecked());

    ToggleAccessibly(Find<QRadioButton>("radioAxisZoom"));
    EXPECT_EQ(g_radio_last, 4);
    // The field now shows the stored P of Zoom, not the value typed for X.
    EXPECT_EQ(Text("editP"), "80");
    EXPECT_FALSE(Find<QWidget>("buttonHome")->isHidden());
    EXPECT_FALSE(Find<QWidget>("buttonContinuousHome")->isHidden());

    auto* numbers = Find<QCheckBox>("checkDisplayParamNumber");
    ToggleAccessibly(numbers);
    EXPECT_TRUE(g_show_param_numbers);
    EXPECT_EQ(LabelText("labelP"), "P(P210)");
    EXPECT_EQ(Edit("editP")->accessibleName(), "P(P210)");
    // Unchecking in code must run the command too, so the flag and the label go back together.
    numbers->setChecked(false);
    EXPECT_FALSE(g_show_param_numbers);
    EXPECT_EQ(LabelText("labelP"), "P");

    // Each of these changes ends the test sequences, as a click does.
    Click("radioAxisX");
    Click("buttonContinuousGoto");
    // Makes sure a sequence is running; otherwise the Idle expected below would prove nothing.
    ASSERT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
    ToggleAccessibly(Find<QRadioButton>("radioUnitsMm"));
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);
}

// The counterpart of the two tests above: when the program itself moves the radios to match its
// state, the fields on screen must not be written to the axis that becomes selected.
TEST_F(MainWindowTest, TheProgramsOwnRadioChecksRunNoCommand) {
    Open();
    Click("radioUnitsMm");
    Click("radioAxisQ");
    // This value stays pending in the field. Had a command run by mistake, 777 would turn up in
    // the parameters of Q or Zoom.
    Type("editP", "777");
    // AxisParam(50, 4) is 210 and AxisParam(50, 3) is 170: the P of Zoom and of Q.
    const int32_t zoom_p = g_params[AxisParam(50, 4)];
    const int32_t q_p = g_params[AxisParam(50, 3)];

    g_radio_last = 4;  // as a modal dialog may leave it
    // The radios follow g_radio_last here, the reverse of a click, where g_radio_last follows the
    // radio.
    window->SyncRadios();
    EXPECT_TRUE(Find<QRadioButton>("radioAxisZoom")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("radioAxisQ")->isChecked());
    EXPECT_EQ(g_params[AxisParam(50, 4)], zoom_p);  // Q's fields are not applied to Zoom
    EXPECT_EQ(g_params[AxisParam(50, 3)], q_p);
    EXPECT_EQ(g_radio_last, 4);

    // Start-up (after Reset) checks "X" and "As Stored" again without
    // applying the fields shown (Q's, with a new "Vel %") to any axis.
    Type("editVelPercent", "55");
    const uint32_t q_percent = g_last_vel_percent[3];
    const uint32_t zoom_percent = g_last_vel_percent[4];
    Click("buttonReset");
    // Part of the reset is posted to the event queue, so the queue must run before the radios are
    // looked at.
    RunPosted();
    EXPECT_TRUE(Find<QRadioButton>("radioAxisX")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("radioUnitsAsStored")->isChecked());
    EXPECT_EQ(g_radio_last, 0);
    EXPECT_EQ(g_units, DisplayUnits::AsStored);
    // Q was the axis on screen and Zoom the one selected, so these are the two places where the 55
    // could wrongly land.
    EXPECT_EQ(g_last_vel_percent[3], q_percent);
    EXPECT_EQ(g_last_vel_percent[4], zoom_percent);
}

// A click on the axis already selected is still the axis command: the panel
// is applied and the test sequences end, though no radio changes state.
TEST_F(MainWindowTest, ClickOnTheSelectedAxisAppliesThePanel) {
    Open();
    Click("buttonContinuousGoto");
    ASSERT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
    Type("editP", "131");
    // X is already checked, so this click changes no state and Qt sends no toggled signal. The
    // command has to come from the click itself.
    Click("radioAxisX");
    EXPECT_EQ(g_radio_last, 0);
    EXPECT_EQ(g_params[50], 131);
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);

    // Changes made by other means leave no stale mark that would swallow
    // the next click.
    Find<QRadioButton>("radioAxisY")->setChecked(true);
    Type("editP", "132");
    // Y was checked in code a moment ago, without a click. This first real click must still apply
    // the panel, so 132 reaches Y's P, number 90.
    Click("radioAxisY");
    EXPECT_EQ(g_params[90], 132);
}
