/*
 * Starts, stops and homes axes, manages their latches and errors, and reports servo loop data.
 * Motion begun here clears joystick_jog_ for its axes, so that a centred stick does not stop it.
 * Line and circle moves are checked for all the axes they need before the first one starts; then
 * the axes receive one shared Trapezoid and a group number taken from next_group_, which keeps
 * them on a common time base.
 */
#include <cmath>

#include "sim/board.h"
#include "sim/param_numbers.h"

namespace qbcsim {
namespace {

constexpr double kPi = 3.14159265358979323846;

void RotateAboutZ(double v[3], double angle) {
    // Both results are computed from the old components before either is stored; writing v[0]
    // earlier would spoil the second one.
    double x = v[0] * std::cos(angle) - v[1] * std::sin(angle);
    double y = v[0] * std::sin(angle) + v[1] * std::cos(angle);
    v[0] = x;
    v[1] = y;
}

}  // namespace

bool Board::MoveAxis(int axis, int32_t target) {
    joystick_jog_[axis] = false;
    return axes_[axis].MoveTo(target, VelocityFraction(axis), settings_[axis], now_us_);
}

bool Board::MoveLinear(const int32_t targets[4], uint16_t velocity) {
    // One straight path through X, Y, Z, Q in millimetres, run with the
    // velocity and acceleration of X.
    double delta_mm[4];
    double length = 0;
    for (int axis = 0; axis < 4; ++axis) {
        // Working in millimetres lets axes of different resolution share one length: 3 mm in X and
        // 4 mm in Y make a path of 5 mm.
        delta_mm[axis] =
            (targets[axis] - axes_[axis].CommandedCounter()) / settings_[axis].counts_per_mm;
        length += delta_mm[axis] * delta_mm[axis];
        bool moves = delta_mm[axis] != 0;
        // An axis without a motor, or with a blocking error, refuses the move only if it would
        // have to travel. Nothing has been started at this point, so a refusal leaves all axes as
        // they were.
        if (moves && (settings_[axis].motor_type == 0 || axes_[axis].BlockingError())) return false;
    }
    length = std::sqrt(length);
    double fraction = velocity / VelocityScale() / 100.0;
    // Written as a negation so that a NaN is refused along with zero.
    if (!(fraction > 0)) return false;
    const AxisSettings& x = settings_[0];
    Trapezoid along(length, x.velocity / x.counts_per_mm * fraction,
                    x.acceleration / x.counts_per_mm);
    int group = next_group_++;
    for (int axis = 0; axis < 4; ++axis) {
        if (settings_[axis].motor_type == 0) continue;
        joystick_jog_[axis] = false;
        axes_[axis].FollowLine(targets[axis], along, length, group, settings_[axis], now_us_);
    }
    return true;
}

// Lays a helix through the commanded position; a feed of 0 leaves a plain arc. The velocity is in
// ten-thousandths of X's velocity, so 2500 is a quarter, and zero or less is refused.
bool Board::MoveCircle(int32_t radius, double start_deg, double sweep_deg, int32_t feed,
                       int32_t velocity, double pitch_deg, double yaw_deg) {
    if (!(velocity > 0) || !std::isfinite(start_deg) || !std::isfinite(sweep_deg) ||
        !std::isfinite(pitch_deg) || !std::isfinite(yaw_deg)) {
        return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (settings_[axis].motor_type == 0 || axes_[axis].BlockingError()) return false;
    }
    // The path is laid out in counts of X; Y and Z convert by their
    // resolution. The circle plane is tilted by the pitch about X, then
    // turned by the yaw about Z; the feed runs along its normal.
    ArcPath path{};
    double pitch = pitch_deg * kPi / 180;
    double yaw = yaw_deg * kPi / 180;
    // u and w span the circle plane and n is its normal. Without pitch and yaw they are X, Y and
    // Z; a pitch of 90 degrees turns w to Z and n to -Y.
    double u[3] = {1, 0, 0};
    double w[3] = {0, std::cos(pitch), std::sin(pitch)};
    double n[3] = {0, -std::sin(pitch), std::cos(pitch)};
    RotateAboutZ(u, yaw);
    RotateAboutZ(w, yaw);
    RotateAboutZ(n, yaw);
    path.radius = radius;
    path.start_angle = start_deg * kPi / 180;
    path.sweep = sweep_deg * kPi / 180;
    path.feed = feed;
    double to_x[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Converts counts of this axis into counts of X. With X at 10000 and Y at 5000 counts/mm
        // the factor is 2, so Y counter 300 becomes 600; FollowArc gets the inverse to convert
        // back.
        to_x[axis] = settings_[0].counts_per_mm / settings_[axis].counts_per_mm;
        path.u[axis] = u[axis];
        path.w[axis] = w[axis];
        path.n[axis] = n[axis];
        double here = axes_[axis].CommandedCounter() * to_x[axis];
        // The centre is derived so that the start angle falls on the present position: at X 5000
        // with radius 1000 and start angle 0, it lies at 4000.
        path.center[axis] = here - radius * (std::cos(path.start_angle) * u[axis] +
                                             std::sin(path.start_angle) * w[axis]);
    }
    double arc = std::fabs(radius * path.sweep);
    // Arc and feed are at right angles, so an arc of 3000 with a feed of 4000 is a path of 5000
    // counts. The cast keeps the square of the feed out of 32-bit arithmetic.
    double length = std::sqrt(arc * arc + static_cast<double>(feed) * feed);
    const AxisSettings& x = settings_[0];
    path.along = Trapezoid(length, x.velocity * velocity / 10000.0, x.acceleration);
    int group = next_group_++;
    for (int axis = 0; axis < 3; ++axis) {
        joystick_jog_[axis] = false;
        axes_[axis].FollowArc(path, axis, 1.0 / to_x[axis], group, settings_[axis], now_us_);
    }
    return true;
}

void Board::StopAxis(int axis) {
    joystick_jog_[axis] = false;
    axes_[axis].Stop(settings_[axis], now_us_);
}

bool Board::HomeAxis(int axis) {
    joystick_jog_[axis] = false;
    return axes_[axis].StartHome(VelocityFraction(axis), settings_[axis], now_us_);
}

// Bit n of the mask stands for axis n, here and in the other mask calls: 0x05 clears axes 0 and 2.
// Higher bits are ignored.
void Board::ClearCount(int mask) {
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        if (mask & (1 << axis)) axes_[axis].ClearCount();
    }
}

