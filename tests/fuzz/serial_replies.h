#pragma once

// The replies of a serial device, from fuzz input: each read takes a length
// byte, then up to that many bytes (at most what the read asks for); a
// length of 255 is a failed read, 0 (or the end of the input) silence.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class FuzzedReplies {
public:
    FuzzedReplies(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Read(char* buffer, size_t capacity, size_t& got) {
        ++reads_;
        got = 0;
        if (at_ >= size_) return true;
        const uint8_t length = data_[at_++];
        if (length == 255) return false;
        got = std::min({size_t{length}, capacity, size_ - at_});
        std::memcpy(buffer, data_ + at_, got);
        at_ += got;
        return true;
    }
    int reads() const { return reads_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    int reads_ = 0;
};

// Runs a probe's reply reader (ReadLampProbeAnswer, ReadZoomBoxAnswer) on
// the fuzzed replies: it reads at most `max_reads` replies and finds the
// answer exactly when one of them began with `prefix`.
template <typename ReadAnswer>
bool ProbeHoldsItsRules(const uint8_t* data, size_t size, std::string_view prefix, int max_reads,
                        ReadAnswer read_answer) {
    FuzzedReplies replies(data, size);
    bool saw_answer = false;
    const bool answered = read_answer([&](char* buffer, size_t capacity, size_t& got) {
        const bool read = replies.Read(buffer, capacity, got);
        saw_answer = saw_answer || (read && got >= prefix.size() &&
                                    std::memcmp(buffer, prefix.data(), prefix.size()) == 0);
        return read;
    });
    return replies.reads() <= max_reads && answered == saw_answer;
}
