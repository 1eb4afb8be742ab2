/*
 * Computes motion profiles in closed form: the constructor fixes the phase times and lengths once,
 * and At picks the phase for a given time. No state advances between calls, so times may be asked
 * in any order.
 */
#include "sim/trajectory.h"

#include <algorithm>
#include <cmath>

namespace qbcsim {

Trapezoid::Trapezoid(double length, double max_velocity, double acceleration,
                     double initial_velocity)
    : length_(std::max(length, 0.0)), acceleration_(std::max(acceleration, 1e-9)) {
    const double a = acceleration_;
    const double v_max = std::max(max_velocity, 1e-9);
    // More than can be stopped within the path is not a valid start.
    const double u = std::clamp(initial_velocity, 0.0, std::sqrt(2 * a * length_));
    initial_velocity_ = u;
    double peak = v_max;
    // Compares the distance for changing speed and then stopping with the path. For length 40,
    // acceleration 10, start 0 and limit 30 it needs 90, so the peak drops to 20: 20 to speed up
    // and 20 to stop.
    if ((std::fabs(peak * peak - u * u) + peak * peak) / (2 * a) > length_) {
        peak = std::sqrt(a * length_ + u * u / 2);  // a triangle: never reaches v_max
    }
    peak_velocity_ = peak;
    first_rate_ = peak >= u ? a : -a;
    first_time_ = std::fabs(peak - u) / a;
    first_length_ = std::fabs(peak * peak - u * u) / (2 * a);
    ramp_time_ = peak / a;
    double cruise_length = std::max(length_ - first_length_ - peak * peak / (2 * a), 0.0);
    // A zero length gives a peak of 0, and the test avoids dividing by it.
    duration_ = first_time_ + ramp_time_ + (peak > 0 ? cruise_length / peak : 0.0);
}

Trapezoid::Sample Trapezoid::At(double t) const {
    if (t <= 0) return {0, initial_velocity_, 0};
    if (t >= duration_) return {length_, 0, 0};
    // The final ramp is measured back from the end, so it meets length_ at zero velocity.
    double remaining = duration_ - t;
    if (remaining < ramp_time_) {
        return {length_ - 0.5 * acceleration_ * remaining * remaining, acceleration_ * remaining,
                -acceleration_};
    }
    if (t < first_time_) {
        return {initial_velocity_ * t + 0.5 * first_rate_ * t * t,
                initial_velocity_ + first_rate_ * t, first_rate_};
    }
    return {first_length_ + peak_velocity_ * (t - first_time_), peak_velocity_, 0};
}

// Needs an acceleration above zero. A zero velocity has no ramp and stays at distance 0.
Trapezoid::Sample Ramp::At(double t) const {
    if (t <= 0) return {0, 0, 0};
    double ramp_time = std::fabs(velocity) / acceleration;
    double sign = velocity < 0 ? -1.0 : 1.0;
    if (t < ramp_time)
        return {sign * 0.5 * acceleration * t * t, sign * acceleration * t, sign * acceleration};
    double ramp_length = 0.5 * acceleration * ramp_time * ramp_time;
    return {sign * ramp_length + velocity * (t - ramp_time), velocity, 0};
}

}  // namespace qbcsim
