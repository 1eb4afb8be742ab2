// Fuzz target for the settings reader and writer: any file text, any
// section, key and value. A write that is allowed must change no line it
// does not own, must be read back as written, must leave every other key's
// value as it was, and must change nothing when repeated.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "infra/ini_text.h"

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

void Require(bool condition) {
    if (!condition) std::abort();
}

// BEFORE and AFTER differ in one stretch at most, and what of BEFORE that
// stretch replaced holds no line break: no line was lost, at most the value
// part of one line changed.
void RequireNoLineLost(const std::string& before, const std::string& after) {
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::string_view replaced =
        std::string_view(before).substr(prefix, before.size() - prefix - suffix);
    Require(replaced.find_first_of("\r\n") == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(16);
    const std::string key = input.ConsumeRandomLengthString(16);
    const std::string value = input.ConsumeRandomLengthString(16);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const ini::Index before(text);
    before.Find(section, key);
    if (!ini::IsWritable(section, key, value)) return 0;

    const std::string written = ini::SetValue(text, section, key, value);
    RequireNoLineLost(text, written);
    Require(ini::SetValue(written, section, key, value) == written);

    // Every key reads as before, but the one written, which reads as written.
    ini::Index::Sections expected = before.sections();
    expected[Lower(Trim(section))][Lower(Trim(key))] = std::string(Trim(value));
    const ini::Index after(written);
    Require(after.sections() == expected);
    Require(after.Find(section, key) == std::string(Trim(value)));
    return 0;
}
