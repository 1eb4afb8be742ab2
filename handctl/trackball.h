#pragma once

#include <cstdint>
#include <string>

// The trackball's board parameters as the "Track Ball" dialog edits them:
// a rates word per axis X, Y, Z (P005..P007: coarse rate bits 0..7, fine
// rate bits 8..15, invert bit 16, dead band bits 24..31) and the flags word
// P022 with two enable bits per axis, whose places depend on the firmware.

inline constexpr int kTrackballAxes = 3;  // X, Y, Z
inline constexpr int kTrackballFlagsParam = 22;

// Rates word parameter of a trackball axis 0..2 (P005..P007).
int TrackballRatesParam(int axis);

struct TrackballAxisPage {
    int32_t coarse = 0;
    int32_t fine = 0;
    int32_t dead_band = 0;
    bool invert = false;
    bool enable = false;
};

struct TrackballPage {
    TrackballAxisPage axis[kTrackballAxes];
};

// What the firmware W (g_total_fwversion) offers.
bool TrackballHasDeadBand(uint32_t firmware);       // W >= 0x20207
bool TrackballHasNewFlagLayout(uint32_t firmware);  // W > 0x20008

// The page as the dialog shows it at opening, from g_params.
TrackballPage LoadTrackballPage(uint32_t firmware);
// Stores the page into g_params and writes every word whose board value
// differs: each rates word without its invert bit, then with it, then P022.
void ApplyTrackballPage(const TrackballPage& page, uint32_t firmware);

// P022 as shown: "0x%04X".
std::string TrackballFlagsText();

// "Position (mm)(P000)", or "Position (in)(P000)" in inches.
std::string TrackballPositionLabel();
