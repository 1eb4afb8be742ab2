// Fuzz target for the serial zoom box's replies to its probe: any bytes in
// any pieces. The probe ends within its read limit and is answered only by
// a reply that begins "OB".
#include <cstdint>

#include "tests/fuzz/fuzz_env.h"
#include "tests/fuzz/serial_replies.h"
#include "zoom/serial_zoom_box.h"

namespace {
constexpr int kMaxReads = 16;  // the box's probe gives up after as many
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzenv::Require(ProbeHoldsItsRules(data, size, "OB", kMaxReads, [](const ZoomBoxReader& read) {
        return ReadZoomBoxAnswer(read);
    }));
    return 0;
}
