#pragma once

namespace qbcsim {

// A trapezoidal velocity profile along a path of the given length, ending
// at rest: change from the initial velocity (toward the end of the path,
// not more than can be stopped within it) to the cruise velocity, cruise,
// decelerate. Falls back to a triangle when the path is too short to
// reach the cruise velocity.
class Trapezoid {
public:
    struct Sample {
        double distance;
        double velocity;
        double acceleration;
    };

    Trapezoid() = default;
    Trapezoid(double length, double max_velocity, double acceleration, double initial_velocity = 0);

    Sample At(double t) const;
    double Duration() const { return duration_; }
    double Length() const { return length_; }

private:
    double length_ = 0;
    double acceleration_ = 0;
    double initial_velocity_ = 0;
    double first_rate_ = 0;  // signed: toward the peak velocity
    double first_time_ = 0;
    double first_length_ = 0;
    double peak_velocity_ = 0;
    double ramp_time_ = 0;  // the final deceleration
    double duration_ = 0;
};

// Constant-velocity jog with an acceleration ramp, used by the home search.
struct Ramp {
    double velocity = 0;
    double acceleration = 1;

    Trapezoid::Sample At(double t) const;
};

}  // namespace qbcsim
