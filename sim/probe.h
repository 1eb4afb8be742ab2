#pragma once

#include <cstdint>

namespace qbcsim {

// The touch probe as the board sees it. A contact triggers it once until
// it is reset; the board then stops the stage and retracts it.
struct TouchProbe {
    enum class Contact { Released, Held, Tap };  // Tap: released by the retract
    enum class Phase { Idle, Stopping, Retracting };

    uint8_t mode = 0;  // bit 0: disabled
    Contact contact = Contact::Released;
    Phase phase = Phase::Idle;
    bool triggered = false;
    bool retract_error = false;
    double direction[4] = {};  // unit vector of the motion when it triggered
    int32_t positions[4] = {};
    uint8_t codes[4] = {};
    int32_t values[4] = {};
    uint8_t flags = 0;
};

}  // namespace qbcsim
