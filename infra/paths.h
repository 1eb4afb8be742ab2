#pragma once

#include <sys/types.h>

#include <string>

// The per-user folder of named runtime objects (created mode 0700 on first
// use): $BRV_RUNTIME_DIR when it is an absolute path, else
// $XDG_RUNTIME_DIR/brevant, else /tmp/brevant-<uid>. Empty when it cannot be
// created or is not private to the user.
std::string RuntimeDir();
// The file NAME in the runtime folder; empty when the folder is unusable or
// NAME is not a plain file name.
std::string RuntimeObjectPath(const std::string& name);
// Where the runtime folder would be, without creating or checking it.
std::string RuntimeDirCandidate();
// For a user to mend: why $BRV_RUNTIME_DIR is set but not used (it is not
// an absolute path), and why the runtime folder is refused (a link, another
// owner, open to others, cannot be made). Empty when there is nothing to say.
std::string RuntimeDirVariableProblem();
std::string RuntimeDirRefusal();

// The program's folder (zoom.ini, initial folder of the .par dialogs):
// $BRV_PROGRAM_DIR, else the executable's folder when writable, else the
// Brevant folder of the settings base folder.
std::string ProgramDir();

// The settings base folder: $BRV_SETTINGS, else $XDG_DATA_HOME, else
// ~/.local/share. Empty when no home folder is known.
std::string SettingsBaseDir();

// Creates PATH and its missing parents with MODE; true when PATH is a folder afterwards.
bool MakeFolders(const std::string& path, mode_t mode);
