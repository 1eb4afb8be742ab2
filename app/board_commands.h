#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "controller/board_history.h"

// The board-level parts of the main window's commands.

// QBC_CloseDrv, logged as "Calling QBC_CloseDrv returned <r> GetTickCount()=<ms>".
void CloseDriverWithLog();

// "Del New Flash": P256..P511 := 0, then the default table, in g_params only.
void ApplyNewFlashDefaults();

// WriteChangedParams, then RecomputeResolution (Apply, Goto, Continuous Goto).
void WriteParamsAndRecompute();

// The board part of "Save To Flash": write the changed parameters, recompute
// the resolutions, open the fences, save parameters and user data to flash,
// close the fences again. False when the board was not present. The board
// history takes a snapshot first and names the writes after `source`.
bool WriteParamsAndSaveToFlash(const char* source = kSourceSaveToFlash);

// "Re-Read": all 512 parameters from the board, then the resolutions.
void ReReadParams();

// "Clear Count": every axis' counter.
void ClearAllCounts();

// "Stop": QBC_StopAxis for X, Y, Z, Q, Zoom in this order.
void StopAllAxes();

// Readout zero: g_offset[axis] := counts - machine_zero_offset, so the axis
// reads 0; X..Q also clear their axis error.
void ZeroReadout(int axis);

// The hidden timing command: 1000 latch reads and 1000 position reads of X,
// each timed and logged.
void RunReadTimingTest();

// The companion video program "imagedesk", found on PATH and started without
// a shell. Logs "Failed to create imagedesk window" when it cannot start.
// The program inherits no descriptors beyond standard input and output.
class CompanionProgram {
public:
    bool Start();
    // Forgets the started program: it is neither waited for nor talked to.
    // Programs that have ended are reaped here and at the next start.
    void Release();
    pid_t pid() const { return pid_; }

private:
    void ReapEnded();

    pid_t pid_ = 0;
    std::vector<pid_t> released_;
};
