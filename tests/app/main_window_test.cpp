// The main window offscreen against the simulated board: start-up with and
// without a board, readouts, the panel and the commands.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/dialog_table.h"
#include "app/panel_rules.h"
#include "app/panel_widgets.h"
#include "app/startup.h"
#include "app/tool_tip.h"
#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "diag/watch_window.h"
#include "infra/clock.h"
#include "infra/paths.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"
#include "tests/support/test_env.h"
#include "zoom/zoom_service.h"

namespace fs = std::filesystem;

// Sizes in failure messages as "width x height".
void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}

namespace {

// Reads the board's answer, not the window's, so a test can compare the typed millimetres with the
// counts that arrived, for example 5 mm with 5000. The array starts as zeros, so entries the call
// leaves alone read as 0.
int32_t BoardTarget(int axis) {
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, axis, data);
    return data[0];
}

// A test first arranges the board, its firmware and the settings and then calls Open, because the
// window's constructor runs the start-up. From then on the test moves time with Tick or
// AdvanceClock, and work the window posted to itself waits for RunPosted.
class MainWindowTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Set after the base class has done its part, so that nothing done there replaces it. A
        // message box for which a test has queued no answer is then answered with Ok.
        prompts.when_empty = PromptAnswer::Ok;
    }
    void TearDown() override {
        // The window goes first: its destructor closes the driver and writes to the log, and both
        // need the base fixture still in place. After a test that has already destroyed its window
        // this does nothing, as the pointer is null.
        window.reset();
        DialogTest::TearDown();
    }

    void Open() {
        // make_unique finishes before the assignment destroys an earlier window, so opening twice
        // without window.reset() in between would have two windows alive at once on the same
        // globals.
        window = std::make_unique<MainWindow>();
        quits = 0;
        // The lambda holds this, which works because the connection ends with its sender, and
        // TearDown destroys the window while the fixture still exists. The connection is made
        // after construction, so a signal sent by the constructor would not be counted.
        QObject::connect(window.get(), &MainWindow::quitPosted, [this](int code) {
            EXPECT_EQ(code, 0);
            ++quits;
        });
    }

    // Searches the main window. The base class version takes the widget to search as an argument
    // and serves for other dialogs. Text and LabelText use the result without a null check, so
    // their names have to exist in the form with the matching widget type.
    template <typename Widget>
    Widget* Find(const char* name) {
        return DialogTest::Find<Widget>(window.get(), name);
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    QString Text(const char* name) { return Edit(name)->text(); }
    QString LabelText(const char* name) { return Find<QLabel>(name)->text(); }
    void Click(const char* name) { DialogTest::Click(window.get(), name); }
    using DialogTest::ToggleAccessibly;
    // Changes the text of the field alone. The value reaches g_params or the board only when a
    // later command, such as Apply, Goto or a change of axis, reads the fields.
    void Type(const char* name, const char* text) { Edit(name)->setText(text); }

    // Timer ticks 10 ms apart.
    void Tick(int ms) {
        // Calls the handler directly instead of waiting for the real timer, so it works while that
        // timer is stopped too. The time is rounded up to whole ticks: 15 gives two, 0 gives none.
        // The clock moves first, so that the handler sees the new time.
        for (int t = 0; t < ms; t += 10) {
            AdvanceClock(10);
            window->OnTimer();
        }
    }
    // Runs what the window posted to itself (Re-Read, Reset).
    void RunPosted() { QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall); }

    // Null until Open and again after a test resets it; Tick dereferences it without asking.
    std::unique_ptr<MainWindow> window;
    // Counts the quit signals since the last Open, so a program end announced twice shows as 2.
    int quits = 0;
};

// Every edit field is reached through its label: the label's buddy is the
// field, and the name a screen reader hears is the label's text. The
// per-axis readouts have no label; they sit beside their readout-zero
// buttons and carry the button's text.
void ExpectEveryFieldNamedByItsLabel(const QWidget& window, const char* state) {
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    const QList<QLineEdit*> fields = window.findChildren<QLineEdit*>();
    // The sum is 32. Counting first keeps the loop from passing on a form where fields are
    // missing, and a field added to the form has to be added here as well.
    EXPECT_EQ(fields.size(), 21 + 2 + 4 + 5) << state;
    for (QLineEdit* field : fields) {
        const QString name = field->objectName();
        // Collects the texts of the labels whose buddy is this field. It is a list and not just
        // the first hit, so that two labels claiming one field are noticed.
        QStringList label_texts;
        for (const QLabel* label : labels) {
            if (label->buddy() == field) label_texts << label->text();
        }
        QString expected;
        if (name.startsWith("editAxis")) {
            EXPECT_TRUE(label_texts.isEmpty()) << state << ": " << name.toStdString();
            // mid(8) drops the prefix editAxis, which has eight letters: editAxisZoom leaves Zoom
            // and leads to buttonZeroZoom.
            const auto* button = window.findChild<QPushButton*>("buttonZero" + name.mid(8));
            ASSERT_NE(button, nullptr) << name.toStdString();
            expected = button->text();
        } else {
            // A fatal check leaves only this function, and the calling test goes on. The state in
            // the messages tells which of a test's several calls failed.
            ASSERT_EQ(label_texts.size(), 1) << state << ": " << name.toStdString();
            expected = label_texts.front();
        }
        // Without this, a field and a label that are both empty would count as a match.
        EXPECT_FALSE(expected.isEmpty()) << state << ": " << name.toStdString();
        EXPECT_EQ(field->accessibleName(), expected) << state << ": " << name.toStdString();
        // Asks Qt's accessibility layer as well, since a screen reader gets the name through this
        // interface and does not read the widget's property itself.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(accessible, nullptr) << name.toStdString();
        EXPECT_EQ(accessible->text(QAccessible::Name), expected)
            << state << ": " << name.toStdString();
    }
}

// What an assistive tool does to a check box or radio button: its toggle
// action, which changes the state without a click.

}  // namespace

TEST_F(MainWindowTest, StartsWithoutABoard) {
    sim::Board::SetPresent(false);
    // Taken before Open because the first attempt to open the driver is stamped with this very
    // time. The others follow at steps of 200 ms, so the fifth carries start + 800.
    const uint64_t start = TickCount64();
    Open();
    EXPECT_EQ(window->windowTitle(), "stagetune:v3.30.00 May 15th, 2019");
    EXPECT_TRUE(Find<QRadioButton>("radioAxisX")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("radioUnitsAsStored")->isChecked());
    EXPECT_EQ(LabelText("labelFirmware"), "Firmware: Unknown");
    EXPECT_EQ(LabelText("labelHardware"), "Hardware: Unknown");
    EXPECT_EQ(LabelText("labelFpga"), "FPGA: Unknown");
    EXPECT_EQ(LabelText("labelSerialNumber"), "SN: Unknown");
    EXPECT_EQ(LabelText("labelDll"), "DLL: Unknown");
    EXPECT_EQ(LabelText("labelOe"), "OE: Unknown");
    EXPECT_EQ(g_board_installed, 0);
    EXPECT_TRUE(Text("editP").isEmpty());
    EXPECT_TRUE(window->IsTimerRunning());

    const auto lines = TakeLog();
    EXPECT_EQ(Starting(lines, "About to call QBC_OpenDrv").size(), 5u);
    const auto results = Starting(lines, "Calling QBC_OpenDrv returned 0 GetTickCount()=");
    ASSERT_EQ(results.size(), 5u);
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], "Calling QBC_OpenDrv returned 0 GetTickCount()=" +
                                  std::to_string(start + 200 * i));
    }
    EXPECT_EQ(lines.back(), "No QBC hardware attached");

    // Half a second of ticks without a board: the handler has to cope with the missing hardware
    // and leave the fields empty rather than show zeros.
    Tick(500);
    EXPECT_TRUE(Text("editPosition").isEmpty());
    EXPECT_TRUE(Text("editAxisX").isEmpty());
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "Status");
}

