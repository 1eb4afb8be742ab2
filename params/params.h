#pragma once

// The parameter catalogue: the board's parameter mirror (kept by the board
// code, so it lives in controller/), the panel's rows and the conversions
// between stored and shown values.

#include "controller/axes.h"
#include "controller/param_mirror.h"
#include "params/param_fields.h"
#include "params/units.h"

// Test and start-up initialiser: clears the mirror, the unit state and the
// stepper scale (neutral, invalid).
void ResetParamState();
