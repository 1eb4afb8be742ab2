#pragma once

#include <cstdint>
#include <span>

#include "params/units.h"

// One row of the main window's axis parameter panel. Labels are UTF-8.
// The rows' widget names sit beside the form (app/panel_widgets.h).
struct ParamField {
    uint8_t number;            // parameter number in the X block
    const char* label[3];      // indexed by DisplayUnits: AsStored, Inch, Millimetre
    UnitKind kind_inch;        // conversion in Inch units
    UnitKind kind_mm;          // conversion in Millimetre units
    uint8_t visibility_class;  // 0..3, see RowVisible
    bool integer_display;      // shown as a plain integer in every unit

    const char* Label(DisplayUnits units) const { return label[static_cast<int>(units)]; }
    // The conversion for the given units; None for AsStored.
    UnitKind Kind(DisplayUnits units) const;
};

// The twenty-one rows in panel order.
std::span<const ParamField> ParamFields();

// The panel row that shows parameter `number` (on the axis whose block holds
// it, stored in `axis`); null for a parameter the panel does not show.
const ParamField* PanelRowOf(int number, int& axis);

enum class RowVisibility { Hidden, Shown, Unchanged };

// Whether a row of the given class is shown for an axis with the given
// motor-type code (low three bits of P064 + 40 x axis).
RowVisibility RowVisible(uint8_t visibility_class, int motor_type_code);