TEST_F(MainWindowTest, EveryControlCarriesItsLabel) {
    sim::Board::SetPresent(false);  // the form's own texts: nothing refreshes them
    Open();
    struct Control {
        const char* name;
        const char* text;
        // Whether the button is left unhidden on the X axis outside tester mode; false marks the
        // Home buttons and the tester buttons.
        bool shown;
    };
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
        // The window is not shown in this test, so isVisible would be false for every control.
        // isHidden tells whether the control itself was hidden.
        EXPECT_EQ(!button->isHidden(), control.shown) << control.name;
        EXPECT_TRUE(button->isEnabled()) << control.name;
    }
    // Exit is the form's default button, so Enter in a field is directed to it;
    // ExitOnlyFromTheExitButtonItself checks that this does not quit.
    EXPECT_TRUE(Find<QPushButton>("buttonExit")->isDefault());
    for (const char* readout : {"editPosition", "editFollowingError", "editVelocity",
                                "editMaxFollowing", "editAxisX", "editAxisZoom"}) {
        EXPECT_TRUE(Edit(readout)->isReadOnly()) << readout;
    }
    EXPECT_FALSE(Edit("editTarget")->isReadOnly());
    // These labels carry no unit yet, because the refresh that turns Position into Position (mm)
    // does not run without a board.
    EXPECT_EQ(LabelText("labelVelPercent"), "Vel %");
    EXPECT_EQ(LabelText("labelTarget"), "Target");
    EXPECT_EQ(LabelText("labelPosition"), "Position");
    EXPECT_EQ(LabelText("labelFollowingError"), "Following Error");
    EXPECT_EQ(LabelText("labelVelocity"), "Velocity");
    EXPECT_EQ(LabelText("labelMaxFollowing"), "Max Following");
    ExpectEveryFieldNamedByItsLabel(*window, "form");
}

TEST_F(MainWindowTest, EveryEditFieldIsNamedByItsLabelInEveryUnitMode) {
    Open();
    ExpectEveryFieldNamedByItsLabel(*window, "start-up");
    // Each switch rewrites label texts, and a widget's accessible name is a separate string that
    // does not follow by itself. Repeating the check catches a refresh that updates the one and
    // forgets the other.
    Click("radioUnitsMm");
    ExpectEveryFieldNamedByItsLabel(*window, "(mm)");
    Click("radioUnitsIn");
    ExpectEveryFieldNamedByItsLabel(*window, "(in)");
    // With Zoom selected and the numbers shown, P50 becomes P210: Zoom is axis 4, and 50 + 4 * 40
    // = 210.
    Click("radioAxisZoom");
    Find<QCheckBox>("checkDisplayParamNumber")->click();
    EXPECT_EQ(Edit("editP")->accessibleName(), "P(P210)");
    ExpectEveryFieldNamedByItsLabel(*window, "parameter numbers");
}

// Each row of the parameter panel finds its field and label in the form
// through the widget-name table, and the label shows the row's text.
TEST_F(MainWindowTest, EveryPanelRowIsWiredToItsFieldAndLabel) {
    Open();
    Click("radioUnitsMm");
    for (const ParamField& field : ParamFields()) {
        const PanelWidgetNames* names = FindPanelWidgets(field.number);
        // The conversion to int makes the number print as digits even if its own type is a small
        // one that streams as a character.
        ASSERT_NE(names, nullptr) << "P" << int{field.number};
        QLineEdit* edit = Edit(names->edit);
        auto* label = Find<QLabel>(names->label);
        ASSERT_TRUE(edit && label) << names->edit;
        EXPECT_EQ(label->buddy(), edit) << names->label;
        // The expected text comes from the function that takes the row and the selected axis, so
        // this checks the wiring of the row and not the wording of the label.
        EXPECT_EQ(label->text().toStdString(), PanelLabelText(field, g_radio_last)) << names->label;
    }
}

TEST_F(MainWindowTest, ToolTipFailuresAreLogged) {
    // A plain widget is enough here, as AddToolTip needs no main window. It owns the line edit
    // through Qt's parent link and deletes it at the end of the test.
    QWidget dialog;
    auto* control = new QLineEdit(&dialog);
    TakeLog();
    EXPECT_EQ(AddToolTip(control, nullptr, "tip"), nullptr);
    EXPECT_EQ(AddToolTip(nullptr, &dialog, "tip"), nullptr);
    EXPECT_EQ(AddToolTip(control, &dialog, ""), nullptr);
    EXPECT_EQ(AddToolTip(control, &dialog, nullptr), nullptr);
    EXPECT_TRUE(control->toolTip().isEmpty());
    EXPECT_EQ(AddToolTip(control, &dialog, "tip"), control);
    EXPECT_EQ(control->toolTip(), "tip");
    // One line per failure, in the order of the calls: no dialog gives 1b, no control gives 2, and
    // an empty and a null text both give 1c. The successful call logs nothing.
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"TT Fail 1b", "TT Fail 2", "TT Fail 1c", "TT Fail 1c"}));
}

