#pragma once

namespace qbcsim {

// A rest-to-rest trapezoidal velocity profile along a path of the given
// length: accelerate, cruise, decelerate. Falls back to a triangle when the
// path is too short to reach the cruise velocity.
class Trapezoid {
  public:
    struct Sample {
        double distance;
        double velocity;
        double acceleration;
    };

    Trapezoid() = default;
    Trapezoid(double length, double max_velocity, double acceleration);

    Sample At(double t) const;
    double Duration() const { return duration_; }
    double Length() const { return length_; }

  private:
    double length_ = 0;
    double acceleration_ = 0;
    double peak_velocity_ = 0;
    double ramp_time_ = 0;
    double duration_ = 0;
};

// Constant-velocity jog with an acceleration ramp, used by the home search.
struct Ramp {
    double velocity = 0;
    double acceleration = 1;

    Trapezoid::Sample At(double t) const;
};

}  // namespace qbcsim
