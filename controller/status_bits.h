#pragma once

#include <cstdint>
#include <span>

#include "controller/qbc140.h"

// The names of the board's status bits (the bits are the QBC_ enums of the
// driver header) and the groups of bits that the program's rules test.

struct StatusBitName {
    uint32_t bit;
    const char* name;
};

// The lights of the status windows, one table per status value in bit
// order; a bit that has no light is not listed.
// clang-format off
inline constexpr StatusBitName kAxisStatusLights[] = {
    {QBC_AXIS_SOFT_LIMIT_PLUS,  "SW Limit+"},
    {QBC_AXIS_SOFT_LIMIT_MINUS, "SW Limit -"},
    {QBC_AXIS_HARD_LIMIT_PLUS,  "HW Limit +"},
    {QBC_AXIS_HARD_LIMIT_MINUS, "HW Limit -"},
};
inline constexpr StatusBitName kAxisErrorLights[] = {
    {QBC_AXIS_ERROR_MOTION_MONITOR, "Motion Monitor"},
    {QBC_AXIS_ERROR_FOLLOWING,      "Following Error"},
    {QBC_AXIS_ERROR_OVER_CURRENT,   "Over Current"},
    {QBC_AXIS_ERROR_PROBE_RETRACT,  "Touch Probe Retract"},
    {QBC_AXIS_ERROR_ESTOP,          "E-Stop"},
};
// Axes X..Q only: the zoom axis has no encoder lights.
inline constexpr StatusBitName kCounterStatusLights[] = {
    {QBC_COUNTER_SIGNAL_ERROR,    "Encoder Signal Error"},
    {QBC_COUNTER_FREQUENCY_ERROR, "Encoder Freq Error"},
};
// Bit 7 and the bits above 15 have no light.
inline constexpr StatusBitName kSystemStatusLights[] = {
    {QBC_SYSTEM_WATCHDOG,           "Watch Error"},
    {QBC_SYSTEM_EMERGENCY_STOP,     "E-Stop"},
    {QBC_SYSTEM_AIR_STOP,           "Air Stop"},
    {QBC_SYSTEM_JOYSTICK_OVERRIDE,  "Joystick Overide"},
    {QBC_SYSTEM_TRACKBALL_OVERRIDE, "Trackball Overide"},
    {QBC_SYSTEM_HEART_BEAT,         "Heart Beat"},
    {QBC_SYSTEM_RAM_ERROR,          "Ram Error"},
    {QBC_SYSTEM_FLASH1_PARAM,       "Flash Par Error"},
    {QBC_SYSTEM_FLASH1_USER,        "Flash User Error"},
    {QBC_SYSTEM_FLASH1_SYSTEM,      "Flash Sys Error"},
    {QBC_SYSTEM_FLASH1_ICMQ,        "Flash IC-MQ Error"},
    {QBC_SYSTEM_FLASH2_PARAM,       "Flash Par Error B"},
    {QBC_SYSTEM_FLASH2_USER,        "Flash User Error B"},
    {QBC_SYSTEM_FLASH2_SYSTEM,      "Flash Sys Error B"},
    {QBC_SYSTEM_FLASH2_ICMQ,        "Flash IC-MQ Error B"},
};
inline constexpr StatusBitName kProbeStatusLights[] = {
    {QBC_PROBE_ACTIVE,        "TP Active"},
    {QBC_PROBE_RETRACTING,    "TP Retracting"},
    {QBC_PROBE_RETRACT_ERROR, "TP Retract Error"},
};

// The system faults, which stop a move, as the move-status log names them
// ("**SS <caller> <name>").
inline constexpr StatusBitName kSystemFaultNames[] = {
    {QBC_SYSTEM_WATCHDOG,           "Watchdog timer 1 underflow"},
    {QBC_SYSTEM_EMERGENCY_STOP,     "Emergency stop activated"},
    {QBC_SYSTEM_AIR_STOP,           "Air stop activated"},
    {QBC_SYSTEM_JOYSTICK_OVERRIDE,  "Joystick override"},
    {QBC_SYSTEM_TRACKBALL_OVERRIDE, "Trackball override"},
    {QBC_SYSTEM_HEART_BEAT,         "Heart beat monitor underflow"},
};
// clang-format on

// Every bit a table names.
constexpr uint32_t BitsOf(std::span<const StatusBitName> table) {
    uint32_t bits = 0;
    for (const StatusBitName& entry : table) bits |= entry.bit;
    return bits;
}

// Axis status
inline constexpr uint32_t kAxisSoftLimits = QBC_AXIS_SOFT_LIMIT_PLUS | QBC_AXIS_SOFT_LIMIT_MINUS;
inline constexpr uint32_t kAxisHardLimits = QBC_AXIS_HARD_LIMIT_PLUS | QBC_AXIS_HARD_LIMIT_MINUS;
// Axis error: the errors that stop a stage axis' move.
inline constexpr uint32_t kAxisErrorFaults =
    QBC_AXIS_ERROR_MOTION_MONITOR | QBC_AXIS_ERROR_FOLLOWING | QBC_AXIS_ERROR_OVER_CURRENT |
    QBC_AXIS_ERROR_PROBE_RETRACT;
// Counter status
inline constexpr uint32_t kCounterEncoderErrors =
    QBC_COUNTER_SIGNAL_ERROR | QBC_COUNTER_FREQUENCY_ERROR;
// System status
inline constexpr uint32_t kSystemFaults = BitsOf(kSystemFaultNames);

static_assert(BitsOf(kAxisStatusLights) == (kAxisSoftLimits | kAxisHardLimits));
static_assert(BitsOf(kCounterStatusLights) == kCounterEncoderErrors);
static_assert(kSystemFaults == 0x3F);
static_assert(BitsOf(kSystemStatusLights) == 0xFF7F);
