#pragma once

#include <dlfcn.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "tools/qbctrace/trace_log.h"

// One traced driver call: the arguments go to the next driver exactly as
// they came, then the call is written as
//   12.345 QBC_GetParam(0, 60) = 1 -> value=20  [0.4 µs]
// or as one JSON object, with the outputs only when the call succeeded (the
// driver leaves them untouched otherwise).
namespace qbctrace {

// The next driver's entry point of the same name.
template <class Fn>
struct Next {
    const char* name;
    Fn fn;
};

template <class Fn>
Next<Fn> NextOf(Fn, const char* name) {
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    if (!fn) std::fprintf(stderr, "qbctrace: no driver behind the trace answers %s\n", name);
    return {name, fn};
}

enum class Style { Decimal, Hex };

template <class T>
struct In {
    const char* name;
    T value;
    Style style = Style::Decimal;
};
template <class T>
struct Out {
    const char* name;
    T* value;
    Style style = Style::Decimal;
};
// An output array of N values.
template <class T, size_t N>
struct OutArray {
    const char* name;
    T* values;
};

template <class T>
In<T> Hex(const char* name, T value) {
    return {name, value, Style::Hex};
}
template <class T>
Out<T> HexOut(const char* name, T* value) {
    return {name, value, Style::Hex};
}

// A line being written into a fixed buffer (a call's line is short; an
// overlong one is cut). Inputs show as "0, 60" (JSON "board":0,...),
// outputs as "value=20" (JSON "value":20), arrays as "[1,2,3]".
class Line {
public:
    explicit Line(bool json) : json_(json) {}
    void Begin(const char* name, int64_t start_ns, int64_t trace_start_ns);
    void Item(const char* name, const char* value);  // name null inside an array
    void EndInputs(int result);
    void BeginArray(const char* name);
    void EndArray();
    void End(int64_t duration_ns);
    const char* Text() const { return text_; }
    size_t Size() const { return size_; }

private:
    enum class Section { Inputs, Outputs, Array };
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Separate();

    bool json_;
    Section section_ = Section::Inputs;
    bool first_ = true;
    bool outputs_open_ = false;
    char text_[2048];
    size_t size_ = 0;
};

template <class T>
void Put(Line& line, const char* name, T value, Style style) {
    char text[32];
    if constexpr (std::is_floating_point_v<T>) {
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
    } else if constexpr (std::is_signed_v<T>) {
        std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(value));
    } else if (style == Style::Hex) {
        std::snprintf(text, sizeof text, "0x%02" PRIx64, static_cast<uint64_t>(value));
    } else {
        std::snprintf(text, sizeof text, "%" PRIu64, static_cast<uint64_t>(value));
    }
    line.Item(name, text);
}

template <class T>
T Pass(In<T> in) {
    return in.value;
}
template <class T>
T* Pass(Out<T> out) {
    return out.value;
}
template <class T, size_t N>
T* Pass(OutArray<T, N> out) {
    return out.values;
}

template <class T>
void PutInput(Line& line, In<T> in) {
    Put(line, in.name, in.value, in.style);
}
template <class T>
void PutInput(Line&, Out<T>) {}
template <class T, size_t N>
void PutInput(Line&, OutArray<T, N>) {}

template <class T>
void PutOutput(Line&, In<T>) {}
template <class T>
void PutOutput(Line& line, Out<T> out) {
    if (out.value) Put(line, out.name, *out.value, out.style);
}
template <class T, size_t N>
void PutOutput(Line& line, OutArray<T, N> out) {
    if (!out.values) return;
    line.BeginArray(out.name);
    for (size_t i = 0; i < N; ++i) Put(line, nullptr, out.values[i], Style::Decimal);
    line.EndArray();
}

template <class Fn, class... Args>
int Forward(Kind kind, const Next<Fn>& next, Args... args) {
    if (!next.fn) return 0;
    TraceLog& log = TheLog();
    if (!log.Records(kind)) {
        if (log.Active()) log.Tick();
        return next.fn(Pass(args)...);
    }
    const int64_t start = MonotonicNs();
    const int result = next.fn(Pass(args)...);
    const int64_t end = MonotonicNs();
    Line line(log.Json());
    line.Begin(next.name, start, log.StartNs());
    (PutInput(line, args), ...);
    line.EndInputs(result);
    if (result != 0) (PutOutput(line, args), ...);
    line.End(end - start);
    log.Write(line.Text(), line.Size());
    return result;
}

}  // namespace qbctrace
