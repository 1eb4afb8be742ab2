#pragma once

#include <variant>

#include "sim/trajectory.h"

namespace qbcsim {

// Geometry of a circular or helical path, in the counts of the X axis:
// a circle of the given radius in a plane tilted by pitch (about X) and
// yaw (about Z), fed along the plane's normal by the linear distance.
struct ArcPath {
    double center[3];
    double u[3];  // in-plane unit vector at angle 0
    double w[3];  // in-plane unit vector at angle 90 degrees
    double n[3];  // plane normal, the helix axis
    double radius;
    double start_angle;  // radians
    double sweep;        // radians, signed
    double feed;         // along n over the whole path
    Trapezoid along;     // over the path length

    double Component(int axis, double fraction) const;
};

struct HoldProfile {
    double position;
};
struct LineProfile {  // origin + factor x distance along the trapezoid
    double origin;
    double factor;
    Trapezoid along;
    double end;  // exactly where the line ends
};
struct ArcProfile {
    ArcPath path;  // each axis keeps its own copy: the state is plain data
    int component;
    double scale;   // position of this axis per count of X
    double offset;  // added after scaling
};
struct BrakeProfile {  // decelerate from a velocity to rest
    double origin;
    double velocity;
    double deceleration;
};
struct JogProfile {  // run at a velocity until something stops it
    double origin;
    Ramp ramp;
};

using Profile = std::variant<HoldProfile, LineProfile, ArcProfile, BrakeProfile, JogProfile>;

struct ProfileSample {
    double position;
    double velocity;
    double acceleration;
    bool done;
};

// The commanded state t seconds after the profile started.
ProfileSample Evaluate(const Profile& profile, double t);

}  // namespace qbcsim
