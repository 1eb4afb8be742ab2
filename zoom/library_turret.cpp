/*
 * Drives a five-position turret through one command function of a library loaded on first need. A
 * request stores the target and gives one step if the turret stands still elsewhere. The tick
 * reads the position and asks for further steps until the target is reached or the time runs out.
 * Every command first makes sure that the library is loaded, except the closing one, which is sent
 * only if it is.
 */
#include "zoom/library_turret.h"

#include <algorithm>
#include <cstdint>

#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "zoom/device_library.h"
#include "zoom/gpio_turret.h"
#include "zoom/zoom_request.h"

int g_nikon_target = 0;
bool g_nikon_was_running = false;

namespace {

using BrvCmdFn = int (*)(int command, intptr_t argument);

enum Command : int { kOpen = 1, kClose = 2, kStep = 3, kReadPosition = 4 };
constexpr intptr_t kOpenArgument = 2;

// The library and its command entry; the library's own end closes the
// turret when the program ends.
struct Library {
    DeviceLibrary library{"NikonTurret"};
    BrvCmdFn command = nullptr;

    ~Library() { Close(); }
    void Close() {
        // The close command must run before the unload, since its code lies in the library.
        // Clearing the pointer keeps later calls out of unloaded code and makes a second Close
        // harmless.
        if (library.Loaded() && command) command(kClose, 0);
        command = nullptr;
        library.Unload();
    }
};

Library& Turret() {
    static Library turret;
    return turret;
}

// Reads the position with command 4; false when the command fails.
bool ReadPosition(int& position) {
    // The library writes through the address passed as the argument; after a failed load the
    // caller finds 0.
    position = 0;
    return LoadNikonTurret() &&
           Turret().command(kReadPosition, reinterpret_cast<intptr_t>(&position));
}

}  // namespace

bool LoadNikonTurret() {
    Library& turret = Turret();
    // The result of the open command counts only in the call that loads the library. A library
    // without the entry stays loaded and gives false here until it is unloaded, while a failed
    // load is tried again at each call.
    if (turret.library.Loaded()) return turret.command != nullptr;
    if (!turret.library.Load()) {
        g_log << "NikonTurretTest unable to load NikonTurret.dll\n";
        return false;
    }
    turret.command = turret.library.Function<BrvCmdFn>("BrvCmd");
    if (!turret.command) return false;
    return turret.command(kOpen, kOpenArgument) != 0;
}

bool TurretIsNikonMoving() {
    int position = 0;
    if (!ReadPosition(position)) {
        g_log << "TurretIsNikonMoving FAIL\n";
        // Counting a failed read as moving keeps NikonGoto from stepping blindly and leaves the
        // tick to wait for its timeout.
        return true;
    }
    g_log << "TurretIsNikonMoving today pos=" << position << "\n";
    return position == 0;
}

int GetNikonTurretPosition() {
    if (TurretIsNikonMoving()) return kTurretUnknownPosition;
    int position = 0;
    // A second read, separate from the moving check; only the low byte counts, so 0x103 gives 3.
    return ReadPosition(position) ? (position & 0xFF) : kTurretUnknownPosition;
}

void TurretNikonMovePlus() {
    g_log << "TurretNikonMovePlus\n";
    if (LoadNikonTurret()) Turret().command(kStep, 1);
}

void TurretNikonMoveMinus() {
    g_log << "TurretNikonMoveMinus\n";
    if (LoadNikonTurret()) Turret().command(kStep, 0);
}

void NikonGoto(int8_t index) {
    g_log << "NIKON_GoToPosition(" << int{index} << ")\n";
    g_nikon_target = std::clamp<int>(index, 1, kTurretPositions);
    // Set before the moving check, so that the tick takes up a request that could not step yet.
    g_nikon_was_running = true;
    if (TurretIsNikonMoving()) {
        g_log << "TurretIsNikonMoving\n";
        return;
    }
    g_log << "Not TurretIsNikonMoving\nTurretNikonMove1=" << g_nikon_target << "\n";
    if (TurretIsNikonMoving()) return;
    int current = kTurretUnknownPosition;
    int position = 0;
    if (!TurretIsNikonMoving() && ReadPosition(position)) current = position & 0xFF;
    g_log << "TurretNikonMove2=" << current << "\n";
    if (current == g_nikon_target) return;
    g_log << "TurretNikonMove3\n";
    // Equal positions have returned above, so the direction is +1 or -1 here; an unknown position,
    // 99, steps plus.
    if (TurretStepDirection(current, g_nikon_target) > 0) {
        TurretNikonMovePlus();
    } else {
        TurretNikonMoveMinus();
    }
}

void NikonTick(ZoomGotoAgainFn again) {
    if (!g_nikon_was_running) return;
    g_log << "**Timer g_nikon_was_running\n";
    if (!TurretIsNikonMoving()) {
        g_log << "**Timer not moving\n";
        if (GetNikonTurretPosition() != g_nikon_target) {
            g_log << "**Timer ZoomGoto\n";
            again(static_cast<int8_t>(g_nikon_target));
        } else {
            g_log << "Zoom finished correctly\nmMoveFunc=0\n";
            g_nikon_was_running = false;
            return;
        }
    }
    // Arrival has returned already, so a move that ends late still counts as finished.
    if (ZoomMoveTimedOut(kTurretTimeoutMs, "(GetTickCount()-g_zoom_start_time)")) {
        g_nikon_was_running = false;
    }
}

void UnloadNikonTurret() { Turret().Close(); }

void InitLibraryTurret() {
    g_nikon_target = 0;
    g_nikon_was_running = false;
    UnloadNikonTurret();
}

REGISTER_PROCESS_STATE(InitLibraryTurret);
