#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "controller/param_set.h"
#include "controller/user_data.h"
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
// Why a save failed when the board gave no parameters (a held lock).
inline constexpr const char* kBoardNotReadText = "The parameters could not be read from the board.";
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

// Writes the parameter file of the board to `path` as "Save To File" does
// after the file was chosen (complete beside the target, then in its place).
// Nothing on success; otherwise the reason, which is also logged.
std::optional<std::string> SaveParamFileTo(const std::string& path);

// Opens a parameter file for loading: a regular file only, since a pipe, a
// device or a folder would block or never end while the board lock is held.
// Null, with the reason (also logged), when it is refused or cannot be opened.
FILE* OpenParamFileForReading(const std::string& path, std::string& reason);

// Why the reader did not take a line.
enum class SkipReason {
    NotParamLine,   // it does not start with "P" (the version lines of a saved file, or garbage)
    BadValue,       // its value field does not scan
    UnknownNumber,  // its number is neither a parameter nor a user data item
    Unended,        // the last line, without a line end
};

// Where the lines of a parameter file go: a load writes them to the board, a
// compare or the command-line tool collects them into a set.
class ParamFileSink {
public:
    virtual ~ParamFileSink() = default;
    // A line P000..P511 whose value field was read.
    virtual void SetParam(int number, int32_t value) = 0;
    // A line of a user data item, with the value read by the item's kind.
    virtual void SetUserItem(const UserDataItem& row) = 0;
    // A line the reader did not take, as read (with its line end).
    virtual void Skipped(const char* line, SkipReason why) {
        (void)line;
        (void)why;
    }
};

// Whether the reader logs the lines it does not take. A load logs them; a
// compare reads a file again whenever its window is active, and stays quiet.
enum class ReaderLog { Logged, Quiet };

// Reads the lines of an open stream (not closed) into the sink, with the
// reader's rules and log lines: invalid lines logged (the first few, then a
// count) and skipped, a last line without a line end not taken.
void ParseParamLines(FILE* stream, ParamFileSink& sink, ReaderLog log = ReaderLog::Logged);

// A parameter file as the reader sees it, read into a set without writing
// anything or logging: the values of the lines a load would apply (the same
// checks and scanning; lines it skips give no value), and the lines that do
// not start with "P" as the set's version lines. Nothing, with the reason,
// when it cannot be opened (the same refusals as a load's).
std::optional<ParamSet> ReadParamSetFile(const std::string& path, std::string& error);

// Writes a set as a parameter file (the lines of "Save To File", only the
// values the set holds), replacing the file whole. False with the reason.
bool WriteParamSetFile(const std::string& path, const ParamSet& set, std::string& error);
