/*
 * Merges a growing driver trace with other timed lines into one time-ordered stream. TraceTail
 * picks up the bytes appended since its last read, cuts them into whole lines and dates each from
 * the start time its header line gave, so the header has to be parsed before the lines after it.
 * Interleaver collects dated lines and releases them, sorted, once they are older than the hold
 * time.
 */
#include "tools/brvlog/trace_merge.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The number after KEY ("key=1.5" or "\"key\":1.5"), or -1.
double NumberAfter(const std::string& text, const char* key) {
    size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    at += std::strlen(key);
    while (at < text.size() && (text[at] == '=' || text[at] == ':' || text[at] == '"')) ++at;
    char* end = nullptr;
    double value = std::strtod(text.c_str() + at, &end);
    // strtod leaves end at its starting point when it finds no number there.
    return end == text.c_str() + at ? -1 : value;
}

}  // namespace

double MonotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TraceTail::Line TraceTail::Parse(const std::string& text) {
    const bool header = text.rfind("# qbctrace", 0) == 0 || text.rfind("{\"trace\":", 0) == 0;
    if (header) {
        start_ = NumberAfter(text, "monotonic_start");
        return {-1, ""};
    }
    // An empty key matches at position 0, so a plain line's number is read from its very start.
    double offset = text.rfind("{", 0) == 0 ? NumberAfter(text, "\"t\"") : NumberAfter(text, "");
    if (start_ < 0 || offset < 0) return {-1, text};
    return {start_ + offset, text};
}

std::vector<TraceTail::Line> TraceTail::ReadNew() {
    std::vector<Line> lines;
    FILE* file = std::fopen(path_.c_str(), "r");
    if (!file) return lines;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    if (size < offset_) {  // a new trace in the same file
        offset_ = 0;
        partial_.clear();
        start_ = -1;
    }
    std::fseek(file, offset_, SEEK_SET);
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Counts the unfinished last line too: its bytes wait in partial_ and are not read from
        // the file again.
        offset_ += static_cast<long>(n);
        partial_.append(buffer, n);
    }
    std::fclose(file);
    size_t begin = 0;
    for (size_t end; (end = partial_.find('\n', begin)) != std::string::npos; begin = end + 1) {
        Line line = Parse(partial_.substr(begin, end - begin));
        if (!line.text.empty()) lines.push_back(std::move(line));
    }
    partial_.erase(0, begin);
    return lines;
}

void Interleaver::Add(double time, std::string text) {
    entries_.push_back({time, next_order_++, std::move(text)});
}

std::vector<std::string> Interleaver::TakeReady(double now) {
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    std::vector<std::string> ready;
    size_t taken = 0;
    // With a hold of 0.5 s and now at 10.0, entries up to 9.5 leave and one of 9.6 waits.
    while (taken < entries_.size() && entries_[taken].time <= now - hold_s_) {
        ready.push_back(std::move(entries_[taken].text));
        ++taken;
    }
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<long>(taken));
    return ready;
}

// A now this large puts the limit beyond real clock times, so the hold no longer keeps lines back.
std::vector<std::string> Interleaver::TakeAll() { return TakeReady(1e300); }
