#include "params/param_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "controller/board_connection.h"
#include "controller/board_history.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/file_limits.h"
#include "infra/log_channel.h"
#include "infra/paths.h"
#include "infra/prompts.h"
#include "infra/setting_keys.h"
#include "infra/settings.h"
#include "infra/temp_file.h"
#include "params/number_text.h"
#include "params/param_set.h"
#include "params/params.h"

namespace {

// The writer ends every line as a text-mode stream on the board's home
// platform does, so files are interchangeable.
constexpr const char* kLineEnd = "\r\n";
constexpr int kLineBufferSize = 528;  // lines of up to 527 characters
constexpr int kUserItemLast = 1195;

// ---- Writing ---------------------------------------------------------------

void WriteVersionLines(FILE* stream) {
    uint8_t fw[4] = {};
    uint32_t hardware = 0, fpga = 0, serial = 0;
    uint8_t dll[4] = {};
    QBC_GetFirmwareVersion(0, fw);
    QBC_GetHardwareVersion(0, &hardware);
    QBC_GetFpgaVersion(0, &fpga);
    QBC_GetSerialNumber(0, &serial);
    std::fprintf(stream, "Firmware Version 0x%X.%X.%X.%X (%d.%d.%d.%d)%s", fw[0], fw[1], fw[2],
                 fw[3], fw[0], fw[1], fw[2], fw[3], kLineEnd);
    std::fprintf(stream, "Hardware Version 0x%X (%d)%s", hardware, static_cast<int>(hardware),
                 kLineEnd);
    std::fprintf(stream, "FPGA Version 0x%X (%d)%s", fpga, static_cast<int>(fpga), kLineEnd);
    std::fprintf(stream, "SN 0x%X (%d)%s", serial, static_cast<int>(serial), kLineEnd);
    QBC_GetDllVersion(dll);
    std::fprintf(stream, "DLL Version 0x%X.%X.%X.%X (%d.%d.%d.%d)%s", dll[0], dll[1], dll[2],
                 dll[3], dll[0], dll[1], dll[2], dll[3], kLineEnd);
}

void WriteParamLines(FILE* stream) {
    for (int number = 0; number < kParamCount; ++number) {
        std::fprintf(stream, "P%03d %d%s", number, g_params[number], kLineEnd);
    }
}

void WriteFourBytes(FILE* stream, int item, uint32_t bits) {
    std::fprintf(stream, "P%d %02X,%02X,%02X,%02X%s", item, (bits >> 24) & 0xFF,
                 (bits >> 16) & 0xFF, (bits >> 8) & 0xFF, bits & 0xFF, kLineEnd);
}

void WriteUserItemLine(FILE* stream, const UserDataItem& row, bool hex_output) {
    switch (row.kind) {
        case UserDataKind::Byte:
            std::fprintf(stream, hex_output ? "P%d %02X%s" : "P%d %d%s", row.item,
                         static_cast<unsigned>(row.byte_value), kLineEnd);
            break;
        case UserDataKind::Int32:
            if (hex_output) {
                WriteFourBytes(stream, row.item, static_cast<uint32_t>(row.int_value));
            } else {
                std::fprintf(stream, "P%d %d%s", row.item, row.int_value, kLineEnd);
            }
            break;
        case UserDataKind::Float:
            if (hex_output) {
                uint32_t bits = 0;
                std::memcpy(&bits, &row.float_value, sizeof bits);
                WriteFourBytes(stream, row.item, bits);
            } else {
                std::fprintf(stream, "P%d %s%s", row.item, FormatG(row.float_value).c_str(),
                             kLineEnd);
            }
            break;
    }
}

void WriteUserDataLines(FILE* stream) {
    const int format = ReadSettingInt(setting::kUserOutputFormat) & 0xFF;
    for (const UserDataItem& row : g_user_data_items) WriteUserItemLine(stream, row, format == 1);
}

// Temporary files of a save are ".brvpar-<pid>-<n>.tmp" beside the target.
constexpr const char* kTemporaryTag = "brvpar";

// The file the chosen name stands for: a symbolic link is replaced through.
std::string ResolveTarget(const std::string& chosen) {
    char* resolved = realpath(chosen.c_str(), nullptr);
    if (resolved == nullptr) return chosen;
    std::string target = resolved;
    std::free(resolved);
    return target;
}

std::string LogSaveFailure(const std::string& chosen, const std::string& reason) {
    g_log << "Error could not write " << chosen << ": " << reason << "\n";
    return reason;
}

// The lines as WriteParamFile writes them, in memory; nothing when it failed.
std::optional<std::string> ParamFileText() {
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    if (stream == nullptr) return std::nullopt;
    const bool written = WriteParamFile(stream);  // closes the stream
    std::optional<std::string> text;
    if (written) text.emplace(data, size);
    std::free(data);
    return text;
}

// ---- Reading ---------------------------------------------------------------

// The value field of a line: from the sixth character; "0x" or "0X" there
// makes it hexadecimal from the eighth.
bool ScanValueField(const char* line, int32_t& value) {
    if (std::strlen(line) < 6) return false;
    const char* field = line + 5;
    if (field[0] == '0' && (field[1] == 'X' || field[1] == 'x')) return ScanHex(field + 2, value);
    return ScanDecimal(field, value);
}

bool ScanFloatField(const char* line, float& value) {
    if (std::strlen(line) < 6) return false;
    return ScanG(line + 5, value);
}

// Files come from the board's home platform, whose text-mode reads turn a
// carriage return and line feed into a bare line feed; lines are handled,
// and logged, as such a read gives them.
void DropCarriageReturn(char* line) {
    const size_t length = std::strlen(line);
    if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
        line[length - 2] = '\n';
        line[length - 1] = '\0';
    }
}

