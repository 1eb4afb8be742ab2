// Every typed field of every window, read by the one reading of typed
// numbers. A good text (an exponent form, to show it is read whole) is
// stored and reads back when the window shows the field again; a refused
// one ("12abc", "inf", "1e40", a fraction in a whole-number field) writes
// nothing, moves nothing and the field shows its last good value again.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "config/encoder_dialog.h"
#include "config/motor_dialog.h"
#include "config/stepper_calc_dialog.h"
#include "config/sw_fence_dialog.h"
#include "config/system_dialog.h"
#include "config/touch_probe_dialog.h"
#include "config/user_params_dialog.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "handctl/joystick_dialog.h"
#include "handctl/trackball_dialog.h"
#include "lighting/lamp_dialog.h"
#include "motion/circular_goto_dialog.h"
#include "motion/goto_memory.h"
#include "motion/multi_axis_goto_dialog.h"
#include "params/params.h"
#include "params/typed_value.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"
#include "zoom/zoom_dialog.h"

namespace {

// How a field reads its text besides the one reading: a whole number
// refuses "2.5"; a rounded or decimal field takes it. A limited field cuts
// "1e40" to its limit instead of refusing it: an unsigned one (the lamp
// levels) refuses a minus sign, a clamped one (the current limits) limits
// it to 0 too.
enum class Kind { Whole, Decimal, LimitedWhole, ClampedWhole };

// One line of the table. The name is the field's object name, by which the tests find it in the
// window, and it is a bare pointer, so the text behind it must live as long as the table does.
struct Field {
    const char* name;
    Kind kind;
    // A reading that stopped at the e would store 1.5 for "1.5e2" and not 150, which the check
    // against the stored number catches.
    const char* good;  // a text in exponent form
    double stored;     // what the field shows for it once stored
};

// One window of the table with the fields to try in it. The tests call open again for each check,
// so a window never carries typed text over from the check before.
struct Window {
    const char* title;
    std::function<std::unique_ptr<QWidget>()> open;
    const char* commit;  // the button that takes the fields
    // True: the window is opened again to show what was stored; false: the
    // field itself shows it after the commit.
    bool reopen;
    // Object names as the window gives them. The first test compares this list with the line edits
    // really found, so a field added to a window must be added here too.
    std::vector<Field> fields;
};

// Gives a function that makes a W, not the window itself, so building the table creates no
// widgets. Each call of that function makes a new window, already shown, and hands its ownership
// to the caller.
template <typename W>
std::function<std::unique_ptr<QWidget>()> Opens() {
    return [] {
        auto window = std::make_unique<W>();
        window->show();
        // The owner is held as a plain QWidget so that one table can serve different window
        // classes. Deleting through it is correct because QWidget's destructor is virtual.
        return std::unique_ptr<QWidget>(std::move(window));
    };
}

// Crosses each row with each suffix, the rows outermost: "editMax" with X and Y gives editMaxX,
// then editMaxY, both with the row's kind, text and number. The suffix need not be an axis; the
// lamps and zoom positions use digits.
std::vector<Field> PerAxis(const std::vector<Field>& rows, const std::vector<const char*>& axes) {
    std::vector<Field> fields;
    // A deque does not move its elements when it grows at the end, so the c_str() pointers already
    // handed out stay valid. In a vector, growth would move the strings, and short ones keep their
    // characters inside themselves. Being static, it also gains new names each time the table is
    // built.
    static std::deque<std::string> names;  // the fields' names outlive the table
    for (const Field& row : rows) {
        for (const char* axis : axes) {
            names.push_back(std::string(row.name) + axis);
            fields.push_back({names.back().c_str(), row.kind, row.good, row.stored});
        }
    }
    return fields;
}

// Builds the whole table anew for each caller. Fields that repeat per axis or lamp come from
// PerAxis; two further groups are appended at the end because they belong to windows that already
// have an entry.
std::vector<Window> Windows() {
    using K = Kind;
    // The stored number is what the field shows, not necessarily what the board holds, since a
    // window may convert units in between. The good values must also lie within what the window
    // accepts, or the first half of the test fails.
    std::vector<Window> windows = {
        {"main window",
         Opens<MainWindow>(),
         "buttonApply",
         false,
         {
             {"editP", K::Decimal, "1.5e2", 150},
             {"editD", K::Decimal, "7e2", 700},
             {"editI", K::Decimal, "3e1", 30},
             {"editILimit", K::Decimal, "3e3", 3000},
             {"editPwmBase", K::Decimal, "1e1", 10},
             {"editContinuationZone", K::Decimal, "6e0", 6},
             {"editCutoffDelay", K::Decimal, "2e2", 200},
             {"editTargetWindow", K::Decimal, "3e0", 3},
             {"editVel", K::Decimal, "2e3", 2000},
             {"editAcc", K::Decimal, "2e3", 2000},
             {"editJerk", K::Decimal, "2e4", 20000},
             {"editMotionMonitor", K::Decimal, "3e2", 300},
             {"editFollowingErrorLimit", K::Decimal, "3e3", 3000},
             {"editPVNominal", K::Decimal, "4e1", 40},
             {"editPwmOffset", K::Decimal, "5e0", 5},
             {"editDLimit", K::Decimal, "2e4", 20000},
             {"editVelPercent", K::Decimal, "5e1", 50},
             {"editTarget", K::Decimal, "1.25e1", 12.5},
         }},
        {"Encoder",
         Opens<EncoderDialog>(),
         "buttonExit",
         true,
         {
             {"editEncRes", K::Decimal, "5e-4", 0.0005},
             {"editFixedIncrement", K::Decimal, "4e1", 40},
             {"editPitch", K::Decimal, "4e-2", 0.04},
         }},
        {"Motor Setup",
         Opens<MotorSetupDialog>(),
         "buttonExit",
         true,
         {
             {"editLimitBackoff", K::Whole, "1e1", 10},
             {"editCurrentLimit", K::Whole, "1e3", 1000},
             {"editMaxRunningCurrent", K::Whole, "1.5e3", 1500},
             {"editHoldingCurrent", K::Whole, "5e2", 500},
             {"editSwitchoverFrequency", K::Whole, "2e3", 2000},
         }},
        {"stepper calculator",
         Opens<StepperCalcDialog>(),
         "buttonOk",
         true,
         {
             {"editLead", K::Decimal, "1.2e1", 12},
         }},
        {"SW Fence",
         Opens<SwFenceDialog>(),
         "buttonOk",
         true,
         {
             {"editFencePlus", K::Whole, "1e3", 1000},
             {"editFenceMinus", K::Whole, "-1e3", -1000},
         }},
        {"System",
         Opens<SystemDialog>(),
         "buttonOk",
         true,
         {
             {"editCycleTime", K::Whole, "2e3", 2000},
             {"editHeartbeatTime", K::Whole, "1e2", 100},
             {"editStartupDelay", K::Whole, "5e1", 50},
         }},
        {"Touch Probe",
         Opens<TouchProbeDialog>(),
         "buttonOk",
         true,
         {
             {"editRetractDistance", K::Decimal, "1.5e0", 1.5},
             {"editDebounceTime", K::Whole, "3e1", 30},
             {"editRetractVelocity", K::Decimal, "2.5e0", 2.5},
             {"editTpDecelTime", K::Whole, "1e1", 10},
         }},
        {"User Parameters",
         Opens<UserParamsDialog>(),
         "buttonApply",
         true,
         {
             {"editZeroOffset", K::Decimal, "1e1", 10},
             {"editAutoHomeVelocity", K::Decimal, "5e1", 50},
             {"editSwFencePlus", K::Decimal, "2e3", 2000},
             {"editSwFenceMinus", K::Decimal, "-2e3", -2000},
             {"editStepsPerRev", K::Decimal, "4e2", 400},
             {"editMicroSteps", K::Decimal, "3.2e1", 32},
             {"editDistancePerRev", K::Decimal, "2.5e0", 2.5},
             {"editZoomBacklash", K::Decimal, "5e-2", 0.05},
             {"editHomeStartPos", K::Decimal, "7.5e0", 7.5},
             {"editCountsPer360", K::Whole, "3.6e3", 3600},
         }},
        {"Joystick", Opens<JoystickDialog>(), "buttonApply", true,
         PerAxis({{"editCoarseRate", K::Whole, "5e1", 50},
                  {"editFineRate", K::Whole, "2e1", 20},
                  {"editMax", K::Whole, "9e2", 900},
                  {"editCenter", K::Whole, "5e2", 500},
                  {"editMin", K::Whole, "6e1", 60},
                  {"editDeadband", K::Whole, "3e1", 30}},
                 {"X", "Y", "Z", "Q"})},
        {"Track Ball", Opens<TrackballDialog>(), "buttonApply", true,
         PerAxis({{"editCoarseRate", K::Whole, "5e1", 50},
                  {"editFineRate", K::Whole, "2e1", 20},
                  {"editDeadBand", K::Whole, "1e1", 10}},
                 {"X", "Y", "Z"})},
        {"lamps", Opens<LampDialog>(), "buttonApplyLux", true,
         PerAxis({{"editLamp", K::LimitedWhole, "1e2", 100}},
                 {"1", "2", "3", "4", "5", "6", "7", "8"})},
        {"Circular goto",
         Opens<CircularGotoDialog>(),
         "buttonGoto",
         false,
         {
             {"editVelocity", K::Decimal, "5e1", 50},
             {"editStartAngle", K::Decimal, "9e1", 90},
             {"editRelAngle", K::Decimal, "-9e1", -90},
             {"editRadius", K::Decimal, "5e0", 5},
             {"editFeedDistance", K::Decimal, "1e0", 1},
             {"editPlanePitch", K::Decimal, "4.5e1", 45},
             {"editPlaneYaw", K::Decimal, "3e1", 30},
         }},
        {"Multi Axis Goto", Opens<MultiAxisGotoDialog>(), "buttonGoto", true,
         PerAxis({{"editTarget", K::Decimal, "1e1", 10}, {"editVelPercent", K::Decimal, "5e1", 50}},
                 {"X", "Y", "Z", "Q"})},
        {"Zoom Dialog",
         Opens<ZoomDialog>(),
         "buttonApply",
         false,
         {
             {"editSecondHomeVelocity", K::Decimal, "5e1", 50},
         }},
    };
    // The user parameters' ten zoom positions and the lamps' current limits.
    const auto fields_of = [&windows](const char* title) -> std::vector<Field>& {
        // Returns a reference into the table, so what is inserted through it lands in the window's
        // own list. The references stay valid because no window is added to the table after this
        // point.
        for (Window& window : windows) {
            if (std::strcmp(window.title, title) == 0) return window.fields;
        }
        // An unknown title ends up here with the main window's list, so the titles passed below
        // must match the table's spelling exactly.
        return windows.front().fields;
    };
    // These fields could not stand in the braces beside the single ones, because PerAxis gives a
    // finished vector; it is copied onto the end instead.
    std::vector<Field>& user = fields_of("User Parameters");
    const std::vector<Field> positions =
        PerAxis({{"editZoomPos", K::Decimal, "1.5e1", 15}},
                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    user.insert(user.end(), positions.begin(), positions.end());
    std::vector<Field>& lamps = fields_of("lamps");
    // Only the lamps 1, 2 and 7 have such a field. Their kind differs from the lamp levels'
    // because a minus sign is limited here and refused there.
    const std::vector<Field> limits =
        PerAxis({{"editCurrentLimit", K::ClampedWhole, "8e1", 80}}, {"1", "2", "7"});
    lamps.insert(lamps.end(), limits.begin(), limits.end());
    return windows;
}

// Texts that must leave everything as it was. A text that a kind cuts to its limit does not belong
// in its list: it is accepted and written, so the comparison of the machine before and after would
// fail.
std::vector<const char*> RefusedTexts(Kind kind) {
    switch (kind) {
        // "2.5" is refused here only for its fraction, while "12abc" catches a reading that takes
        // the leading digits and ignores the rest.
        case Kind::Whole: return {"12abc", "inf", "1e40", "2.5", "0x10"};
        case Kind::Decimal: return {"12abc", "inf", "1e40", "nan", "0x10"};
        // "1e40" is left out as it is cut to the limit, while "-4" is in because this kind takes
        // no sign.
        case Kind::LimitedWhole: return {"12abc", "inf", "2.5", "-4"};
        // "-4" is left out here: it would be limited to 0 and written as a good value.
        case Kind::ClampedWhole: return {"12abc", "inf", "2.5", "0x10"};
    }
    // Not reached for the four kinds above. It gives the function a return on the path after the
    // switch; a new kind needs its own case, as an empty list would test nothing.
    return {};
}

// Everything a field could write or move.
struct Machine {
    // Indexed by parameter number, as is the mirror, so the two can be compared place by place in
    // a debugger.
    std::vector<int32_t> board_params;
    // The program's own copy in g_params. It is kept apart from the board's values so that a
    // refused text that changed only the copy is noticed too.
    std::vector<int32_t> mirror;
    std::vector<uint8_t> user_data;
    // Target and velocity percent alternate, axis by axis: X's target, X's percent, Y's target and
    // so on.
    std::vector<float> goto_memory;
    std::vector<int32_t> commanded;
    std::vector<int> lamps;

    // Takes the picture by reading the simulated board and the program's globals. It must be taken
    // after the window is open, or what opening itself changes would count against the refused
    // text.
    static Machine Now() {
        Machine m;
        for (int number = 0; number < kParamCount; ++number) {
            int32_t value = 0;
            // The value starts at 0, so a read that sets nothing still leaves a defined number to
            // compare.
            QBC_GetParam(0, number, &value);
            m.board_params.push_back(value);
            m.mirror.push_back(g_params[number]);
        }
        // The user data is compared as raw bytes, so a change to any of its members shows without
        // naming them here.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&brv_user_box_data);
        m.user_data.assign(bytes, bytes + sizeof brv_user_box_data);
        for (int axis = 0; axis < kAxisCount; ++axis) {
            m.goto_memory.push_back(g_target_mm[axis]);
            m.goto_memory.push_back(g_vel_percent[axis]);
            // The commanded position, not the measured one: it tells whether a move was ordered.
            m.commanded.push_back(sim::Board::CommandedPosition(axis));
        }
        for (int lamp = 0; lamp < 10; ++lamp) m.lamps.push_back(sim::Board::LampLevel(lamp));
        return m;
    }
    // The compiler compares member by member, so a vector added to the struct joins the comparison
    // by itself. The floats are compared exactly, with no tolerance, which is right for values
    // that must not have been touched.
    bool operator==(const Machine&) const = default;
};

// Text that is not a number gives NaN and not 0. A NaN is near nothing, so EXPECT_NEAR then fails
// instead of passing by chance.
double NumberOf(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : std::nan("");
}

// The dialogs in the table are opened by themselves without a main window around them, so the
// fixture opens the board for them.
class TypedFields : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A refused text or a commit may raise a message box; with no answer scripted it is
        // answered with Ok, so the loops never wait on one.
        prompts.when_empty = PromptAnswer::Ok;
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);
    }
    // Takes the typed texts as a user would, with the window's own button. Both the good and the
    // refused texts go through here, so they differ in nothing but the text.
    void Commit(QWidget* window, const char* button) {
        Click(window, button);
        // Windows built on TimedDialog get their timer run as well, so that work left to the timer
        // is done before the result is looked at. For other windows the cast gives null and the
        // click is enough.
        if (auto* timed = dynamic_cast<TimedDialog*>(window)) RunTimer(*timed, 100);
    }
};

