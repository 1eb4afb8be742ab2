#pragma once

// Numbers of the board parameters the simulated board itself acts on.
// Per-axis parameters are given for X; axis a uses number + 40 x a.
namespace qbcsim::param {

constexpr int kCount = 512;
constexpr int kAxisBlock = 40;

constexpr int kEncoderConfig = 16;   // + axis (X..Q): bits 8..15 signal type, 0..7 interpolation
constexpr int kCountDirection = 20;  // bit a: count direction of axis a reversed (X..Q)
constexpr int kTtlRefConfig = 21;    // bit a + 4: TTL reference mark of axis a inverted
constexpr int kZoomEncoderOptions = 22;  // bit 2: zoom count direction reversed
constexpr int kHeartbeatTime = 34;       // ms without a host call before the board stops; 0 = off
constexpr int kStartupDelay = 47;        // ms after a reset before the board answers
constexpr int kCycleTime = 49;           // servo cycle, microseconds

constexpr int kProportional = 50;
constexpr int kDerivative = 51;
constexpr int kIntegral = 52;
constexpr int kIntegralLimit = 53;
constexpr int kPwmBase = 54;
constexpr int kMotorReversed = 56;        // bit 0
constexpr int kLimitWiring = 57;          // bit 0 swapped, bit 1 active low
constexpr int kResolution = 58;           // counts per millimetre
constexpr int kTargetWindow = 60;         // counts
constexpr int kVelocity = 61;             // mm/s, in tenths on firmware above 0x2000A
constexpr int kAcceleration = 62;         // mm/s/s
constexpr int kMotorType = 64;            // bits 0..2
constexpr int kFollowingErrorLimit = 66;  // counts
constexpr int kCurrentLimit = 67;         // mA
constexpr int kFencePlus = 68;            // counts
constexpr int kFenceMinus = 69;           // counts
constexpr int kFixedIncrement = 70;       // counts, distance-coded marks
constexpr int kPitch = 71;                // counts, distance-coded marks
constexpr int kHomePosition = 72;         // counter value at the home edge
constexpr int kHomeMode = 73;             // home search of QBC_HomeAxis
constexpr int kMarkCoding = 73;           // X..Q: 2 = alternative distance coding
constexpr int kVelocityFeedForward = 74;
constexpr int kHomeVelocity = 75;  // percent x 100 of the velocity, home search
constexpr int kLimitBackoff = 83;  // 0.1 mm after a limit stop

constexpr int AxisParam(int x_number, int axis) { return x_number + kAxisBlock * axis; }

}  // namespace qbcsim::param
