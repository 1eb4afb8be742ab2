#pragma once

#include <cstdint>
#include <optional>

#include "controller/qbc140.h"
#include "sim/profile.h"
#include "sim/scale.h"

namespace qbcsim {

// The board's position loop on a stage of unit mass with a little dry
// friction, in accelerations (counts/s/s): the drive pushes
//   stiffness x error + damping x (feed forward x commanded velocity -
//   velocity) + integral x (integrated error, its push capped at the limit;
//   integrated while the command stands still and the error is small),
// computed once per servo cycle and held through it. The stage stands
// still while the push stays within the friction. Stiffness 0: no encoder,
// the stage is where it is commanded.
struct ServoLoop {
    double stiffness = 0;          // 1/s/s, from P
    double damping = 0;            // 1/s, from D
    double integral = 0;           // 1/s/s/s, from I
    double integral_limit = 0;     // counts/s/s, from I Limit
    double integration_band = 20;  // counts of error the integrator works within
    double feed_forward = 0.9;
    double friction = 0;  // counts/s/s
    double cycle_s = 0;   // 0: a loop far faster than the stage (a stepper with encoder)
};

// The loop of an axis from its gains P, D, I and I Limit and its motor type.
ServoLoop ServoLoopOf(int32_t p, int32_t d, int32_t i, int32_t i_limit, int motor_type);

// What an axis takes from the board's parameters, in counter units.
struct AxisSettings {
    int motor_type = 0;  // 0 disabled, 4 open-loop stepper
    double counts_per_mm = 1000;
    int direction = 1;           // -1: counting reversed
    double velocity = 1;         // counts/s at 100 %
    double acceleration = 1;     // counts/s/s
    double target_window = 1;    // counts
    double following_limit = 0;  // counts, 0 = not monitored
    double fence_plus = 1e9;     // counter values
    double fence_minus = -1e9;
    ServoLoop servo;
    bool limits_swapped = false;
    bool limits_active_low = false;  // the machine's switches close high: set, they read inverted
    bool motor_reversed = false;     // the machine's motors run forward: set, the loop runs away
    double limit_backoff = 0;        // counts
    int home_mode = 3;
    double home_position = 0;  // counter value at the home edge
    double home_velocity = 0;  // counts/s of the final home run
    bool ttl_signals = false;  // reference mark read through the TTL input
    bool ttl_mark_inverted = false;
    CodedLayout coded_marks;  // where a distance-coded scale has its marks
};

// Where the axis physically runs: its travel between the two limit
// switches and the scale along it, in scale counts. A switch is made a
// little beyond its position and released at it; the drive stops the
// stage a little past it.
struct AxisMechanics {
    double switch_minus = -1e12;
    double switch_plus = 1e12;
    double start_position = 0;  // at power-up
    ScaleConfig scale;
    double switch_hysteresis = 100;  // made this far past the switch, released at it
    double counts_per_mm = 1000;     // of the scale
};

// What a latch register holds by its mode: 1 the live position; 2 the
// live position until the touch probe triggers, then the position of the
// trigger; 6 the position of the trigger only; 7 the position of the
// reference mark. A captured latch holds until it is re-armed.
enum class LatchSource { None, Live, LiveUntilProbe, Probe, ReferenceMark };
bool CapturesProbe(LatchSource source);

struct Latch {
    int mode = 0;
    int32_t value = 0;
    bool captured = false;
};

LatchSource SourceOfLatchMode(int mode);

// One axis: commanded path, following error, encoder counter, latches,
// limit switches, fences, home search and fault bits. State is advanced
// in fixed steps by the board.
class Axis {
public:
    static constexpr int kLatchCount = 3;

    void PowerUp(const AxisMechanics& mechanics, const AxisSettings& settings);
    void SetMechanics(const AxisMechanics& mechanics);
    const AxisMechanics& Mechanics() const { return mechanics_; }

    // Commands, in counter values. They return false when the axis refuses.
    bool MoveTo(double target, double velocity_fraction, const AxisSettings& s, int64_t now_us);
    bool FollowLine(double target, const Trapezoid& along, double length, int group,
                    const AxisSettings& s, int64_t now_us);
    bool FollowArc(const ArcPath& path, int component, double scale, int group,
                   const AxisSettings& s, int64_t now_us);
    bool StartHome(double velocity_fraction, const AxisSettings& s, int64_t now_us);
    bool Jog(double velocity, const AxisSettings& s, int64_t now_us);  // counter counts/s
    void Stop(const AxisSettings& s, int64_t now_us);
    void ClearCount();
    void SetDirection(int direction);
    void SetPhysicalPosition(double position);
    // A limit switch held made from outside (a tripped switch), or let go.
    void ForceLimit(bool plus, bool on) { (plus ? forced_plus_ : forced_minus_) = on; }

