#pragma once

#include <cstdint>

#include "zoom/zoom_request.h"

// The five-position turret on the board's general-purpose lines ("ZoomType"
// 3): lines 6 and 7 are its step inputs, pulsed low for one step plus or
// minus (idle high); lines 2, 3 and 4 carry its position code. Each request
// gives one step the shortest way round; the tick keeps stepping until the
// position matches.

inline constexpr uint8_t kTurretCodeMask = 0x1C;
inline constexpr uint8_t kTurretMovingCode = 0x1C;
inline constexpr int kTurretPositions = 5;
inline constexpr int kTurretUnknownPosition = 99;

// The pulse lines have been set to their idle level once.
extern bool g_gpio_turret_ready;
// The requested position 1..5.
extern int g_gpio_turret_target;
// A move is being followed.
extern bool g_gpio_turret_moving;

// The position a code stands for: 1..5, or 99 for moving and unknown codes.
int DecodeTurretCode(uint8_t code);
// Which way the turret steps from `current` (1..5 or 99) to `target`
// (1..5): +1 or -1, 0 when it stands there.
int TurretStepDirection(int current, int target);

// Drives the pulse lines (bits 6 and 7 of `value`) under the board lock.
void SetTurretOutputs(uint8_t value);
// The position code (levels AND 0x1C) read under the board lock; 0 when
// the lock was not obtained.
uint8_t GetTurretInputs();
// The present position: 1..5, or 99 while moving or unknown.
int GpioTurretPosition();
// Compares the position with `index` (clamped to 1..5) and gives one step.
void GpioTurretStep(int8_t index);
// ZoomGoto for the turret.
void GpioTurretGoto(int8_t index);
// ZoomTimer for the turret while a move is followed.
void GpioTurretTick(ZoomGotoAgainFn again);

// Back to the program-start state (both line bytes 0).
void InitGpioTurret();
