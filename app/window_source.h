#pragma once

class QWidget;

// Names the board history's changes after the window the user works in:
// every click, key and timer tick that goes to a dialog makes the dialog's
// title the source of the changes no caller's scope names ("Joystick",
// "Encoder", ...); those of the main window are the program's own. The
// filter lives as long as `main_window`.
void InstallWindowSource(QWidget* main_window);
