#pragma once

// The refusal of a second instance: the four family markers are taken, and
// when any of them is held elsewhere the user is told so (caption
// "stagetune", OK only, no owner window).
inline constexpr const char* kAnotherInstanceText =
    "Another Brevant application is already running.  Please run only one instance at a time.";
inline constexpr const char* kAnotherInstanceCaption = "stagetune";

// True when this process may run: it now holds all four markers. Otherwise
// the refusal box was shown; when the markers could not be taken at all (the
// runtime folder is refused), the reason also goes to standard error and the
// log, so a user can mend it.
bool CheckSingleInstance();

// At start: says on standard error and in the log when $BRV_RUNTIME_DIR is
// set but not used (a relative path).
void ReportRuntimeFolderChoice();
