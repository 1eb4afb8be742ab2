#include "sim/trajectory.h"

#include <algorithm>
#include <cmath>

namespace qbcsim {

Trapezoid::Trapezoid(double length, double max_velocity, double acceleration)
    : length_(std::max(length, 0.0)), acceleration_(std::max(acceleration, 1e-9)) {
    double v = std::max(max_velocity, 1e-9);
    if (length_ * acceleration_ >= v * v) {
        peak_velocity_ = v;
        ramp_time_ = v / acceleration_;
        double cruise = (length_ - v * ramp_time_) / v;
        duration_ = 2 * ramp_time_ + cruise;
    } else {
        ramp_time_ = std::sqrt(length_ / acceleration_);
        peak_velocity_ = acceleration_ * ramp_time_;
        duration_ = 2 * ramp_time_;
    }
}

Trapezoid::Sample Trapezoid::At(double t) const {
    if (t <= 0) return {0, 0, 0};
    if (t >= duration_) return {length_, 0, 0};
    if (t < ramp_time_) return {0.5 * acceleration_ * t * t, acceleration_ * t, acceleration_};
    double remaining = duration_ - t;
    if (remaining < ramp_time_) {
        return {length_ - 0.5 * acceleration_ * remaining * remaining, acceleration_ * remaining,
                -acceleration_};
    }
    double ramp_length = 0.5 * acceleration_ * ramp_time_ * ramp_time_;
    return {ramp_length + peak_velocity_ * (t - ramp_time_), peak_velocity_, 0};
}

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
