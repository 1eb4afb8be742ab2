/*
 * Turns seven typed texts into the arguments of one circular move and starts it, or stops the
 * axes. RunCircularGoto first rules out a zero X resolution, then has CircleMoveFromTexts parse
 * and convert the texts, logs the result, calls the board and announces the start. Conversion is
 * all or nothing: one refused field means no move, and CircleRefusal carries the marks back to the
 * caller.
 */
#include "motion/circular_goto.h"

#include <cmath>

#include "controller/axes.h"
#include "controller/goto_events.h"
#include "controller/qbc140.h"
#include "infra/log_channel.h"
#include "params/typed_value.h"
#include "params/units.h"

namespace {

// In the order of CircularField, whose values index it.
const CircularTexts kDefaults = {"100.0", "0.0", "180.0", "10.000", "0.0", "0.0", "0.0"};

// NaN fails both comparisons and so is refused too; casting a value outside this range to int32_t
// would be undefined.
bool FitsInt32(double value) { return value >= -2147483648.0 && value <= 2147483647.0; }

// Millimetres / X's resolution, as the single-precision quotient, truncated.
std::optional<int32_t> CountsOfX(float mm) {
    // The float quotient has to be rounded before it is truncated: 10 mm at 0.001 mm per count
    // gives exactly 10000, while a double quotient of the same two floats lies just below and
    // would truncate to 9999.
    const double counts = std::trunc(static_cast<double>(mm / g_resolution[kXAxis]));
    if (!FitsInt32(counts)) return std::nullopt;
    return static_cast<int32_t>(counts);
}

std::optional<int32_t> VelocityWord(float percent) {
    const double velocity = std::trunc(static_cast<double>(percent) * 100.0);
    if (!FitsInt32(velocity)) return std::nullopt;
    return static_cast<int32_t>(velocity);
}

void LogInputs(const CircularTexts& texts, const CircleMove& move, float feed_mm) {
    g_log.Printf("start angle value:%.12g\n", move.start_angle);
    g_log.Printf("end angle buf:%s,value:%.12g\n", texts[kCircleRelAngle].c_str(), move.rel_angle);
    const float resolution = g_resolution[kXAxis];
    g_log.Printf("fd:mm:%.12g,%dg_resolution[0]:%.12gfdc/gr0:%.12g\n", static_cast<double>(feed_mm),
                 move.linear_distance, static_cast<double>(resolution),
                 static_cast<double>(static_cast<float>(move.linear_distance) / resolution));
    g_log.Printf(
        "QBC_SetAxisPosCircle(0,%d(r),%g(sa),%g(ea),%d(lin dist),%d(vel),%f(pitch),%f(yaw))\n",
        move.radius, move.start_angle, move.rel_angle, move.linear_distance, move.velocity,
        move.pitch, move.yaw);
}

}  // namespace

const CircularTexts& CircularGotoDefaults() { return kDefaults; }

bool CircleRefusal::any() const {
    for (bool field : refused) {
        if (field) return true;
    }
    return false;
}

std::optional<CircleMove> CircleMoveFromTexts(const CircularTexts& texts, CircleRefusal& refusal) {
    float value[kCircleFieldCount] = {};
    // A text that does not parse leaves 0 in value, which converts without trouble below, so the
    // loop can go on and mark the bad fields in one pass.
    for (int field = 0; field < kCircleFieldCount; ++field) {
        const std::optional<float> parsed = ParseTypedNumber(texts[field]);
        refusal.refused[field] = !parsed;
        if (parsed) value[field] = *parsed;
    }
    CircleMove move;
    move.start_angle = value[kCircleStartAngle];
    move.rel_angle = value[kCircleRelAngle];
    move.pitch = value[kCirclePitch];
    move.yaw = value[kCircleYaw];
    const auto velocity = VelocityWord(value[kCircleVelocity]);
    const auto radius = CountsOfX(value[kCircleRadius]);
    const auto feed = CountsOfX(value[kCircleFeed]);
    if (!velocity) refusal.refused[kCircleVelocity] = true;
    if (!radius) refusal.refused[kCircleRadius] = true;
    if (!feed) refusal.refused[kCircleFeed] = true;
    if (refusal.any()) return std::nullopt;
    move.velocity = *velocity;
    move.radius = *radius;
    move.linear_distance = *feed;
    return move;
}

CircleResult RunCircularGoto(const CircularTexts& texts, CircleRefusal& refusal) {
    refusal = CircleRefusal{};
    // Checked before converting: dividing by 0 would give infinity or NaN and mark radius and feed
    // as refused although their texts are fine.
    if (g_resolution[kXAxis] == 0.0f) {
        g_log << "Circular goto not sent: the resolution of X (P058) is 0\n";
        return CircleResult::NoResolution;
    }
    const std::optional<CircleMove> move = CircleMoveFromTexts(texts, refusal);
    if (!move) return CircleResult::FieldRefused;
    // The dereference holds because CircleMoveFromTexts has just parsed the same feed text
    // successfully.
    LogInputs(texts, *move, *ParseTypedNumber(texts[kCircleFeed]));
    QBC_SetAxisPosCircle(0, move->radius, move->start_angle, move->rel_angle, move->linear_distance,
                         move->velocity, move->pitch, move->yaw);
    NotifyGotoStart(GotoKind::CircularGoto, AxisBit(kXAxis) | AxisBit(kYAxis) | AxisBit(kZAxis));
    return CircleResult::Sent;
}

void StopCircularGoto() {
    for (int axis = 0; axis < kStageAxisCount; ++axis) QBC_StopAxis(0, axis);
}
