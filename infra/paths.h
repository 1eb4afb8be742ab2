#pragma once

#include <string>

// The per-user folder of named runtime objects (created mode 0700 on first
// use): $BRV_RUNTIME_DIR, else $XDG_RUNTIME_DIR/brevant, else /tmp/brevant-<uid>.
// Empty when it cannot be created or is not private to the user.
std::string RuntimeDir();
std::string RuntimeObjectPath(const std::string& name);

// The program's folder (zoom.ini, initial folder of the .par dialogs):
// $BRV_PROGRAM_DIR, else the executable's folder when writable, else the
// Brevant folder of the settings base folder.
std::string ProgramDir();
