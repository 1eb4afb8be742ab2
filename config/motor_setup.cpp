/*
 * Turns the motor words in g_params into a MotorPage and back again, and supplies the type lists,
 * layout and labels a dialog needs around it. A page is loaded from g_params alone, while storing
 * one also asks the board for its drive variant. The parameter numbers here are those of the X
 * block, and AxisParam moves them to the chosen axis. The motor type code travels as a list
 * position, so the lists, the loader and the writer must agree on it.
 */
#include "config/motor_setup.h"

#include "config/page_common.h"
#include "controller/axes.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "params/params.h"
#include "params/shell_state.h"

namespace {

constexpr int kMotorReversedParam = 56;
constexpr int kLimitWiringParam = 57;
constexpr int kCurrentLimitParam = 67;
constexpr int kLimitBackoffParam = 83;
constexpr int kRunningCurrentParam = 260;
constexpr int kSwitchoverParam = 261;
constexpr int kHoldingCurrentParam = 264;

constexpr uint32_t kMotorTypeBits = 0x7;
constexpr uint32_t kPlaybackOffBit = 1u << 3;

// clang-format off
constexpr const char* kOnBoardTypes[] = {
    "Motor Disabled", "Brushed DC motor", "Reserved", "Stepper motor", "Open Loop Stepper"};
constexpr const char* kExternalTypes[] = {
    "Motor Disabled", "+/- 10 V Analog", "Resereved", "Step and Direction", "Open Loop S&D"};
constexpr const char* kZoomTypes[] = {"Motor Disabled", "Brushed DC motor"};

struct LabelRow {
    const char* text;
    int base;  // X-block parameter number
};
// Indexed by the value of MotorLabel, so the rows must stay in the order of that enum. Two labels
// may share a number, because one parameter can hold several bits.
constexpr LabelRow kLabels[kMotorLabelCount] = {
    {"Motor Type",                      64},
    {"Motor Reversed",                  56},
    {"Swap Limits",                     57},
    {"Active Low Limit",                57},
    {"CNC Playback",                    64},
    {"Limit Backoff (1 = .1mm)",        83},
    {"Current Limit (ma)",              67},
    {"Max Running Current (% of 3.3A)", 260},
    {"Holding Current(% of 3.3A)",      264},
    {"Switchover Frequency(Hz)",        261},
};
// clang-format on

uint32_t Word(int number) { return static_cast<uint32_t>(g_params[number]); }

void Store(int x_number, int axis, uint32_t value) {
    StoreParam(AxisParam(x_number, axis), static_cast<int32_t>(value));
}

int ReadDriveVariant() {
    int variant = 0;
    QBC_GetDriveType(0, &variant);
    return variant;
}

}  // namespace

std::span<const char* const> MotorTypeEntries(int axis, int drive_variant) {
    if (axis == kZoomAxis) return kZoomTypes;
    return drive_variant == kDriveExternalAmplifiers ? std::span<const char* const>(kExternalTypes)
                                                     : std::span<const char* const>(kOnBoardTypes);
}

// The stepper threshold lies above the query threshold, so stepper fields are shown only after the
// variant has been queried. Older firmware keeps variant 0, which shows the current limit and
// hides the stepper fields.
MotorLayout MotorLayoutFor(uint32_t firmware) {
    MotorLayout layout;
    if (firmware >= kFwDriveTypeQuery) layout.drive_variant = ReadDriveVariant();
    const bool external = layout.drive_variant == kDriveExternalAmplifiers;
    layout.current_limit_shown = !external;
    layout.stepper_fields_shown = firmware >= kFwStepperFieldsShown && !external;
    return layout;
}

MotorPage LoadMotorPage(int axis) {
    MotorPage page;
    if (!IsAxis(axis)) return page;
    const uint32_t motor = Word(AxisParam(kParamMotorType, axis));
    const int code = static_cast<int>(motor & kMotorTypeBits);
    // Variant 0 will do here: both drive lists have five entries, so only the zoom axis changes
    // the count.
    const int offered = static_cast<int>(MotorTypeEntries(axis, 0).size());
    if (code < offered) {
        page.motor_type = code;
    } else {
        // A motor type the zoom axis's list lacks is kept; 5 to 7 are none.
        page.motor_type = code <= kMotorTypeOpenLoopStepper ? -1 : 0;
    }
    // The bit is stored inverted. A word of 11 is type 3 with bit 3 set, so playback shows as off.
    page.cnc_playback = (motor & kPlaybackOffBit) == 0;
    const uint32_t wiring = Word(AxisParam(kLimitWiringParam, axis));
    page.swap_limits = (wiring & 1u) != 0;
    page.active_low_limit = (wiring & 2u) != 0;
    page.motor_reversed = (Word(AxisParam(kMotorReversedParam, axis)) & 1u) != 0;
    page.limit_backoff = Word(AxisParam(kLimitBackoffParam, axis));
    page.current_limit = Word(AxisParam(kCurrentLimitParam, axis));
    page.running_current = Word(AxisParam(kRunningCurrentParam, axis));
    page.holding_current = Word(AxisParam(kHoldingCurrentParam, axis));
    page.switchover_frequency = Word(AxisParam(kSwitchoverParam, axis));
    return page;
}

void ApplyMotorPage(int axis, const MotorPage& page, uint32_t firmware) {
    if (!IsAxis(axis)) return;
    const int variant = ReadDriveVariant();
    // With -1 the stored code is read again, masked so that the old playback bit does not slip in
    // beside the page's own choice. A zoom axis holding 11 keeps type 3, and ticking playback then
    // stores 3.
    const uint32_t code = page.motor_type >= 0
                              ? static_cast<uint32_t>(page.motor_type)
                              : Word(AxisParam(kParamMotorType, axis)) & kMotorTypeBits;
    Store(kParamMotorType, axis, code + (page.cnc_playback ? 0 : kPlaybackOffBit));
    Store(kLimitWiringParam, axis,
          (page.swap_limits ? 1u : 0u) + (page.active_low_limit ? 2u : 0u));
    Store(kMotorReversedParam, axis, page.motor_reversed ? 1u : 0u);
    Store(kCurrentLimitParam, axis, page.current_limit);
    Store(kLimitBackoffParam, axis, page.limit_backoff);
    // The page holds these three values on any board, since loading reads them unconditionally;
    // this test alone decides whether they are stored.
    if (firmware > kFwStepperFieldsWritten && variant != kDriveExternalAmplifiers) {
        Store(kRunningCurrentParam, axis, page.running_current);
        Store(kHoldingCurrentParam, axis, page.holding_current);
        Store(kSwitchoverParam, axis, page.switchover_frequency);
    }
}

std::string MotorLabelText(MotorLabel label, int axis) {
    const LabelRow& row = kLabels[static_cast<int>(label)];
    return ParamLabel(row.text, AxisParam(row.base, axis));
}
