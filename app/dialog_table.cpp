/*
 * Holds the fixed table that ties each dialog button to a title, a way of opening, the steps
 * around it and a factory. A caller takes the table as a span and passes an entry to DialogOpener,
 * which calls the factory with the parent widget. DialogOpener does not look at the before and
 * after bits, so carrying those out is left to its caller. Zoom and Scope have factories of their
 * own because creating them takes more than a parent.
 */
#include "app/dialog_table.h"

#include <QDialog>
#include <array>

#include "app/key_forwarder.h"
#include "app/version.h"
#include "config/compare_dialog.h"
#include "config/copy_settings_dialog.h"
#include "config/encoder_dialog.h"
#include "config/motor_dialog.h"
#include "config/stepper_calc_dialog.h"
#include "config/sw_fence_dialog.h"
#include "config/system_dialog.h"
#include "config/touch_probe_dialog.h"
#include "config/user_params_dialog.h"
#include "diag/gpio_dialog.h"
#include "diag/scope_dialog.h"
#include "diag/status_dialog.h"
#include "handctl/joystick_dialog.h"
#include "handctl/trackball_dialog.h"
#include "lighting/lamp_dialog.h"
#include "motion/circular_goto_dialog.h"
#include "motion/multi_axis_goto_dialog.h"
#include "zoom/zoom_dialog.h"

namespace {

// Each instantiation has the signature of DialogFactory and can be stored as a plain function
// pointer. A dialog that needs more than a parent gets a specialisation, which must stand above
// the table, since the table's use would otherwise instantiate this general form first.
template <typename Dialog>
QDialog* Make(QWidget* parent) {
    // DialogOpener takes over the new object: a modal dialog goes into a unique_ptr, a modeless
    // one is deleted when it closes.
    return new Dialog(parent);
}

// The Zoom dialog also receives copies of the keys typed anywhere in the
// program while it is open.
template <>
QDialog* Make<ZoomDialog>(QWidget* parent) {
    auto* dialog = new ZoomDialog(parent);
    RegisterZoomDialog(dialog);
    // Deletion after closing is deferred to the event loop, so the registration is cleared as soon
    // as the dialog finishes; otherwise keys could still be posted to a closed dialog. Clearing it
    // without checking which dialog is registered relies on there being one Zoom dialog at a time.
    QObject::connect(dialog, &QDialog::finished, [] { RegisterZoomDialog(nullptr); });
    return dialog;
}

// The scope writes the program's version into the captures it saves.
template <>
QDialog* Make<ScopeDialog>(QWidget* parent) {
    return new ScopeDialog(parent, kApplicationVersion);
}

constexpr DialogModality kModeless = DialogModality::Modeless;
constexpr DialogModality kModal = DialogModality::Modal;
// The bits combine to 1 | 2 = 3 here and 1 | 4 = 5 in kStopAndKill. kSyncAndRefresh is 3 as well
// but is made of AfterOpening bits. Both columns are uint8_t, so the compiler does not notice a
// constant put in the wrong one.
constexpr uint8_t kStopAndReset = kStopTestSequences | kResetZoomState;
// Every table row that kills the timer also has kRestartTimer in its after column. A new row must
// keep the pair, or the readouts stay stopped after the dialog.
constexpr uint8_t kStopAndKill = kStopTestSequences | kKillTimer;
constexpr uint8_t kSyncAndRefresh = kSyncRadios | kRefreshPanel;

// clang-format off
const std::array<DialogButton, 18> kDialogButtons = {{
    {"button4AxisGoto",    "Multi Axis Goto", kModeless, kStopAndReset,              0,                                Make<MultiAxisGotoDialog>},
    {"buttonCircularGoto", "Circular goto",   kModeless, 0,                          0,                                Make<CircularGotoDialog>},
    {"buttonStatus",       "Status",          kModeless, 0,                          0,                                Make<StatusDialog>},
    {"buttonZoom",         "Zoom Dialog",     kModeless, 0,                          0,                                Make<ZoomDialog>},
    {"buttonLamp",         "Lamp Dialog",     kModeless, kStopAndReset,              0,                                Make<LampDialog>},
    {"buttonGpio",         "GPIO",            kModeless, 0,                          0,                                Make<GpioDialog>},
    {"buttonJoystick",     "Joystick",        kModeless, kStopAndReset | kKillTimer, kRestartTimer,                    Make<JoystickDialog>},
    {"buttonEncoder",      "Encoder",         kModal,    kStopAndKill,               kSyncAndRefresh | kRestartTimer,  Make<EncoderDialog>},
    {"buttonMotor",        "Motor Setup",     kModal,    kStopAndKill,               kSyncAndRefresh | kRestartTimer,  Make<MotorSetupDialog>},
    {"buttonCopySettings", "Copy Settings",   kModal,    kStopAndKill,               kSyncAndRefresh | kRestartTimer,  Make<CopySettingsDialog>},
    {"buttonTouchProbe",   "Touch Probe",     kModal,    kStopAndKill,               kRestartTimer,                    Make<TouchProbeDialog>},
    {"buttonUserParam",    "User Parameters", kModal,    kStopAndReset,              kSyncAndRefresh,                  Make<UserParamsDialog>},
    {"buttonSwFence",      "SW Fence",        kModal,    kStopAndReset,              kSyncAndRefresh,                  Make<SwFenceDialog>},
    {"buttonCalc",         "Dialog",          kModal,    kStopAndReset,              kSyncAndRefresh,                  Make<StepperCalcDialog>},
    {"buttonTrackball",    "Track Ball",      kModal,    kStopAndReset,              0,                                Make<TrackballDialog>},
    {"buttonSystem",       "System",          kModal,    kStopAndReset,              0,                                Make<SystemDialog>},
    {"buttonScope",        "Scope",           kModeless, 0,                          0,                                Make<ScopeDialog>},
    {"buttonCompare",      "Compare",         kModeless, 0,                          0,                                Make<CompareDialog>},
}};
// clang-format on

}  // namespace

// The array has static storage, so the span stays valid for the life of the program.
std::span<const DialogButton> DialogButtons() { return kDialogButtons; }

std::string NotAvailableText(const DialogButton& entry) {
    // The title becomes a std::string first because two C strings cannot be added. "GPIO" gives
    // "GPIO is not available yet."
    return std::string(entry.title) + " is not available yet.";
}
