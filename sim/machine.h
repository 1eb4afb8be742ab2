#pragma once

#include "controller/qbc140.h"
#include "sim/axis.h"

namespace qbcsim {

// The machine the simulated board drives: for each axis its travel
// between the limit switches, where it stands at power-up and its scale,
// in scale counts (1000 counts/mm on X, Y, Z and Q, 2000 on the zoom).
// The distance-coded marks lie as the axis's fixed increment, pitch and
// coding parameters say (factory: 20 mm, 20 counts, standard coding).
// The first and last fixed marks of X, Y and Z (at 0 and at the nominal
// travel) lie 20 mm inside the switches, four times the 5 mm a stop from
// full speed takes, so a home search that starts near an end finds them
// before the switch. The switches have 0.1 mm of hysteresis.
inline constexpr AxisMechanics kMachine[QBC_AXIS_COUNT] = {
    // X: 400 mm between its end marks, distance-coded scale
    {-20000, 420000, 150000, {ScaleConfig::Kind::DistanceCoded, 0, false, 4}, 100},
    // Y: 300 mm, distance-coded
    {-20000, 320000, 100000, {ScaleConfig::Kind::DistanceCoded, 0, false, 4}, 100},
    // Z: 200 mm, distance-coded
    {-20000, 220000, 120000, {ScaleConfig::Kind::DistanceCoded, 0, false, 4}, 100},
    // Q: 100 mm, one reference mark 30 mm on the plus side of where Q
    // stands at power-up, so that a scan in the plus direction meets it
    {-5000, 105000, 50000, {ScaleConfig::Kind::Single, 80000, false, 4}, 100},
    // Zoom: 45 mm, home switch at the negative end, no scale marks
    {0, 90000, 20000, {ScaleConfig::Kind::None, 0, false, 4}, 200, 2000},
};

}  // namespace qbcsim
