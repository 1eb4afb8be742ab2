#pragma once

#include <cstdint>

#include "sim/options.h"

namespace qbcsim {

// The eight general-purpose lines and what is wired to them. Bit n of a
// byte is line n. Loop-back: every line reads what it drives, undriven
// lines read low. Buttons: undriven lines read the push buttons. Turret:
// lines 2 to 4 carry the position code of a five-position turret that
// steps on a falling edge of line 6 (plus) or line 7 (minus). In every
// wiring a line may be stuck: it reads low (or high) whatever drives it.
class Gpio {
public:
    static constexpr uint8_t kTurretCodes[5] = {0x0C, 0x14, 0x04, 0x18, 0x08};
    static constexpr uint8_t kTurretMoving = 0x1C;
    static constexpr uint8_t kTurretInputs = 0x1C;
    static constexpr int64_t kTurretStepUs = 250000;

    void SetWiring(GpioWiring wiring) { wiring_ = wiring; }
    GpioWiring Wiring() const { return wiring_; }

    void Set(uint8_t direction, uint8_t outputs, int64_t now_us);
    uint8_t Direction() const { return direction_; }
    uint8_t Outputs() const { return outputs_; }
    uint8_t Levels(int64_t now_us) const;

    void SetStuck(uint8_t low, uint8_t high) {
        stuck_low_ = low;
        stuck_high_ = high & static_cast<uint8_t>(~low);
    }
    uint8_t StuckLow() const { return stuck_low_; }
    uint8_t StuckHigh() const { return stuck_high_; }
    void SetButtons(uint8_t pressed) { buttons_ = pressed; }
    uint8_t Buttons() const { return buttons_; }
    int TurretPosition() const { return turret_position_; }  // 1..5
    void SetTurretPosition(int position);
    bool TurretMoving(int64_t now_us) const { return now_us < turret_arrival_us_; }

private:
    void StepTurret(int steps, int64_t now_us);
    uint8_t WiredLevels(int64_t now_us) const;

    GpioWiring wiring_ = GpioWiring::Loopback;
    uint8_t direction_ = 0;
    uint8_t outputs_ = 0;
    uint8_t buttons_ = 0;
    uint8_t stuck_low_ = 0;
    uint8_t stuck_high_ = 0;
    int turret_position_ = 1;
    int64_t turret_arrival_us_ = 0;
};

// Joystick inputs: analogue channels 3, 4, 5 are the X, Y and Z
// deflection in ADC counts; buttons bits 0..4; mode bit 7 marks a
// five-button stick. Per axis three live settings: acceleration, coarse
// and fine rate in percent.
struct Joystick {
    uint16_t analog[8] = {0, 0, 0, 512, 512, 512, 512, 0};
    uint8_t buttons = 0;
    uint8_t mode = 0x80;
    uint8_t state = 0x01;
    uint8_t speed[4][3] = {};
};

// Lamp levels and the two external output bytes.
struct Outputs {
    uint8_t lamp[8] = {};
    uint8_t extern_out[2] = {};
};

}  // namespace qbcsim
