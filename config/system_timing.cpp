/*
 * Moves three timing parameters between the mirror and text, reading and writing them as unsigned
 * numbers.
 */
#include "config/system_timing.h"

#include <optional>

#include "controller/param_mirror.h"
#include "params/typed_value.h"

namespace {

constexpr int kHeartbeatParam = 34;
constexpr int kStartupDelayParam = 47;

std::string UnsignedText(int number) {
    return std::to_string(static_cast<uint32_t>(g_params[number]));
}

bool StoreUnsigned(int number, const std::string& text) {
    const std::optional<uint32_t> value = TypedUint32(text);
    // The mirror is signed, so the cast keeps the bit pattern: 4294967295 is held as -1, and
    // UnsignedText turns it back into 4294967295. Unreadable text skips the assignment and is
    // reported as false.
    if (value) g_params[number] = static_cast<int32_t>(*value);
    return value.has_value();
}

}  // namespace

SystemTimingPage LoadSystemTimingPage() {
    return {UnsignedText(kParamControlCycle), UnsignedText(kHeartbeatParam),
            UnsignedText(kStartupDelayParam)};
}

SystemTimingStored StoreSystemTimingPage(const SystemTimingPage& page) {
    SystemTimingStored stored;
    stored.cycle_time_taken = StoreUnsigned(kParamControlCycle, page.cycle_time);
    stored.heartbeat_taken = StoreUnsigned(kHeartbeatParam, page.heartbeat);
    stored.startup_delay_taken = StoreUnsigned(kStartupDelayParam, page.startup_delay);
    return stored;
}
