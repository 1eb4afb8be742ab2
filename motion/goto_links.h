#pragma once

#include <functional>
#include <string>

// What the Multi Axis Goto dialog asks of the windows above it. The main
// window installs both at its start and removes them when it ends; until
// then (and in a program without them) each does nothing.

// "Watch": opens the one watch window, or brings it to the top.
void SetWatchWindowOpener(std::function<void()> open);
void OpenWatchWindowLink();

// Taking the selected axis' target field copies its text into the main
// window's "Target" field.
void SetMainWindowTargetWriter(std::function<void(const std::string& text)> write);
void WriteMainWindowTarget(const std::string& text);
