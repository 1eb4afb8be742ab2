#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The "Circular goto" dialog's logic: seven typed inputs turned into one
// circular or helical move of the stage (QBC_SetAxisPosCircle). Lengths are
// millimetres whatever the display unit, converted with X's resolution;
// 100 % velocity is always sent as 10000.

enum CircularField : uint8_t {
    kCircleVelocity,    // "Vel % (0.0 to 100.0)"
    kCircleStartAngle,  // "Start Angle 0.0 to 360.0 degrees"
    kCircleRelAngle,    // "Rel Angle -360.0 to 360.0 degrees"
    kCircleRadius,      // "Radius (mm)"
    kCircleFeed,        // "feed distance(mm)"
    kCirclePitch,       // "plane pitch 0.0 to 360.0 degrees"
    kCircleYaw,         // "plane yaw 0.0 to 360.0 degrees"
    kCircleFieldCount
};

using CircularTexts = std::array<std::string, kCircleFieldCount>;

// The texts the fields show at opening.
const CircularTexts& CircularGotoDefaults();

// The arguments of QBC_SetAxisPosCircle.
struct CircleMove {
    int32_t radius = 0;  // counts of X
    double start_angle = 0;
    double rel_angle = 0;
    int32_t linear_distance = 0;  // counts of X
    int32_t velocity = 0;         // percent x 100
    double pitch = 0;
    double yaw = 0;
};

// The field that keeps a move from being sent: no number, not finite, or a
// value whose counts (or velocity word) do not fit 32 bits.
struct CircleRefusal {
    bool refused[kCircleFieldCount] = {};
    bool any() const;
};

// The move the texts describe, or the fields that keep it from being sent.
// X's resolution must not be 0 (see RunCircularGoto).
std::optional<CircleMove> CircleMoveFromTexts(const CircularTexts& texts, CircleRefusal& refusal);

enum class CircleResult : uint8_t { Sent, FieldRefused, NoResolution };

// "Goto": logs the inputs and the call, then starts the move. Without a
// resolution of X no counts exist: logs why and sends nothing. A refused
// field sends nothing either; `refusal` names it.
CircleResult RunCircularGoto(const CircularTexts& texts, CircleRefusal& refusal);

// "Stop": X, Y, Z and Q stop.
void StopCircularGoto();
