#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The touch probe: its board parameters as the "Touch Probe" dialog edits
// them, the switch that turns it on or off on the board, the estimate of
// the largest probe deflection before the stage stops, and the tester's
// poll that writes each captured trigger to the log.

// Process-wide probe state.
extern bool g_tp_enabled;       // switched on; starts true, changed by loc_enableTouchProbe
extern bool g_tp_is_tp200;      // "TP 200"
extern bool g_tp_pdamp;         // "PDAMP"
extern bool g_tp_ppoff;         // "PPOFF"
extern int32_t g_tp_hit_count;  // probe triggers logged since start

inline constexpr int kProbeInputFlagsParam = 23;            // P023, bits 0..6
inline constexpr int kProbeInputFlagCount = 7;              // "Invert Trig In 1".."TP Disabled"
inline constexpr int kProbeDisabledFlag = 6;                // "TP Disabled"
inline constexpr int kProbeDebounceParam = 24;              // P024, x 5 µs, unsigned
inline constexpr int kProbeRetractDistanceParam = 48;       // P048, 0.01 mm
inline constexpr int kProbeRetractVelocityParam = 15;       // P015, 0.01 %
inline constexpr int kProbeDecelTimeParam = 13;             // P013, 0: the axis acceleration
inline constexpr uint32_t kOpenLoopJoystickBit = 1u << 13;  // of P001

inline constexpr const char* kOpenLoopJoystickWarning =
    "We recommend that you do not use open loop joystick with touch probe enabled.  This is due "
    "to acceleration inaccuracies caused by mode switching during touch probe hits.";
inline constexpr const char* kOpenLoopJoystickCaption = "Warning";

// The three probe options from the settings file (default off).
void LoadTouchProbeOptions();
// "OK" keeps only "TouchProbeIsTP200" in the settings file.
void SaveTouchProbeIsTP200();

// The probe mode byte QBC_SetTouchProbe takes: bit 0 disabled, bits 1..3
// the options TP 200, PDAMP, PPOFF.
uint8_t TouchProbeMode(bool enable);

// Switches the probe on or off on the board under the board lock, with
// the options; false when the lock was not obtained (nothing is sent) or
// the board refused the mode.
bool loc_enableTouchProbe(bool enable);

// One poll under the board lock: with `log` the status line; a captured
// trigger logs "(tp beep)," with the count, the latched X, Y, Z positions
// in millimetres, three further values and the tick, then re-arms.
void PollTouchProbe(bool log);

// The trigger byte and status byte the tester's lights show (no lock).
struct TouchProbeReadout {
    uint8_t trigger = 0;
    uint8_t status = 0;
};
TouchProbeReadout ReadTouchProbeReadout();
std::string TriggerStatusText(uint8_t trigger);  // "0x%02X"

// ---- Maximum deflection ------------------------------------------------------

// The largest distance the stage travels after the probe triggers, over
// the axes X..Q with a motor type word: the joystick stop (kind 1, in open
// loop joystick mode) and the move stop (kind 2), each plus the debounce
// distance. `error` when a divisor was 0 or a stepper scale is missing.
struct DeflectionEstimate {
    bool error = false;
    float largest = 0.0f;
    int axis = 0;
    int kind = 0;
};
DeflectionEstimate EstimateMaxDeflection();
// "?????" on an error, else "%.3f".
std::string DeflectionText(const DeflectionEstimate& estimate);
// "x1", "y2", "z2" ... or "q" for the Q axis.
std::string DeflectionAxisText(const DeflectionEstimate& estimate);

// ---- The page ------------------------------------------------------------------

struct TouchProbePage {
    bool input_flags[kProbeInputFlagCount] = {};  // P023 bits 0..6
    std::string retract_distance;                 // mm, "%.2f"
    std::string debounce;                         // "%u"
    std::string retract_velocity;                 // %, "%.2f"
    std::string decel_time;                       // "%u"
    bool tp200 = false;
    bool pdamp = false;
    bool ppoff = false;
};

// The page at opening: P023's bits, P024 and P013 unsigned, P048 and P015
// in hundredths, and the three options as loaded.
TouchProbePage LoadTouchProbePage();

// "OK" warns when the probe stays enabled with the open loop joystick.
bool OpenLoopJoystickWarningDue(const TouchProbePage& page);

// A hundredths field ("Retract Distance (mm)", "Retract velocity (%)"):
// the text read into single precision, x 100, truncated; nothing for text
// that is no number or beyond the 32-bit range.
std::optional<int32_t> TypedHundredths(const std::string& text);

struct TouchProbeStored {
    bool retract_distance_taken = true;
    bool debounce_taken = true;
    bool retract_velocity_taken = true;
    bool decel_time_taken = true;
    bool board_took = true;  // false: a parameter or the probe mode did not reach the board
};

// "OK": P023 from the boxes, then P024, P048, P015 and P013 from the fields
// that hold a number their parameter can keep (only values the board lacks
// are written); the options into the three flags; the probe keeps its on/off
// state and gets the new options; "TouchProbeIsTP200" is saved.
TouchProbeStored StoreTouchProbePage(const TouchProbePage& page);

// Back to the program-start state: enabled, options off, no hits counted.
void InitTouchProbe();
