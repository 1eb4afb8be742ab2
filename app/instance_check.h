#pragma once

// The refusal of a second instance: the four family markers are taken, and
// when any of them is held elsewhere the user is told so (caption
// "stagetune", OK only, no owner window).
inline constexpr const char* kAnotherInstanceText =
    "Another Brevant application is already running.  Please run only one instance at a time.";
inline constexpr const char* kAnotherInstanceCaption = "stagetune";

// True when this process may run: it now holds all four markers. Otherwise
// the refusal box was shown.
bool CheckSingleInstance();
