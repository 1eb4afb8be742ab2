/*
 * Picks, once per process, where the simulated board's state lives, and guards every use of it.
 * The first call that needs a home runs the choice: the shared file is opened, checked and mapped
 * under its flock, and powered up if it holds no board of this boot; if that fails, the process
 * keeps a board on its own heap. After that LockBoard and TheBoard follow the pointer in Home, so
 * callers need not know which kind they have. The choice must come before TheBoard or the power
 * calls, which read Home without choosing; taking the lock first sees to that.
 */
#include "sim/board_home.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>

#include "infra/paths.h"
#include "infra/shared_file.h"

namespace qbcsim {
namespace {

constexpr uint32_t kSharedMagic = 0x42534251;  // "QBSB"
// Raised with every change of the layout below or of the board's state; the
// sizes of the state's parts catch a change that forgot to.
constexpr uint32_t kSharedVersion = 1;
// Shifts bind tighter than the xor, so each size is moved to its own position before the sizes are
// mixed.
constexpr uint64_t kStateFingerprint = sizeof(Board) ^ sizeof(Axis) << 16 ^
                                       sizeof(AxisSettings) << 32 ^ sizeof(Options) << 40 ^
                                       sizeof(Hand) << 48;
constexpr int kMaxUsers = 32;

// A slot is free when its pid is 0, which is what zeroed memory gives, or when its process is no
// longer alive.
struct SharedUser {
    int32_t pid;
    int32_t driver_open;
    uint64_t start_ticks;  // the process's start time, so a reused pid is told apart
    int64_t since_unix_s;
    char program[16];
};

// What the board holds besides its state: its power and a firmware waiting
// for the next open. A private board keeps the same in the process.
struct BoardExtras {
    uint32_t powered;
    uint32_t firmware_pending;
    uint8_t next_firmware[4];
};

// The shared file. The magic is written last, when everything else is in place.
struct SharedBoard {
    std::atomic<uint32_t> magic;
    uint32_t version;
    uint64_t layout_size;
    uint64_t fingerprint;
    uint32_t owner;
    char boot_id[kBootIdSize];
    pthread_mutex_t lock;
    BoardExtras extras;
    SharedUser users[kMaxUsers];
    // Raw bytes, because only PowerUp and RestartBoard construct a board here; a process that
    // joins an existing file uses the one it finds.
    alignas(Board) unsigned char board[sizeof(Board)];
};

// This process's own view. A null shared pointer means the private board, and user_slot stays -1
// while the process is not in the shared user table.
struct Home {
    SharedBoard* shared = nullptr;
    Board* private_board = nullptr;
    BoardExtras private_extras{1, 0, {}};
    std::recursive_mutex private_lock;
    int user_slot = -1;
};

// Never destroyed: driver calls made while static objects shut down still
// find the board.
Home& TheHome() {
    static auto* home = new Home;
    return *home;
}

// ChosenHome and JoinSharedBoard both go through this flag, so whichever comes first settles the
// home for the rest of the process.
std::once_flag g_chosen;

Board* SharedState(SharedBoard* shared) {
    return std::launder(reinterpret_cast<Board*>(shared->board));
}

BoardExtras& Extras() {
    Home& home = TheHome();
    return home.shared ? home.shared->extras : home.private_extras;
}

Options SharedOptions(Options options) {
    options.system_clock = true;
    return options;
}

// A board freshly powered up from the flash file and the environment.
void PowerUp(SharedBoard* shared) {
    // Cleared first, so that a process dying before the last line leaves a magic of 0, which
    // MapLocked takes as half made and powers up again.
    shared->magic.store(0, std::memory_order_relaxed);
    std::memset(static_cast<void*>(shared), 0, sizeof *shared);
    shared->version = kSharedVersion;
    shared->layout_size = sizeof(SharedBoard);
    shared->fingerprint = kStateFingerprint;
    shared->owner = static_cast<uint32_t>(geteuid());
    // One byte less than the field: the memset above has already put the closing zero there.
    std::strncpy(shared->boot_id, BootId(), sizeof shared->boot_id - 1);
    InitialiseRobustMutex(&shared->lock);
    shared->extras.powered = 1;
    new (shared->board) Board(SharedOptions(OptionsFromEnvironment()));
    shared->magic.store(kSharedMagic, std::memory_order_release);
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks.
uint64_t StartTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name stands in parentheses and may itself hold spaces or parentheses, so the search is
    // for the last one. In "12 (a) b) S 1" the text after it starts with S, which is field 3;
    // hence the loop starts at 3.
    size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) return 0;
    std::istringstream fields(text.substr(name_end + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
    }
    return 0;
}

// Signal 0 sends nothing and only tests that the pid exists; EPERM also means it does. The start
// time then tells a reused pid apart: if pid 500 was stored with 1000 ticks and now shows 9000,
// the slot's owner is gone.
bool Alive(const SharedUser& user) {
    if (user.pid <= 0) return false;
    if (kill(user.pid, 0) != 0 && errno != EPERM) return false;
    return StartTicks(user.pid) == user.start_ticks;
}

std::string ProgramName() {
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

void Unregister() {
    Home& home = TheHome();
    if (!home.shared || home.user_slot < 0) return;
    BoardLock lock;
    home.shared->users[home.user_slot] = SharedUser{};
    home.user_slot = -1;
}

// EOWNERDEAD comes with the lock already held. Unless the mutex is then marked consistent, the
// next unlock makes it unusable for everybody.
void LockShared(SharedBoard* shared) {
    int rc = pthread_mutex_lock(&shared->lock);
    // The holder died: the board is taken as it stands (a servo step cut
    // short leaves nothing the next step does not mend).
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&shared->lock);
    if (rc == ENOTRECOVERABLE) {
        InitialiseRobustMutex(&shared->lock);
        pthread_mutex_lock(&shared->lock);
    }
}

// Called while the board is being chosen, so with the shared lock by hand.
void Register() {
    // BoardLock would go through ChosenHome and enter the call_once that is still running, which
    // would deadlock.
    Home& home = TheHome();
    LockShared(home.shared);
    for (int slot = 0; slot < kMaxUsers; ++slot) {
        SharedUser& user = home.shared->users[slot];
        // Slots of processes that were killed, and so did not reach Unregister, are taken over
        // here. With all 32 slots alive the process still uses the board, but stays unlisted with
        // a user_slot of -1.
        if (Alive(user)) continue;
        user = SharedUser{};
        user.pid = getpid();
        user.start_ticks = StartTicks(user.pid);
        user.since_unix_s = std::time(nullptr);
        std::strncpy(user.program, ProgramName().c_str(), sizeof user.program - 1);
        home.user_slot = slot;
        std::atexit(Unregister);
        break;
    }
    pthread_mutex_unlock(&home.shared->lock);
}

// Looks at the open descriptor and not at the path, so the file checked is the very file that gets
// mapped. An empty string means no objection.
std::string FileProblem(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    if (info.st_uid != geteuid()) return "it belongs to another user";
    // Any group or other permission bit refuses the file: 0600 & 077 is 0 and passes, 0640 & 077
    // is 040 and does not.
    if ((info.st_mode & 077) != 0) return "other users may open it";
    return "";
}

std::string StateProblem(const SharedBoard* shared) {
    if (shared->magic.load(std::memory_order_acquire) != kSharedMagic)
        return "it is not a simulated board";
    if (shared->version != kSharedVersion || shared->layout_size != sizeof(SharedBoard) ||
        shared->fingerprint != kStateFingerprint)
        return "it was made by another version of the driver";
    if (shared->owner != geteuid()) return "it belongs to another user";
    return "";
}

// Under the file's flock: maps the board, powering it up when the file is
// new, was left half made or dates from an earlier boot.
JoinResult MapLocked(int fd, bool create, SharedBoard** out, std::string* problem) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        *problem = std::strerror(errno);
        return JoinResult::Unusable;
    }
    const bool fresh = info.st_size == 0;
    if (fresh && !create) return JoinResult::NoBoard;
    // Checked before mapping, since touching pages beyond the end of a shorter file would raise
    // SIGBUS.
    if (!fresh && static_cast<size_t>(info.st_size) != sizeof(SharedBoard)) {
        *problem = "it has the wrong size (" + std::to_string(info.st_size) +
                   " bytes): another version of the driver made it";
        return JoinResult::Unusable;
    }
    void* address = MAP_FAILED;
    // Growing an empty file fills it with zeros, so its magic reads 0 until PowerUp is done.
    if (!fresh || ftruncate(fd, sizeof(SharedBoard)) == 0) {
        address = mmap(nullptr, sizeof(SharedBoard), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (address == MAP_FAILED) {
        *problem = std::strerror(errno);
        return JoinResult::Unusable;
    }
    auto* shared = static_cast<SharedBoard*>(address);
    const bool half_made = fresh || shared->magic.load() == 0;
    if (!half_made) *problem = StateProblem(shared);
    if (!problem->empty()) {
        munmap(address, sizeof(SharedBoard));
        return JoinResult::Unusable;
    }
    // After a restart of the machine, the board starts afresh too.
    if (half_made || std::strncmp(shared->boot_id, BootId(), sizeof shared->boot_id) != 0) {
        PowerUp(shared);
    }
    *out = shared;
    return JoinResult::Joined;
}

JoinResult MapShared(bool create, SharedBoard** out, std::string* why) {
    const std::string path = RuntimeObjectPath(kSharedBoardName);
    if (path.empty()) {
        *why = "no private runtime folder (" + RuntimeDirRefusal() + ")";
        return JoinResult::Unusable;
    }
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        if (errno == ENOENT) return JoinResult::NoBoard;
        *why = path + ": " + (errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
        return JoinResult::Unusable;
    }
    JoinResult result = JoinResult::Unusable;
    std::string problem = FileProblem(fd);
    // Held across the check and the power-up, so of several programs starting together one builds
    // the board and the others find it finished.
    if (problem.empty() && flock(fd, LOCK_EX) != 0) problem = std::strerror(errno);
    if (problem.empty()) {
        result = MapLocked(fd, create, out, &problem);
        flock(fd, LOCK_UN);
    }
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (!problem.empty()) *why = path + ": " + problem;
    return result;
}

// Unset, empty and "0" mean no; any other text, even "no", means yes.
bool PrivateAsked() {
    const char* value = std::getenv("QBCSIM_PRIVATE");
    return value && *value && std::strcmp(value, "0") != 0;
}

// Each early return leaves the shared pointer null, which is what selects the private board. The
// pointer is set before Register, which reads it.
void ChooseForDriver() {
    if (PrivateAsked()) return;
    std::string why;
    SharedBoard* shared = nullptr;
    if (MapShared(true, &shared, &why) != JoinResult::Joined) {
        std::fprintf(stderr,
                     "qbcsim: the shared simulated board is not used: %s; this program has a "
                     "board of its own\n",
                     why.c_str());
        return;
    }
    TheHome().shared = shared;
    Register();
}

Home& ChosenHome() {
    std::call_once(g_chosen, ChooseForDriver);
    return TheHome();
}

}  // namespace

void LockBoard() {
    Home& home = ChosenHome();
    if (!home.shared) {
        home.private_lock.lock();
        return;
    }
    LockShared(home.shared);
}

void UnlockBoard() {
    Home& home = TheHome();
    if (home.shared) {
        pthread_mutex_unlock(&home.shared->lock);
    } else {
        home.private_lock.unlock();
    }
}

// The private board is built at first use; the caller's lock keeps two threads from both building
// one.
Board& TheBoard() {
    Home& home = TheHome();
    if (home.shared) return *SharedState(home.shared);
    if (!home.private_board) home.private_board = new Board(OptionsFromEnvironment());
    return *home.private_board;
}

// The shared board is rebuilt in place, so other processes see the new state at the same address.
// The private one moves: references from TheBoard taken earlier dangle. It is built before the old
// one is deleted, so the options may refer into the old board. A pending firmware survives the
// restart.
void RestartBoard(const Options& options) {
    Home& home = TheHome();
    if (home.shared) {
        new (home.shared->board) Board(SharedOptions(options));
    } else {
        Board* fresh = new Board(options);
        delete home.private_board;
        home.private_board = fresh;
    }
    Extras().powered = 1;
    ProcessParamWrites().clear();
}

bool BoardShared() { return ChosenHome().shared != nullptr; }

bool BoardPowered() { return Extras().powered != 0; }

void PowerOff() { Extras().powered = 0; }

void SetFirmwareAtNextOpen(const uint8_t version[4]) {
    BoardExtras& extras = Extras();
    std::memcpy(extras.next_firmware, version, 4);
    extras.firmware_pending = 1;
}

void BoardOpened() {
    BoardExtras& extras = Extras();
    // Applied once, at the first open by any process sharing the board, and then forgotten.
    if (extras.firmware_pending) {
        TheBoard().SetFirmware(extras.next_firmware);
        extras.firmware_pending = 0;
    }
    Home& home = TheHome();
    if (home.shared && home.user_slot >= 0) home.shared->users[home.user_slot].driver_open = 1;
}

void BoardClosed() {
    Home& home = TheHome();
    if (home.shared && home.user_slot >= 0) home.shared->users[home.user_slot].driver_open = 0;
}

// Does not call Register, so the tool stays out of BoardUsers. If the home was chosen earlier, the
// lambda does not run and the answer comes from that choice, whatever create says.
JoinResult JoinSharedBoard(bool create, std::string* why) {
    JoinResult result = JoinResult::Unusable;
    bool chose = false;
    std::call_once(g_chosen, [&] {
        chose = true;
        SharedBoard* shared = nullptr;
        result = MapShared(create, &shared, why);
        TheHome().shared = shared;
    });
    if (!chose) {
        if (TheHome().shared) return JoinResult::Joined;
        *why = "this process already uses a board of its own";
    }
    return result;
}

std::vector<BoardUser> BoardUsers() {
    std::vector<BoardUser> users;
    Home& home = ChosenHome();
    if (!home.shared) return users;
    BoardLock lock;
    for (const SharedUser& user : home.shared->users) {
        if (!Alive(user)) continue;
        users.push_back({user.pid, std::string(user.program, strnlen(user.program, 16)),
                         user.since_unix_s, user.driver_open != 0});
    }
    return users;
}

// Kept per process even when the board is shared, so a restart clears only the list of the process
// that asked for it.
std::vector<ParamWrite>& ProcessParamWrites() {
    static auto* writes = new std::vector<ParamWrite>;
    return *writes;
}

}  // namespace qbcsim
