#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Files replaced whole. The new contents go into a temporary file beside the
// target, created exclusively and never through a link, that then takes the
// target's place by a rename: a reader, and a crash, see the old or the new
// file, never a part of one. Temporary names are short whatever the
// target's name: ".<tag>-<pid>-<n>.tmp" in the target's folder. Each
// replacement first removes the temporaries of its tag that processes which
// no longer run left behind (a save killed half way).
//
// Plain POSIX, no other part of the system: the simulated board uses it too.
namespace tempfile {

enum class Outcome {
    Renamed,     // the temporary file took the target's place
    InPlace,     // the folder takes no new file: the target was rewritten
    NotOpened,   // neither a temporary file nor the target could be opened
    NotWritten,  // the write or the replacement failed; the target is as it was
};

struct Result {
    Outcome outcome = Outcome::NotOpened;
    int error = 0;  // errno of the step that failed

    bool ok() const { return outcome == Outcome::Renamed || outcome == Outcome::InPlace; }
};

// One replacement of TARGET (a path that is not a link), in two steps, so a
// caller can learn whether the file can be written before it produces the
// contents. Begin removes stale temporaries and creates the temporary file;
// Commit writes the contents and puts them in place. A new file gets mode
// 0666 less the umask; a replaced one keeps its mode. An existing TARGET
// that is not a regular file is never replaced (EINVAL). When the folder
// refuses a new file but TARGET is a regular file this process may write,
// TARGET is rewritten in place. A replacement never committed leaves no
// temporary file behind.
class Replacement {
public:
    Replacement(std::string target, std::string_view tag);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Whether the contents can be written; otherwise why not.
    bool opened() const { return fd_ >= 0 || in_place_; }
    int error() const { return error_; }

    Result Commit(std::string_view data);

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool in_place_ = false;
    bool keep_mode_ = false;
    mode_t mode_ = 0;
    int error_ = 0;
};

// Both steps at once.
Result ReplaceContents(const std::string& target, std::string_view data, std::string_view tag);

// A new temporary file beside TARGET, opened for writing with MODE (less the
// umask); its name in PATH. -1 with errno set when it cannot be made.
int CreateBeside(const std::string& target, std::string_view tag, mode_t mode, std::string& path);

// Removes FOLDER's temporaries of TAG whose process no longer runs (regular
// files of this user only).
void RemoveStale(const std::string& folder, std::string_view tag);

// The folder part of PATH ("." for a bare name).
std::string FolderOf(const std::string& path);

// Writes all of DATA to FD; false (errno set) on a failed write.
bool WriteAll(int fd, std::string_view data);

}  // namespace tempfile
