/*
 * Produces the three cell texts of the watch window and computes its layout, without touching any
 * widget. WatchCellTexts reads one value per axis, except for the joystick, whose three bytes fill
 * the cells together. LayoutWatchWindow sizes the cells first, then fits the font to them through
 * the caller's measuring function.
 */
#include "diag/watch.h"

#include <cstdio>

#include "controller/axes.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "params/units.h"

namespace {

constexpr int kMargin = 21;
constexpr int kCellGap = 10;
constexpr int kWidthAllowance = 62;   // margins and gaps across the three cells
constexpr int kHeightAllowance = 78;  // margins, choice list and "OK" below the cells
constexpr int kChoiceOffset = 57;     // from the cells' height to the choice list
constexpr int kDropRows = 7;
constexpr int kJoystickButtonsParam = 1;  // P001, bits 4 to 7

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string Length(int axis, int32_t counts) {
    // 2540 counts at 0.01 mm are 25.4 mm, shown as "25.4000", or "1.00000" in inches.
    const float mm = static_cast<float>(counts) * g_resolution[axis];
    char text[64];
    if (g_units == DisplayUnits::Inch) {
        std::snprintf(text, sizeof text, "%.5f", static_cast<double>(mm / 25.4f));
    } else {
        std::snprintf(text, sizeof text, "%.4f", static_cast<double>(mm));
    }
    return text;
}

std::string AxisCell(WatchChoice choice, int axis) {
    switch (choice) {
        case WatchChoice::Lag: {
            int32_t lag = 0;
            QBC_GetAxisLag(0, axis, &lag);
            return Length(axis, lag);
        }
        case WatchChoice::LagMax: return Length(axis, g_max_lag[axis]);
        case WatchChoice::Position: return Length(axis, RelativeCounts(axis, ReadAxisCounts(axis)));
        case WatchChoice::Status:
        case WatchChoice::Error: {
            // One call delivers both bytes; the choice decides which is shown.
            uint8_t status = 0;
            uint8_t error = 0;
            QBC_GetAxisStatus(0, axis, &status, &error);
            return Hex(choice == WatchChoice::Status ? status : error);
        }
        // Not a per-axis value: WatchCellTexts handles it before it gets here.
        case WatchChoice::Joystick: break;
    }
    return {};
}

WatchTexts JoystickCells() {
    uint8_t state = 0;
    uint8_t functions = 0;
    uint8_t buttons = 0;  // the stick's button byte is the third output
    QBC_GetJoyStickMode(0, &state, &functions, &buttons);
    const auto config = static_cast<uint32_t>(g_params[kJoystickButtonsParam]);
    // Bits 4 to 7 are moved down and masked, so a parameter of 0xA3 shows "0x0A".
    return {Hex((config >> 4) & 0x0Fu), Hex(state), Hex(buttons)};
}

}  // namespace

WatchTexts WatchCellTexts(WatchChoice choice) {
    if (choice == WatchChoice::Joystick) return JoystickCells();
    WatchTexts texts;
    for (int axis = 0; axis < kWatchCells; ++axis) texts[axis] = AxisCell(choice, axis);
    return texts;
}

int FitWatchFont(int cell_width, int cell_height, const WatchMeasure& measure) {
    // Stops at the first height that touches the cell in either direction: if 28 is the first, the
    // result is 27. When 8 is already too large the result is 7.
    for (int height = kWatchFirstFontHeight; height < kWatchFontHeightLimit; ++height) {
        const WatchTextExtent extent = measure(height);
        if (extent.height >= cell_height || extent.width >= cell_width) return height - 1;
    }
    return kWatchFallbackFontHeight;
}

WatchLayout LayoutWatchWindow(int width, int height, int ok_width, int ok_height,
                              const WatchMeasure& measure) {
    // The allowance is two margins and two gaps. A width of 662 gives cells of 200 at x 21, 231
    // and 441, ending 21 short of the right edge.
    const int w = (width - kWidthAllowance) / 3;
    const int h = (height - kHeightAllowance) / 2;
    WatchLayout layout;
    for (int cell = 0; cell < kWatchCells; ++cell) {
        layout.cells[cell] = {kMargin + cell * (w + kCellGap), kMargin, w, h};
    }
    layout.ok = {width - kMargin - ok_width, height - kMargin - ok_height, ok_width, ok_height};
    // Must come before the choice rectangle, whose drop-down height is seven rows of this font.
    layout.font_height = FitWatchFont(w, h, measure);
    layout.choice = {kMargin, h + kChoiceOffset, w, kDropRows * layout.font_height};
    return layout;
}
