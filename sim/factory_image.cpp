#include "sim/factory_image.h"

#include <cstring>

#include "sim/param_numbers.h"

namespace qbcsim {
namespace {

// Global parameters (number, value).
struct GlobalValue {
    int number;
    int32_t value;
};

constexpr GlobalValue kGlobals[] = {
    // Joystick buttons 1, 2, 3: speed toggle, axis lock, Z track; linear
    // response; a three-axis stick.
    {1, 0x00010321},
    {2, 0x00000A64},  // joystick X rates: coarse 100 %, fine 10 %
    {3, 0x00000A64},  // joystick Y
    {4, 0x00000A64},  // joystick Z
    {5, 0x14000A64},  // trackball X rates, dead band 20
    {6, 0x14000A64},  // trackball Y
    {7, 0x14000A64},  // trackball Z
    {8, 1},
    {9, 0},  // GPIO firmware functions: all software
    {10, 1},
    {12, 1},
    {13, 0},  // probe deceleration: with the axis acceleration
    {14, 1},
    {15, 500},     // probe retract velocity, 0.01 %
    {16, 0x0106},  // X encoder: 1 Vpp differential, 10x
    {17, 0x0106},
    {18, 0x0106},
    {19, 0x0106},
    {22, 219},   // trackball enables and zoom encoder options
    {23, 0x10},  // probe input: high active
    {24, 20},    // probe debounce, 5 us units
    // Lamp outputs 1 to 7: current limit 50 % (bits 16..23), dimmed mode.
    {26, 50 << 16},
    {27, 50 << 16},
    {28, 50 << 16},
    {29, 50 << 16},
    {30, 50 << 16},
    {31, 50 << 16},
    {32, 50 << 16},
    {34, 0},   // heartbeat monitor off
    {35, 50},  // joystick X: minimum, centre, maximum, dead band (ADC counts)
    {36, 512},
    {37, 970},
    {38, 20},
    {39, 50},  // joystick Y
    {40, 512},
    {41, 970},
    {42, 20},
    {43, 50},  // joystick Z
    {44, 512},
    {45, 970},
    {46, 20},
    {47, 0},            // no start-up delay
    {48, 50},           // probe retract distance, 0.01 mm
    {49, 1000},         // servo cycle time, us (the board's 1 ms servo step)
    {204, 0x00000A64},  // joystick Q rates
    {206, 50},          // joystick Q: minimum, centre, maximum, dead band
    {207, 512},
    {208, 970},
    {209, 20},
};

// Per-axis parameters for X, Y, Z, Q and Zoom (X number, five values).
struct AxisValues {
    int number;
    int32_t value[QBC_AXIS_COUNT];
};

constexpr AxisValues kAxisValues[] = {
    {param::kProportional, {120, 120, 150, 100, 80}},
    {param::kDerivative, {600, 600, 700, 600, 800}},
    {param::kIntegral, {20, 20, 25, 15, 10}},
    {param::kIntegralLimit, {2000, 2000, 2000, 2000, 1000}},
    {param::kPwmBase, {0, 0, 0, 0, 0}},
    {55, {5, 5, 5, 5, 10}},  // continuation zone, counts
    {param::kLimitWiring, {0, 0, 0, 0, 0}},
    {param::kResolution, {1000, 1000, 1000, 1000, 2000}},
    {59, {100, 100, 100, 100, 100}},  // cut-off delay, ms
    {param::kTargetWindow, {2, 2, 2, 5, 10}},
    {param::kVelocity, {1000, 1000, 500, 500, 200}},  // tenths of mm/s
    {param::kAcceleration, {1000, 1000, 500, 500, 200}},
    {63, {10000, 10000, 5000, 5000, 2000}},  // jerk
    {param::kMotorType, {1, 1, 1, 1, 1}},    // brushed DC servo
    {65, {200, 200, 200, 200, 200}},         // motion monitor, counts/s
    {param::kFollowingErrorLimit, {2000, 2000, 2000, 2000, 4000}},
    {param::kCurrentLimit, {2500, 2500, 2500, 1500, 800}},
    {param::kFencePlus, {1000000000, 1000000000, 1000000000, 1000000000, 1000000000}},
    {param::kFenceMinus, {-1000000000, -1000000000, -1000000000, -1000000000, -1000000000}},
    {param::kFixedIncrement, {20000, 20000, 20000, 0, 0}},
    {param::kPitch, {20, 20, 20, 0, 0}},
    {param::kHomePosition, {0, 0, 0, 0, 0}},
    {param::kHomeMode, {0, 0, 0, 0, 3}},
    // P V (nominal): velocity feed forward for 10 V at full speed.
    {param::kVelocityFeedForward, {38, 38, 77, 77, 96}},
    {param::kHomeVelocity, {1000, 1000, 1000, 1000, 1000}},  // 10 %
    {76, {0, 0, 0, 0, 0}},                                   // PWM offset
    {77, {100, 100, 100, 100, 100}},                         // torque
    {78, {10, 10, 10, 10, 10}},                              // holding torque
    {79, {20000, 20000, 10000, 10000, 5000}},                // joystick velocity
    {80, {20000, 20000, 10000, 10000, 5000}},                // trackball velocity
    {81, {10, 10, 10, 10, 10}},                              // acceleration delta
    {82, {10000, 10000, 10000, 10000, 10000}},               // D limit
    {param::kLimitBackoff, {0, 0, 0, 0, 0}},
};

// Second axis block (stepper currents), X to Q.
constexpr AxisValues kStepperValues[] = {
    {260, {100, 100, 100, 100, 0}},
    {261, {1000000000, 1000000000, 1000000000, 1000000000, 0}},
    {264, {10, 10, 10, 10, 0}},
};

// The user data block that the program keeps in the user area: byte 60
// onward, its validity marker 90 first. Defaults of its items as bytes.
constexpr int kUserBlockStart = 60;
constexpr int kUserBlockSize = 164;

void PutByte(uint8_t* block, int offset, uint8_t value) { block[offset] = value; }

void PutInt(uint8_t* block, int offset, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void PutFloat(uint8_t* block, int offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutInt(block, offset, static_cast<int32_t>(bits));
}

void FillUserBlock(uint8_t* block) {
    PutByte(block, 0, 90);
    // Auto-home of X, Y and Z by their distance-coded scales and of Q by its
    // single mark, every first scan toward plus (where the machine's marks
    // lie from the power-up positions).
    PutByte(block, 1, 0x0F);  // homing enabled X..Q
    for (int axis = 0; axis < 4; ++axis) PutByte(block, 4 + axis, axis < 3 ? 2 : 1);
    for (int axis = 0; axis < 3; ++axis) {
        PutInt(block, 101 + 4 * axis, 1000000000);   // software fence plus
        PutInt(block, 113 + 4 * axis, -1000000000);  // software fence minus
    }
    PutFloat(block, 125, 5.0f);  // zoom park distance, mm
    for (int n = 1; n <= 10; ++n) {
        PutFloat(block, 55 + 4 * (n - 1), 3.0f * static_cast<float>(n));  // zoom position n, mm
    }
    for (int axis = 0; axis < 4; ++axis) {
        PutByte(block, 135 + axis, 50);  // motor full steps per revolution / 4
        PutByte(block, 139 + axis, 32);  // microsteps per full step / 2
    }
    const float lead[4] = {6.35f, 6.35f, 2.54f, 6.35f};
    for (int axis = 0; axis < 4; ++axis) PutFloat(block, 143 + 4 * axis, lead[axis]);
}

}  // namespace

FlashImage FactoryImage() {
    FlashImage image;
    for (const GlobalValue& g : kGlobals) image.params[g.number] = g.value;
    for (const AxisValues& row : kAxisValues) {
        for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
            image.params[param::AxisParam(row.number, axis)] = row.value[axis];
        }
    }
    for (const AxisValues& row : kStepperValues) {
        for (int axis = 0; axis < 4; ++axis) {
            image.params[param::AxisParam(row.number, axis)] = row.value[axis];
        }
    }
    uint8_t block[kUserBlockSize] = {};
    FillUserBlock(block);
    for (int i = 0; i < kUserBlockSize; ++i) {
        int address = kUserBlockStart + i;
        image.user_words[address / 4] |= static_cast<uint32_t>(block[i]) << (8 * (address % 4));
    }
    return image;
}

}  // namespace qbcsim
