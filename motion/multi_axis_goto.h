#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "motion/continuous_goto.h"

// The "Multi Axis Goto" dialog's logic: opening and ending, the 1000 ms
// readout tick of X to Q, the typed target and velocity fields and the
// commands. Lengths show in inches ("%.5f") when g_units is Inch, else in
// millimetres ("%.4f"); targets are stored in millimetres.

inline constexpr int kMultiAxisGotoTimerMs = 1000;

// ---- Opening and ending -----------------------------------------------------

// Reads "WaitForMoveCompleteBeforeNextGoto" and "GotoBackToZero" into the
// engine, takes the present positions as the velocity reference and starts
// the lag log when "CreateZoomLogThread" asks for it.
void OpenMultiAxisGoto();
// "Exit" and the close box: the run stops (the axes finish their moves), the
// lag log stops.
void EndMultiAxisGoto();

// ---- Texts ------------------------------------------------------------------

// The five labels that name their unit.
struct GotoUnitLabels {
    std::string position;    // "Position (mm)"
    std::string velocity;    // "Velocity (mm)"
    std::string lag;         // "Following Error (mm)"
    std::string max_lag;     // "Max Following (mm)"
    std::string set_target;  // "Set Target (mm)"
};
GotoUnitLabels MultiAxisGotoLabels();

// A length in millimetres in the display unit.
std::string GotoLengthText(float mm);
// A length in counts of an axis in the display unit.
std::string GotoCountsText(int axis, int32_t counts);
// The target field and the "Vel %" field ("%.4f") of an axis.
std::string GotoTargetText(int axis);
std::string GotoVelocityText(int axis);
// "0x%02X"
std::string GotoHexText(uint32_t value);

struct GotoAxisTexts {
    std::string position;
    std::optional<std::string> velocity;  // once time has passed since the last tick
    std::string lag;
    std::optional<std::string> max_lag;  // when the lag is a new maximum
    std::string status;
    std::string error;
    std::string counter_status;
};
struct GotoTickTexts {
    GotoAxisTexts axis[kGotoAxes];
    std::string system_status;
};

// One readout tick: lag log lines, the readouts of X to Q and the system
// status, the continuous goto's stop rules and its next step. Nothing
// (false) while no board is installed.
bool MultiAxisGotoTick(GotoMode mode, GotoTickTexts& texts);

// ---- Typed fields -----------------------------------------------------------

// A typed target in the display unit, as millimetres; nothing when the text
// is no number or its counts do not fit 32 bits (nothing is taken or moved
// then; the field shows its last good value).
std::optional<float> TypedGotoTarget(int axis, const std::string& text);
// A typed velocity percent; nothing when it is no number, negative, or what
// the 16-bit velocity word cannot hold at the velocity scale.
std::optional<float> TypedGotoVelocity(const std::string& text);

// Takes a checked target field: its text goes into the main window's
// "Target" first when it is the selected axis' and `copy_to_main` is set;
// g_target_mm takes the value.
void TakeGotoTarget(int axis, float mm, const std::string& text, bool copy_to_main);
// Takes a checked velocity field; the velocity is sent only when its whole
// percent changed.
void TakeGotoVelocity(int axis, float percent);

// ---- Commands ---------------------------------------------------------------

// A column head "X".."Q": the run stops, the axis reads 0, its error is cleared.
void SetGotoAxisHome(int axis);
// "Set Home": the same for X to Q, one error clearing for all four.
void SetGotoHomeAll();
// "Set Target": each target becomes the axis' present position.
void SetTargetsFromPositions();
// "Goto" of one axis with its fields taken: to the target, or to zero when
// the target equals the last goto target.
void GotoOneAxis(int axis);
// "Goto" of all four with their fields taken: one linear move, to the
// targets or, when all four equal their last goto targets, to zero.
void GotoFourAxes();
// "Stop": the run stops and X to Q stop.
void StopGotoAxes();
