#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "controller/axes.h"

// What the scope plots: up to eight traces, each an axis and a quantity,
// in the main window's units.

enum class ScopeQuantity : uint8_t { Position, FollowingError, Commanded, Velocity, Status, Error };

struct ScopeQuantityInfo {
    ScopeQuantity quantity;
    const char* name;
    bool is_byte;  // a status byte, drawn as steps; else a length or a speed
    bool is_speed;
};

inline constexpr ScopeQuantityInfo kScopeQuantities[] = {
    {ScopeQuantity::Position, "Position", false, false},
    {ScopeQuantity::FollowingError, "Following Error", false, false},
    {ScopeQuantity::Commanded, "Commanded", false, false},
    {ScopeQuantity::Velocity, "Velocity", false, true},
    {ScopeQuantity::Status, "Axis Status", true, false},
    {ScopeQuantity::Error, "Axis Error", true, false},
};

inline constexpr int kMaxScopeTraces = 8;

struct TraceChoice {
    int axis = 0;
    ScopeQuantity quantity = ScopeQuantity::Position;
    bool operator==(const TraceChoice&) const = default;
};

const ScopeQuantityInfo& QuantityInfo(ScopeQuantity quantity);

// Display units per count of a length of the axis: 1 "As Stored" (counts),
// the resolution in millimetres, or inches.
double LengthPerCount(int axis);
// "(mm)", "(in)" or "(counts)"; speeds "(mm/s)", "(in/s)", "(counts/s)";
// bytes "(hex)".
std::string QuantityUnitText(ScopeQuantity quantity);
// "X Position", "Zoom Following Error".
std::string TraceName(const TraceChoice& trace);

// The board's readings of one axis the traces ask for, and how many driver
// calls they take: the loop data (commanded position, velocity and with
// them following error and status) is one call; position, following error
// and status are one call each when the loop data is not read.
struct AxisReading {
    int32_t position = 0;   // relative to the axis' zeros, counts
    int32_t lag = 0;        // counts
    int32_t commanded = 0;  // relative to the zeros, counts
    int32_t velocity = 0;   // counts/s
    uint8_t status = 0;
    uint8_t error = 0;
};

enum ReadCall : uint8_t {
    kReadPosition = 1 << 0,
    kReadLag = 1 << 1,
    kReadLoopData = 1 << 2,
    kReadStatus = 1 << 3,
};

uint8_t CallsOfQuantity(ScopeQuantity quantity);
// The calls a set of wanted calls takes, the loop data standing in for the
// following error and status.
uint8_t ReducedCalls(uint8_t wanted);
int CallCount(uint8_t calls);
AxisReading ReadAxis(int axis, uint8_t calls);
// A reading in display units.
float QuantityValue(const AxisReading& reading, int axis, ScopeQuantity quantity);

// Reads what the traces need, once per sample.
class ScopeSampler {
public:
    void SetTraces(std::vector<TraceChoice> traces);
    const std::vector<TraceChoice>& Traces() const { return traces_; }
    int CallsPerSample() const { return calls_per_sample_; }
    // One value per trace, in display units.
    void Read(std::span<float> values);

private:
    std::vector<TraceChoice> traces_;
    uint8_t calls_[kAxisCount] = {};  // per axis
    int calls_per_sample_ = 0;
    AxisReading readings_[kAxisCount] = {};
};
