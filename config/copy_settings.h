#pragma once

#include <cstdint>

// "Copy Settings": the parameter blocks of one axis copied onto others.
// Every axis has the first block P050 + 40 x axis .. P089 + 40 x axis (the
// Zoom's is P210..P249); X, Y, Z and Q also the second block P260 + 40 x
// axis .. P299 + 40 x axis.

inline constexpr int kCopyBlockLength = 40;
inline constexpr int kFirstBlockStart = 50;
inline constexpr int kSecondBlockStart = 260;

// Copies the blocks of `source` onto each axis of the mask `targets` other
// than the source, parameter by parameter in ascending order, the targets
// X to Zoom for each parameter; the second block only between X..Q. Each
// copied value goes into g_params and is written to the board only where
// the board holds another value. False when the board did not answer or
// refused a write (the copy goes on with the others).
bool CopyAxisSettings(int source, uint8_t targets);
