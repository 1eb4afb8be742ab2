#pragma once

#include <cstdint>

#include "controller/qbc140.h"

// The board's axes, as every layer numbers them: 0 = X, 1 = Y, 2 = Z,
// 3 = Q (the four stage axes; Q may be a rotary stage) and 4 = Zoom. An
// axis mask has bit i for axis i.

inline constexpr int kAxisCount = QBC_AXIS_COUNT;  // X, Y, Z, Q, Zoom
inline constexpr int kStageAxisCount = 4;          // X, Y, Z, Q

inline constexpr int kXAxis = 0;
inline constexpr int kYAxis = 1;
inline constexpr int kZAxis = 2;
inline constexpr int kQAxis = 3;
inline constexpr int kZoomAxis = 4;

constexpr bool IsAxis(int axis) { return axis >= 0 && axis < kAxisCount; }
constexpr bool IsStageAxis(int axis) { return axis >= 0 && axis < kStageAxisCount; }

constexpr uint8_t AxisBit(int axis) { return static_cast<uint8_t>(1u << axis); }
inline constexpr uint8_t kAllAxesMask = (1u << kAxisCount) - 1;         // 0x1F
inline constexpr uint8_t kStageAxesMask = (1u << kStageAxisCount) - 1;  // 0x0F

// The names the windows give the axes: the axis radio buttons and the
// status columns say "Zoom", the readout-zero buttons beside the position
// fields "Zm".
inline constexpr const char* kAxisNames[kAxisCount] = {"X", "Y", "Z", "Q", "Zoom"};
inline constexpr const char* kAxisShortNames[kAxisCount] = {"X", "Y", "Z", "Q", "Zm"};

static_assert(kZoomAxis == kAxisCount - 1 && kQAxis == kStageAxisCount - 1);
static_assert(kAllAxesMask == 0x1F && kStageAxesMask == 0x0F);