TEST_F(MainWindowTest, StartsOnTheSimulatedBoardWithItsVersions) {
    Open();
    EXPECT_EQ(g_board_installed, 1);
    // Firmware and DLL versions have four parts, printed in hex and in decimal. The others are
    // single numbers, for example 0x222E1 = 131072 + 8929 = 140001.
    EXPECT_EQ(LabelText("labelFirmware"), "Firmware Version 0x2.6.7.3 (2.6.7.3)");
    EXPECT_EQ(LabelText("labelHardware"), "Hardware Version 0x14003 (81923)");
    EXPECT_EQ(LabelText("labelSerialNumber"), "SN 0x222E1 (140001)");
    EXPECT_EQ(LabelText("labelDll"), "DLL Version 0x1.4.0.2 (1.4.0.2)");
    EXPECT_EQ(LabelText("labelOe"), "OE Version 0x21 (33)");
    EXPECT_EQ(Text("editP"), "120");
    EXPECT_EQ(Text("editVel"), "1000");
    EXPECT_EQ(Text("editTarget"), "5.0000");
    EXPECT_EQ(Text("editVelPercent"), "100");
    EXPECT_EQ(LabelText("labelPosition"), "Position (mm)");
    EXPECT_EQ(Find<QPushButton>("buttonZeroZoom")->text(), "Zm(mm)");
    EXPECT_EQ(Edit("editTorque")->toolTip(), "Use Calc To get close");
    EXPECT_EQ(Edit("editAccDelta")->toolTip(),
              "Calc screen must be correct to display these values correctly");
    EXPECT_EQ(Edit("editTargetWindow")->accessibleName(), "Target Window (c)");
    EXPECT_EQ(Find<QLabel>("labelTargetWindow")->buddy(), Edit("editTargetWindow"));
    // There are two reasons to be hidden: the Home buttons belong to the Zoom axis while start-up
    // selects X, and the other three wait for tester mode.
    for (const char* hidden : {"buttonSwFence", "buttonReRead", "buttonCopySettings", "buttonHome",
                               "buttonContinuousHome"}) {
        EXPECT_TRUE(Find<QWidget>(hidden)->isHidden()) << hidden;
    }
    EXPECT_FALSE(Find<QWidget>("buttonGpio")->isHidden());
    // The start-up defaults reached the board.
    EXPECT_EQ(BoardParam(22), 219);
    EXPECT_TRUE(window->IsTimerRunning());
}

TEST_F(MainWindowTest, VelocityRowFollowsTheFirmwareOnceTheBoardIsProbed) {
    Open();
    Tick(10);  // the tick's presence probe learns the firmware word
    EXPECT_EQ(g_vel_scale, 100);
    Click("radioUnitsMm");
    EXPECT_EQ(LabelText("labelVel"), "Vel (mm/s)");
    // At scale 100 the stored 1000 is in tenths of a mm/s, hence 100 here and the x10 in the
    // as-stored label below.
    EXPECT_EQ(Text("editVel"), "100");
    Click("radioUnitsAsStored");
    EXPECT_EQ(Text("editVel"), "1000");
    EXPECT_EQ(LabelText("labelVel"), "Vel (mm/s)x10");
}

TEST_F(MainWindowTest, OlderFirmwareStoresWholeMillimetresPerSecond) {
    // Has to precede Open and the first tick, which learn the version. The parts are packed into
    // one word: 2 * 0x10000 + 10 = 0x2000A. This firmware gives scale 1, so the stored 1000 reads
    // as 1000 mm/s.
    sim::Board::SetFirmware(0, 2, 0, 10);  // word 0x2000A
    Open();
    Tick(10);
    EXPECT_EQ(g_vel_scale, 1);
    Click("radioUnitsMm");
    EXPECT_EQ(Text("editVel"), "1000");
}

TEST_F(MainWindowTest, TesterModeShowsTheTesterButtons) {
    // The setting takes effect during start-up, so it has to be in place before the window is
    // built.
    WriteStagetuneSetting("BrevantTester", "1");
    Open();
    EXPECT_EQ(g_tester_mode, 1);
    for (const char* shown : {"buttonSwFence", "buttonReRead", "buttonCopySettings"}) {
        EXPECT_FALSE(Find<QWidget>(shown)->isHidden()) << shown;
    }
    // The tester lines come first, then the board is opened and its versions
    // shown, and only then the goto memory loaded.
    const auto lines = TakeLog();
    ASSERT_GE(lines.size(), 7u);
    // The first seven lines are compared as a block, order included; the size check above keeps
    // lines.begin() + 7 inside the log.
    const std::vector<std::string> first(lines.begin(), lines.begin() + 7);
    EXPECT_EQ(first, (std::vector<std::string>{
                         "BRV_TEST is 1", std::string("stagetune compile date:") + BuildDate(),
                         std::string("stagetune compile time:") + BuildTime(),
                         "ApplicationVersion:v3.30.00", "ApplicationDate:May 15th, 2019",
                         "Username of Builder:unknown", "About to call QBC_OpenDrv"}));
    const auto position = [&lines](const std::string& prefix) {
        const auto starts = [&prefix](const std::string& line) { return line.starts_with(prefix); };
        // A missing line gives lines.size(), which is larger than any real index. So a lost OE
        // Version line fails the first comparison below, and a lost file name line the second.
        return std::find_if(lines.begin(), lines.end(), starts) - lines.begin();
    };
    EXPECT_LT(position("OE Version"), position("filename is now "));
    EXPECT_LT(position("filename is now "), static_cast<long>(lines.size()));
}

TEST_F(MainWindowTest, ReadoutsFollowTheUnits) {
    Open();
    Type("editTarget", "12.7");
    Click("buttonGoto");
    Tick(3000);
    const double mm = Text("editPosition").toDouble();
    // The axis may settle a few counts off its goal: 0.003 mm is 3 counts at 1000 per mm.
    EXPECT_NEAR(mm, 12.7, 0.003);
    EXPECT_EQ(Text("editPosition").split('.').value(1).size(), 4);
    EXPECT_EQ(Text("editAxisX"), Text("editPosition"));
    EXPECT_EQ(Text("editVelocity"), "0.0000");

    Click("radioUnitsIn");
    EXPECT_EQ(LabelText("labelPosition"), "Position (in)");
    EXPECT_EQ(LabelText("labelVelocity"), "Velocity (in/s)");
    EXPECT_EQ(Text("editTarget"), "0.50000");
    // The click has converted the labels and Target at once, but the position is rewritten only by
    // this tick.
    Tick(10);
    EXPECT_NEAR(Text("editPosition").toDouble(), mm / 25.4, 0.00001);
    EXPECT_EQ(Text("editPosition").split('.').value(1).size(), 5);
    EXPECT_EQ(Text("editAxisX"), Text("editPosition"));
    EXPECT_EQ(Text("editMaxFollowing").split('.').value(1).size(), 5);

    Type("editTarget", "0");
    Click("buttonGoto");
    Tick(150);
    // Velocity keeps four decimals in inches as well, unlike the positions, which go from four to
    // five.
    EXPECT_EQ(Text("editVelocity").split('.').value(1).size(), 4);
}

TEST_F(MainWindowTest, StatusButtonBlinksWhileFaultBitsAreSet) {
    Open();
    Tick(600);
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "Status");
    // The number in brackets is how many bits are set, not their value. The text is looked at 15
    // ticks apart, at ticks 90, 105 and 120, to meet both phases of the blinking.
    sim::Board::RaiseSystemFault(0x100 | 0x200 | 0x1000);
    Tick(300);  // tick 90
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "(3)");
    Tick(150);
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "Status");
    Tick(150);
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "(3)");
}

TEST_F(MainWindowTest, GotoTogglesBetweenTargetAndZero) {
    Open();
    Type("editTarget", "5");
    Click("buttonGoto");
    EXPECT_EQ(BoardTarget(0), 5000);
    Tick(2000);
    EXPECT_NE(Text("editMaxFollowing"), "");
    // Goto remembers the target it sent. With the same text this press goes back to zero, and the
    // next one goes out to 5000 again. The press also clears the maximum lag, which is checked
    // before a tick can fill it again.
    Click("buttonGoto");
    EXPECT_EQ(BoardTarget(0), 0);
    EXPECT_EQ(g_max_lag[0], 0);
    Tick(2000);
    Click("buttonGoto");
    EXPECT_EQ(BoardTarget(0), 5000);
}

