#pragma once

#include "infra/command_line.h"

// The window program's command line, in the words of every other program of
// the package. It is read with QCommandLineParser before Qt starts, so
// --help, --version and a usage error need no display; Qt's own options
// (-platform, -style, ...) are let through to QApplication.
const ProgramInfo& StagetuneProgram();
ParsedCommandLine ParseStartOptions(int argc, const char* const* argv);
