/*
 * Moves a five-position turret by low pulses on two board lines and reads its position back as a
 * code. A request stores the target and gives at most one pulse. The tick then compares the
 * position with that target and asks for another step until they match or the time runs out.
 * Requests and ticks share the target and the moving flag.
 */
#include "zoom/gpio_turret.h"

#include <algorithm>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "zoom/zoom_request.h"

bool g_gpio_turret_ready = false;
int g_gpio_turret_target = 0;
bool g_gpio_turret_moving = false;

namespace {

constexpr uint8_t kPulseLines = 0xC0;  // lines 6 and 7
constexpr uint8_t kKeptDirections = 0x03;
constexpr uint8_t kIdle = 0xC0;
constexpr uint8_t kPlusPulse = 0x80;   // line 6 low
constexpr uint8_t kMinusPulse = 0x40;  // line 7 low
constexpr uint32_t kPulseMs = 10;

// The turret's copies of the line direction and output bytes.
uint8_t g_direction = 0;
uint8_t g_outputs = 0;

struct CodePosition {
    uint8_t code;
    int position;
};

// clang-format off
constexpr CodePosition kCodes[] = {
    {0x0C, 1}, {0x14, 2}, {0x04, 3}, {0x18, 4}, {0x08, 5},
};
// clang-format on

void Pulse(uint8_t low_line) {
    // Blocks the caller for the length of the pulse: a plus step takes the two output bits from
    // 0xC0 to 0x80 and back to 0xC0.
    SetTurretOutputs(low_line);
    SleepMs(kPulseMs);
    SetTurretOutputs(kIdle);
}

}  // namespace

int DecodeTurretCode(uint8_t code) {
    for (const CodePosition& entry : kCodes) {
        if (entry.code == code) return entry.position;
    }
    return kTurretUnknownPosition;
}

// The positions form a ring, so a distance above 2 is shorter the other way: from 1 to 5 the
// difference 4 gives -1, from 5 to 1 it gives +1. The unknown position 99 is more than 2 above
// every target and steps plus.
int TurretStepDirection(int current, int target) {
    if (current == target) return 0;
    if (current < target) return target - current <= 2 ? +1 : -1;
    return current - target > 2 ? +1 : -1;
}

void SetTurretOutputs(uint8_t value) {
    g_direction = static_cast<uint8_t>((g_direction & kKeptDirections) | kPulseLines);
    g_outputs = static_cast<uint8_t>((g_outputs & ~kPulseLines) | (value & kPulseLines));
    BoardLockGuard lock;
    if (lock) QBC_SetGpio(0, g_direction, g_outputs);
}

uint8_t GetTurretInputs() {
    BoardLockGuard lock;
    // 0 is not in the code table, so it decodes to 99 and does not count as moving.
    if (!lock) return 0;
    uint8_t levels = 0;
    uint8_t active = 0;
    QBC_GetGpio(0, &levels, &active);
    return levels & kTurretCodeMask;
}

int GpioTurretPosition() {
    if (GetTurretInputs() == kTurretMovingCode) return kTurretUnknownPosition;
    return DecodeTurretCode(GetTurretInputs());
}

void GpioTurretStep(int8_t index) {
    // Stored before the moving checks, so a request made during a step still replaces the target
    // the tick follows.
    g_gpio_turret_target = std::clamp<int>(index, 1, kTurretPositions);
    // A turret that reads as moving twice is left to finish its step.
    if (GetTurretInputs() == kTurretMovingCode) return;
    if (GetTurretInputs() == kTurretMovingCode) return;
    const int current = GetTurretInputs() == kTurretMovingCode
                            ? kTurretUnknownPosition
                            : DecodeTurretCode(GetTurretInputs());
    const int direction = TurretStepDirection(current, g_gpio_turret_target);
    if (direction > 0) Pulse(kPlusPulse);
    if (direction < 0) Pulse(kMinusPulse);
}

void GpioTurretGoto(int8_t index) {
    if (!g_gpio_turret_ready) {
        g_gpio_turret_ready = true;
        SetTurretOutputs(kIdle);
    }
    g_log << "OLYMPUS_GoToPosition(" << int{index} << ")\n";
    GpioTurretStep(index);
    // Set even when no pulse was given; the tick then notices the arrival or asks for the step
    // later.
    g_gpio_turret_moving = true;
}

void GpioTurretTick(ZoomGotoAgainFn again) {
    if (!g_gpio_turret_moving) return;
    if (GetTurretInputs() != kTurretMovingCode) {
        if (GpioTurretPosition() != g_gpio_turret_target) {
            again(static_cast<int8_t>(g_gpio_turret_target));  // the next step
        } else {
            g_log << "Zoom finished correctly\nmMoveFunc=0\n";
            g_gpio_turret_moving = false;
            return;
        }
    }
    if (ZoomMoveTimedOut(kTurretTimeoutMs, "(GetTickCount()-g_zoom_start_time)")) {
        g_gpio_turret_moving = false;
    }
}

void InitGpioTurret() {
    // The next request sets the pulse lines idle again; nothing is sent to the board here.
    g_gpio_turret_ready = false;
    g_gpio_turret_target = 0;
    g_gpio_turret_moving = false;
    g_direction = 0;
    g_outputs = 0;
}

REGISTER_PROCESS_STATE(InitGpioTurret);