TEST_F(MainWindowTest, ContinuousGotoDwellsAndStops) {
    Open();
    Type("editTarget", "2");
    Click("buttonContinuousGoto");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
    EXPECT_EQ(BoardTarget(0), 2000);
    int waited = 0;
    // Goes on tick by tick until the move ends, so that the dwell is measured from its start. The
    // limit of 10000 ms ends the loop if the state does not change, and the assertion after it
    // then fails.
    while (window->tick().continuous_goto().state() == ContinuousGotoState::Moving &&
           waited < 10000) {
        Tick(10);
        waited += 10;
    }
    ASSERT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Dwelling);
    // The end of the dwell is tested on both sides: 990 ms leave the target at 2000, and 10 ms
    // more complete the second and send it to 0.
    Tick(990);
    EXPECT_EQ(BoardTarget(0), 2000);
    Tick(10);
    EXPECT_EQ(BoardTarget(0), 0);
    Click("buttonContinuousGoto");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);

    // Starting again after an end by hand has to work, and Stop ends the test just as a second
    // press of its own button does.
    Click("buttonContinuousGoto");
    Click("buttonStop");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);

    // A change of units or axis ends the test; the units already shown do not.
    Click("buttonContinuousGoto");
    Click("radioUnitsAsStored");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
    Click("radioUnitsMm");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);
    Click("buttonContinuousGoto");
    Click("radioAxisY");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);
}

TEST_F(MainWindowTest, UnitSwitchConvertsTheEditedValues) {
    Open();
    Click("radioUnitsMm");
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (mm)");
    Type("editContinuationZone", "12.7");
    Click("radioUnitsIn");
    // Shows that the edit was applied in the units left: 12.7 read as millimetres is 12700 counts,
    // whereas read as inches it would be 322580.
    EXPECT_EQ(g_params[55], 12700);
    EXPECT_EQ(Text("editContinuationZone"), "0.5");
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (in)");
    EXPECT_EQ(Edit("editContinuationZone")->accessibleName(), "Continuation Zone (in)");
    Click("radioUnitsAsStored");
    EXPECT_EQ(Text("editContinuationZone"), "12700");
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (c)");
    EXPECT_EQ(BoardParam(55), 5);  // nothing written yet
}

TEST_F(MainWindowTest, ApplyWritesOnlyChangedParameters) {
    Open();
    Click("radioAxisY");
    Click("radioUnitsMm");
    TakeLog();
    // 0.02 mm is 20 counts for P100, the Y axis' counterpart of P60. The single log line expected
    // below means that the untouched rows were not written.
    Type("editTargetWindow", "0.02");
    Click("buttonApply");
    EXPECT_EQ(Starting(TakeLog(), "Setting param"),
              std::vector<std::string>{"Setting param100 to 20"});
    EXPECT_EQ(BoardParam(100), 20);
    // Nothing differs from the board any more, so a second Apply has nothing to write.
    Click("buttonApply");
    EXPECT_TRUE(Starting(TakeLog(), "Setting param").empty());

    Type("editVelPercent", "50");
    Click("buttonApply");
    EXPECT_EQ(g_vel_percent[1], 50.0f);
    EXPECT_EQ(g_last_vel_percent[1], 50u);
}

TEST_F(MainWindowTest, FieldsThatAreNoNumberShowTheirStoredValueAgain) {
    Open();
    // A valid field sits between two bad ones to show that a refused text holds back only itself:
    // P and Target return to 120 and 5.0000, while D becomes 650.
    Type("editP", "abc");
    Type("editD", "650");
    Type("editTarget", "far");
    Click("buttonApply");
    EXPECT_EQ(g_params[50], 120);
    EXPECT_EQ(g_params[51], 650);
    EXPECT_EQ(Text("editP"), "120");
    EXPECT_EQ(Text("editTarget"), "5.0000");
    EXPECT_EQ(BoardParam(50), 120);
    EXPECT_EQ(BoardParam(51), 650);
}

// A number its stored value cannot hold (32-bit counts and parameters, the
// 16-bit velocity word) is refused as a text that is no number is.
TEST_F(MainWindowTest, NumbersTheStoredValueCannotHoldAreRefused) {
    Open();
    Click("radioUnitsMm");
    // Three ways out of range: a target whose counts exceed 32 bits, a percentage below zero, and
    // a delay far above the 32-bit limit of about 2.1e9 (signed).
    Type("editTarget", "1e30");
    Type("editVelPercent", "-7");
    Type("editCutoffDelay", "1e12");
    TakeLog();
    Click("buttonApply");
    EXPECT_EQ(Text("editTarget"), "5.0000");
    EXPECT_EQ(Text("editVelPercent"), "100");
    EXPECT_EQ(Text("editCutoffDelay"), "100");
    EXPECT_EQ(g_target_mm[0], 5.0f);
    EXPECT_EQ(g_vel_percent[0], 100.0f);
    EXPECT_EQ(g_last_vel_percent[0], 0u);  // nothing sent
    EXPECT_EQ(g_params[59], 100);
    EXPECT_TRUE(Starting(TakeLog(), "Setting param").empty());
    // Goto uses the target as well, so this shows that the refused 1e30 left nothing behind: 5 mm
    // give 5000 counts.
    Click("buttonGoto");
    EXPECT_EQ(BoardTarget(0), 5000);

    Type("editVelPercent", "1e30");
    Click("buttonApply");
    EXPECT_EQ(Text("editVelPercent"), "100");
    // Close to the top of the range: at this scale 65500 for 655 would still fit in 16 bits, and
    // 65600 for 656 would not.
    Type("editVelPercent", "650");  // 65000 at the velocity scale 100
    Click("buttonApply");
    EXPECT_EQ(g_last_vel_percent[0], 650u);
}

TEST_F(MainWindowTest, AxisButtonsApplyTheAxisLeftAndShowTheNewOne) {
    Open();
    Type("editP", "130");
    Click("radioAxisZoom");
    EXPECT_EQ(g_radio_last, 4);
    EXPECT_EQ(g_params[50], 130);  // applied to the mirror only
    // Leaving an axis is not an Apply: the mirror keeps 130 for a later write, while the board
    // still has 120. The new text, 80, belongs to P210.
    EXPECT_EQ(BoardParam(50), 120);
    EXPECT_EQ(Text("editP"), "80");
    EXPECT_FALSE(Find<QWidget>("buttonHome")->isHidden());
    EXPECT_FALSE(Find<QWidget>("buttonContinuousHome")->isHidden());
    Find<QCheckBox>("checkDisplayParamNumber")->click();
    EXPECT_EQ(LabelText("labelP"), "P(P210)");
    Click("radioAxisQ");
    EXPECT_EQ(LabelText("labelP"), "P(P170)");
    EXPECT_TRUE(Find<QWidget>("buttonHome")->isHidden());

    // Changes the selection without telling the window. Until SyncRadios runs, the radios and the
    // Home buttons still stand for Q.
    g_radio_last = 4;  // as a modal dialog may leave it
    window->SyncRadios();
    EXPECT_TRUE(Find<QRadioButton>("radioAxisZoom")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("radioAxisQ")->isChecked());
    EXPECT_FALSE(Find<QWidget>("buttonHome")->isHidden());
}

