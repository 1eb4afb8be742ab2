#pragma once

#include <cstdint>
#include <span>
#include <string>

// The "Motor Setup" page of one axis: the motor or amplifier kind, motor
// direction, limit-switch wiring, current limit, limit back-off and, on
// boards with on-board stepper drivers and newer firmware, the stepper
// running and holding currents and switch-over frequency. Every value goes
// to the board through StoreParam (written only where the board differs).
//
//   P064 + 40a  bits 0..2 motor type code (= list position), bit 3 set
//               while "CNC Playback" is off
//   P056 + 40a  bit 0 motor reversed
//   P057 + 40a  bit 0 limits swapped, bit 1 limit inputs active low
//   P067 + 40a  current limit, mA      P083 + 40a  limit back-off, 0.1 mm
//   P260 + 40a  running current, % of 3.3 A
//   P264 + 40a  holding current, % of 3.3 A
//   P261 + 40a  switch-over frequency, Hz

inline constexpr int kDriveExternalAmplifiers = 2;  // QBC_GetDriveType variant

inline constexpr uint32_t kFwDriveTypeQuery = 0x20200;        // >= : the variant is read
inline constexpr uint32_t kFwStepperFieldsShown = 0x20403;    // >= : stepper fields shown
inline constexpr uint32_t kFwStepperFieldsWritten = 0x20306;  // > : stepper fields applied

// The motor type list of the axis (position = code): the zoom axis's two
// entries, or the five of the drive variant.
std::span<const char* const> MotorTypeEntries(int axis, int drive_variant);

// What the dialog shows on a board: the variant read at opening (0 on
// firmware older than 0x20200), and its optional fields.
struct MotorLayout {
    int drive_variant = 0;
    bool current_limit_shown = true;  // not for external amplifiers
    bool stepper_fields_shown = false;
};
MotorLayout MotorLayoutFor(uint32_t firmware);

struct MotorPage {
    int motor_type = 0;  // position in the axis's list; -1: none selected
    bool cnc_playback = false;
    bool motor_reversed = false;
    bool swap_limits = false;
    bool active_low_limit = false;
    uint32_t limit_backoff = 0;
    uint32_t current_limit = 0;
    uint32_t running_current = 0;
    uint32_t holding_current = 0;
    uint32_t switchover_frequency = 0;
};

// The page of an axis from g_params. A stored motor type the zoom axis's
// list does not offer (2 to 4) shows no selection; codes 5 to 7 show
// "Motor Disabled".
MotorPage LoadMotorPage(int axis);

// Stores the page through StoreParam in the order P064, P057, P056, P067,
// P083 and, when the firmware is newer than 0x20306 and the board's drive
// variant (read now) is not 2, P260, P264, P261. With no motor type
// selected the stored type code is kept.
void ApplyMotorPage(int axis, const MotorPage& page, uint32_t firmware);

// The labels of the page's controls, in this order, each with the
// parameter number of its row's base + 40 x axis while parameter numbers
// are shown.
enum class MotorLabel : uint8_t {
    MotorType,
    MotorReversed,
    SwapLimits,
    ActiveLowLimit,
    CncPlayback,
    LimitBackoff,
    CurrentLimit,
    MaxRunningCurrent,
    HoldingCurrent,
    SwitchoverFrequency,
};
inline constexpr int kMotorLabelCount = 10;
std::string MotorLabelText(MotorLabel label, int axis);
