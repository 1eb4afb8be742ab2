/*
 * Puts the parameter mirror, the unit choice and each axis's resolution and stepper scale back to
 * their start values, as a registered reset.
 */
#include "params/params.h"

#include "infra/process_state.h"

void ResetParamState() {
    ClearParamMirror();
    g_units = DisplayUnits::AsStored;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        g_resolution[axis] = 0.0f;
        g_leadscrew_lead[axis] = kNeutralLead;
        g_steps_per_rev[axis] = kNeutralStepsPerRev;
        g_microsteps[axis] = kNeutralMicrosteps;
        g_calc_valid[axis] = false;
    }
}

REGISTER_PROCESS_STATE(ResetParamState);
