#pragma once

class QWidget;

// Attaches a tool tip to a control of a dialog. Logs "TT Fail 1b" without a
// dialog, "TT Fail 2" without a control and "TT Fail 1c" without a text, and
// then returns null; otherwise returns the control.
QWidget* AddToolTip(QWidget* control, QWidget* dialog, const char* text);
