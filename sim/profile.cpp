/*
 * Computes where an axis should be at time t of its motion, with velocity, acceleration and
 * whether the motion is over. Evaluate picks the formula by the kind of profile held in the
 * variant; arcs go through ArcSample, which uses ArcPath::Component for the geometry. Nothing is
 * stored between calls, so any t can be asked for in any order.
 */
#include "sim/profile.h"

#include <cmath>

namespace qbcsim {
namespace {

// Merges the lambdas into one object whose overloads std::visit chooses from; a profile kind that
// no lambda accepts does not compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

ProfileSample ArcSample(const ArcProfile& arc, double t) {
    const ArcPath& path = arc.path;
    double length = path.along.Length();
    Trapezoid::Sample s = path.along.At(t);
    // Position, velocity and acceleration by finite differences of the
    // geometry: cheap, and exact enough for a following-error model.
    auto at = [&](double distance) {
        // A path of no length counts as finished, so the sample is its end point.
        double fraction = length > 0 ? distance / length : 1.0;
        return arc.scale * path.Component(arc.component, fraction) + arc.offset;
    };
    // A thousandth of the path. Near the ends the samples fall slightly outside it, which
    // Component allows, as its formula holds for any fraction.
    const double h = 1e-3 * (length > 0 ? length : 1.0);
    double p = at(s.distance);
    double slope = (at(s.distance + h) - at(s.distance - h)) / (2 * h);
    double curvature = (at(s.distance + h) - 2 * p + at(s.distance - h)) / (h * h);
    // The chain rule: on a curve the axis accelerates even at constant path speed, through the
    // curvature times the speed squared.
    return {p, slope * s.velocity, slope * s.acceleration + curvature * s.velocity * s.velocity,
            t >= path.along.Duration()};
}

}  // namespace

// A point on the circle spanned by u and w, plus a feed along n that grows with the fraction and
// makes a helix.
double ArcPath::Component(int axis, double fraction) const {
    double angle = start_angle + sweep * fraction;
    return center[axis] + radius * (std::cos(angle) * u[axis] + std::sin(angle) * w[axis]) +
           feed * fraction * n[axis];
}

ProfileSample Evaluate(const Profile& profile, double t) {
    return std::visit(
        Overloaded{
            [](const HoldProfile& hold) {
                return ProfileSample{hold.position, 0, 0, true};
            },
            [t](const LineProfile& line) {
                // Returns the stored end, so rounding in origin + factor * distance cannot leave
                // the axis beside its target.
                if (t >= line.along.Duration()) return ProfileSample{line.end, 0, 0, true};
                Trapezoid::Sample s = line.along.At(t);
                return ProfileSample{line.origin + line.factor * s.distance,
                                     line.factor * s.velocity, line.factor * s.acceleration, false};
            },
            [t](const ArcProfile& arc) { return ArcSample(arc, t); },
            [t](const BrakeProfile& brake) {
                double stop_time = std::fabs(brake.velocity) / brake.deceleration;
                double sign = brake.velocity < 0 ? -1.0 : 1.0;
                // Time is held at the stop, or the parabola would run backwards. From velocity -20
                // with deceleration 100 the stop comes at 0.2, at origin - 4 + 2 = origin - 2.
                double tt = t < stop_time ? t : stop_time;
                double position =
                    brake.origin + brake.velocity * tt - sign * 0.5 * brake.deceleration * tt * tt;
                if (t >= stop_time) return ProfileSample{position, 0, 0, true};
                return ProfileSample{position, brake.velocity - sign * brake.deceleration * t,
                                     -sign * brake.deceleration, false};
            },
            [t](const JogProfile& jog) {
                Trapezoid::Sample s = jog.ramp.At(t);
                // A jog never reports its end, however long it runs.
                return ProfileSample{jog.origin + s.distance, s.velocity, s.acceleration, false};
            },
        },
        profile);
}

}  // namespace qbcsim