// Every field the windows let a user type into is in the table.
TEST_F(TypedFields, TheTableHoldsEveryTypedField) {
    for (const Window& window : Windows()) {
        SCOPED_TRACE(window.title);
        // Sets make the comparison independent of the order in the table and in the window. A
        // field listed twice goes unnoticed.
        std::set<std::string> listed;
        for (const Field& field : window.fields) listed.insert(field.name);
        const std::unique_ptr<QWidget> shown = window.open();
        std::set<std::string> typed;
        // The search goes down through nested widgets, so fields on tabs and in group boxes are
        // found as well.
        for (QLineEdit* edit : shown->findChildren<QLineEdit*>()) {
            // Visibility is asked relative to the window, so only fields hidden within it are
            // passed over, such as those a setting turns off.
            if (!edit->isReadOnly() && edit->isVisibleTo(shown.get())) {
                typed.insert(edit->objectName().toStdString());
            }
        }
        // Fails in both directions: for a field in the window that the table lacks, and for a name
        // in the table that the window does not show.
        EXPECT_EQ(typed, listed);
    }
}

// Each field first gets its good text, then its refused ones in turn. The order matters: for
// stored values the refused texts then meet a known good value that they must leave alone.
TEST_F(TypedFields, GoodTextsAreStoredAndRefusedOnesWriteAndMoveNothing) {
    for (const Window& window : Windows()) {
        for (const Field& field : window.fields) {
            SCOPED_TRACE(std::string(window.title) + " " + field.name);
            {
                std::unique_ptr<QWidget> shown = window.open();
                Type(shown.get(), field.name, field.good);
                Commit(shown.get(), window.commit);
                if (window.reopen) {
                    // The old window is destroyed before the new one is made. Without the reset,
                    // the assignment would build the new one while the old still existed, and it
                    // might not yet show what closing stores.
                    shown.reset();
                    shown = window.open();
                }
                // The tolerance follows the size of the number: 5e-10 for 0.0005 and 0.002 for
                // 2000. A stored value of 0 would have to match exactly.
                EXPECT_NEAR(NumberOf(Text(shown.get(), field.name)), field.stored,
                            1e-6 * std::fabs(field.stored))
                    << "typed " << field.good << ", shows "
                    << Text(shown.get(), field.name).toStdString();
            }
            for (const char* refused : RefusedTexts(field.kind)) {
                SCOPED_TRACE(refused);
                std::unique_ptr<QWidget> shown = window.open();
                // Read from a newly opened window, so it is the last good value and not leftover
                // typing.
                const QString before = Text(shown.get(), field.name);
                const Machine machine = Machine::Now();
                // Throws away the lines logged so far, so the look at the log below sees only what
                // this commit caused.
                TakeLog();
                Type(shown.get(), field.name, refused);
                Commit(shown.get(), window.commit);
                // Compared inside EXPECT_TRUE because a Machine is large; the traces already name
                // the window, the field and the text.
                EXPECT_TRUE(Machine::Now() == machine) << "written or moved";
                // An ordered circle is also looked for by its driver call, beside the commanded
                // positions in the snapshot.
                EXPECT_TRUE(Starting(TakeLog(), "QBC_SetAxisPosCircle(").empty());
                // Only windows whose fields show the outcome after the commit can be asked here;
                // the others are judged by the new window below.
                if (!window.reopen) {
                    EXPECT_EQ(Text(shown.get(), field.name), before);
                }
                shown.reset();
                shown = window.open();
                // The new window reads its values again, so this catches a refused text that was
                // stored somewhere the snapshot does not cover.
                EXPECT_EQ(Text(shown.get(), field.name), before) << "shown again";
            }
        }
    }
}

}  // namespace