// The parameter number that starts at the second character; -1 when none.
int ScanParamNumber(const char* line) {
    int32_t number = -1;
    if (!ScanDecimal(line + 1, number)) return -1;
    return number;
}

// Sets the row from the line's value; false when the value does not scan.
bool ScanUserItemValue(const char* line, UserDataItem& row) {
    int32_t value = -1;
    switch (row.kind) {
        case UserDataKind::Byte:
            if (!ScanValueField(line, value)) return false;
            row.byte_value = static_cast<uint8_t>(value & 0xFF);
            return true;
        case UserDataKind::Int32:
            if (!ScanValueField(line, value)) return false;
            row.int_value = value;
            return true;
        case UserDataKind::Float: return ScanFloatField(line, row.float_value);
    }
    return false;
}

// The rules of the reader, the same for every sink: the checks, the
// scanning and the log lines of one file's lines.
class LineReader {
public:
    LineReader(ParamFileSink& sink, ReaderLog log)
        : sink_(sink), logging_(log == ReaderLog::Logged) {}

    void Line(const char* line);
    // A last line without a line end.
    void Unended(const char* line) {
        if (logging_) g_log << kUnendedLastLineLog << line << "\n";
        sink_.Skipped(line, SkipReason::Unended);
    }
    // After the last line: how many more invalid lines there were than logged.
    void LogInvalidLineCount() const {
        if (logging_ && invalid_lines_ > kLoggedInvalidLines) {
            g_log << invalid_lines_ - kLoggedInvalidLines << " more lines were not valid\n";
        }
    }

private:
    // A file of garbage (NUL bytes, a picture) must not flood the log while
    // the board lock is held: the first few invalid lines are logged, then a
    // count.
    static constexpr int kLoggedInvalidLines = 5;

    void Invalid(const char* line, SkipReason why) {
        if (logging_ && ++invalid_lines_ <= kLoggedInvalidLines) {
            g_log << "Not a valid line:" << line << "\n";
        }
        sink_.Skipped(line, why);
    }
    void UnknownNumber(const char* line, int number) {
        if (logging_) g_log << "Error param is " << number << "\n";
        sink_.Skipped(line, SkipReason::UnknownNumber);
    }
    void ParamLine(const char* line, int number);
    void UserItemLine(const char* line, int number);

    ParamFileSink& sink_;
    bool logging_;
    int invalid_lines_ = 0;
};

void LineReader::ParamLine(const char* line, int number) {
    int32_t value = -1;
    if (!ScanValueField(line, value)) {
        Invalid(line, SkipReason::BadValue);
        return;
    }
    sink_.SetParam(number, value);
}

void LineReader::UserItemLine(const char* line, int number) {
    const UserDataItem* row = FindUserDataItem(number);
    if (row == nullptr) {
        if (logging_) {
            g_log << "Error could not find param " << number << " in the parameter list\n";
        }
        UnknownNumber(line, number);
        return;
    }
    UserDataItem parsed = *row;
    if (!ScanUserItemValue(line, parsed)) {
        Invalid(line, SkipReason::BadValue);
        return;
    }
    sink_.SetUserItem(parsed);
}

