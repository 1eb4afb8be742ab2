// Fuzz target for the simulated board's flash loader: any file is loaded
// or refused without touching the record; a saved record loads back
// exactly, and any byte changed in its file makes it corrupt.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/flash_file.h"
#include "tests/fuzz/fuzz_env.h"

namespace {

bool Same(const qbcsim::FlashRecord& a, const qbcsim::FlashRecord& b) {
    return std::memcmp(a.image.params, b.image.params, sizeof a.image.params) == 0 &&
           std::memcmp(a.image.user_words, b.image.user_words, sizeof a.image.user_words) == 0 &&
           std::memcmp(a.writes, b.writes, sizeof a.writes) == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    fuzzenv::Require(file != nullptr);
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzenv::Root() + "/fuzz.flash";
    const qbcsim::FlashRecord untouched{};

    // The input as a flash file.
    fuzzenv::WriteFile(path, data, size);
    qbcsim::FlashRecord loaded{};
    if (qbcsim::LoadFlashFile(path, &loaded, true) != qbcsim::FlashLoad::Loaded) {
        fuzzenv::Require(Same(loaded, untouched));
    }

    // A record made of the input, saved, loaded back, then one byte changed.
    FuzzedDataProvider input(data, size);
    const size_t position = input.ConsumeIntegral<size_t>();
    const uint8_t flip = input.ConsumeIntegralInRange<uint8_t>(1, 255);
    qbcsim::FlashRecord record{};
    const std::vector<uint8_t> fill = input.ConsumeRemainingBytes<uint8_t>();
    if (!fill.empty()) std::memcpy(&record, fill.data(), std::min(fill.size(), sizeof record));
    fuzzenv::Require(qbcsim::SaveFlashFile(path, record, true));
    qbcsim::FlashRecord back{};
    fuzzenv::Require(qbcsim::LoadFlashFile(path, &back, true) == qbcsim::FlashLoad::Loaded);
    fuzzenv::Require(Same(back, record));

    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes[position % bytes.size()] ^= flip;
    fuzzenv::WriteFile(path, bytes.data(), bytes.size());
    qbcsim::FlashRecord damaged{};
    fuzzenv::Require(qbcsim::LoadFlashFile(path, &damaged, true) == qbcsim::FlashLoad::Corrupt);
    fuzzenv::Require(Same(damaged, untouched));
    return 0;
}
