/*
 * Models eight lines from the last direction and output bytes written, plus the time given by the
 * caller. Set looks for turret pulses by comparing the old bytes with the new, and Levels works
 * out the reading afresh on each call. The turret position changes as soon as a step starts, while
 * the moving code is read until the arrival time.
 */
#include "sim/io.h"

namespace qbcsim {
namespace {

constexpr uint8_t kPlusLine = 0x40;
constexpr uint8_t kMinusLine = 0x80;

}  // namespace

void Gpio::Set(uint8_t direction, uint8_t outputs, int64_t now_us) {
    if (wiring_ == GpioWiring::Turret) {
        // The turret steps on a falling edge of a driven pulse line.
        auto level = [](uint8_t dir, uint8_t out, uint8_t line) {
            return (dir & line) ? (out & line) != 0 : true;  // undriven lines float high
        };
        // The members still hold the old state here, so they must be stored after this test. An
        // undriven line that becomes driven low also counts as a falling edge.
        bool plus = level(direction_, outputs_, kPlusLine) && !level(direction, outputs, kPlusLine);
        bool minus =
            level(direction_, outputs_, kMinusLine) && !level(direction, outputs, kMinusLine);
        if (plus) StepTurret(1, now_us);
        if (minus) StepTurret(-1, now_us);
    }
    direction_ = direction;
    outputs_ = outputs;
}

void Gpio::StepTurret(int steps, int64_t now_us) {
    if (TurretMoving(now_us)) return;  // a pulse while turning is lost
    // Adding 5 keeps the remainder from going negative: a minus step from 1 gives 5, and a plus
    // step from 5 gives 1.
    turret_position_ = (turret_position_ - 1 + steps + 5) % 5 + 1;
    turret_arrival_us_ = now_us + kTurretStepUs;
}

void Gpio::SetTurretPosition(int position) {
    // A position out of range is ignored, since it indexes kTurretCodes, but any movement still
    // ends.
    if (position >= 1 && position <= 5) turret_position_ = position;
    turret_arrival_us_ = 0;
}

uint8_t Gpio::Levels(int64_t now_us) const {
    return static_cast<uint8_t>((WiredLevels(now_us) & ~stuck_low_) | stuck_high_);
}

uint8_t Gpio::WiredLevels(int64_t now_us) const {
    uint8_t driven = outputs_ & direction_;
    uint8_t undriven = static_cast<uint8_t>(~direction_);
    switch (wiring_) {
        case GpioWiring::Loopback: return driven;
        case GpioWiring::Buttons: return driven | (buttons_ & undriven);
        case GpioWiring::Turret: {
            uint8_t code =
                TurretMoving(now_us) ? kTurretMoving : kTurretCodes[turret_position_ - 1];
            return static_cast<uint8_t>((driven & ~kTurretInputs) |
                                        (code & undriven & kTurretInputs) |
                                        (driven & kTurretInputs));
        }
    }
    return driven;
}

}  // namespace qbcsim
