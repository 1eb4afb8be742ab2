#pragma once

#include <cstdio>

#include "infra/prompts.h"

// Parameter files (*.par): the board's version set, P000..P511 and every
// item of the user data block, one per line.

// What both parameter-file dialogs ask the file chooser for.
FileChoice ParFileChoice();

// "Save To File": takes UFC_LOCK, asks for a file name and writes the file.
// The file is written completely beside the target and then replaces it, so
// a failed save never leaves a half-written target.
void SaveParamFile();

// "Load From File": takes UFC_LOCK, asks for a file and applies it to the
// mirror, the board and the flash user area (not committed). The caller
// stops its test sequences first and refreshes its panel afterwards.
void LoadParamFile();

// Writes the lines of a parameter file to an open text stream and closes it.
// A null stream is logged and ignored. True when every line was written and
// the stream closed cleanly.
bool WriteParamFile(FILE* stream);

// Parses and applies the lines of an open text stream, then closes it.
void ReadParamFile(FILE* stream);
