#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "controller/user_data.h"

// The "User Parameters" page: the working fields of brv_user_box_data for
// one axis (homing options, zeroing method, machine zero offset, auto-home
// velocity, software fences, stepper geometry) and for the whole machine
// (zoom positions, flick and lamp options), as the dialog shows them. Only
// the working copy and its item table change; the board gets them with the
// main window's flash save or a parameter file.

inline constexpr int kZeroingMethodCount = 5;
// The "Zeroing Method" list; the index is stored in zeroing_method.
extern const char* const kZeroingMethodNames[kZeroingMethodCount];

// The controls' contents. Texts are what the edit fields show; a page
// loaded for the Zoom axis leaves the stepper texts as they were, one
// loaded for Q or Zoom the fence row too.
struct UserPage {
    bool homing_enabled = false;
    bool homing_scan_direction = false;
    bool homing_find_start_limit = false;
    int zeroing_method = 0;  // list index
    bool startup_zeroing_enabled = false;
    std::string zero_offset;  // in the main window's units
    std::string auto_home_velocity;
    // X, Y, Z only
    bool sw_fence_enabled = false;
    std::string sw_fence_plus;  // in the main window's units
    std::string sw_fence_minus;
    // X, Y, Z, Q only
    std::string steps_per_rev;
    std::string microsteps;
    std::string distance_per_rev;  // mm, or inches in inch units
    // The whole machine
    std::string memory_initialized;  // hexadecimal
    std::string zoom_axis;
    std::string zoom_backlash;
    std::string zoom_position[BrvUserBoxData::kZoomPositionCount];  // "Zoom Pos 1".."Zoom Pos 10"
    bool flick_disabled = false;
    bool lamp_rs232 = false;
    std::string flick_decel;
    std::string zoom_park;  // "Home Start pos", mm
    std::string counts_per_360_q;
};

// Whether an axis has the fence rows (X, Y, Z) and the stepper rows (X..Q).
bool HasUserFenceRows(int axis);
bool HasUserStepperRows(int axis);

// LoadUserPage: the working fields of `axis` into the page, in g_units.
void LoadUserPage(int axis, UserPage& page);

// ApplyUserPage: the page into the working fields of `axis`, then
// PackUserData. A text that is no number, or whose value the field cannot
// hold (beyond the 32-bit range, a byte field past 255, a non-finite
// number), leaves its field as it was; false when any text was refused.
bool ApplyUserPage(int axis, const UserPage& page);

// "Here" needs the axis homed (and the board there): only then does it
// take the live position.
bool HereAllowed(int axis);
// "Here" beside "Zero Offset": machine_zero_offset = position - g_offset.
// False, and nothing changes, when "Here" is not allowed for the axis.
bool TakeZeroOffsetHere(int axis);
// "Here" beside "SW Fence +" / "SW Fence -" (X, Y, Z): the fence relative
// to the machine zero, position - g_offset - machine_zero_offset, with the
// four log lines of the calculation. False, and nothing changes, when not
// allowed or the axis has no fence.
enum class FenceSide : uint8_t { Plus, Minus };
bool TakeFenceHere(int axis, FenceSide side);

// ---- Labels ------------------------------------------------------------------

// The labelled controls of the page (a check box is its own label).
enum class UserLabel : uint8_t {
    MemoryInitialized,
    HomingEnabled,
    HomingScanDirection,
    HomingFindStartLimit,
    ZeroingMethod,
    StartupZeroingEnabled,
    ZeroOffset,
    AutoHomeVelocity,
    ZoomAxis,
    ZoomBacklash,
    ZoomPos1,  // ZoomPos1 + n - 1 for "Zoom Pos n"
    ZoomPos10 = ZoomPos1 + 9,
    SwFenceEnabled,
    FlickDisabled,
    LampRs232,
    FlickDecel,
    SwFencePlus,
    SwFenceMinus,
    HomeStartPos,
    StepsPerRev,
    MicroSteps,
    DistancePerRev,
    CountsPer360,
};

// One row of the label table: item number, the label in each unit mode
// (as stored, inch, mm), its control, the item step per axis (0 for a
// whole-machine item or a bit of one byte, 1 for a byte per axis, 4 for a
// 32-bit item per axis) and the bit within the item byte (-1: none).
struct UserLabelRow {
    int item;
    const char* text[3];
    UserLabel label;
    int step;
    int bit;
};

std::span<const UserLabelRow> UserLabelRows();

// The label of a row for `axis` in g_units: "%s(P%d)" with the item number
// (plus step x axis) while g_show_param_numbers is set, else "%s".
std::string UserLabelText(const UserLabelRow& row, int axis);
