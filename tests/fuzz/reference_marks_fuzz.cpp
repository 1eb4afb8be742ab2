// Fuzz target for the distance-coded reference-mark evaluation: any two
// marks and any resolution, pitch and fixed increment. Nothing comes out
// unless the resolution is finer than the pitch; what comes out is a
// counter value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "homing/distance_coding.h"
#include "tests/fuzz/fuzz_env.h"

namespace {
double AnyDouble(FuzzedDataProvider& input) {
    const uint64_t bits = input.ConsumeIntegral<uint64_t>();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    CodedMarkPair pair;
    pair.last = input.ConsumeIntegral<int32_t>();
    pair.previous = input.ConsumeIntegral<int32_t>();
    pair.acu = input.ConsumeBool();
    pair.rev = input.ConsumeBool();
    // Plausible scales more often than not, any bit pattern otherwise.
    if (input.ConsumeBool()) {
        pair.res = AnyDouble(input);
        pair.pit = AnyDouble(input);
        pair.inc = AnyDouble(input);
    } else {
        pair.res = input.ConsumeFloatingPointInRange(-0.01, 0.01);
        pair.pit = input.ConsumeFloatingPointInRange(-0.1, 0.1);
        pair.inc = input.ConsumeFloatingPointInRange(-100.0, 100.0);
    }
    const std::optional<double> offset = EvaluateCodedMarks(pair);
    // Resolution and pitch are rounded to 8 and 7 decimals first: a pitch
    // within that rounding of the resolution may go either way.
    if (!(pair.res > 0) || !(pair.pit > 0) || pair.pit <= pair.res - 1e-7) {
        fuzzenv::Require(!offset.has_value());
    }
    if (offset) {
        fuzzenv::Require(std::isfinite(*offset) && *offset >= INT32_MIN && *offset <= INT32_MAX);
    }
    return 0;
}