void LineReader::Line(const char* line) {
    if (std::toupper(static_cast<unsigned char>(line[0])) != 'P') {
        Invalid(line, SkipReason::NotParamLine);
        return;
    }
    const int number = ScanParamNumber(line);
    if (IsParamNumber(number)) {
        ParamLine(line, number);
    } else if (number >= kUserDataFirstItem && number <= kUserItemLast) {
        UserItemLine(line, number);
    } else {
        UnknownNumber(line, number);
    }
}

// A load: parameters to the mirror and the board at once (recorded in the
// board history), user data items straight into the flash user area (no
// commit).
class BoardSink : public ParamFileSink {
public:
    void SetParam(int number, int32_t value) override {
        g_params[number] = value;
        WriteBoardParam(number, value);
    }
    void SetUserItem(const UserDataItem& parsed) override {
        UserDataItem* row = FindUserDataItem(parsed.item);
        if (row == nullptr) return;
        *row = parsed;
        WriteUserItem(*row);
    }
};

const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

void ReportLoadRefusal(const std::string& chosen, const std::string& reason) {
    AskUser(nullptr, std::string(kLoadRefusedText) + "\n" + chosen + "\n" + reason,
            kLoadRefusedCaption, PromptButtons::Ok, PromptIcon::Error);
}

// Why a parameter file is not read: the log line (without its end) and the
// text shown to the user.
struct OpenRefusal {
    std::string log;
    std::string reason;
};

// A regular file of at most a parameter file's size only, since a pipe, a
// device or a folder would block or never end while the board lock is held.
// Null, with the refusal, for any other.
FILE* OpenRegularFile(const std::string& path, OpenRefusal& refusal) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refusal.reason = std::strerror(errno);
        refusal.log = "Error could not open " + path + ": " + refusal.reason;
        return nullptr;
    }
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        const std::string kind = known ? FileKind(info.st_mode) : "not a regular file";
        close(fd);
        refusal.log = "Error not a regular file " + path + " (" + kind + ")";
        refusal.reason = "It is " + kind + ".";
        return nullptr;
    }
    if (info.st_size > kMaxParamFileBytes) {
        close(fd);
        const std::string size = std::to_string(info.st_size);
        refusal.log = "Error file too large " + path + " (" + size + " bytes)";
        refusal.reason = "It is " + size + " bytes, more than a parameter file holds (" +
                         std::to_string(kMaxParamFileBytes) + ").";
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* stream = fdopen(fd, "r");
    if (stream == nullptr) {
        refusal.reason = std::strerror(errno);
        refusal.log = "Error could not open " + path + ": " + refusal.reason;
        close(fd);
    }
    return stream;
}

std::string WithFileLineEnds(const std::string& lines) {
    std::string text;
    for (const char c : lines) {
        if (c == '\n') {
            text += kLineEnd;
        } else {
            text += c;
        }
    }
    return text;
}

// A set's lines as the writer writes a board's: its version lines, the
// parameters, the user-data items; values the set lacks are left out.
std::string ParamSetText(const ParamSet& set) {
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    if (stream == nullptr) return {};
    std::fputs(WithFileLineEnds(set.versions).c_str(), stream);
    for (int number = 0; number < kParamCount; ++number) {
        if (set.Has(number))
            std::fprintf(stream, "P%03d %d%s", number, set.values[number], kLineEnd);
    }
    const bool hex_output = (ReadSettingInt(setting::kUserOutputFormat) & 0xFF) == 1;
    for (int slot = kParamCount; slot < kSetSlotCount; ++slot) {
        if (!set.Has(slot)) continue;
        UserDataItem row = UserItemOfSlot(slot);
        SetUserItemRaw(row, set.values[static_cast<size_t>(slot)]);
        WriteUserItemLine(stream, row, hex_output);
    }
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
}

}  // namespace

FILE* OpenParamFileForReading(const std::string& path, std::string& reason) {
    OpenRefusal refusal;
    FILE* stream = OpenRegularFile(path, refusal);
    if (stream != nullptr) return stream;
    g_log << refusal.log << "\n";
    reason = refusal.reason;
    return nullptr;
}

// The target is opened (or its temporary file made) before the board is
// read, so a file that cannot be written reads nothing from the board.
std::optional<std::string> SaveParamFileTo(const std::string& path) {
    tempfile::Replacement replacement(ResolveTarget(path), kTemporaryTag);
    if (!replacement.opened()) {
        WriteParamFile(nullptr);
        return LogSaveFailure(path, std::strerror(replacement.error()));
    }
    const std::optional<std::string> text = ParamFileText();
    if (!text) return LogSaveFailure(path, kBoardNotReadText);
    const tempfile::Result result = replacement.Commit(*text);
    if (!result.ok()) return LogSaveFailure(path, std::strerror(result.error));
    return std::nullopt;
}