void Board::ClearAxisError(int mask) {
    bool estop = system_faults_ & QBC_SYSTEM_EMERGENCY_STOP;
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        if (mask & (1 << axis)) axes_[axis].ClearError(estop);
    }
}

void Board::ResetLatches(int mask) {
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        if (!(mask & (1 << axis))) continue;
        for (int latch = 0; latch < Axis::kLatchCount; ++latch) {
            // Mode and stored value stay as they are; only the capture mark goes.
            axes_[axis].LatchAt(latch).captured = false;
        }
    }
}

void Board::SetLatchMode(int axis, int latch, int mode) {
    // A latch that leaves the live position keeps the last one it showed.
    int32_t shown = axes_[axis].ReadLatch(latch);
    Latch& l = axes_[axis].LatchAt(latch);
    l.value = shown;
    l.mode = mode;
    l.captured = false;
}

// Rebuilds the controller terms from the present state instead of running a servo loop. At a lag
// of 5, gains of 50 and 20 give a proportional part of 250 and an integral part of 10; the latter
// is taken from the present lag, not summed over time.
void Board::LoopData(int axis, int32_t data[QBC_LOOP_DATA_COUNT]) const {
    using namespace param;
    const Axis& a = axes_[axis];
    auto p = [&](int x_number) { return static_cast<double>(params_[AxisParam(x_number, axis)]); };
    double lag = a.Lag();
    double set_velocity = a.CommandVelocity() / 1000.0;  // counts per servo millisecond
    double actual_velocity = a.ActualVelocity() / 1000.0;
    double velocity_part = p(kVelocityFeedForward) * set_velocity;
    double proportional = p(kProportional) * lag;
    double integral = p(kIntegral) * lag / 10.0;
    double derivative = p(kDerivative) * (set_velocity - actual_velocity);
    double base = p(kPwmBase);
    // Only the total is limited to the 16-bit range, so the parts in data[6] to data[10] can add
    // up to more than data[11].
    double output = std::fmax(
        -32767, std::fmin(32767, velocity_part + proportional + integral + derivative + base));
    auto whole = [](double v) { return static_cast<int32_t>(std::lround(v)); };
    data[0] = a.TargetCounter();
    data[1] = a.Counter();
    data[2] = a.CommandedCounter();
    data[3] = a.Lag();
    data[4] = whole(a.CommandVelocity());
    data[5] = whole(a.ActualVelocity());
    data[6] = whole(velocity_part);
    data[7] = whole(proportional);
    data[8] = whole(integral);
    data[9] = whole(derivative);
    data[10] = whole(base);
    data[11] = whole(output);
    data[12] = a.ReadLatch(2);
    data[13] = a.Error();
    data[14] = a.Status(settings_[axis]);
}

}  // namespace qbcsim
