#include "sim/axis.h"

#include <algorithm>
#include <cmath>

#include "controller/qbc140.h"
#include "controller/saturate.h"

namespace qbcsim {
namespace {

constexpr int kMotorTypeStepperWithEncoder = 3;
constexpr int kMotorTypeOpenLoopStepper = 4;

// The nearest whole count, half away from zero.
int32_t ToInt32(double value) { return SaturateToInt32(std::round(value)); }

double Sign(double value) { return value < 0 ? -1.0 : 1.0; }

}  // namespace

LatchSource SourceOfLatchMode(int mode) {
    switch (mode) {
        case 1: return LatchSource::Live;
        case 2: return LatchSource::LiveUntilProbe;
        case 6: return LatchSource::Probe;
        case 7: return LatchSource::ReferenceMark;
        default: return LatchSource::None;
    }
}

bool CapturesProbe(LatchSource source) {
    return source == LatchSource::Probe || source == LatchSource::LiveUntilProbe;
}

void Axis::PowerUp(const AxisMechanics& mechanics, const AxisSettings& settings) {
    *this = Axis();
    direction_ = settings.direction;
    actual_ = cmd_ = target_ = mechanics.start_position;
    profile_ = HoldProfile{actual_};
    SetMechanics(mechanics);
    counter_origin_ = direction_ * actual_;  // the counter starts at 0
}

void Axis::SetMechanics(const AxisMechanics& mechanics) {
    mechanics_ = mechanics;
    scale_ = Scale(mechanics.scale);
    minus_made_ = actual_ < mechanics_.switch_minus;
    plus_made_ = actual_ > mechanics_.switch_plus;
}

void Axis::UpdateSwitches() {
    if (actual_ < mechanics_.switch_minus - mechanics_.switch_hysteresis) minus_made_ = true;
    if (actual_ >= mechanics_.switch_minus) minus_made_ = false;
    if (actual_ > mechanics_.switch_plus + mechanics_.switch_hysteresis) plus_made_ = true;
    if (actual_ <= mechanics_.switch_plus) plus_made_ = false;
}

bool Axis::CanMove(const AxisSettings& s) const {
    return s.motor_type != 0 && BlockingError() == 0;
}

// A following error latches: its bit stays, and keeps the axis out of "in
// position", until QBC_ClearAxisError or the next move, which re-arms the
// monitor (a scan into a hard stop ends on the error; the reverse scan that
// follows, or a goto's retry, must be judged on its own lag). Every other
// error refuses moves until it is cleared.
bool Axis::AcceptMove(const AxisSettings& s) {
    if (!CanMove(s)) return false;
    error_ &= ~QBC_AXIS_ERROR_FOLLOWING;
    return true;
}

void Axis::Begin(Profile profile, double target_physical, int group, int64_t now_us) {
    pending_.reset();
    profile_ = std::move(profile);
    profile_start_us_ = now_us;
    target_ = target_physical;
    group_ = group;
    moving_ = !std::holds_alternative<HoldProfile>(profile_);
}

void Axis::HoldAt(double physical, int64_t now_us) {
    cmd_ = physical;
    cmd_velocity_ = 0;
    cmd_acceleration_ = 0;
    Begin(HoldProfile{physical}, physical, 0, now_us);
}

bool Axis::MoveTo(double target, double velocity_fraction, const AxisSettings& s, int64_t now_us) {
    if (!(velocity_fraction > 0) || !AcceptMove(s)) return false;
    home_phase_ = HomePhase::None;
    const double goal = ToPhysical(target);
    const double distance = goal - cmd_;
    const double velocity = s.velocity * velocity_fraction;
    // A move given while the axis runs carries on from its present speed.
    const double running = moving_ ? cmd_velocity_ : 0.0;
    const double toward_goal = Sign(distance) * running;
    if (toward_goal < 0 || running * running / (2 * s.acceleration) > std::fabs(distance)) {
        // Running away from the goal, or too fast to stop before it: brake
        // first, then run to the goal from where the axis comes to rest.
        Begin(BrakeProfile{cmd_, running, s.acceleration}, goal, 0, now_us);
        pending_ = PendingMove{goal, velocity};
        return true;
    }
    Trapezoid along(std::fabs(distance), velocity, s.acceleration, toward_goal);
    Begin(LineProfile{cmd_, Sign(distance), along, goal}, goal, 0, now_us);
    return true;
}

void Axis::StartPendingMove(const AxisSettings& s, int64_t now_us) {
    PendingMove move = *pending_;
    double distance = move.goal - cmd_;
    Trapezoid along(std::fabs(distance), move.velocity, s.acceleration);
    Begin(LineProfile{cmd_, Sign(distance), along, move.goal}, move.goal, 0, now_us);
}

bool Axis::FollowLine(double target, const Trapezoid& along, double length, int group,
                      const AxisSettings& s, int64_t now_us) {
    if (!AcceptMove(s)) return false;
    home_phase_ = HomePhase::None;
    double goal = ToPhysical(target);
    double factor = length > 0 ? (goal - cmd_) / length : 0;
    Begin(LineProfile{cmd_, factor, along, goal}, goal, group, now_us);
    return true;
}

bool Axis::FollowArc(const ArcPath& path, int component, double scale, int group,
                     const AxisSettings& s, int64_t now_us) {
    if (!AcceptMove(s)) return false;
    home_phase_ = HomePhase::None;
    // The path is laid out in counter values; follow it in physical terms.
    double end_counter = scale * path.Component(component, 1.0);
    Profile profile = ArcProfile{path, component, direction_ * scale, direction_ * counter_origin_};
    Begin(std::move(profile), ToPhysical(end_counter), group, now_us);
    return true;
}

bool Axis::StartHome(double velocity_fraction, const AxisSettings& s, int64_t now_us) {
    if (!AcceptMove(s)) return false;
    switches_inverted_ = s.limits_active_low;
    home_done_ = false;
    if (s.home_mode != 3 && s.home_mode != 4) {
        // Any other mode homes where the axis stands.
        counter_origin_ = direction_ * actual_ - s.home_position;
        home_phase_ = HomePhase::None;
        home_done_ = true;
        return true;
    }
    home_sign_ = s.home_mode == 3 ? -1 : 1;
    if (OnHomeSwitch()) {
        home_phase_ = HomePhase::Release;
        Begin(JogProfile{cmd_, Ramp{-home_sign_ * s.home_velocity, s.acceleration}}, cmd_, 0,
              now_us);
    } else {
        if (!(velocity_fraction > 0)) return false;
        home_phase_ = HomePhase::Seek;
        Begin(JogProfile{cmd_, Ramp{home_sign_ * s.velocity * velocity_fraction, s.acceleration}},
              cmd_, 0, now_us);
    }
    return true;
}

bool Axis::Jog(double velocity, const AxisSettings& s, int64_t now_us) {
    if (!AcceptMove(s)) return false;
    home_phase_ = HomePhase::None;
    Begin(JogProfile{cmd_, Ramp{direction_ * velocity, s.acceleration}}, cmd_, 0, now_us);
    return true;
}

void Axis::Stop(const AxisSettings& s, int64_t now_us) {
    home_phase_ = HomePhase::None;
    if (!moving_) return;
    BrakeProfile brake{cmd_, cmd_velocity_, s.acceleration};
    double stop_time = std::fabs(cmd_velocity_) / s.acceleration;
    double end = Evaluate(Profile(brake), stop_time).position;
    Begin(brake, end, 0, now_us);
}

void Axis::ClearCount() { counter_origin_ = direction_ * actual_; }

void Axis::SetDirection(int direction) {
    if (direction == direction_) return;
    double counter = ToCounter(actual_);
    direction_ = direction;
    counter_origin_ = direction_ * actual_ - counter;
}

void Axis::SetPhysicalPosition(double position) {
    actual_ = cmd_ = target_ = position;
    actual_velocity_ = 0;
    integrated_error_ = 0;
    at_rest_ = true;
    SetMechanics(mechanics_);
    home_phase_ = HomePhase::None;
    profile_ = HoldProfile{position};
    moving_ = false;
}

void Axis::CheckReferenceMark(double from, double to, const AxisSettings& s) {
    if (from == to) return;
    bool inverted_input =
        s.ttl_signals ? s.ttl_mark_inverted : (registers_[2] & kAnalogMarkInverted) != 0;
    // With the input polarity wrong the latch sees the trailing edge of
    // the mark pulse instead of the leading one.
    double shift = inverted_input != scale_.Config().mark_inverted
                       ? Sign(to - from) * scale_.Config().mark_width
                       : 0.0;
    for (Latch& latch : latches_) {
        if (latch.captured || SourceOfLatchMode(latch.mode) != LatchSource::ReferenceMark) continue;
        auto mark = scale_.FirstMarkBetween(from - shift, to - shift, s.coded_marks);
        if (!mark) return;
        latch.value = ToInt32(ToCounter(*mark + shift));
        latch.captured = true;
    }
}

void Axis::CaptureProbe() {
    for (Latch& latch : latches_) {
        if (latch.captured || !CapturesProbe(SourceOfLatchMode(latch.mode))) continue;
        latch.value = Counter();
        latch.captured = true;
    }
}

bool Axis::HandleLimit(double previous, const AxisSettings& s, int64_t now_us) {
    UpdateSwitches();
    bool into_minus = actual_ < previous && SwitchMinus();
    bool into_plus = actual_ > previous && SwitchPlus();
    if (!into_minus && !into_plus) return false;
    // The switch cuts the drive: the stage stops just past the switch, or
    // where it stood when it was already there.
    double stop;
    const double overtravel = 2 * mechanics_.switch_hysteresis;
    if (into_minus) {
        double rest = mechanics_.switch_minus - overtravel;
        stop = previous <= rest ? previous : std::fmax(rest, actual_);
    } else {
        double rest = mechanics_.switch_plus + overtravel;
        stop = previous >= rest ? previous : std::fmin(rest, actual_);
    }
    actual_ = stop;
    StandStill();
    HoldAt(stop, now_us);
    bool home_switch = into_minus == (home_sign_ < 0);
    if (home_phase_ == HomePhase::Seek && home_switch) {
        home_phase_ = HomePhase::Release;
        Begin(JogProfile{stop, Ramp{-home_sign_ * s.home_velocity, s.acceleration}}, stop, 0,
              now_us);
        return true;
    }
    home_phase_ = HomePhase::None;
    if (s.limit_backoff > 0) {
        double away = into_minus ? s.limit_backoff : -s.limit_backoff;
        Trapezoid along(s.limit_backoff, s.velocity * 0.1, s.acceleration);
        Begin(LineProfile{stop, Sign(away), along, stop + away}, stop + away, 0, now_us);
    }
    return true;
}

void Axis::HandleHomeRelease(double previous, const AxisSettings& s, int64_t now_us) {
    double edge = home_sign_ < 0 ? mechanics_.switch_minus : mechanics_.switch_plus;
    bool released = home_sign_ < 0 ? (previous < edge && actual_ >= edge)
                                   : (previous > edge && actual_ <= edge);
    if (!released) return;
    counter_origin_ = direction_ * edge - s.home_position;
    Stop(s, now_us);
    home_done_ = true;
}

int Axis::Step(int64_t now_us, double step_s, const AxisSettings& s) {
    const double previous = actual_;
    const double previous_cmd = cmd_;
    const int group = group_;
    switches_inverted_ = s.limits_active_low;
    double t = static_cast<double>(now_us - profile_start_us_) / 1e6;
    ProfileSample sample = Evaluate(profile_, t);
    int aborted = 0;

    double commanded = ToCounter(sample.position);
    double counter_velocity = direction_ * sample.velocity;
    if (moving_ && counter_velocity > 0 && commanded > s.fence_plus) {
        HoldAt(ToPhysical(std::fmax(s.fence_plus, ToCounter(cmd_))), now_us);
        aborted = group;
        sample = {cmd_, 0, 0, true};
    } else if (moving_ && counter_velocity < 0 && commanded < s.fence_minus) {
        HoldAt(ToPhysical(std::fmin(s.fence_minus, ToCounter(cmd_))), now_us);
        aborted = group;
        sample = {cmd_, 0, 0, true};
    } else {
        cmd_ = sample.position;
        cmd_velocity_ = sample.velocity;
        cmd_acceleration_ = sample.acceleration;
        if (sample.done && pending_) {
            StartPendingMove(s, now_us);
        } else if (sample.done) {
            moving_ = false;
        }
    }

    FollowCommand(previous_cmd, step_s, s);

    if (HandleLimit(previous, s, now_us)) return group;

    if (s.servo.stiffness > 0 && s.following_limit > 0 &&
        std::fabs(LagPhysical()) > s.following_limit) {
        error_ |= QBC_AXIS_ERROR_FOLLOWING;
        StandStill();
        HoldAt(actual_, now_us);
        home_phase_ = HomePhase::None;
        return group;
    }

    CheckReferenceMark(previous, actual_, s);
    if (home_phase_ == HomePhase::Release) HandleHomeRelease(previous, s, now_us);
    return aborted;
}

// Factory gains (P 120, D 600) give a loop of 150 rad/s damped 0.8. A
// larger P stiffens the loop and, with the same D, damps it less; I at the
// factory 20 pulls a standing error out at rest within some 10 ms; the I Limit
// caps the integral's push at the push P gives for I Limit / 10 counts.
ServoLoop ServoLoopOf(int32_t p, int32_t d, int32_t i, int32_t i_limit, int motor_type) {
    constexpr double kStiffnessPerP = 187.5;
    constexpr double kDampingPerD = 0.4;
    constexpr double kIntegralRate = 200;  // 1/s
    constexpr double kFriction = 30000;    // 4/3 counts of error at the factory P of X
    constexpr double kServoCycleS = 0.001;
    ServoLoop loop;
    if (motor_type == kMotorTypeOpenLoopStepper) return loop;
    const double gain = p > 0 ? p : 1;
    loop.stiffness = kStiffnessPerP * gain;
    loop.damping = kDampingPerD * std::fmax(d, 0);
    loop.integral = kStiffnessPerP * std::fmax(i, 0) * kIntegralRate;
    loop.integral_limit = kStiffnessPerP * std::fmax(i_limit, 0) / 10;
    loop.friction = kFriction;
    loop.cycle_s = kServoCycleS;
    if (motor_type == kMotorTypeStepperWithEncoder) {
        // The stepper follows its pulses closely: a stiff, well damped loop.
        loop.stiffness = std::fmax(loop.stiffness, 1e6);
        loop.damping = 1.6 * std::sqrt(loop.stiffness);
        loop.friction = 0;
        loop.cycle_s = 0;
    }
    return loop;
}

// The encoder reads whole counts: a digital loop sees its error so.
double Axis::ServoPush(double setpoint, double cmd_velocity, double dt, const ServoLoop& loop) {
    const double error = loop.cycle_s > 0 ? std::round(setpoint - actual_) : setpoint - actual_;
    // The integrator runs while the commanded path stands still and the
    // error is within its band: a move and the swing after it do not wind
    // it up.
    if (loop.integral > 0 && cmd_velocity == 0 && std::fabs(error) <= loop.integration_band) {
        const double cap = loop.integral_limit / loop.integral;
        integrated_error_ = std::clamp(integrated_error_ + error * dt, -cap, cap);
    }
    return loop.stiffness * error +
           loop.damping * (loop.feed_forward * cmd_velocity - actual_velocity_) +
           loop.integral * integrated_error_;
}

// Dry friction: it holds the stage while the push stays within it and
// brakes a moving stage down to rest, never beyond.
void Axis::MoveStage(double push, double h, double friction) {
    if (actual_velocity_ == 0 && std::fabs(push) <= friction) return;
    const double sense = actual_velocity_ != 0 ? Sign(actual_velocity_) : Sign(push);
    const double next = actual_velocity_ + (push - friction * sense) * h;
    actual_velocity_ = next * sense < 0 ? 0 : next;
    actual_ += actual_velocity_ * h;
}

// A stuck stage stays stuck when the error is within half a count (the
// board holds in position there) or when nothing in the loop can grow.
bool Axis::StuckForGood(double setpoint, const ServoLoop& loop) const {
    if (actual_velocity_ != 0) return false;
    const double error = std::round(setpoint - actual_);
    if (error == 0) return true;
    const double push = loop.stiffness * error + loop.integral * integrated_error_;
    if (std::fabs(push) > loop.friction) return false;
    const bool capped = std::fabs(loop.integral * integrated_error_) >= loop.integral_limit &&
                        Sign(integrated_error_) == Sign(error);
    return loop.integral == 0 || capped;
}

void Axis::FollowCommand(double previous_cmd, double step_s, const AxisSettings& s) {
    const ServoLoop& loop = s.servo;
    if (loop.stiffness <= 0) {
        actual_velocity_ = (cmd_ - actual_) / step_s;
        actual_ = cmd_;
        at_rest_ = true;
        return;
    }
    if (at_rest_ && !moving_ && cmd_ == previous_cmd) return;
    // The stage in sub-steps short against the loop's period, with the
    // command interpolated across the step; a digital loop samples the
    // error at the start of its cycle and holds its output through it.
    const int substeps =
        std::max(1, static_cast<int>(std::ceil(std::sqrt(loop.stiffness) * step_s / 0.05)));
    const double h = step_s / substeps;
    const double cmd_velocity = (cmd_ - previous_cmd) / step_s;
    // A motor wired the other way round pushes away from the target.
    const double sense = s.motor_reversed ? -1.0 : 1.0;
    const bool digital = loop.cycle_s > 0;
    double push = digital ? sense * ServoPush(previous_cmd, cmd_velocity, step_s, loop) : 0;
    for (int i = 1; i <= substeps; ++i) {
        double f = static_cast<double>(i) / substeps;
        double setpoint = previous_cmd + (cmd_ - previous_cmd) * f;
        if (!digital) push = sense * ServoPush(setpoint, cmd_velocity, h, loop);
        MoveStage(push, h, loop.friction);
    }
    at_rest_ = !moving_ && StuckForGood(cmd_, loop);
    if (at_rest_ && std::fabs(cmd_ - actual_) < 0.5) {
        actual_ = cmd_;
        integrated_error_ = 0;
    }
}

void Axis::StandStill() {
    cmd_ = actual_;
    actual_velocity_ = 0;
    integrated_error_ = 0;
    at_rest_ = true;
}

bool Axis::Settled() const { return !moving_ && at_rest_ && actual_velocity_ == 0; }

int32_t Axis::Counter() const { return ToInt32(ToCounter(actual_)); }
int32_t Axis::CommandedCounter() const { return ToInt32(ToCounter(cmd_)); }
int32_t Axis::Lag() const { return ToInt32(direction_ * LagPhysical()); }
int32_t Axis::TargetCounter() const { return ToInt32(ToCounter(target_)); }

uint8_t Axis::Status(const AxisSettings& s) const {
    uint8_t status = 0;
    double window = std::fmax(s.target_window, 0.5);
    bool latched = error_ & QBC_AXIS_ERROR_FOLLOWING;
    if (!moving_ && !latched && std::fabs(actual_ - target_) <= window)
        status |= QBC_AXIS_IN_POSITION;
    if (home_done_) status |= QBC_AXIS_HOME_FINISHED;
    if (s.motor_type != 0) status |= QBC_AXIS_ACTIVE;
    // The move runs until its path is done and the stage has come to rest;
    // inside a wide target window the axis is in position meanwhile.
    if (!Settled()) status |= QBC_AXIS_MOVE_RUNNING;
    // At or beyond a fence (the commanded position stops exactly on it).
    double commanded = ToCounter(cmd_);
    if (commanded >= s.fence_plus - 0.5) status |= QBC_AXIS_SOFT_LIMIT_PLUS;
    if (commanded <= s.fence_minus + 0.5) status |= QBC_AXIS_SOFT_LIMIT_MINUS;
    bool plus = PlusMade() != s.limits_active_low;
    bool minus = MinusMade() != s.limits_active_low;
    if (s.limits_swapped) std::swap(plus, minus);
    if (plus) status |= QBC_AXIS_HARD_LIMIT_PLUS;
    if (minus) status |= QBC_AXIS_HARD_LIMIT_MINUS;
    return status;
}

uint16_t Axis::CounterStatus() const {
    uint16_t status = encoder_flags_;
    if (latches_[2].captured) status |= QBC_COUNTER_MARK_CAPTURED;
    return status;
}

void Axis::ClearEncoderError(uint16_t bits) {
    encoder_flags_ &= static_cast<uint16_t>(~(bits ? bits : 0xFFFF));
}

void Axis::RaiseError(uint8_t bits, const AxisSettings& s, int64_t now_us) {
    (void)s;
    error_ |= bits;
    if (bits & (QBC_AXIS_ERROR_MOTION_MONITOR | QBC_AXIS_ERROR_FOLLOWING |
                QBC_AXIS_ERROR_OVER_CURRENT | QBC_AXIS_ERROR_ESTOP)) {
        // The drive is cut: the stage stands where it is.
        StandStill();
        HoldAt(actual_, now_us);
        home_phase_ = HomePhase::None;
    }
}

void Axis::ClearError(bool estop_active) { error_ = estop_active ? QBC_AXIS_ERROR_ESTOP : 0; }

int32_t Axis::ReadLatch(int index) const {
    const Latch& latch = latches_[index];
    LatchSource source = SourceOfLatchMode(latch.mode);
    if (source == LatchSource::Live) return Counter();
    if (source == LatchSource::LiveUntilProbe && !latch.captured) return Counter();
    return latch.value;
}

}  // namespace qbcsim