TEST_F(MainWindowTest, HomeRunsTheZoomHomeSequenceToItsEnd) {
    Open();
    Click("radioAxisZoom");
    Click("buttonHome");
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
    // One tick per pass, so the checks below see the state right after the tick that set
    // g_zoom_homed. A sequence that does not end is given up after 20 s.
    for (int t = 0; t < 20000 && !g_zoom_homed; t += 10) Tick(10);
    EXPECT_TRUE(g_zoom_homed);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
    // Leaves time for the axis to come to rest and for the readout to follow, before its exact
    // text is compared.
    Tick(2000);
    EXPECT_EQ(Text("editPosition"), "0.0000");
}

TEST_F(MainWindowTest, ContinuousHomeCyclesTheZoomThroughItsHomeUntilPressedAgain) {
    Open();
    Click("radioAxisZoom");
    TakeLog();
    Click("buttonContinuousHome");
    EXPECT_EQ(window->tick().continuous_home().state(), ContinuousHomeState::Seeking);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
    // Beyond the zoom service's 30 s time-out: each cycle is a new request.
    // Each cycle seeks the home switch, is homed again by the zoom service
    // and logs its line.
    std::vector<std::string> log;
    for (int second = 0; second < 35; ++second) {
        Tick(1000);
        // TakeLog returns a temporary that lives until the loop ends, so its strings can be moved
        // out. It also empties the log, hence the list that grows with each second.
        for (std::string& line : TakeLog()) log.push_back(std::move(line));
    }
    // The comma closes the cycle number, so the prefix 1,Q, does not match cycle 11. A count of 1
    // also rules out a cycle that is logged twice.
    EXPECT_EQ(Starting(log, "0,Q,").size(), 1u);
    EXPECT_EQ(Starting(log, "1,Q,").size(), 1u);
    EXPECT_EQ(Starting(log, "30,Q,").size(), 1u);
    EXPECT_EQ(Starting(log, "***Timed out").size(), 0u);
    EXPECT_FALSE(g_zoom_halted);
    Click("buttonContinuousHome");
    EXPECT_EQ(window->tick().continuous_home().state(), ContinuousHomeState::Off);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
}

TEST_F(MainWindowTest, RowsFollowTheMotorType) {
    Open();
    EXPECT_TRUE(Edit("editTorque")->isHidden());  // brushed servo
    EXPECT_FALSE(Edit("editP")->isHidden());
    QBC_SetParam(0, 64, 4);  // open-loop stepper
    // The new motor type is only on the board so far. Re-Read brings it into the mirror, and the
    // posted refresh then swaps the rows: torque appears, and the P field goes together with its
    // label.
    window->OnReRead();
    RunPosted();
    EXPECT_FALSE(Edit("editTorque")->isHidden());
    EXPECT_FALSE(Find<QLabel>("labelTorque")->isHidden());
    EXPECT_TRUE(Edit("editP")->isHidden());
    EXPECT_TRUE(Find<QLabel>("labelP")->isHidden());
}

TEST_F(MainWindowTest, ReReadRefreshesWithoutApplying) {
    Open();
    Type("editP", "999");
    QBC_SetParam(0, 50, 135);
    // The unit switch applies the stale 999 to the mirror. Re-Read has to replace it with the
    // board's 135 at once, and the refresh that follows must show the mirror without reading the
    // field back into it.
    Click("radioUnitsMm");
    window->OnReRead();
    EXPECT_EQ(g_params[50], 135);
    RunPosted();
    EXPECT_EQ(Text("editP"), "135");
    EXPECT_EQ(g_radio_last, 0);
    EXPECT_EQ(BoardParam(50), 135);
}

TEST_F(MainWindowTest, SaveToFlashSurvivesABoardRestart) {
    Open();
    Type("editP", "150");
    // Saving includes applying: P was only typed, and yet flash holds 150 afterwards. The restart
    // below makes the board fall back on flash, so the 150 shown at the end comes from there.
    Click("buttonSaveToFlash");
    EXPECT_EQ(sim::Board::FlashParam(50), 150);
    EXPECT_EQ(sim::Board::FlashParam(68), 1000000000);
    sim::Board::Restart();
    window->OnReRead();
    RunPosted();
    EXPECT_EQ(Text("editP"), "150");
}

TEST_F(MainWindowTest, DelNewFlashSavesTheDefaults) {
    Open();
    // Spoils a value in the mirror, to see that the default 0 replaces it both there and in flash,
    // and that the mirror as it stood is not what gets saved.
    g_params[256] = 5;
    Click("buttonDelNewFlash");
    EXPECT_EQ(g_params[260], 100);
    EXPECT_EQ(g_params[256], 0);
    EXPECT_EQ(sim::Board::FlashParam(260), 100);
    EXPECT_EQ(sim::Board::FlashParam(256), 0);
    EXPECT_EQ(sim::Board::FlashParam(261), 1000000000);
}

TEST_F(MainWindowTest, SaveAndLoadFilesThroughTheChooser) {
    Open();
    const std::string path = testenv::Root() + "/saved.par";
    // The chooser takes its answers from this queue, one per call. The last Load finds it empty,
    // which counts as a cancel.
    prompts.files.push_back(path);
    Click("buttonSaveToFile");
    ASSERT_EQ(prompts.file_choices.size(), 1u);
    EXPECT_EQ(prompts.file_choices[0].title, "par File to Save");
    EXPECT_EQ(prompts.file_choices[0].filter_name, "Par Files (*.par)");
    EXPECT_EQ(prompts.file_choices[0].initial_name, "brv.par");
    EXPECT_EQ(prompts.file_choices[0].initial_dir, ProgramDir());
    ASSERT_TRUE(fs::exists(path));
    // In the file, parameter numbers are padded to three digits and lines end in CR LF.
    EXPECT_NE(testenv::ReadFile(path).find("P050 120\r\n"), std::string::npos);

    // Moves the board, the mirror and the field away from the saved 120, so that the load has
    // something to restore in all three.
    QBC_SetParam(0, 50, 77);
    window->OnReRead();
    RunPosted();
    EXPECT_EQ(Text("editP"), "77");
    prompts.files.push_back(path);
    Click("buttonLoadFromFile");
    EXPECT_EQ(g_params[50], 120);
    EXPECT_EQ(BoardParam(50), 120);
    EXPECT_EQ(Text("editP"), "120");

    Click("buttonLoadFromFile");  // cancelled: nothing changes
    EXPECT_EQ(Text("editP"), "120");
}

