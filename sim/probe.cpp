/*
 * Runs the board's touch probe: a contact captures the axes, stops the stage and backs it off.
 * SetProbeContact starts this through TriggerProbe, and StepProbe must then be called repeatedly
 * to move probe_.phase from Stopping through Retracting to Idle as the axes come to rest. The
 * triggered flag blocks another trigger until ResetProbe clears it. ProbeStatus reports the same
 * probe_ state as bits.
 */
#include <cmath>

#include "sim/board.h"
#include "sim/param_numbers.h"

namespace qbcsim {
namespace {

constexpr int kProbeInputFlags = 23;      // bit 6: probe disabled
constexpr int kRetractDistance = 48;      // 0.01 mm
constexpr int kRetractVelocity = 15;      // 0.01 %
constexpr uint8_t kProbeDisabled = 0x01;  // mode bit

}  // namespace

void Board::SetProbeMode(uint8_t mode) { probe_.mode = mode; }

void Board::SetProbeContact(TouchProbe::Contact contact) {
    bool touching = probe_.contact != TouchProbe::Contact::Released;
    probe_.contact = contact;
    bool enabled = !(probe_.mode & kProbeDisabled) && !(params_[kProbeInputFlags] & 0x40);
    // Only the change from released to touching triggers. A probe still held when it is reset or
    // enabled must be released and touched again.
    if (!touching && contact != TouchProbe::Contact::Released && enabled && !probe_.triggered) {
        TriggerProbe();
    }
}

void Board::TriggerProbe() {
    probe_.triggered = true;
    probe_.flags = 0x01;
    double speed = 0;
    for (int axis = 0; axis < 4; ++axis) {
        Axis& a = axes_[axis];
        a.CaptureProbe();
        probe_.positions[axis] = a.Counter();
        probe_.codes[axis] = axis == 0 ? 1 : 0;
        probe_.values[axis] = a.Lag();
        // Holds the raw velocity until the loop below scales it, and is read before Stop is
        // called. Velocities 3 and 4 on two axes give speed 5 and direction 0.6 and 0.8; at
        // standstill all directions are 0 and nothing retracts.
        probe_.direction[axis] = a.CommandVelocity();
        speed += a.CommandVelocity() * a.CommandVelocity();
    }
    speed = std::sqrt(speed);
    for (double& d : probe_.direction) d = speed > 0 ? d / speed : 0;
    // The board stops the stage at once and then backs off the way it came.
    for (int axis = 0; axis < 4; ++axis) axes_[axis].Stop(settings_[axis], now_us_);
    probe_.phase = TouchProbe::Phase::Stopping;
}

void Board::StepProbe() {
    if (probe_.phase == TouchProbe::Phase::Idle) return;
    for (int axis = 0; axis < 4; ++axis) {
        if (axes_[axis].Moving()) return;
    }
    if (probe_.phase == TouchProbe::Phase::Stopping) {
        // A distance of 200 is 2 mm and a velocity of 2500 is the fraction 0.25. At 1000
        // counts/mm, direction 0.6 then puts the target 1200 counts behind the counter.
        double distance_mm = params_[kRetractDistance] * 0.01;
        double fraction = params_[kRetractVelocity] * 0.0001;
        bool any = false;
        for (int axis = 0; axis < 4 && distance_mm > 0 && fraction > 0; ++axis) {
            double d = probe_.direction[axis];
            if (d == 0) continue;
            Axis& a = axes_[axis];
            double target = a.Counter() - d * distance_mm * settings_[axis].counts_per_mm;
            // MoveTo stands before the "||" so that it is called for each axis, even after one has
            // started.
            any = a.MoveTo(target, fraction, settings_[axis], stepped_us_) || any;
        }
        probe_.phase = TouchProbe::Phase::Retracting;
        // If no axis started, there is nothing to wait for and the retract ends in this same call.
        if (any) return;
    }
    probe_.phase = TouchProbe::Phase::Idle;
    if (probe_.contact == TouchProbe::Contact::Tap) {
        probe_.contact = TouchProbe::Contact::Released;
    } else if (probe_.contact == TouchProbe::Contact::Held) {
        // Still deflected after backing off: the retract failed.
        probe_.retract_error = true;
        for (int axis = 0; axis < 4; ++axis) {
            if (probe_.direction[axis] != 0) {
                axes_[axis].RaiseError(QBC_AXIS_ERROR_PROBE_RETRACT, settings_[axis], now_us_);
            }
        }
    }
}

void Board::ResetProbe() {
    probe_.triggered = false;
    probe_.retract_error = false;
    probe_.flags = 0;
    for (Axis& axis : axes_) {
        for (int latch = 0; latch < Axis::kLatchCount; ++latch) {
            Latch& l = axis.LatchAt(latch);
            // Rearms only latches whose source is the probe; other captures are kept.
            if (CapturesProbe(SourceOfLatchMode(l.mode))) l.captured = false;
        }
    }
}

uint8_t Board::ProbeStatus() const {
    uint8_t status = 0;
    bool enabled = !(probe_.mode & kProbeDisabled) && !(params_[kProbeInputFlags] & 0x40);
    // Follows the contact itself, not the trigger, so it stays set after a reset while the probe
    // is held.
    if (enabled && probe_.contact != TouchProbe::Contact::Released) status |= QBC_PROBE_ACTIVE;
    // Covers the Stopping phase as well as the retract.
    if (probe_.phase != TouchProbe::Phase::Idle) status |= QBC_PROBE_RETRACTING;
    if (probe_.retract_error) status |= QBC_PROBE_RETRACT_ERROR;
    return status;
}

void Board::SetLatchControl(int control, int value) {
    if (control >= 0 && control < 4) latch_control_[control] = value;
}

}  // namespace qbcsim