    // Advances one step ending at now_us. Returns the group of a
    // coordinated move it had to abort, or 0.
    int Step(int64_t now_us, double step_s, const AxisSettings& s);
    bool Settled() const;

    // Readings, in counter values.
    int32_t Counter() const;
    int32_t CommandedCounter() const;
    int32_t Lag() const;
    int32_t TargetCounter() const;
    double CommandVelocity() const { return direction_ * cmd_velocity_; }
    double ActualVelocity() const { return direction_ * actual_velocity_; }
    double CommandAcceleration() const { return direction_ * cmd_acceleration_; }
    bool Moving() const { return moving_; }
    uint8_t Status(const AxisSettings& s) const;
    uint8_t Error() const { return error_; }
    // The errors that refuse a move (all but a following error).
    uint8_t BlockingError() const {
        return error_ & static_cast<uint8_t>(~QBC_AXIS_ERROR_FOLLOWING);
    }
    uint16_t CounterStatus() const;
    double PhysicalPosition() const { return actual_; }
    int Group() const { return group_; }

    void RaiseError(uint8_t bits, const AxisSettings& s, int64_t now_us);
    void ClearError(bool estop_active);
    // Any counter-status bits but the mark capture, which the latch owns.
    void RaiseEncoderError(uint16_t bits) {
        encoder_flags_ |= bits & static_cast<uint16_t>(~QBC_COUNTER_MARK_CAPTURED);
    }
    void ClearEncoderError(uint16_t bits);

    Latch& LatchAt(int index) { return latches_[index]; }
    int32_t ReadLatch(int index) const;
    void CaptureProbe();

    static constexpr int kRegisterCount = 8;
    static constexpr int32_t kAnalogMarkInverted = 0x800;  // register 2
    int32_t Register(int index) const { return registers_[index]; }
    void SetRegister(int index, int32_t value) { registers_[index] = value; }

private:
    enum class HomePhase { None, Seek, Release };

    double ToCounter(double physical) const { return direction_ * physical - counter_origin_; }
    double ToPhysical(double counter) const { return direction_ * (counter + counter_origin_); }
    void Begin(Profile profile, double target_physical, int group, int64_t now_us);
    void StartPendingMove(const AxisSettings& s, int64_t now_us);
    void HoldAt(double physical, int64_t now_us);
    bool CanMove(const AxisSettings& s) const;
    bool AcceptMove(const AxisSettings& s);
    bool MinusMade() const { return minus_made_ || forced_minus_; }
    bool PlusMade() const { return plus_made_ || forced_plus_; }
    bool SwitchMinus() const { return MinusMade() != switches_inverted_; }
    bool SwitchPlus() const { return PlusMade() != switches_inverted_; }
    void UpdateSwitches();
    void CheckReferenceMark(double from, double to, const AxisSettings& s);
    double LagPhysical() const { return cmd_ - actual_; }
    void FollowCommand(double previous_cmd, double step_s, const AxisSettings& s);
    double ServoPush(double setpoint, double cmd_velocity, double dt, const ServoLoop& loop);
    void MoveStage(double push, double h, double friction);
    bool StuckForGood(double setpoint, const ServoLoop& loop) const;
    void StandStill();
    bool HandleLimit(double previous, const AxisSettings& s, int64_t now_us);
    void HandleHomeRelease(double previous, const AxisSettings& s, int64_t now_us);
    bool OnHomeSwitch() const { return home_sign_ < 0 ? SwitchMinus() : SwitchPlus(); }

    AxisMechanics mechanics_;
    Scale scale_;
    Profile profile_ = HoldProfile{0};
    struct PendingMove {  // the move that follows a brake
        double goal;      // physical
        double velocity;
    };
    std::optional<PendingMove> pending_;
    int64_t profile_start_us_ = 0;
    int group_ = 0;
    double target_ = 0;  // physical
    double cmd_ = 0;
    double cmd_velocity_ = 0;
    double cmd_acceleration_ = 0;
    double actual_ = 0;
    double actual_velocity_ = 0;
    double integrated_error_ = 0;  // counts x s, physical sense
    bool at_rest_ = true;          // stage stuck and nothing in the loop will move it
    int direction_ = 1;
    double counter_origin_ = 0;
    uint8_t error_ = 0;
    uint16_t encoder_flags_ = 0;
    bool moving_ = false;
    bool minus_made_ = false;
    bool plus_made_ = false;
    bool forced_minus_ = false;
    bool forced_plus_ = false;
    bool switches_inverted_ = false;
    bool home_done_ = false;
    int home_sign_ = -1;
    HomePhase home_phase_ = HomePhase::None;
    Latch latches_[kLatchCount];
    int32_t registers_[kRegisterCount] = {};
};

}  // namespace qbcsim