TEST_F(MainWindowTest, ResetReopensTheBoardAfterHalfASecond) {
    Open();
    Type("editTarget", "2");
    Click("buttonContinuousGoto");
    QBC_SetParam(0, 50, 133);  // working memory only: the board reset reloads flash
    TakeLog();
    // Reset waits on the manual clock, so the difference measured after the click is exactly 500.
    // The driver's close line carries this same time, which places the close ahead of the wait.
    const uint64_t before = TickCount64();
    Click("buttonReset");
    EXPECT_EQ(TickCount64() - before, 500u);
    EXPECT_FALSE(window->IsTimerRunning());
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);
    const auto lines = TakeLog();
    EXPECT_EQ(Starting(lines, "Calling QBC_CloseDrv returned "),
              std::vector<std::string>{"Calling QBC_CloseDrv returned 1 GetTickCount()=" +
                                       std::to_string(before)});
    // Opening again is posted and not done inside the click. The firmware is changed in that gap,
    // and the new label then proves that the versions are read afresh. The unsaved 133 is gone,
    // and P shows 120 once more.
    EXPECT_TRUE(Starting(lines, "About to call QBC_OpenDrv").empty());
    EXPECT_TRUE(fs::exists(GotoMemoryPath()));

    sim::Board::SetFirmware(2, 7, 0, 1);
    RunPosted();
    EXPECT_EQ(Starting(TakeLog(), "About to call QBC_OpenDrv").size(), 1u);
    EXPECT_EQ(LabelText("labelFirmware"), "Firmware Version 0x2.7.0.1 (2.7.0.1)");
    EXPECT_TRUE(window->IsTimerRunning());
    EXPECT_EQ(Text("editP"), "120");
}

TEST_F(MainWindowTest, ResetStartsAgainOnTheXAxisAsStored) {
    Open();
    Click("radioAxisZ");
    Click("radioUnitsMm");
    // g_radio_last and g_units are globals that outlast the reset, so without an explicit return
    // to X and As Stored the Z axis in millimetres would still be selected.
    Click("buttonReset");
    RunPosted();
    EXPECT_EQ(g_radio_last, 0);
    EXPECT_EQ(g_units, DisplayUnits::AsStored);
    EXPECT_TRUE(Find<QRadioButton>("radioAxisX")->isChecked());
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (c)");
}

TEST_F(MainWindowTest, ExitOnlyFromTheExitButtonItself) {
    Open();
    window->show();
    // Focus is given only inside the active window, so without this line the hasFocus checks would
    // fail.
    QApplication::setActiveWindow(window.get());
    Edit("editP")->setFocus();
    ASSERT_TRUE(Edit("editP")->hasFocus());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Edit("editP"), &enter);  // Enter reaches the default button
    EXPECT_EQ(quits, 0);
    // The key moves the focus on from P to the next field, D, instead of pressing Exit.
    EXPECT_TRUE(Edit("editD")->hasFocus());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Edit("editD"), &escape);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->IsTimerRunning());
    // Neither key may save the goto memory. This also makes sure that the file found after Exit
    // was written by Exit.
    EXPECT_FALSE(fs::exists(GotoMemoryPath()));

    TakeLog();
    Find<QPushButton>("buttonExit")->setFocus();
    Click("buttonExit");
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->IsTimerRunning());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(fs::exists(GotoMemoryPath()));
    window.reset();  // the driver is not closed a second time
    EXPECT_EQ(Starting(TakeLog(), "Calling QBC_CloseDrv returned ").size(), 1u);
}

TEST_F(MainWindowTest, CloseBoxEndsWithoutSavingTheGotoMemory) {
    Open();
    window->show();
    TakeLog();
    // Ends the program as Exit does, except that the goto memory is not written. The log was
    // emptied just before, so the single close line at the end covers the closing and the
    // destruction together.
    window->close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->IsTimerRunning());
    EXPECT_FALSE(fs::exists(GotoMemoryPath()));
    window.reset();
    EXPECT_EQ(Starting(TakeLog(), "Calling QBC_CloseDrv returned ").size(), 1u);
}

TEST_F(MainWindowTest, DestructionClosesTheDriver) {
    Open();
    TakeLog();
    // No quit comes first here, so the destructor has to close the driver itself; otherwise it
    // would stay open after the window is gone.
    window.reset();
    EXPECT_EQ(Starting(TakeLog(), "Calling QBC_CloseDrv returned ").size(), 1u);
    EXPECT_FALSE(fs::exists(GotoMemoryPath()));
}

TEST_F(MainWindowTest, ReadoutZeroButtonsZeroTheirAxis) {
    Open();
    Type("editTarget", "12.5");
    Click("buttonGoto");
    Tick(3000);
    EXPECT_NEAR(Text("editPosition").toDouble(), 12.5, 0.003);
    Click("buttonZeroX");
    // The zeroing is done by the click, but both readouts keep their old text until a tick
    // rewrites them.
    Tick(10);
    EXPECT_EQ(Text("editPosition"), "0.0000");
    EXPECT_EQ(Text("editAxisX"), "0.0000");
}

TEST_F(MainWindowTest, VideoReportsAMissingProgramInTheLog) {
    Open();
    // Copied into a string before setenv, which may invalidate the pointer from getenv. A null
    // result is replaced by an empty text, because std::string cannot be built from a null
    // pointer.
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    // Points the search at a place inside the test's own root, so that starting the program fails
    // even on a machine that has it installed.
    setenv("PATH", (testenv::Root() + "/empty-bin").c_str(), 1);
    TakeLog();
    Click("buttonVideo");
    // Put back right after the click and before the checks, so that later tests in this process
    // get the usual PATH.
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(Has(TakeLog(), "Failed to create imagedesk window"));
    EXPECT_EQ(window->companion_program().pid(), 0);
}

// Every dialog button runs the before-actions of its table row, opens its
// dialog (or says it is not available yet) and runs its after-actions.
TEST_F(MainWindowTest, DialogButtonsRunTheirTableActions) {
    Open();
    for (const DialogButton& entry : DialogButtons()) {
        SCOPED_TRACE(entry.button);
        // Each row starts from the same position: a goto test that runs and a zoom marked as
        // moving. What is left of the two afterwards tells which before-actions ran.
        Click("buttonContinuousGoto");
        ASSERT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
        g_zoom_state = BRV_STATE_ZOOM_MOVING;
        prompts.questions.clear();

        bool timer_ran_while_open = true;
        const auto open = [&] { Click(entry.button); };
        // The click on a modal row does not return until the dialog is closed, so the timer is
        // looked at, and the dialog dismissed, from inside WhileModal.
        if (entry.make != nullptr && entry.modality == DialogModality::Modal) {
            WhileModal(open, [&](QWidget* modal) {
                timer_ran_while_open = window->IsTimerRunning();
                static_cast<QDialog*>(modal)->reject();
            });
        } else {
            open();
        }

        // The mask is turned into a bool before it is compared. For a flag with the value 4,
        // comparing true with the raw 4 would fail.
        const bool stops = entry.before & kStopTestSequences;
        // Tests both directions: a row with the flag has to end the goto test, and a row without
        // it has to leave the test running.
        EXPECT_EQ(window->tick().continuous_goto().state() == ContinuousGotoState::Idle, stops);
        EXPECT_EQ(g_zoom_state == BRV_STATE_ZOOM_INACTIVE, bool(entry.before & kResetZoomState));
        // The timer was sampled only for modal rows; for the others the variable still has its
        // initial value and says nothing.
        if (entry.make != nullptr && entry.modality == DialogModality::Modal) {
            EXPECT_EQ(timer_ran_while_open, !(entry.before & kKillTimer));
        }
        // Holds for every row: where the timer was stopped while a dialog was open, it has to run
        // again by now.
        EXPECT_TRUE(window->IsTimerRunning());
        // A row without a maker has no dialog, and its click gives one message naming the title.
        // The count is asserted because the next line reads the first entry.
        if (entry.make == nullptr) {
            ASSERT_EQ(prompts.questions.size(), 1u);
            EXPECT_EQ(prompts.questions[0].text,
                      std::string(entry.title) + " is not available yet.");
            EXPECT_EQ(prompts.questions[0].caption, entry.title);
        } else {
            EXPECT_TRUE(prompts.questions.empty());
        }
        // Clears the way for the next row. The Continuous Goto button is a toggle, so with the
        // test still running the next pass would switch it off instead of on.
        window->tick().StopTestSequences();
        Click("buttonStop");
        // A modeless dialog's own timer must not run on under the next rows.
        if (QDialog* open = window->dialogs().OpenDialog(entry.button)) open->close();
    }
}

