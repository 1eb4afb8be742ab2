#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "controller/param_set.h"
#include "infra/prompts.h"

// Parameter files (*.par): the board's version set, P000..P511 and every
// item of the user data block, one per line.

// What both parameter-file dialogs ask the file chooser for.
FileChoice ParFileChoice();

// What the user is told when a save fails or a chosen file is not loaded
// (the text is followed by the file's name and the reason).
inline constexpr const char* kSaveFailedText = "The parameter file could not be saved.";
inline constexpr const char* kSaveFailedCaption = "Save To File";
inline constexpr const char* kLoadRefusedText = "The parameter file could not be loaded.";
inline constexpr const char* kLoadRefusedCaption = "Load From File";
// Logged, with the line, for a last line that has no line end.
inline constexpr const char* kUnendedLastLineLog = "Last line has no line end, not applied:";

// "Save To File": takes UFC_LOCK, asks for a file name and writes the file.
// The file is written completely beside the target (under a short
// temporary name) and then replaces it, so a failed save never leaves a
// half-written target; in a folder that takes no new file an existing file
// is rewritten in place. A failed save is logged and shown to the user.
void SaveParamFile();

// "Load From File": takes UFC_LOCK, asks for a file and applies it to the
// mirror, the board and the flash user area (not committed). Only a regular
// file is read; any other, or one that cannot be opened, is logged and shown
// to the user. The caller stops its test sequences first and refreshes its
// panel afterwards.
void LoadParamFile();

// Writes the lines of a parameter file to an open text stream and closes it.
// A null stream is logged and ignored. True when every line was written and
// the stream closed cleanly.
bool WriteParamFile(FILE* stream);

// Parses and applies the lines of an open text stream, then closes it. A
// last line without a line end is not applied (it may be cut off); it is
// logged.
void ReadParamFile(FILE* stream);

// A parameter file as the reader sees it, read into a set without writing
// anything: the values of the lines a load would apply (the same checks and
// scanning; lines it skips give no value), and the other lines as the set's
// version lines. Nothing, with the reason, when it cannot be opened.
std::optional<ParamSet> ReadParamSetFile(const std::string& path, std::string& error);

// Writes a set as a parameter file (the lines of "Save To File", only the
// values the set holds), replacing the file whole. False with the reason.
bool WriteParamSetFile(const std::string& path, const ParamSet& set, std::string& error);
