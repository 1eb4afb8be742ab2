#include "infra/settings.h"

// Narrow text only, so no wide-character converter; this is the one file
// that compiles the INI library's templates.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "infra/paths.h"

namespace {

// CSimpleIniA compares section and key names without regard to case.
using IniFile = CSimpleIniA;

constexpr size_t kValueLimit = 1023;  // a value is read into 1024 characters

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string WithSlashes(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

// Reads the whole file; nothing when it is missing, cannot be read or is
// not a regular file (a pipe or a device in its place would block or never
// end).
std::optional<std::string> ReadWholeFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::string data;
    char chunk[8192];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        data.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return data;
}

void Configure(IniFile& ini) {
    ini.SetUnicode(false);
    ini.SetMultiKey(true);  // the first of duplicate keys is the one read
    ini.SetMultiLine(false);
    ini.SetQuotes(false);
    ini.SetSpaces(false);
}

std::string StripOneQuotePair(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string TrimBlanks(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

const char* SkipSpace(const char* text) {
    while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// The "%d" scan: blanks, an optional sign, digits; the rest is ignored.
// Values beyond the int range are clamped.
std::optional<int> ScanInt(const std::string& text) {
    const char* p = SkipSpace(text.c_str());
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The "%lf" scan in the C locale, whatever locale the program runs in.
std::optional<double> ScanDouble(const std::string& text) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    const char* start = text.c_str();
    char* end = nullptr;
    double value = c_locale ? strtod_l(start, &end, c_locale) : strtod(start, &end);
    if (end == start) return std::nullopt;
    return value;
}

template <typename T>
T ParseWithFallback(const std::string& text, const std::string& default_text,
                    std::optional<T> (*scan)(const std::string&)) {
    if (text.empty()) return T{};
    if (auto value = scan(text)) return *value;
    if (auto value = scan(default_text)) return *value;
    return T{};
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentFolder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A write goes through the link to the file it names, so a linked settings
// file stays linked.
std::string WriteTarget(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string target = resolved;
    free(resolved);
    return target;
}

bool IsBlankOrComment(const std::string& raw_line) {
    std::string line = TrimBlanks(raw_line);
    if (!line.empty() && line.back() == '\r') line = TrimBlanks(line.substr(0, line.size() - 1));
    return line.empty() || line.front() == ';' || line.front() == '#';
}

// Where the comment and blank lines after the last entry of DATA begin.
// They belong to no entry and would be lost when the file is written back,
// so they are kept as they were.
size_t TrailingCommentStart(const std::string& data) {
    size_t keep = data.size();
    while (keep > 0) {
        size_t line_end = data[keep - 1] == '\n' ? keep - 1 : keep;
        size_t begin = line_end == 0 ? std::string::npos : data.rfind('\n', line_end - 1);
        begin = begin == std::string::npos ? 0 : begin + 1;
        if (!IsBlankOrComment(data.substr(begin, line_end - begin))) break;
        keep = begin;
    }
    return keep;
}

std::string EndedLine(std::string text) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t wrote = write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Writes DATA beside PATH and renames it over PATH, so a reader sees the old
// or the new file, never a part of one. A new file gets the usual mode for
// the umask; a replaced one keeps its own (KEEP_MODE).
bool ReplaceFile(const std::string& path, const std::string& data,
                 std::optional<mode_t> keep_mode) {
    static std::atomic<unsigned> sequence{0};
    std::string temp =
        path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(sequence.fetch_add(1));
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = (!keep_mode || fchmod(fd, *keep_mode) == 0) && WriteAll(fd, data) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

bool IsSafeName(const std::string& text, const char* forbidden) {
    return text.find_first_of(forbidden) == std::string::npos;
}

}  // namespace

std::string GetSettingsPath(const std::string& name_in) {
    const std::string name = name_in.empty() ? std::string(kSettingsName) : name_in;
    size_t separators = 0;
    for (char c : name) separators += IsSeparator(c);
    if (separators >= 2) return name;

    std::string base = SettingsBaseDir();
    if (base.empty()) return name;
    std::string brevant = base + "/Brevant";
    MakeFolders(brevant, 0700);  // usually there already

    size_t first = name.find_first_not_of("\\/");
    return brevant + "/" + WithSlashes(first == std::string::npos ? name : name.substr(first));
}

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& default_text) {
    std::string value = default_text;
    if (auto data = ReadWholeFile(path)) {
        IniFile ini;
        Configure(ini);
        if (ini.LoadData(data->data(), data->size()) >= 0) {
            if (const char* found = ini.GetValue(section.c_str(), key.c_str(), nullptr)) {
                value = found;
            }
        }
    }
    value = StripOneQuotePair(TrimBlanks(value));
    if (value.size() > kValueLimit) value.resize(kValueLimit);
    return value;
}

int ReadIniInt(const std::string& path, const std::string& section, const std::string& key,
               const std::string& default_text) {
    return ParseWithFallback<int>(ReadIniString(path, section, key, default_text), default_text,
                                  ScanInt);
}

double ReadIniDouble(const std::string& path, const std::string& section, const std::string& key,
                     const std::string& default_text) {
    return ParseWithFallback<double>(ReadIniString(path, section, key, default_text), default_text,
                                     ScanDouble);
}

bool WriteIniString(const std::string& path_in, const std::string& section, const std::string& key,
                    const std::string& value) {
    // A line break would end the entry and start another one in the file.
    if (!IsSafeName(section, "]\r\n") || !IsSafeName(key, "=\r\n") || !IsSafeName(value, "\r\n") ||
        TrimBlanks(key).empty()) {
        return false;
    }
    std::string path = WriteTarget(path_in);
    if (path.empty() || !IsFolder(ParentFolder(path))) return false;

    std::string data;
    std::optional<mode_t> keep_mode;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        auto existing = ReadWholeFile(path);
        if (!existing) return false;  // never replace what could not be read
        data = std::move(*existing);
        keep_mode = info.st_mode & 07777;
    }
    const bool has_signature = data.compare(0, 3, "\xEF\xBB\xBF") == 0;

    // Entries go through the INI library; the comment lines after the last
    // entry (the whole file when it holds no entry) are put back unchanged.
    size_t tail_start = TrailingCommentStart(data);
    std::string tail = data.substr(tail_start);
    std::string entries = data.substr(0, tail_start);
    IniFile ini;
    Configure(ini);
    if (ini.LoadData(entries.data(), entries.size()) < 0) return false;
    if (ini.SetValue(section.c_str(), key.c_str(), value.c_str(), nullptr, true) < 0) {
        return false;
    }
    std::string output;
    if (ini.Save(output, has_signature) < 0) return false;
    if (tail.find_first_of(";#") == std::string::npos) tail.clear();
    output = tail_start == 0 ? EndedLine(tail) + output : EndedLine(output) + tail;
    return ReplaceFile(path, output, keep_mode);
}

std::string ReadSettingString(const std::string& section, const std::string& key,
                              const std::string& default_text) {
    return ReadIniString(GetSettingsPath(), section, key, default_text);
}

int ReadSettingInt(const std::string& section, const std::string& key,
                   const std::string& default_text) {
    return ReadIniInt(GetSettingsPath(), section, key, default_text);
}

double ReadSettingDouble(const std::string& section, const std::string& key) {
    return ReadIniDouble(GetSettingsPath(), section, key, "0.0");
}

void WriteSetting(const std::string& key, const std::string& value) {
    WriteIniString(GetSettingsPath(), "stagetune", key, value);
}
