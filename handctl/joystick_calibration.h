#pragma once

#include <cstdint>
#include <optional>

#include "handctl/joystick.h"
#include "infra/prompts.h"

// The joystick's live readings and its two calibrations.
//
// "Calibrate" records the lowest and highest reading of X, Y and Z while the
// user moves the stick to all its extremes: SampleJoystickExtremes runs on
// every ZoomTimerFunc step (the joystick dialog's 100 ms tick) while
// g_joy_state is 1. "Calibrate Long" asks for each end in turn and samples
// the held stick for half a second. During both the stick's live coarse and
// fine rates of X, Y and Z are 0, so it moves no axis; they are always
// written back at the end. A calibration never changes Q.

inline constexpr int kJoystickFirstChannel = 3;  // analogue inputs 3, 4, 5: X, Y, Z
inline constexpr uint16_t kJoyMinStart = 10000;
inline constexpr uint16_t kJoyMaxStart = 0;
inline constexpr uint32_t kHoldSampleMs = 500;
inline constexpr uint32_t kCapOfDisabledMax = 1024;

// 1 while "Calibrate" records extremes.
extern int g_joy_state;
extern uint16_t g_joy_min[kJoystickStickAxes];
extern uint16_t g_joy_max[kJoystickStickAxes];
// The last reading of inputs 3, 4, 5 taken by the sampling.
extern uint16_t g_joy_current[kJoystickStickAxes];

// While g_joy_state is 1: reads inputs 3..5 under the board lock (when it
// can be taken) and widens g_joy_min and g_joy_max to the current values.
void SampleJoystickExtremes();

// What one dialog tick reads under the board lock.
struct JoystickReadings {
    int32_t adc[kJoystickStickAxes] = {};
    int32_t velocity[kJoystickStickAxes] = {};
    uint8_t buttons = 0;  // mode byte (bit 7 five-button stick) or button byte
};
// The tick's board part: readings, and the output bit 0x20 of the first
// external output byte set or cleared to follow `output_checked`. Nothing
// (after "failed to get lock JoystickDialogProc") when the lock is busy.
std::optional<JoystickReadings> ReadJoystickTick(uint32_t firmware, bool output_checked);
// The output bit as the program last sent it.
bool JoystickOutputOn();
// Sets or clears the output bit to follow `checked`, writing both output
// bytes and logging it, when it differs. The caller holds the board lock.
void UpdateJoystickOutput(bool checked);

// The lights of a tick: Button1..5, and the three button-function checks.
struct JoystickLights {
    bool button[kJoystickButtons] = {};
    bool function[3] = {};
    bool five = false;  // Button1..5 follow bits 0..4 (the function checks stay)
};
JoystickLights JoystickLightsOf(uint32_t firmware, uint8_t buttons);

enum class CalibrationEnd { Stored, Cancelled, Refused };

// "Calibrate" after Apply: asks the user to move the stick to its extremes
// and to the centre (owner `owner`), then writes Min, Center and Max of X,
// Y and Z. A range that holds no centre between its ends (a stick that
// never moved, no reading at all) is reported and nothing is written.
CalibrationEnd RunCalibrate(PromptOwner owner);
// "Calibrate Long": the seven questions (Z's two skipped and copied from Y
// with `two_axis`), a 500 ms sample after each OK.
CalibrationEnd RunCalibrateLong(PromptOwner owner, bool two_axis);

// The log lines after a calibration: "g_joy_max[0]=", "g_joy_min[0]=" and
// "g_joy_min[0]=" with the current X reading.
void LogCalibrationEnd();

void InitJoystickCalibration();
