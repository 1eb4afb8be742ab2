#include "app/dialog_table.h"

#include <QDialog>
#include <array>

#include "app/key_forwarder.h"
#include "handctl/trackball_dialog.h"
#include "zoom/zoom_dialog.h"

namespace {

template <typename Dialog>
QDialog* Make(QWidget* parent) {
    return new Dialog(parent);
}

// The Zoom dialog also receives copies of the keys typed anywhere in the
// program while it is open.
template <>
QDialog* Make<ZoomDialog>(QWidget* parent) {
    auto* dialog = new ZoomDialog(parent);
    RegisterZoomDialog(dialog);
    QObject::connect(dialog, &QDialog::finished, [] { RegisterZoomDialog(nullptr); });
    return dialog;
}

constexpr DialogModality kModeless = DialogModality::Modeless;
constexpr DialogModality kModal = DialogModality::Modal;
constexpr uint8_t kStopAndReset = kStopTestSequences | kResetZoomState;
constexpr uint8_t kStopAndKill = kStopTestSequences | kKillTimer;
constexpr uint8_t kSyncAndRefresh = kSyncRadios | kRefreshPanel;

// clang-format off
const std::array<DialogButton, 16> kDialogButtons = {{
    {"button4AxisGoto",    "Multi Axis Goto", kModeless, kStopAndReset,              0,                                nullptr},
    {"buttonCircularGoto", "Circular goto",   kModeless, 0,                          0,                                nullptr},
    {"buttonStatus",       "Status",          kModeless, 0,                          0,                                nullptr},
    {"buttonZoom",         "Zoom Dialog",     kModeless, 0,                          0,                                Make<ZoomDialog>},
    {"buttonLamp",         "Lamp Dialog",     kModeless, kStopAndReset,              0,                                nullptr},
    {"buttonGpio",         "GPIO",            kModeless, 0,                          0,                                nullptr},
    {"buttonJoystick",     "Joystick",        kModeless, kStopAndReset | kKillTimer, kRestartTimer,                    nullptr},
    {"buttonEncoder",      "Encoder",         kModal,    kStopAndKill,               kSyncAndRefresh | kRestartTimer,  nullptr},
    {"buttonMotor",        "Motor Setup",     kModal,    kStopAndKill,               kSyncAndRefresh | kRestartTimer,  nullptr},
    {"buttonCopySettings", "Copy Settings",   kModal,    kStopAndKill,               kSyncAndRefresh | kRestartTimer,  nullptr},
    {"buttonTouchProbe",   "Touch Probe",     kModal,    kStopAndKill,               kRestartTimer,                    nullptr},
    {"buttonUserParam",    "User Parameters", kModal,    kStopAndReset,              kSyncAndRefresh,                  nullptr},
    {"buttonSwFence",      "SW Fence",        kModal,    kStopAndReset,              kSyncAndRefresh,                  nullptr},
    {"buttonCalc",         "Dialog",          kModal,    kStopAndReset,              kSyncAndRefresh,                  nullptr},
    {"buttonTrackball",    "Track Ball",      kModal,    kStopAndReset,              0,                                Make<TrackballDialog>},
    {"buttonSystem",       "System",          kModal,    kStopAndReset,              0,                                nullptr},
}};
// clang-format on

}  // namespace

std::span<const DialogButton> DialogButtons() { return kDialogButtons; }

std::string NotAvailableText(const DialogButton& entry) {
    return std::string(entry.title) + " is not available yet.";
}
