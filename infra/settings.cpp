#include "infra/settings.h"

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "infra/file_limits.h"
#include "infra/ini_text.h"
#include "infra/log_channel.h"
#include "infra/paths.h"
#include "infra/temp_file.h"

namespace {

constexpr size_t kValueLimit = 1023;  // a value is read into 1024 characters
constexpr const char* kTemporaryTag = "brvini";
constexpr const char* kSettingsFolderName = "Settings";  // the folder of kSettingsName

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string WithSlashes(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

// Reads the rest of an open file.
std::optional<std::string> ReadAll(int fd) {
    std::string data;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return data;
        data.append(chunk, static_cast<size_t>(got));
    }
}

// A file beyond kMaxSettingsFileBytes reads as absent; the first read of it
// (each path and size once) says so in the log.
bool TooLargeToRead(const std::string& path, const struct stat& info) {
    if (info.st_size <= kMaxSettingsFileBytes) return false;
    static std::mutex mutex;
    static std::string logged;
    const std::string file = path + " " + std::to_string(info.st_size);
    std::lock_guard<std::mutex> hold(mutex);
    if (file != logged) {
        logged = file;
        g_log << "File " << path << " is " << std::to_string(info.st_size) << " bytes, more than "
              << std::to_string(kMaxSettingsFileBytes) << ": read as absent\n";
    }
    return true;
}

// Opens PATH for reading when it is a regular file (a pipe or a device in
// its place would block or never end) of a size worth reading; -1 otherwise.
int OpenRegularFile(const std::string& path, struct stat& info) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || TooLargeToRead(path, info)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads the whole file; nothing when it is missing, cannot be read or is
// not a regular file.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    struct stat info;
    const int fd = OpenRegularFile(path, info);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> data = ReadAll(fd);
    close(fd);
    return data;
}

// The last parse of each file read, served while the file is the same file
// with the same size and modification time. A parse is kept only once its
// modification time lies well in the past: a change made within one tick of
// the file system's timestamps could otherwise keep both size and time.
class ParseCache {
public:
    std::shared_ptr<const ini::Index> Parsed(const std::string& path) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            auto cached = entries_.find(path);
            if (cached != entries_.end() && cached->second.Matches(info)) {
                return cached->second.index;
            }
        }
        const int fd = OpenRegularFile(path, info);
        if (fd < 0) return nullptr;
        std::optional<std::string> text = ReadAll(fd);
        close(fd);
        if (!text) return nullptr;
        auto index = std::make_shared<const ini::Index>(*text);
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.erase(path);
        if (Settled(info)) {
            if (entries_.size() >= kMaxEntries) entries_.clear();
            entries_.emplace(path,
                             Entry{info.st_dev, info.st_ino, info.st_size, info.st_mtim, index});
        }
        return index;
    }

    void Forget() {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.clear();
    }

private:
    static constexpr size_t kMaxEntries = 8;
    static constexpr time_t kSettledSeconds = 2;  // coarser than any file system's timestamps

    struct Entry {
        dev_t dev;
        ino_t ino;
        off_t size;
        timespec mtime;
        std::shared_ptr<const ini::Index> index;

        bool Matches(const struct stat& info) const {
            return info.st_dev == dev && info.st_ino == ino && info.st_size == size &&
                   info.st_mtim.tv_sec == mtime.tv_sec && info.st_mtim.tv_nsec == mtime.tv_nsec;
        }
    };

    static bool Settled(const struct stat& info) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        return info.st_mtim.tv_sec + kSettledSeconds < now.tv_sec;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

ParseCache& Cache() {
    static ParseCache cache;
    return cache;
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

// The value of KEY in a parsed file (none: a missing file), with the
// profile rules: trimmed, one pair of quotes removed, at most 1023 characters.
std::string ValueText(const ini::Index* parsed, const std::string& section, const std::string& key,
                      const std::string& default_text) {
    std::string value = default_text;
    if (parsed) {
        if (std::optional<std::string> found = parsed->Find(section, key)) {
            value = found->substr(0, found->find('\0'));  // a value is text
        }
    }
    value = StripOneQuotePair(TrimBlanks(value));
    if (value.size() > kValueLimit) value.resize(kValueLimit);
    return value;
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

// Where a settings name lies, found without touching the file system. The
// folder is empty when the name is a path of its own.
struct SettingsLocation {
    std::string path;
    std::string folder;  // Brevant/Settings below the base folder
};

SettingsLocation LocateSettings(const std::string& name_in) {
    const std::string name = name_in.empty() ? std::string(kSettingsName) : name_in;
    size_t separators = 0;
    for (char c : name) separators += IsSeparator(c);
    if (separators >= 2) return {name, {}};

    const std::string base = SettingsBaseDir();
    if (base.empty()) return {name, {}};
    const std::string brevant = base + "/Brevant";
    size_t first = name.find_first_not_of("\\/");
    return {brevant + "/" + WithSlashes(first == std::string::npos ? name : name.substr(first)),
            brevant + "/" + kSettingsFolderName};
}

// The Brevant folder (with its missing parents) and the settings folder in
// it, owner-only, made when missing; one stat of the full path when they are
// there, as on every read but the first.
void MakeSettingsFolderIfMissing(const SettingsLocation& location) {
    if (location.folder.empty() || IsFolder(location.folder)) return;
    if (MakeFolders(location.folder, 0700)) {
        g_log << "Created the settings folder " << location.folder << "\n";
    }
}

}  // namespace

std::string GetSettingsPath(const std::string& name) {
    const SettingsLocation location = LocateSettings(name);
    MakeSettingsFolderIfMissing(location);
    return location.path;
}

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& default_text) {
    return ValueText(Cache().Parsed(path).get(), section, key, default_text);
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
    if (!ini::IsWritable(section, key, value)) return false;
    const std::string path = WriteTarget(path_in);
    if (path.empty() || !IsFolder(ParentFolder(path))) return false;

    std::string text;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        std::optional<std::string> existing = ReadWholeFile(path);
        if (!existing) return false;  // never replace what could not be read
        text = std::move(*existing);
    }
    const std::string changed = ini::SetValue(text, section, key, value);
    if (changed == text) return true;
    Cache().Forget();
    return tempfile::ReplaceContents(path, changed, kTemporaryTag).ok();
}

namespace {
// A value of the settings file at the cost of one stat while the file is
// unchanged: an existing file proves its folder is there, so the folder is
// looked at only when the file is missing.
std::string ReadSettingText(const std::string& section, const std::string& key,
                            const std::string& default_text) {
    const SettingsLocation location = LocateSettings(kSettingsName);
    std::shared_ptr<const ini::Index> parsed = Cache().Parsed(location.path);
    if (!parsed) MakeSettingsFolderIfMissing(location);
    return ValueText(parsed.get(), section, key, default_text);
}
}  // namespace

std::string ReadSettingString(const std::string& section, const std::string& key,
                              const std::string& default_text) {
    return ReadSettingText(section, key, default_text);
}

int ReadSettingInt(const std::string& section, const std::string& key,
                   const std::string& default_text) {
    return ParseWithFallback<int>(ReadSettingText(section, key, default_text), default_text,
                                  ScanInt);
}

double ReadSettingDouble(const std::string& section, const std::string& key) {
    return ParseWithFallback<double>(ReadSettingText(section, key, "0.0"), "0.0", ScanDouble);
}

void WriteSetting(const std::string& key, const std::string& value) {
    WriteIniString(GetSettingsPath(), "stagetune", key, value);
}
