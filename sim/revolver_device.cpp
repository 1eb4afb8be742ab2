// Simulated stand-in for Revolver_Dll.so: a six-position objective
// revolver on a serial port, moving one position every 400 ms.
#include <cstdlib>
#include <cstring>

#include "infra/clock.h"
#include "sim/turret_devices.h"

// Gives a function C linkage and default visibility, so a program that loads the library at run
// time can find it under its plain name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kPositions = 6;
constexpr uint64_t kStepMs = 400;

struct Revolver {
    int open_port = 0;
    int position = 1;
    int target = 1;
    // Tick at which the step under way began; while the revolver rests, Update keeps moving it up
    // to the present.
    uint64_t step_started = 0;
    bool error = false;
};

Revolver g_revolver;

// An unset, empty, non-numeric or out-of-range value falls back to port 1. A plain 0 is returned
// as it is, and InitComm then refuses every port.
int PortOfRevolver() {
    const char* text = std::getenv("QBCSIM_REVOLVER_PORT");
    if (!text || !*text) return 1;
    char* end = nullptr;
    long port = std::strtol(text, &end, 10);
    return (*end == '\0' && port >= 0 && port <= 255) ? static_cast<int>(port) : 1;
}

// Moves one position at a time towards the target.
void Update() {
    Revolver& r = g_revolver;
    uint64_t now = TickCount64();
    // No timer runs, so each call catches up on all steps due since the last one. From 1 towards
    // 4, a call after 900 ms makes two steps to position 3 and leaves 100 ms counted towards the
    // next.
    while (r.position != r.target && now - r.step_started >= kStepMs) {
        r.position += r.target > r.position ? 1 : -1;
        r.step_started += kStepMs;
    }
    if (r.position == r.target) r.step_started = now;
}

}  // namespace

EXPORT const char* GetDllVersion(void) { return "1.2.0 (simulated)"; }

EXPORT int SetTimeOutRxCommand(int milliseconds) { return milliseconds > 0 ? 0 : -1; }

EXPORT int InitComm(int port, int baud) {
    if (port <= 0 || port != PortOfRevolver() || baud != 115200) return -1;
    g_revolver.open_port = port;
    return 0;
}

EXPORT int CloseComm(void) {
    g_revolver.open_port = 0;
    return 0;
}

EXPORT int GetFwVersion(char* text) {
    if (!g_revolver.open_port || !text) return -1;
    std::strcpy(text, "TCZR 2.04");
    return 0;
}

EXPORT int GetState(uint8_t* s1, uint8_t* s2, uint8_t* s3, uint8_t* s4, uint8_t* s5, uint8_t* s6,
                    uint8_t* s7, uint8_t* s8, uint8_t* s9, uint8_t* s10) {
    uint8_t* all[10] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10};
    for (uint8_t* s : all) {
        // Null pointers are refused before the port is checked and before anything is written.
        if (!s) return -2;
    }
    if (!g_revolver.open_port) return -1;
    Update();
    for (uint8_t* s : all) *s = 0;
    *s1 = static_cast<uint8_t>(g_revolver.position);
    *s2 = g_revolver.error ? 1 : 0;
    *s10 = g_revolver.position != g_revolver.target ? 1 : 0;
    return 0;
}

EXPORT int GetParameters(uint8_t* buffer, int size) {
    if (!g_revolver.open_port || !buffer || size < 1) return -1;
    buffer[0] = kPositions;
    return 0;
}

EXPORT int GoToPosition(int position) {
    if (!g_revolver.open_port) return -1;
    Update();
    // The flag shows in s2 until a valid target is accepted. A refused target leaves the old one
    // in place, so a move under way carries on.
    g_revolver.error = position < 1 || position > kPositions;
    if (g_revolver.error) return -1;
    if (g_revolver.position == g_revolver.target) g_revolver.step_started = TickCount64();
    g_revolver.target = position;
    return 0;
}

EXPORT int Trillo(int count) { return g_revolver.open_port && count >= 0 ? 0 : -1; }
