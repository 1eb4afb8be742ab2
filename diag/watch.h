#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The watch window's logic: one chosen quantity of X, Y and Z in three
// cells, and the layout whose font grows with the window.

inline constexpr int kWatchCells = 3;  // X, Y, Z
inline constexpr int kWatchTimerMs = 100;

enum class WatchChoice : uint8_t { Lag, LagMax, Position, Status, Error, Joystick };
inline constexpr int kWatchChoiceCount = 6;
// The choice list, in order (position = choice).
inline constexpr const char* kWatchChoiceNames[kWatchChoiceCount] = {
    "lag", "lag max", "pos", "status", "error", "joystick"};

using WatchTexts = std::array<std::string, kWatchCells>;

// The three cells of a choice as the board shows them now: lengths in
// millimetres ("%.4f") or, in Inch units, inches ("%.5f"); bytes "0x%02X".
WatchTexts WatchCellTexts(WatchChoice choice);

// ---- Layout -----------------------------------------------------------------

// The text the font is fitted to.
inline constexpr const char* kWatchFitText = "00000.00000";
inline constexpr int kWatchFirstFontHeight = 8;
inline constexpr int kWatchFontHeightLimit = 200;  // heights below it are tried
inline constexpr int kWatchFallbackFontHeight = 12;

struct WatchRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WatchRect&) const = default;
};

struct WatchTextExtent {
    int width = 0;
    int height = 0;
};
// The extent of kWatchFitText in the window's font at a font height.
using WatchMeasure = std::function<WatchTextExtent(int font_height)>;

struct WatchLayout {
    WatchRect cells[kWatchCells];
    WatchRect ok;      // "OK": its own size, 21 pixels from the right and bottom
    WatchRect choice;  // the choice list; its height is the drop-down height
    int font_height = 0;
};

// The first font height from 8 upward at which the text is as high or as
// wide as the cell, minus 1; 12 when no height below 200 reaches the cell.
int FitWatchFont(int cell_width, int cell_height, const WatchMeasure& measure);

// The layout of a client area W x H with an "OK" button of the given size.
WatchLayout LayoutWatchWindow(int width, int height, int ok_width, int ok_height,
                              const WatchMeasure& measure);