FileChoice ParFileChoice() {
    FileChoice choice;
    choice.title = "par File to Save";
    choice.filter_name = "Par Files (*.par)";
    choice.pattern = "*.par";
    choice.initial_dir = ProgramDir();
    choice.initial_name = "brv.par";
    return choice;
}

bool WriteParamFile(FILE* stream) {
    if (stream == nullptr) {
        g_log << "Error fptr is NULL\n";
        return false;
    }
    BoardLockGuard lock;
    if (!lock) {
        LogBoardLockFailure("BRV_QBCSaveParamToSuppliedFilebd");
        std::fclose(stream);
        return false;
    }
    WriteVersionLines(stream);
    DisableSoftwareFences();
    WriteParamLines(stream);
    EnableSoftwareFences();
    WriteUserDataLines(stream);
    lock.Release();
    // On disk before the caller puts the file in place of an older one
    // (streams that cannot be synced, such as pipes, count as written).
    const int fd = fileno(stream);  // none for a stream in memory
    const bool stream_ok = std::fflush(stream) == 0 && std::ferror(stream) == 0 &&
                           (fd < 0 || fsync(fd) == 0 || errno == EINVAL);
    return std::fclose(stream) == 0 && stream_ok;
}

void ReadParamFile(FILE* stream) {
    if (stream == nullptr) {
        g_log << "Error fptr is NULL\n";
        return;
    }
    BoardLockGuard lock;
    if (!lock) {
        std::fclose(stream);
        return;
    }
    TakeHistorySnapshot(kSourceParLoad);
    HistorySource source(kSourceParLoad);
    BoardSink board;
    ParseParamLines(stream, board);
    UnpackUserData();
    lock.Release();
    std::fclose(stream);
}

void ParseParamLines(FILE* stream, ParamFileSink& sink, ReaderLog log) {
    LineReader reader(sink, log);
    char line[kLineBufferSize];
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        // A last line without a line end may be cut off (an interrupted
        // copy, a full disk): "P300 125" of "P300 1250000" must not reach
        // the board.
        if (std::feof(stream) && std::strchr(line, '\n') == nullptr) {
            reader.Unended(line);
            break;
        }
        DropCarriageReturn(line);
        reader.Line(line);
    }
    reader.LogInvalidLineCount();
}

void SaveParamFile() {
    BoardLockGuard lock;
    if (!lock) {
        LogBoardLockFailure("BRV_QBCSaveParamToFilebd");
        return;
    }
    std::optional<std::string> chosen = ChooseSaveFile(ParFileChoice());
    if (!chosen) return;
    g_log << "File name " << *chosen << "\n";
    const std::optional<std::string> failure = SaveParamFileTo(*chosen);
    if (!failure) return;
    AskUser(nullptr, std::string(kSaveFailedText) + "\n" + *chosen + "\n" + *failure,
            kSaveFailedCaption, PromptButtons::Ok, PromptIcon::Error);
}

void LoadParamFile() {
    BoardLockGuard lock;
    if (!lock) {
        LogBoardLockFailure("BRV_QBCLoadParamFromFilebd");
        return;
    }
    std::optional<std::string> chosen = ChooseOpenFile(ParFileChoice());
    if (!chosen) return;
    g_log << "File name " << *chosen << "\n";
    std::string reason;
    FILE* stream = OpenParamFileForReading(*chosen, reason);
    if (stream == nullptr) {
        ReportLoadRefusal(*chosen, reason);
        return;
    }
    ReadParamFile(stream);
}

std::optional<ParamSet> ReadParamSetFile(const std::string& path, std::string& error) {
    OpenRefusal refusal;
    FILE* stream = OpenRegularFile(path, refusal);
    if (stream == nullptr) {
        error = refusal.reason;
        return std::nullopt;
    }
    ParamSetSink sink;
    ParseParamLines(stream, sink, ReaderLog::Quiet);
    std::fclose(stream);
    return sink.set();
}

bool WriteParamSetFile(const std::string& path, const ParamSet& set, std::string& error) {
    const tempfile::Result result =
        tempfile::ReplaceContents(ResolveTarget(path), ParamSetText(set), kTemporaryTag);
    if (!result.ok()) error = std::strerror(result.error);
    return result.ok();
}
