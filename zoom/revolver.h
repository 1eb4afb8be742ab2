#pragma once

#include <cstdint>

// The objective revolver ("ZoomType" 1), reached through the library
// Revolver_Dll, which talks to the revolver on the COM port it is given.
// The first request loads the library and scans COM 1 to 99 for the
// revolver; a failed set-up is tried again at the next request.

// COM port where the revolver answered; 0 while it has not been found.
extern int g_tczr_port;
// A move was sent and the revolver has not reported its end yet.
extern bool g_tczr_moving;

// Loads the library, resolves its nine entries and finds the revolver's port.
bool InitRevolver();
// ZoomGoto for the revolver: set up when needed, then the move command.
void RevolverGoto(int8_t index);
// ZoomTimer for the revolver: its state while it has been found.
void RevolverTick();

// Back to the program-start state (the library unloaded).
void InitRevolverState();