// A modeless dialog exists once: opening it again raises the same window.
TEST_F(MainWindowTest, ModelessDialogOpensOnce) {
    Open();
    for (const DialogButton& entry : DialogButtons()) {
        // Leaves out rows without a dialog, and modal rows, whose click would block until somebody
        // closed them.
        if (entry.make == nullptr || entry.modality != DialogModality::Modeless) continue;
        SCOPED_TRACE(entry.button);
        Click(entry.button);
        QDialog* first = window->dialogs().OpenDialog(entry.button);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->windowTitle(), entry.title);
        Click(entry.button);
        EXPECT_EQ(window->dialogs().OpenDialog(entry.button), first);
        first->close();
        // Closing only schedules the deletion. Deferred deletes are normally carried out by an
        // event loop, which does not run here, so they are delivered by hand; after that the
        // dialog must no longer be listed as open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->dialogs().OpenDialog(entry.button), nullptr);
    }
}

// The Multi Axis Goto dialog shares the Goto toggle, copies the selected
// axis' target into "Target" and opens the watch window through the window.
TEST_F(MainWindowTest, TheGotoDialogWorksWithTheMainWindow) {
    Open();
    Type("editTarget", "4");
    Click("buttonGoto");  // X to 4 mm: the toggle remembers 4
    Click("button4AxisGoto");
    QDialog* dialog = window->dialogs().OpenDialog("button4AxisGoto");
    ASSERT_NE(dialog, nullptr);
    // The base class call is named in full because the fixture's own Find looks in the main window
    // only.
    auto* target_x = DialogTest::Find<QLineEdit>(dialog, "editTargetX");
    target_x->setText("4");
    // The toggle is shared between the two windows: 4 was last sent by the main window, so the
    // same 4 from the dialog counts as unchanged and leads back to 0.
    DialogTest::Click(dialog, "buttonGotoX");  // unchanged target: back to zero
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, 0, data);
    EXPECT_EQ(data[0], 0);
    target_x->setText("2.5");
    DialogTest::Click(dialog, "buttonGotoX");
    // Copied because X is the axis selected in the main window. The text arrives as typed, as 2.5
    // and not as 2.5000.
    EXPECT_EQ(Text("editTarget"), "2.5");
    DialogTest::Click(dialog, "buttonWatch");
    ASSERT_NE(OpenedWatchWindow(), nullptr);
    EXPECT_TRUE(OpenedWatchWindow()->isVisible());
    window.reset();  // the program ends: the watch window with it
    EXPECT_EQ(OpenedWatchWindow(), nullptr);
}

TEST_F(MainWindowTest, StopStopsEveryAxisTheZoomAxisToo) {
    Open();
    constexpr int32_t kDistance = 40000;  // 20 mm and more on every axis
    int32_t start[kAxisCount] = {};
    for (int axis = 0; axis < kAxisCount; ++axis) {
        // The axes need not stand at 0, so each one gets its move relative to where it is now.
        QBC_GetAxisPosValue(0, axis, &start[axis]);
        QBC_SetAxisPos(0, axis, start[axis] + kDistance);
    }
    // Gives the axes 100 ms to get going. The clock is moved without Tick, so the window's timer
    // handler takes no part in stopping them.
    AdvanceClock(100);
    Click("buttonStop");
    // Long enough for a move that was not stopped to run on to its end. A stopped axis lies past
    // its start, which proves that it moved, and less than 20000 counts away from it.
    AdvanceClock(20000);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        int32_t position = 0;
        QBC_GetAxisPosValue(0, axis, &position);
        EXPECT_GT(position, start[axis]) << "axis " << axis << " had started";
        EXPECT_LT(position, start[axis] + kDistance / 2) << "axis " << axis << " kept moving";
    }
}

TEST_F(MainWindowTest, ClearCountClearsTheCountersOfAllFiveAxes) {
    Open();
    // The goals differ, from 3000 for X to 7000 for Zoom, so no counter is at 0 beforehand and a
    // mix-up of axes shows in the check that follows.
    for (int axis = 0; axis < kAxisCount; ++axis) QBC_SetAxisPos(0, axis, 3000 + 1000 * axis);
    AdvanceClock(20000);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        int32_t position = 0;
        QBC_GetAxisPosValue(0, axis, &position);
        ASSERT_EQ(position, 3000 + 1000 * axis) << "axis " << axis;
    }
    Click("buttonClearCount");
    for (int axis = 0; axis < kAxisCount; ++axis) {
        // Starts at -1, so that a read that does not fill it is not mistaken for a cleared
        // counter.
        int32_t position = -1;
        QBC_GetAxisPosValue(0, axis, &position);
        EXPECT_EQ(position, 0) << "axis " << axis;
    }
}

TEST_F(MainWindowTest, SaveToFlashClosesTheFenceOfAHomedAxisAgain) {
    Open();
    // Has to come before the edits below, which a later read of the block would overwrite.
    Tick(10);  // the board is probed: its user data block is read by now
    BrvUserBoxData& d = brv_user_box_data;
    d.sw_fence_enabled[0] = true;
    d.sw_fence_plus[0] = 300000;
    d.sw_fence_minus[0] = -2000;
    g_axis_homed[0] = true;
    d.sw_fence_enabled[1] = true;  // Y not homed: its fence stays open
    // The fence limits in the user data leave out these two offsets, and the board gets the limits
    // shifted by their sum: 300000 becomes 300000 + zero in P68, and -2000 becomes -2000 + zero in
    // P69.
    const int32_t zero = d.machine_zero_offset[0] + g_offset[0];

    Click("buttonSaveToFlash");
    // Flash gets the wide limits of plus and minus 1000000000, while working memory ends up with
    // the real fence: it is open for the save and closed again afterwards. Y is not homed, so its
    // P108 and P109 stay wide.
    EXPECT_EQ(sim::Board::FlashParam(68), 1000000000);
    EXPECT_EQ(sim::Board::FlashParam(69), -1000000000);
    EXPECT_EQ(BoardParam(68), 300000 + zero);
    EXPECT_EQ(BoardParam(69), -2000 + zero);
    EXPECT_EQ(BoardParam(AxisParam(68, 1)), 1000000000);
    EXPECT_EQ(BoardParam(AxisParam(69, 1)), -1000000000);

    window->OnReRead();
    RunPosted();
    EXPECT_EQ(g_params[68], 300000 + zero);
    EXPECT_EQ(g_params[69], -2000 + zero);
}

