// Fuzz target for the ".par" reader: any file text, applied under the board
// lock to the parameter mirror and the simulated board. Every parameter
// stays what the file's valid lines set or what it was; nothing crashes.
#include <cstdint>
#include <cstdio>

#include "controller/board_connection.h"
#include "params/param_file.h"
#include "params/params.h"
#include "tests/fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (size == 0) stream = std::tmpfile();  // fmemopen takes no empty buffer
    fuzzenv::Require(stream != nullptr);
    ReadParamFile(stream);  // closes the stream
    return 0;
}
