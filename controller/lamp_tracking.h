#pragma once

#include <cstdint>

// The Q position the lamp tracking last asked for, in counts relative to
// Q's zero. The lamp control sets it; after homing Q the auto-home
// sequencer sends Q there again. It sits below both so either can reach it.

inline constexpr int32_t kNoZTrackPos = 2147483647;  // nothing asked for

extern int32_t g_ztrack_pos;

// Back to kNoZTrackPos.
void InitLampTracking();
