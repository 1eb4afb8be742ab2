/*
 * Operates an objective revolver through a library that is loaded, checked for its entries and
 * then used to search the serial ports. The first request runs this set-up and sends the move; the
 * tick polls the state and clears the moving flag at the end of the move or on an error. The port
 * number links the two: while it is 0, no move is sent and no state is read. It becomes nonzero
 * only after the entries are resolved, so a nonzero port also means that the function pointers can
 * be called.
 */
#include "zoom/revolver.h"

#include <cstring>

#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "zoom/device_library.h"

int g_tczr_port = 0;
bool g_tczr_moving = false;

namespace {

constexpr int kLastPort = 99;
constexpr int kBaud = 115200;
constexpr int kTextSize = 128;
constexpr int kStateTimeout = -1;
constexpr int kStateChecksum = -2;

using GetDllVersionFn = const char* (*)();
using GetFwVersionFn = int (*)(char* text);
using InitCommFn = int (*)(int port, int baud);
using CloseCommFn = int (*)();
using GetStateFn = int (*)(uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                           uint8_t*, uint8_t*, uint8_t*);
using GoToPositionFn = int (*)(int position);

// All nine must be there; six of them are used.
constexpr const char* kEntries[] = {"GetDllVersion", "SetTimeOutRxCommand", "GetFwVersion",
                                    "InitComm",      "CloseComm",           "GetState",
                                    "GetParameters", "GoToPosition",        "Trillo"};

struct Entries {
    GetDllVersionFn get_dll_version = nullptr;
    GetFwVersionFn get_fw_version = nullptr;
    InitCommFn init_comm = nullptr;
    CloseCommFn close_comm = nullptr;
    GetStateFn get_state = nullptr;
    GoToPositionFn go_to_position = nullptr;
};

DeviceLibrary& Library() {
    static DeviceLibrary library("Revolver_Dll");
    return library;
}
Entries g_entries;

// The text asks for a key, but nothing here waits for one.
void LogInitFailure(const char* line) { g_log << line << "press a key to continue\n"; }

bool ResolveEntries() {
    const DeviceLibrary& library = Library();
    for (const char* entry : kEntries) {
        // Checking all names before storing any pointer keeps the table from being half filled.
        if (!library.Entry(entry)) return false;
    }
    g_entries.get_dll_version = library.Function<GetDllVersionFn>("GetDllVersion");
    g_entries.get_fw_version = library.Function<GetFwVersionFn>("GetFwVersion");
    g_entries.init_comm = library.Function<InitCommFn>("InitComm");
    g_entries.close_comm = library.Function<CloseCommFn>("CloseComm");
    g_entries.get_state = library.Function<GetStateFn>("GetState");
    g_entries.go_to_position = library.Function<GoToPositionFn>("GoToPosition");
    return true;
}

// The first port 1..99 where the revolver opens and tells its firmware; 0
// when none does.
int ScanPorts(char (&firmware)[kTextSize]) {
    for (int port = 1; port <= kLastPort; ++port) {
        // InitComm gives 0 for an opened port, and a negative firmware answer means no revolver
        // there. If port 3 opens but answers -1, it is closed and port 4 is tried; the port that
        // answers stays open for the later commands.
        if (g_entries.init_comm(port, kBaud) != 0) continue;
        // Text left by a port tried earlier must not show up as this one's firmware.
        std::memset(firmware, 0, sizeof firmware);
        const int answer = g_entries.get_fw_version(firmware);
        firmware[kTextSize - 1] = '\0';
        if (answer >= 0) return port;
        g_entries.close_comm();
    }
    return 0;
}

}  // namespace

bool InitRevolver() {
    if (!Library().Load()) {
        LogInitFailure("Error 1 Init DLL\n");
        return false;
    }
    if (!ResolveEntries()) {
        // The pointers lead into the library, so they are dropped before it is unloaded.
        g_entries = {};
        Library().Unload();  // a repaired library is loaded afresh next time
        LogInitFailure("Error 2 Init DLL\n");
        return false;
    }
    g_log << "DLL open succesfully\n\nSearching Comm port\n";
    char firmware[kTextSize] = {};
    const int port = ScanPorts(firmware);
    if (port != 0) {
        g_log << "\ndevice found on com: " << port << "\n";
        g_tczr_port = port;
    }
    g_log << "\n";
    if (port == 0) {
        g_log << "device not found program exit\n";
        // The library stays loaded and the port stays 0, so the next request goes through the
        // set-up again and repeats the scan.
        return false;
    }
    const char* version = g_entries.get_dll_version();
    g_log << "Dll......Ver. " << (version ? version : "") << "\n"
          << "Firmware Ver. " << firmware << "\n"
          << "\n";
    return true;
}

void RevolverGoto(int8_t index) {
    // The result is not needed, because the port tells below whether the set-up worked.
    if (g_tczr_port == 0) InitRevolver();
    g_log << "TCZR_GoToPosition(" << int{index} << ")\n";
    g_tczr_moving = true;
    if (g_tczr_port != 0) g_entries.go_to_position(index);
}

void RevolverTick() {
    if (g_tczr_port == 0) return;
    uint8_t s[10] = {};
    const int result =
        g_entries.get_state(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8], &s[9]);
    // A failed query leaves the moving flag as it was, and the next tick asks again.
    if (result != 0) {
        g_log << "\n\n";
        if (result == kStateTimeout) g_log << "timeout error\n";
        if (result == kStateChecksum) g_log << "Checksum error\n";
        g_log << "press a key to continue\n";
        return;
    }
    bool error = false;
    // Any nonzero value among these six ends the move without the completion message; s1, s8 and
    // s9 are not looked at.
    for (int i = 1; i <= 6; ++i) error = error || s[i] != 0;  // s2..s7
    if (error) {
        g_tczr_moving = false;
        return;
    }
    const bool moving = s[9] != 0;  // s10
    // Logged once per move, at the change from moving to standing: with s10 reading 1, 1, 0 on
    // three ticks, only the third logs it.
    if (!moving && g_tczr_moving) g_log << "mMoveFunc is NULL\nTCZR zoom complete\n";
    g_tczr_moving = moving;
}

void InitRevolverState() {
    // With the port at 0 the next request loads the library and scans afresh.
    g_tczr_port = 0;
    g_tczr_moving = false;
    g_entries = {};
    Library().Unload();
}

REGISTER_PROCESS_STATE(InitRevolverState);
