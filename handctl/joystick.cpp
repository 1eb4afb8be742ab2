/*
 * Translates between the joystick's packed parameter words and a page of plain fields for editing.
 * LoadJoystickPage unpacks g_params, the enable flags and the user data into a JoystickPage;
 * ApplyJoystickPage packs an edited page and stores it again, with PackButtonConfig building P001
 * for newer firmware. A field must be unpacked and packed with the same shift and mask, so a
 * change on one side needs its twin on the other. JoystickLayoutFor decides from the firmware, the
 * stick and the motor types which controls are offered.
 */
#include "handctl/joystick.h"

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/log_channel.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"

namespace {

// clang-format off
constexpr JoystickAxisParams kAxisParams[kJoystickAxes] = {
    // rates, Max, Center, Min, Deadband
    {2,   37,  36,  35,  38},   // X
    {3,   41,  40,  39,  42},   // Y
    {4,   45,  44,  43,  46},   // Z
    {204, 208, 207, 206, 209},  // Q
};
// Where each button's list index sits in P001.
constexpr int kButtonShift[kJoystickButtons] = {0, 4, 8, 20, 24};
// clang-format on
constexpr int kExpoShift = 16;
constexpr int kMotorTypeStepper = 3;

// Bit work is done on the unsigned form, since P001 uses bit 31 and a shift of a negative number
// would drag the sign along. StoreWord casts back.
uint32_t Word(int number) { return static_cast<uint32_t>(g_params[number]); }

int Nibble(uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xF); }

// A stored index shown in a list of `count` entries; -1 when it has none.
int ListIndex(int value, int count) { return value >= 0 && value < count ? value : -1; }

// A list's index as stored; no selection counts as 0.
uint32_t Stored(int index) { return index < 0 ? 0u : static_cast<uint32_t>(index); }

void StoreWord(int number, uint32_t value) { StoreParam(number, static_cast<int32_t>(value)); }

}  // namespace

// clang-format off
const std::array<const char*, kStickButtonFunctionCount> kStickButtonFunctionNames = {
    "Disable (Software)", "Speed Toggle", "Axis-Lock", "Z Track"};
const std::array<const char*, kButtonConfig2Count> kButtonConfig2Names = {
    "Disable", "Enter", "Done", "Undo", "Goto Here"};
const std::array<const char*, kOlderButtonConfigCount> kOlderButtonConfigNames = {
    "B1:Speed Toggle B2:Axis-Lock    B3:Z Track     ",
    "B1:Speed Toggle B2:Z Track      B3:Axis-Lock   ",
    "B1:Axis-Lock    B2:Z Track      B3:Speed Toggle",
    "B1:Axis-Lock    B2:Speed Toggle B3:Z Track     ",
    "B1:Z Track      B2:Speed Toggle B3:Axis-Lock   ",
    "B1:Z Track      B2:Axis-Lock    B3:Speed Toggle"};
// clang-format on

const JoystickAxisParams& JoystickParamsOf(int axis) { return kAxisParams[axis]; }

std::string ExpoName(int index) {
    if (index == 0) return "Linear";
    return "Expo " + std::to_string(index + 1);
}

JoystickLayout JoystickLayoutFor(uint32_t firmware, bool five_button_stick, bool any_stepper) {
    JoystickLayout layout;
    // The older single list and the per-button lists exclude each other: 0x20200 still gets the
    // old list, 0x20201 the new ones.
    const bool newer = firmware > kJoyFwLastSingleList;
    layout.older_list = !newer;
    layout.buttons_1_to_3 = newer;
    if (firmware >= kJoyFwSecondConfig) {
        layout.config2_1_to_3 = true;
        layout.function_checks = true;
        layout.open_loop = any_stepper;
    }
    if (firmware >= kJoyFwFiveButtons && five_button_stick) {
        layout.five_buttons = true;
        // Takes back what the second-config step above switched on, so this block has to come
        // after it.
        layout.function_checks = false;
    }
    layout.q_track = firmware >= kJoyFwQTrack;
    layout.throttle = firmware >= kJoyFwQTrack;
    return layout;
}

bool ReadFiveButtonStick() {
    uint8_t state = 0;
    uint8_t buttons = 0;
    // Starts at 0, so a mode byte the call leaves untouched reads as a stick without five buttons.
    uint8_t mode = 0;
    QBC_GetJoyStickMode(0, &state, &buttons, &mode);
    g_log << "QBC_GetJoyStickMode:" << static_cast<int>(mode) << "\n";
    return (mode & 0x80) != 0;
}

bool AnyAxisIsStepper() {
    for (int axis = 0; axis < kJoystickAxes; ++axis) {
        if (AxisMotorType(axis) == kMotorTypeStepper) return true;
    }
    return false;
}

