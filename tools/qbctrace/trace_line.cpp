/*
 * Builds the text of one call piece by piece in a fixed buffer, as plain text or JSON. The order
 * is Begin, the inputs, EndInputs, the outputs, End. Separate picks the comma, space or opener
 * from the current section, so callers only hand over items.
 */
#include <algorithm>
#include <cstdarg>

#include "tools/qbctrace/trace_call.h"

namespace qbctrace {

void Line::Add(const char* format, ...) {
    if (size_ >= sizeof text_ - 2) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text_ + size_, sizeof text_ - 1 - size_, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not what fitted, so the sum is clamped: at 2040 with
    // 20 more, size_ becomes 2046.
    if (n > 0) size_ = std::min(size_ + static_cast<size_t>(n), sizeof text_ - 2);
}

void Line::Begin(const char* name, int64_t start_ns, int64_t trace_start_ns) {
    const double t = static_cast<double>(start_ns - trace_start_ns) / 1e9;
    if (json_) {
        Add("{\"t\":%.6f,\"fn\":\"%s\",\"args\":{", t, name);
    } else {
        Add("%.3f %s(", t, name);
    }
}

void Line::Separate() {
    const bool first = first_;
    first_ = false;
    switch (section_) {
        case Section::Inputs:
            if (!first) Add(json_ ? "," : ", ");
            return;
        case Section::Outputs:
            // Opened by the first output, so a failed call or one without outputs gets no empty
            // object.
            if (!outputs_open_) {
                Add(json_ ? ",\"out\":{" : " -> ");
                outputs_open_ = true;
            } else {
                Add(json_ ? "," : " ");
            }
            return;
        case Section::Array:
            if (!first) Add(",");
            return;
    }
}

void Line::Item(const char* name, const char* value) {
    Separate();
    if (section_ == Section::Array) {
        Add("%s", value);
    } else if (json_) {
        Add("\"%s\":%s", name, value);
    } else if (section_ == Section::Outputs) {
        Add("%s=%s", name, value);
    } else {
        Add("%s", value);
    }
}

void Line::EndInputs(int result) {
    Add(json_ ? "},\"result\":%d" : ") = %d", result);
    section_ = Section::Outputs;
    first_ = true;
}

void Line::BeginArray(const char* name) {
    // Runs before the section changes, so the array itself is separated as an output.
    Separate();
    Add(json_ ? "\"%s\":[" : "%s=[", name);
    section_ = Section::Array;
    first_ = true;
}

void Line::EndArray() {
    Add("]");
    section_ = Section::Outputs;
    first_ = false;
}

void Line::End(int64_t duration_ns) {
    const double us = static_cast<double>(duration_ns) / 1e3;
    if (json_) {
        if (outputs_open_) Add("}");
        Add(",\"us\":%.1f}\n", us);
    } else {
        // 400 ns gives 0.4 and 12345 ns gives 12; JSON keeps one decimal, 12.3.
        Add(us < 10 ? "  [%.1f \u00b5s]\n" : "  [%.0f \u00b5s]\n", us);
    }
}

}  // namespace qbctrace
