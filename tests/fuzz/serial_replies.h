#pragma once

// The replies of a serial device, from fuzz input: each read takes a length
// byte, then up to that many bytes (at most what the read asks for); a
// length of 255 is a failed read, 0 (or the end of the input) silence.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
