/*
 * Works out the program's folders from environment variables with fallbacks, and vets the runtime
 * folder before use. RuntimeDirCandidate only names that folder; RuntimeDir creates it when needed
 * and returns it only if FolderRefusal finds nothing against it, and RuntimeObjectPath builds on
 * that result. RuntimeDirRefusal words the same checks for the user. The settings and program
 * folders skip the privacy test. Nothing is cached, so each call reads the environment afresh.
 */
#include "infra/paths.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Env(const char* name) {
    const char* value = getenv(name);
    return value ? std::string(value) : std::string();
}

// A lone "/" is kept, since stripping it would turn the root into an empty, unset-looking path.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Why a folder is not private (a real directory, not a link, owned by this
// user with no access for group or others); empty when it is.
std::string FolderRefusal(const std::string& path) {
    struct stat info;
    // lstat looks at the link itself; stat would follow it and the symbolic link test below could
    // never match.
    if (lstat(path.c_str(), &info) != 0) return std::string("cannot be used: ") + strerror(errno);
    if (S_ISLNK(info.st_mode)) return "is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    if (info.st_uid != geteuid()) {
        return "belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    }
    // Mode 0750 leaves 050 under the mask and is refused, while 0700 leaves 0 and passes.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return std::string("is open to others (mode ") + mode + ")";
    }
    return {};
}

bool IsPrivateFolder(const std::string& path) { return FolderRefusal(path).empty(); }

std::string DefaultRuntimeDir() {
    std::string xdg = WithoutTrailingSlashes(Env("XDG_RUNTIME_DIR"));
    if (!xdg.empty() && xdg.front() == '/') return xdg + "/brevant";
    return "/tmp/brevant-" + std::to_string(geteuid());
}

// $BRV_RUNTIME_DIR when it names an absolute path. A relative one would
// name another folder for each working folder, so two copies started from
// different folders would share neither guard nor lock.
std::string RuntimeDirVariable() {
    std::string dir = WithoutTrailingSlashes(Env("BRV_RUNTIME_DIR"));
    return !dir.empty() && dir.front() == '/' ? dir : std::string();
}

bool IsWritableFolder(const std::string& path) {
    struct stat info;
    // Making files in a folder takes both write and search permission.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(path.c_str(), W_OK | X_OK) == 0;
}

std::string HomeDir() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string();
}

std::string ExecutableDir() {
    char buffer[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    std::string path(buffer, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // For "/brv" the slash is at 0 and substr would give an empty string, hence the explicit root.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsRuntimeObjectName(const std::string& name) {
    // A name with a slash, or "..", would lead out of the runtime folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

bool MakeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    // Searching from 1 skips the root slash: "/a/b" makes "/a", then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        if (mkdir(prefix.c_str(), mode) == 0) {
            chmod(prefix.c_str(), mode);  // the umask must not leave it unusable
        } else if (errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat info;
    // EEXIST is also reported for a plain file, so the end result has to be checked.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string RuntimeDirCandidate() {
    std::string dir = RuntimeDirVariable();
    return dir.empty() ? DefaultRuntimeDir() : dir;
}

std::string RuntimeDirVariableProblem() {
    const std::string value = Env("BRV_RUNTIME_DIR");
    if (value.empty() || value.front() == '/') return {};
    return "BRV_RUNTIME_DIR \"" + value + "\" is not an absolute path; the runtime folder " +
           DefaultRuntimeDir() + " is used instead";
}

std::string RuntimeDirRefusal() {
    const std::string dir = RuntimeDirCandidate();
    // This call also tries to create the folder, so the tests below describe what remained after
    // that attempt.
    if (!RuntimeDir().empty()) return {};
    struct stat info;
    if (lstat(dir.c_str(), &info) != 0) {
        return "the runtime folder " + dir + " cannot be created: " + strerror(errno);
    }
    const std::string reason = FolderRefusal(dir);
    return "the runtime folder " + dir + " is refused: it " +
           (reason.empty() ? std::string("cannot be used") : reason);
}

std::string RuntimeDir() {
    std::string dir = RuntimeDirCandidate();
    if (IsPrivateFolder(dir)) return dir;
    MakeFolders(dir, 0700);
    // Checked again because MakeFolders leaves the mode and owner of an existing folder alone; one
    // that is open to others still fails here.
    return IsPrivateFolder(dir) ? dir : std::string();
}

std::string RuntimeObjectPath(const std::string& name) {
    if (!IsRuntimeObjectName(name)) return {};
    std::string dir = RuntimeDir();
    return dir.empty() ? std::string() : dir + "/" + name;
}

std::string SettingsBaseDir() {
    std::string base = WithoutTrailingSlashes(Env("BRV_SETTINGS"));
    if (!base.empty()) return base;
    std::string xdg = WithoutTrailingSlashes(Env("XDG_DATA_HOME"));
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    std::string home = WithoutTrailingSlashes(HomeDir());
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string ProgramDir() {
    std::string dir = WithoutTrailingSlashes(Env("BRV_PROGRAM_DIR"));
    if (!dir.empty()) return dir;
    std::string exe_dir = ExecutableDir();
    if (!exe_dir.empty() && IsWritableFolder(exe_dir)) return exe_dir;
    std::string base = SettingsBaseDir();
    // Without a settings base the executable's folder is returned even though it is not writable,
    // or empty when unknown.
    if (base.empty()) return exe_dir;
    std::string brevant = base + "/Brevant";
    MakeFolders(brevant, 0700);
    return brevant;
}
