#pragma once

#include <array>
#include <cstdint>
#include <string>

// The joystick's board parameters as the "Joystick" dialog edits them.
// Per axis X, Y, Z, Q a rates word (coarse rate bits 0..7, fine rate bits
// 8..15, invert bit 16), Max, Center, Min and Deadband in ADC counts, and
// the joystick-enabled flag of the goto memory ("only affects calibrate").
// P001 is the button configuration word; up to firmware 0x20200 it holds
// the index of one list of fixed button assignments instead.

inline constexpr int kJoystickAxes = 4;       // X, Y, Z, Q
inline constexpr int kJoystickStickAxes = 3;  // X, Y, Z: the stick's deflection
inline constexpr int kJoystickButtons = 5;
inline constexpr int kJoystickConfigParam = 1;  // P001

inline constexpr uint32_t kJoyFwLastSingleList = 0x20200;  // <= : the older list
inline constexpr uint32_t kJoyFwModeQuery = 0x20201;       // >= : buttons from the mode
inline constexpr uint32_t kJoyFwSecondConfig = 0x20306;    // >= : "Button Config 2", open loop
inline constexpr uint32_t kJoyFwQTrack = 0x2040B;          // >= : "Q Track", "Throttle Mode"
inline constexpr uint32_t kJoyFwFiveButtons = 0x2050201;   // >= : five-button query

// P001 bits.
inline constexpr uint32_t kTwoAxisJoystick = 0x1000;
inline constexpr uint32_t kOpenLoop = 0x2000;
inline constexpr uint32_t kQTrack = 0x4000;
inline constexpr uint32_t kLevelBasedButtons = 0x8000;
inline constexpr uint32_t kThrottleMode = 0x10000000;
inline constexpr uint32_t kEnableZDp = 0x80000000;
inline constexpr uint32_t kRatesInvert = 0x10000;

// The parameters of one axis.
struct JoystickAxisParams {
    int rates, maximum, centre, minimum, dead_band;
};
const JoystickAxisParams& JoystickParamsOf(int axis);

// The lists of the dialog's combo boxes.
inline constexpr int kStickButtonFunctionCount = 4;
inline constexpr int kExpoCount = 15;
inline constexpr int kButtonConfig2Count = 5;
inline constexpr int kOlderButtonConfigCount = 6;
extern const std::array<const char*, kStickButtonFunctionCount> kStickButtonFunctionNames;
extern const std::array<const char*, kButtonConfig2Count> kButtonConfig2Names;
extern const std::array<const char*, kOlderButtonConfigCount> kOlderButtonConfigNames;
// "Linear", "Expo 2" .. "Expo 15".
std::string ExpoName(int index);

// Which of the firmware-dependent controls the dialog shows.
struct JoystickLayout {
    bool older_list = false;       // the single older "Button Config" list
    bool buttons_1_to_3 = false;   // button 1..3 lists, "Expo", "2 Axis Joystick"
    bool config2_1_to_3 = false;   // "Button Config 2" 1..3
    bool function_checks = false;  // "Button Function  1" .. "Button Function 3"
    bool five_buttons = false;     // button 4 and 5 lists, labels, lights, "Button Config 2" 4, 5
    bool open_loop = false;
    bool q_track = false;
    bool throttle = false;  // "Throttle Mode"
};
// The layout for firmware W; `five_button_stick` is mode bit 7 (read only
// from kJoyFwFiveButtons on).
JoystickLayout JoystickLayoutFor(uint32_t firmware, bool five_button_stick, bool any_stepper);

// Reads the joystick mode (W >= 0x2050201), logs "QBC_GetJoyStickMode:"
// with the mode byte, and answers mode bit 7 (a five-button stick).
bool ReadFiveButtonStick();
// One of X, Y, Z, Q has motor type 3 ("Stepper motor").
bool AnyAxisIsStepper();

// What the dialog shows and Apply writes. A list without a selection is -1.
struct JoystickAxisPage {
    int32_t coarse = 0;
    int32_t fine = 0;
    bool invert = false;
    uint32_t maximum = 0;
    uint32_t centre = 0;
    uint32_t minimum = 0;
    uint32_t dead_band = 0;
    bool enabled = false;  // X, Y, Z only
};

struct JoystickPage {
    JoystickAxisPage axis[kJoystickAxes];
    int button[kJoystickButtons] = {-1, -1, -1, -1, -1};
    int expo = -1;
    bool two_axis = false;
    bool open_loop = false;
    bool q_track = false;
    bool level_based = false;
    bool throttle = false;
    bool enable_z_dp = false;
    int config2[kJoystickButtons] = {-1, -1, -1, -1, -1};  // joystick_button_function[1..5]
    int older_config = -1;
};

// The page from g_params, the goto memory and the user data; only what the
// firmware offers is filled (the rest stays "no selection"/unchecked).
JoystickPage LoadJoystickPage(uint32_t firmware, bool five_button_stick);
// P001 packed from the page (firmware above 0x20200).
uint32_t PackButtonConfig(const JoystickPage& page);
// Apply: every rates word and range value set-if-changed, the enable flags,
// P001 (and, from 0x20306 on, joystick_button_function[1..5] packed into
// the user data block).
void ApplyJoystickPage(const JoystickPage& page, uint32_t firmware);
