// Fuzz target for the serial zoom box's replies to its probe: any bytes in
// any pieces. The probe ends within its read limit and is answered only by
// a reply that begins "OB".
#include <cstdint>
#include <cstring>

#include "tests/fuzz/fuzz_env.h"
#include "tests/fuzz/serial_replies.h"
#include "zoom/serial_zoom_box.h"

namespace {
constexpr int kMaxReads = 16;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedReplies replies(data, size);
    bool saw_answer = false;
    const bool answered = ReadZoomBoxAnswer([&](char* buffer, size_t capacity, size_t& got) {
        const bool read = replies.Read(buffer, capacity, got);
        saw_answer = saw_answer || (read && got >= 2 && std::memcmp(buffer, "OB", 2) == 0);
        return read;
    });
    fuzzenv::Require(replies.reads() <= kMaxReads);
    fuzzenv::Require(answered == saw_answer);
    return 0;
}
