/*
 * Puts new contents in place by writing a complete temporary file in the target's folder, syncing
 * it and renaming it over the target. The Replacement constructor prepares this: it clears
 * leftovers, turns down a target that is not a regular file, then opens the temporary or notes
 * that only a rewrite in place is possible. Commit uses that state up, so a second call returns
 * NotOpened. While fd_ is open the destructor closes and unlinks the temporary; Commit takes the
 * descriptor over and cleans up itself.
 */
#include "infra/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>

namespace tempfile {
namespace {

constexpr std::string_view kSuffix = ".tmp";

std::string Prefix(std::string_view tag) {
    std::string prefix = ".";
    prefix += tag;
    prefix += '-';
    return prefix;
}

// The process id in ".<tag>-<pid>-<n>.tmp"; 0 when NAME is not of that form.
pid_t TemporaryOwner(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() + kSuffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return 0;
    }
    // With the tag "cfg", ".cfg-812-3.tmp" leaves "812-3" here: process 812, sequence number 3.
    std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    const size_t dash = middle.find('-');
    if (dash == std::string_view::npos || dash + 1 == middle.size()) return 0;
    for (char c : middle.substr(dash + 1)) {
        if (c < '0' || c > '9') return 0;
    }
    pid_t pid = 0;
    auto [end, error] = std::from_chars(middle.data(), middle.data() + dash, pid);
    // The end check turns down a name such as "12x-3". Zero and negative ids must not get through,
    // since kill() takes those for process groups.
    if (error != std::errc() || end != middle.data() + dash || pid <= 0) return 0;
    return pid;
}

// Signal 0 delivers nothing and only tests for the process; EPERM means that it exists under
// another user.
bool ProcessRuns(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// A folder the user may not add to; a full disk is not one of these (a
// rewrite in place could be cut off there).
bool FolderRefusesNewFiles(int error) { return error == EACCES || error == EPERM; }

bool SyncAndClose(int fd) {
    // close() may overwrite errno, so the error of a failed fsync is kept and put back.
    const bool synced = fsync(fd) == 0;
    const int sync_error = errno;
    const bool closed = close(fd) == 0;
    if (!synced) errno = sync_error;
    return synced && closed;
}

Result NotWritten(int error) { return Result{Outcome::NotWritten, error}; }

// Writes DATA over TARGET's own contents and cuts what is left of them.
Result RewriteInPlace(const std::string& target, std::string_view data) {
    // O_NONBLOCK keeps the open from waiting should the path be a FIFO; fstat then judges the file
    // really opened.
    const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Result{Outcome::NotOpened, errno};
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return Result{Outcome::NotOpened, EINVAL};
    }
    // Cutting comes last: 10 bytes written over 25 leave 15 old ones, which ftruncate removes.
    const bool written = WriteAll(fd, data) && ftruncate(fd, static_cast<off_t>(data.size())) == 0;
    const int error = errno;
    if (!written) {
        close(fd);
        return NotWritten(error);
    }
    if (!SyncAndClose(fd)) return NotWritten(errno);
    return Result{Outcome::InPlace, 0};
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data) {
    size_t done = 0;
    // A write may take only part of the data, so each round goes on from `done`. A return of 0
    // sets no errno, hence EIO.
    while (done < data.size()) {
        const ssize_t wrote = write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

int CreateBeside(const std::string& target, std::string_view tag, mode_t mode, std::string& path) {
    // Shared by all calls in the process, so no two of them try the same name until the counter
    // wraps. A name that exists already moves on to the next number; other errors end the loop at
    // once.
    static std::atomic<unsigned> sequence{0};
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + "/" + Prefix(tag) + std::to_string(getpid()) + "-" +
               std::to_string(sequence.fetch_add(1)) + std::string(kSuffix);
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void RemoveStale(const std::string& folder, std::string_view tag) {
    const std::string prefix = Prefix(tag);
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return;
    // From here the stream owns folder_fd and closedir() closes it; only a failed fdopendir leaves
    // that to this function.
    DIR* entries = fdopendir(folder_fd);
    if (!entries) {
        close(folder_fd);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        const pid_t owner = TemporaryOwner(entry->d_name, prefix);
        // This process's own temporaries are passed over, as another Replacement may still be
        // writing one.
        if (owner == 0 || owner == getpid() || ProcessRuns(owner)) continue;
        struct stat info;
        if (fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
            unlinkat(folder_fd, entry->d_name, 0);
        }
    }
    closedir(entries);
}

Replacement::Replacement(std::string target, std::string_view tag) : target_(std::move(target)) {
    RemoveStale(FolderOf(target_), tag);
    struct stat existing;
    const bool exists = lstat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        error_ = EINVAL;
        return;
    }
    keep_mode_ = exists;
    mode_ = existing.st_mode & 07777;
    fd_ = CreateBeside(target_, tag, 0666, temporary_);
    if (fd_ >= 0) return;
    error_ = errno;
    in_place_ = exists && FolderRefusesNewFiles(error_) && access(target_.c_str(), W_OK) == 0;
}

Replacement::~Replacement() {
    if (fd_ < 0) return;
    close(fd_);
    unlink(temporary_.c_str());
}

Result Replacement::Commit(std::string_view data) {
    if (in_place_) {
        in_place_ = false;
        return RewriteInPlace(target_, data);
    }
    if (fd_ < 0) return Result{Outcome::NotOpened, error_};
    const int fd = fd_;
    fd_ = -1;
    // fchmod is not subject to the umask, so a replaced file gets back its exact permission bits.
    bool ok = (!keep_mode_ || fchmod(fd, mode_) == 0) && WriteAll(fd, data);
    int error = errno;
    if (!ok) {
        close(fd);
    } else if (!SyncAndClose(fd)) {
        ok = false;
        error = errno;
    }
    // Renamed only after the sync and close succeeded, so a failed write never reaches the
    // target's name.
    if (ok && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (ok) return Result{Outcome::Renamed, 0};
    unlink(temporary_.c_str());
    return NotWritten(error);
}

Result ReplaceContents(const std::string& target, std::string_view data, std::string_view tag) {
    Replacement replacement(target, tag);
    return replacement.Commit(data);
}

}  // namespace tempfile
