#pragma once

#include <array>
#include <cstdint>

#include "controller/axes.h"
#include "infra/prompts.h"

// The user data block that the program keeps in the board's flash user area:
// 164 packed little-endian bytes from byte 60 (word 15, lane 0) to word 55.
// Two forms are kept: the item table (one row per stored item, the form that
// is read, written and saved to parameter files) and the working fields of
// brv_user_box_data that the rest of the program reads and edits.

// The working fields. Arrays named with 1-based numbers in the system
// (zoom_position, joystick_button_function, gpio_function) are indexed
// 1..N; their element 0 is unused and stays 0.
struct BrvUserBoxData {
    static constexpr int kFencedAxisCount = 3;  // X, Y, Z
    static constexpr int kZoomPositionCount = 10;
    static constexpr int kJoystickButtonCount = 5;
    static constexpr int kGpioFunctionCount = 8;

    uint8_t memory_initialized = 0;  // validity marker, 90 when valid
    bool homing_enabled[kAxisCount] = {};
    bool homing_scan_direction[kAxisCount] = {};
    bool homing_find_start_limit[kAxisCount] = {};
    uint8_t zeroing_method[kAxisCount] = {};
    bool startup_zeroing_enabled[kAxisCount] = {};
    int32_t machine_zero_offset[kAxisCount] = {};  // counts
    float auto_home_velocity_percent[kAxisCount] = {};
    uint8_t zoom_axis = 0;
    float zoom_backlash = 0;                           // mm, signed
    float zoom_position[kZoomPositionCount + 1] = {};  // [1..10], mm
    bool sw_fence_enabled[kFencedAxisCount] = {};
    bool analog_ref_mark_inverted[kStageAxisCount] = {};
    bool flick_disabled = false;
    bool lamp_rs232 = false;
    float flick_decel = 0;
    int32_t sw_fence_plus[kFencedAxisCount] = {};                     // counts
    int32_t sw_fence_minus[kFencedAxisCount] = {};                    // counts
    float zoom_park = 0;                                              // mm
    uint8_t joystick_button_function[kJoystickButtonCount + 1] = {};  // [1..5], 0..15
    uint8_t gpio_function[kGpioFunctionCount + 1] = {};               // [1..8], 0..15
    uint8_t steps_per_rev_div4[kStageAxisCount] = {};  // full steps per revolution / 4
    uint8_t microsteps_div2[kStageAxisCount] = {};     // microsteps per full step / 2
    float distance_per_rev[kStageAxisCount] = {};      // mm per motor revolution
    int32_t counts_per_360_q = 0;

    bool operator==(const BrvUserBoxData&) const = default;
};

extern BrvUserBoxData brv_user_box_data;

enum class UserDataKind : uint8_t { Byte = 1, Int32 = 2, Float = 3 };

// One stored item. `item` = 1000 + its byte offset in the block; only the
// value field of the item's kind is meaningful.
struct UserDataItem {
    int item;
    UserDataKind kind;
    uint8_t byte_value;
    float float_value;
    int32_t int_value;
};

inline constexpr int kUserDataItemCount = 62;
inline constexpr int kUserDataFirstItem = 1000;
inline constexpr int kUserDataBlockBytes = 164;
inline constexpr int kUserDataAreaStart = 60;  // byte address of item 1000
inline constexpr uint8_t kUserDataMarker = 90;
inline constexpr int kUserDataMarkerWord = 15;

using UserDataTable = std::array<UserDataItem, kUserDataItemCount>;

// The compiled defaults, in table order.
extern const UserDataTable kUserDataDefaults;
// The program's item table (starts as, and is reset to, the defaults).
extern UserDataTable g_user_data_items;

// The row with item number `item`, or null when there is none.
UserDataItem* FindUserDataItem(int item);

// Copies the table into the working fields (logs counts_per_360_q).
void UnpackUserData();
// Copies the working fields into the table, exactly inversely.
void PackUserData();

// Reads one item's value from the flash user area into the row, or writes
// the row's value there (byte items by read-modify-write of their word;
// unaligned 32-bit items over two words, neighbours untouched). No commit.
void ReadUserItem(UserDataItem& row);
void WriteUserItem(const UserDataItem& row);

// Reads word 15's marker; valid: reads every item and replaces the zero
// stepper values by their defaults; corrupt: asks "Flash error" and writes
// the defaults on OK. Then unpacks. Guarded against re-entry.
void ReadUserData();
// True once ReadUserData has run (since program start).
bool UserDataWasRead();
// The owner of the "Flash error" question (the main window).
void SetUserDataPromptOwner(PromptOwner owner);
// Writes every item of the table to the user area, then commits once.
void WriteUserData();
// The flash save of "Save To Flash": false when the board is not present.
bool SaveToFlash();

// Back to the program-start state: table = defaults, fields unpacked from
// it (without logging), no read running.
void InitUserData();
