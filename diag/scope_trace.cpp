/*
 * Turns a list of traces into one float per trace and sample, in display units. SetTraces merges
 * the driver calls the traces of each axis need into one mask per axis; Read makes those calls
 * once, keeps the raw counts per axis, and scales them for each trace. Traces of the same axis
 * therefore share one reading. The masks start empty, so until SetTraces has run Read makes no
 * driver calls.
 */
#include "diag/scope_trace.h"

#include <bit>

#include "controller/axes.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "params/units.h"

namespace {

constexpr double kMmPerInch = 25.4;

}  // namespace

const ScopeQuantityInfo& QuantityInfo(ScopeQuantity quantity) {
    for (const ScopeQuantityInfo& info : kScopeQuantities) {
        if (info.quantity == quantity) return info;
    }
    return kScopeQuantities[0];
}

// Must pick the unit by the same g_units test as QuantityUnitText, or labels and values disagree.
// At 0.001 mm per count, 25400 counts plot as 25.4 in millimetres and as 1.0 in inches.
double LengthPerCount(int axis) {
    if (!IsAxis(axis) || g_units == DisplayUnits::AsStored) return 1.0;
    const double mm = g_resolution[axis];
    return g_units == DisplayUnits::Inch ? mm / kMmPerInch : mm;
}

std::string QuantityUnitText(ScopeQuantity quantity) {
    const ScopeQuantityInfo& info = QuantityInfo(quantity);
    if (info.is_byte) return "(hex)";
    const char* length = g_units == DisplayUnits::AsStored ? "counts"
                         : g_units == DisplayUnits::Inch   ? "in"
                                                           : "mm";
    return std::string("(") + length + (info.is_speed ? "/s)" : ")");
}

std::string TraceName(const TraceChoice& trace) {
    const char* axis = IsAxis(trace.axis) ? kAxisNames[trace.axis] : "?";
    return std::string(axis) + " " + QuantityInfo(trace.quantity).name;
}

uint8_t CallsOfQuantity(ScopeQuantity quantity) {
    switch (quantity) {
        case ScopeQuantity::Position: return kReadPosition;
        case ScopeQuantity::FollowingError: return kReadLag;
        case ScopeQuantity::Commanded:
        case ScopeQuantity::Velocity: return kReadLoopData;
        case ScopeQuantity::Status:
        case ScopeQuantity::Error: return kReadStatus;
    }
    return 0;
}

// For example position, lag, loop data and status together are 15; dropping lag (2) and status (8)
// leaves 5, two calls instead of four. Position stays, since ReadAxis takes none from the loop
// data.
uint8_t ReducedCalls(uint8_t wanted) {
    if (!(wanted & kReadLoopData)) return wanted;
    return static_cast<uint8_t>(wanted & ~(kReadLag | kReadStatus));
}

int CallCount(uint8_t calls) { return std::popcount(calls); }

AxisReading ReadAxis(int axis, uint8_t calls) {
    AxisReading reading;
    if (calls & kReadPosition) reading.position = RelativeCounts(axis, ReadAxisCounts(axis));
    if (calls & kReadLoopData) {
        // Zeroed so that an entry the driver leaves unwritten reads as 0.
        int32_t data[QBC_LOOP_DATA_COUNT] = {};
        QBC_GetAxisLoopData(0, axis, data);
        // Shifted by the zeros as position is, so both curves share an origin; lag and velocity
        // are taken unshifted.
        reading.commanded = RelativeCounts(axis, data[2]);
        reading.lag = data[3];
        reading.velocity = data[5];
        reading.error = static_cast<uint8_t>(data[13]);
        reading.status = static_cast<uint8_t>(data[14]);
    }
    if (calls & kReadLag) QBC_GetAxisLag(0, axis, &reading.lag);
    if (calls & kReadStatus) QBC_GetAxisStatus(0, axis, &reading.status, &reading.error);
    return reading;
}

float QuantityValue(const AxisReading& reading, int axis, ScopeQuantity quantity) {
    const double scale = LengthPerCount(axis);
    switch (quantity) {
        case ScopeQuantity::Position: return static_cast<float>(reading.position * scale);
        case ScopeQuantity::FollowingError: return static_cast<float>(reading.lag * scale);
        case ScopeQuantity::Commanded: return static_cast<float>(reading.commanded * scale);
        case ScopeQuantity::Velocity: return static_cast<float>(reading.velocity * scale);
        case ScopeQuantity::Status: return reading.status;
        case ScopeQuantity::Error: return reading.error;
    }
    return 0;
}

void ScopeSampler::SetTraces(std::vector<TraceChoice> traces) {
    traces_ = std::move(traces);
    // The masks are built up with OR, so calls of removed traces would stay without this reset.
    for (uint8_t& calls : calls_) calls = 0;
    for (const TraceChoice& trace : traces_) {
        if (IsAxis(trace.axis)) calls_[trace.axis] |= CallsOfQuantity(trace.quantity);
    }
    calls_per_sample_ = 0;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        // Reduced only after all traces are merged: velocity on one trace and following error on
        // another of the same axis give 4 | 2 = 6, reduced to 4, one call.
        calls_[axis] = ReducedCalls(calls_[axis]);
        calls_per_sample_ += CallCount(calls_[axis]);
    }
}

void ScopeSampler::Read(std::span<float> values) {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        if (calls_[axis]) readings_[axis] = ReadAxis(axis, calls_[axis]);
    }
    // Stops at the shorter of the two lists; surplus values are left untouched.
    for (size_t i = 0; i < traces_.size() && i < values.size(); ++i) {
        const TraceChoice& trace = traces_[i];
        values[i] = IsAxis(trace.axis)
                        ? QuantityValue(readings_[trace.axis], trace.axis, trace.quantity)
                        : 0.0f;
    }
}