JoystickPage LoadJoystickPage(uint32_t firmware, bool five_button_stick) {
    JoystickPage page;
    for (int axis = 0; axis < kJoystickAxes; ++axis) {
        const JoystickAxisParams& p = kAxisParams[axis];
        const uint32_t rates = Word(p.rates);
        JoystickAxisPage& row = page.axis[axis];
        // The rates word 0x11464 gives coarse 0x64 = 100, fine 0x14 = 20 and, from bit 16, invert
        // set.
        row.coarse = static_cast<int32_t>(rates & 0xFF);
        row.fine = static_cast<int32_t>((rates >> 8) & 0xFF);
        row.invert = (rates & kRatesInvert) != 0;
        row.maximum = Word(p.maximum);
        row.centre = Word(p.centre);
        row.minimum = Word(p.minimum);
        row.dead_band = Word(p.dead_band);
        // Q has no stick deflection, so the flag array is not even read for it and its row stays
        // off.
        row.enabled = axis < kJoystickStickAxes && g_joystick_enabled[axis];
    }
    const uint32_t config = Word(kJoystickConfigParam);
    // On this firmware the whole word is a list index, so none of its bits may be read as flags. A
    // value outside 0..5 shows as no selection.
    if (firmware <= kJoyFwLastSingleList) {
        page.older_config = ListIndex(static_cast<int32_t>(config), kOlderButtonConfigCount);
        return page;
    }
    const bool five = firmware >= kJoyFwFiveButtons && five_button_stick;
    // Without a five-button stick the last two entries keep -1, whatever their bits in P001 hold.
    for (int button = 0; button < (five ? kJoystickButtons : 3); ++button) {
        page.button[button] =
            ListIndex(Nibble(config, kButtonShift[button]), kStickButtonFunctionCount);
    }
    page.two_axis = (config & kTwoAxisJoystick) != 0;
    page.open_loop = (config & kOpenLoop) != 0;
    page.q_track = (config & kQTrack) != 0;
    page.level_based = (config & kLevelBasedButtons) != 0;
    if (firmware >= kJoyFwFiveButtons) {
        page.throttle = (config & kThrottleMode) != 0;
        page.enable_z_dp = (config & kEnableZDp) != 0;
    }
    // The field holds the list index plus one: 1 is index 0 ("Linear"), 15 is index 14 ("Expo
    // 15"). A stored 0 becomes -1, no selection.
    page.expo = ListIndex(Nibble(config, kExpoShift) - 1, kExpoCount);
    if (firmware >= kJoyFwSecondConfig) {
        for (int button = 0; button < kJoystickButtons; ++button) {
            // Entries 1 to 5 belong to the buttons, hence the offset of one; entry 0 is not used
            // here.
            page.config2[button] = ListIndex(brv_user_box_data.joystick_button_function[button + 1],
                                             kButtonConfig2Count);
        }
    }
    return page;
}

uint32_t PackButtonConfig(const JoystickPage& page) {
    // The word is built from zero, not from the old P001, so a bit without a field in the page
    // ends up 0.
    uint32_t word = 0;
    for (int button = 0; button < kJoystickButtons; ++button) {
        // An unselected list packs as 0, the same value as its first entry, "Disable (Software)";
        // after the next load it shows that entry.
        word |= (Stored(page.button[button]) & 0xF) << kButtonShift[button];
    }
    if (page.two_axis) word |= kTwoAxisJoystick;
    if (page.open_loop) word |= kOpenLoop;
    if (page.q_track) word |= kQTrack;
    if (page.level_based) word |= kLevelBasedButtons;
    // Undoes the minus one of LoadJoystickPage: index 4 is stored as 5, giving 0x50000, and no
    // selection (-1) wraps to 0 instead of spilling into the neighbouring bits.
    word |= (static_cast<uint32_t>(page.expo + 1) & 0xF) << kExpoShift;
    if (page.throttle) word |= kThrottleMode;
    if (page.enable_z_dp) word |= kEnableZDp;
    return word;
}

void ApplyJoystickPage(const JoystickPage& page, uint32_t firmware) {
    for (int axis = 0; axis < kJoystickAxes; ++axis) {
        const JoystickAxisParams& p = kAxisParams[axis];
        const JoystickAxisPage& row = page.axis[axis];
        // Each rate is cut to its low eight bits so that it can't run into its neighbour: a coarse
        // rate of 300 would be stored as 44. The callers' values should therefore lie in 0..255.
        uint32_t rates = (static_cast<uint32_t>(row.coarse) & 0xFF) |
                         ((static_cast<uint32_t>(row.fine) & 0xFF) << 8);
        if (row.invert) rates |= kRatesInvert;
        StoreWord(p.rates, rates);
        StoreWord(p.maximum, row.maximum);
        StoreWord(p.minimum, row.minimum);
        StoreWord(p.centre, row.centre);
        StoreWord(p.dead_band, row.dead_band);
        // The flag is forced off for Q, whatever the page says.
        SetJoystickEnabled(axis, axis < kJoystickStickAxes && row.enabled);
    }
    if (firmware > kJoyFwLastSingleList) {
        StoreWord(kJoystickConfigParam, PackButtonConfig(page));
        if (firmware >= kJoyFwSecondConfig) {
            for (int button = 0; button < kJoystickButtons; ++button) {
                brv_user_box_data.joystick_button_function[button + 1] =
                    static_cast<uint8_t>(Stored(page.config2[button]));
            }
            // Packs the block once, after all five entries are set, so that it never holds a mix
            // of old and new functions.
            PackUserData();
        }
    } else if (page.older_config >= 0 && page.older_config < kOlderButtonConfigCount) {
        // Stored only for a real selection; with -1 the old P001 is left alone, unlike the newer
        // lists, where no selection is written as 0.
        StoreWord(kJoystickConfigParam, static_cast<uint32_t>(page.older_config));
    }
}
