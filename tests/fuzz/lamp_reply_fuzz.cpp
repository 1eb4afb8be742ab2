// Fuzz target for the lamp controller's replies to the probe: any bytes in
// any pieces. The probe ends within its read limit and is answered only by
// a reply that begins "*1P".
#include <cstdint>
#include <cstring>

#include "lighting/lamp_control.h"
#include "tests/fuzz/fuzz_env.h"
#include "tests/fuzz/serial_replies.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedReplies replies(data, size);
    bool saw_answer = false;
    const bool answered = ReadLampProbeAnswer([&](char* buffer, size_t capacity, size_t& got) {
        fuzzenv::Require(capacity == kLampProbeReplyBytes);
        const bool read = replies.Read(buffer, capacity, got);
        saw_answer = saw_answer || (read && got >= 3 && std::memcmp(buffer, "*1P", 3) == 0);
        return read;
    });
    fuzzenv::Require(replies.reads() <= kLampProbeReadAttempts);
    fuzzenv::Require(answered == saw_answer);
    return 0;
}
