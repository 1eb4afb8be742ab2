#pragma once

#include <cstdint>
#include <span>
#include <string>

class QDialog;
class QWidget;

// The main window's dialog buttons: which dialog each opens, how, and what
// the main window does before and after.

enum class DialogModality : uint8_t { Modeless, Modal };

// Before the dialog opens.
enum BeforeOpening : uint8_t {
    kStopTestSequences = 1 << 0,  // Continuous Goto Idle, Continuous Home Off
    kResetZoomState = 1 << 1,     // g_zoom_state := 0
    kKillTimer = 1 << 2,          // the main window's timer 1
};

// After a modal dialog has closed, or once a modeless one is shown.
enum AfterOpening : uint8_t {
    kSyncRadios = 1 << 0,    // check g_radio_last's axis radio, Home buttons for Zoom
    kRefreshPanel = 1 << 1,  // the axis parameter panel shows g_params again
    kRestartTimer = 1 << 2,  // timer 1 at 10 ms again
};

// Creates the dialog as a child of the main window.
using DialogFactory = QDialog* (*)(QWidget* parent);

struct DialogButton {
    const char* button;  // objectName of the main window's button
    const char* title;   // the dialog's window title
    DialogModality modality;
    uint8_t before;      // BeforeOpening bits
    uint8_t after;       // AfterOpening bits
    DialogFactory make;  // null while the dialog is not part of the program
};

std::span<const DialogButton> DialogButtons();

// The box a button shows while its dialog is not part of the program:
// "<title> is not available yet.", captioned with the title.
std::string NotAvailableText(const DialogButton& entry);
