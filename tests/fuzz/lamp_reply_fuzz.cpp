// Fuzz target for the lamp controller's replies to the probe: any bytes in
// any pieces. The probe ends within its read limit and is answered only by
// a reply that begins "*1P".
#include <cstdint>

#include "lighting/lamp_control.h"
#include "tests/fuzz/fuzz_env.h"
#include "tests/fuzz/serial_replies.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzenv::Require(
        ProbeHoldsItsRules(data, size, "*1P", kLampProbeReadAttempts,
                           [](const ReplyReader& read) { return ReadLampProbeAnswer(read); }));
    return 0;
}