TEST_F(MainWindowTest, WindowShrinksBackWhenTheStepperRowsHideAgain) {
    Open();
    window->show();
    // The order of the steps matters: Re-Read brings the motor type into the mirror, RunPosted
    // changes the rows, and only then can the layout requests, delivered here to all receivers,
    // give the size that fits the new rows.
    const auto lay_out_as = [this](int32_t motor_type) {
        QBC_SetParam(0, 64, motor_type);
        window->OnReRead();
        RunPosted();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return window->size();
    };
    const QSize servo = lay_out_as(1);
    const QSize stepper = lay_out_as(3);  // the stepper rows join the PID rows
    EXPECT_GT(stepper.height(), servo.height());
    // Going back to sizes seen before shows that hidden rows give their height back and that no
    // earlier layout leaves a trace, in either direction.
    EXPECT_EQ(lay_out_as(1), servo);
    EXPECT_EQ(lay_out_as(3), stepper);
    EXPECT_LT(lay_out_as(0).height(), servo.height());  // disabled: every row hidden
    EXPECT_EQ(lay_out_as(1), servo);
}

TEST_F(MainWindowTest, UnitRadiosRunTheirCommandHoweverTheyAreChecked) {
    Open();
    auto* mm = Find<QRadioButton>("radioUnitsMm");
    auto* in = Find<QRadioButton>("radioUnitsIn");
    auto* as_stored = Find<QRadioButton>("radioUnitsAsStored");

    // Neither this nor the setChecked below is a mouse click, so the unit command has to follow
    // from the radio's change of state as well.
    ToggleAccessibly(mm);
    EXPECT_TRUE(mm->isChecked());
    EXPECT_FALSE(as_stored->isChecked());
    EXPECT_EQ(g_units, DisplayUnits::Millimetre);
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (mm)");
    EXPECT_EQ(LabelText("labelPosition"), "Position (mm)");

    Type("editContinuationZone", "12.7");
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
    // The 1 was read as inches, the units left, and makes 25400 counts; read as stored it would
    // have been 1.
    EXPECT_EQ(g_params[55], 25400);
    EXPECT_EQ(Text("editContinuationZone"), "25400");
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (c)");
}

TEST_F(MainWindowTest, AxisRadiosAndTheParamNumberBoxRunTheirCommandHoweverTheyChange) {
    Open();
    Type("editP", "130");
    Find<QRadioButton>("radioAxisY")->setChecked(true);
    EXPECT_EQ(g_radio_last, 1);
    EXPECT_EQ(g_params[50], 130);  // the axis left was applied
    // P90 is P50 of the Y axis. Comparing with the mirror keeps the test independent of Y's
    // default value.
    EXPECT_EQ(Text("editP"), QString::number(g_params[90]));
    EXPECT_FALSE(Find<QRadioButton>("radioAxisX")->isChecked());

    ToggleAccessibly(Find<QRadioButton>("radioAxisZoom"));
    EXPECT_EQ(g_radio_last, 4);
    EXPECT_EQ(Text("editP"), "80");
    EXPECT_FALSE(Find<QWidget>("buttonHome")->isHidden());
    EXPECT_FALSE(Find<QWidget>("buttonContinuousHome")->isHidden());

    auto* numbers = Find<QCheckBox>("checkDisplayParamNumber");
    ToggleAccessibly(numbers);
    EXPECT_TRUE(g_show_param_numbers);
    EXPECT_EQ(LabelText("labelP"), "P(P210)");
    EXPECT_EQ(Edit("editP")->accessibleName(), "P(P210)");
    numbers->setChecked(false);
    EXPECT_FALSE(g_show_param_numbers);
    EXPECT_EQ(LabelText("labelP"), "P");

    // Each of these changes ends the test sequences, as a click does.
    Click("radioAxisX");
    // Started on X, where the stored target is 5 mm. The test has to be moving before the radio
    // changes, or finding it idle afterwards would prove nothing.
    Click("buttonContinuousGoto");
    ASSERT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
    ToggleAccessibly(Find<QRadioButton>("radioUnitsMm"));
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);
}

TEST_F(MainWindowTest, TheProgramsOwnRadioChecksRunNoCommand) {
    Open();
    Click("radioUnitsMm");
    Click("radioAxisQ");
    Type("editP", "777");
    // Taken after the typing and before the sync, while 777 is in the field but not yet in the
    // mirror. If the sync ran the axis command, one of the two values would change.
    const int32_t zoom_p = g_params[AxisParam(50, 4)];
    const int32_t q_p = g_params[AxisParam(50, 3)];

    g_radio_last = 4;  // as a modal dialog may leave it
    window->SyncRadios();
    EXPECT_TRUE(Find<QRadioButton>("radioAxisZoom")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("radioAxisQ")->isChecked());
    EXPECT_EQ(g_params[AxisParam(50, 4)], zoom_p);  // Q's fields are not applied to Zoom
    EXPECT_EQ(g_params[AxisParam(50, 3)], q_p);
    EXPECT_EQ(g_radio_last, 4);

    // Start-up (after Reset) checks "X" and "As Stored" again without
    // applying the fields shown (Q's, with a new "Vel %") to any axis.
    Type("editVelPercent", "55");
    // The 55 has been typed but not sent at this point, so these copies show afterwards whether
    // the reset sent it to Q or to Zoom.
    const uint32_t q_percent = g_last_vel_percent[3];
    const uint32_t zoom_percent = g_last_vel_percent[4];
    Click("buttonReset");
    RunPosted();
    EXPECT_TRUE(Find<QRadioButton>("radioAxisX")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("radioUnitsAsStored")->isChecked());
    EXPECT_EQ(g_radio_last, 0);
    EXPECT_EQ(g_units, DisplayUnits::AsStored);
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
    // X is checked already, so Qt emits no toggled signal; a handler tied to that signal alone
    // would miss this click.
    Click("radioAxisX");
    EXPECT_EQ(g_radio_last, 0);
    EXPECT_EQ(g_params[50], 131);
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);

    // Changes made by other means leave no stale mark that would swallow
    // the next click.
    Find<QRadioButton>("radioAxisY")->setChecked(true);
    Type("editP", "132");
    // If the setChecked above had left a mark to skip one click, this click would be lost, and P90
    // would keep its old value instead of taking 132.
    Click("radioAxisY");
    EXPECT_EQ(g_params[90], 132);
}
