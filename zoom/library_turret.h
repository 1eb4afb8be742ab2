#pragma once

#include <cstdint>

#include "zoom/zoom_request.h"

// The five-position turret driven through the library NikonTurret
// ("ZoomType" 4), whose one entry "BrvCmd"(command, argument) returns a
// truth value: (1, 2) open, (2, 0) close, (3, 1 or 0) one step plus or
// minus, (4, address of an int) read the position (0 = moving, 1..5). The
// library is loaded on first need and unloaded at program end.

// The requested position 1..5.
extern int g_nikon_target;
// A move is being followed.
extern bool g_nikon_was_running;

// Loads the library on first need (and opens the turret); true while its
// command entry is available.
bool LoadNikonTurret();
// True while the turret moves, and also when it cannot be asked.
bool TurretIsNikonMoving();
// The present position 1..5, or 99 while moving or unknown.
int GetNikonTurretPosition();
void TurretNikonMovePlus();
void TurretNikonMoveMinus();
// ZoomGoto for the turret.
void NikonGoto(int8_t index);
// ZoomTimer for the turret while a move is followed.
void NikonTick(ZoomGotoAgainFn again);

// Closes the turret and unloads the library when it was loaded.
void UnloadNikonTurret();
// Back to the program-start state (the library unloaded).
void InitLibraryTurret();
