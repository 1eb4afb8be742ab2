/*
 * Moves the program's stored settings between the board's flash user words, the item table and the
 * working fields. Loading runs from words to table to fields: each row is read by its kind, zero
 * stepper values are replaced, then VisitFields fills the fields. Saving runs the other way, so an
 * edit to a working field reaches the board only after PackUserData has put it in the table and
 * WriteUserData has written the table out. The placement helpers in the middle hide that items are
 * packed without alignment and may straddle two words.
 */
#include "controller/user_data.h"

#include <bit>
#include <optional>

#include "controller/board_connection.h"
#include "controller/board_history.h"
#include "controller/param_set.h"
#include "controller/qbc140.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"

namespace {

// The values follow the member order of UserDataItem (item, kind, byte, float, int); the fields of
// the other two kinds are set to zero.
constexpr UserDataItem Byte(int item, uint8_t value) {
    return {item, UserDataKind::Byte, value, 0.0f, 0};
}
constexpr UserDataItem Int(int item, int32_t value) {
    return {item, UserDataKind::Int32, 0, 0.0f, value};
}
constexpr UserDataItem Float(int item, float value) {
    return {item, UserDataKind::Float, 0, value, 0};
}

}  // namespace

// clang-format off
constexpr UserDataTable kUserDataDefaults = {{
    Byte(1000, kUserDataMarker),  // memory_initialized
    Byte(1001, 0),                // homing_enabled bits X..Zoom
    Byte(1002, 0),                // homing_scan_direction bits
    Byte(1003, 0),                // homing_find_start_limit bits
    Byte(1004, 0), Byte(1005, 0), Byte(1006, 0), Byte(1007, 0), Byte(1008, 0),  // zeroing_method
    Byte(1009, 0),                                                              // startup_zeroing_enabled
    Int(1010, 0), Int(1014, 0), Int(1018, 0), Int(1022, 0), Int(1026, 0),       // machine_zero_offset
    Float(1030, 0), Float(1034, 0), Float(1038, 0), Float(1042, 0), Float(1046, 0),  // auto_home_velocity_percent
    Byte(1050, 0),    // zoom_axis
    Float(1051, 0),   // zoom_backlash
    Float(1055, 0), Float(1059, 0), Float(1063, 0), Float(1067, 0), Float(1071, 0),  // zoom_position 1..5
    Float(1075, 0), Float(1079, 0), Float(1083, 0), Float(1087, 0), Float(1091, 0),  // zoom_position 6..10
    Byte(1095, 0),    // sw_fence_enabled X..Z, analog_ref_mark_inverted X..Q
    Byte(1096, 0),    // flick_disabled, lamp_rs232
    Float(1097, 0),   // flick_decel
    Int(1101, 1000000000), Int(1105, 1000000000), Int(1109, 1000000000),     // sw_fence_plus
    Int(1113, -1000000000), Int(1117, -1000000000), Int(1121, -1000000000),  // sw_fence_minus
    Float(1125, 5.0f),  // zoom_park
    Byte(1129, 0),      // joystick_button_function 1 | 2
    Byte(1130, 0),      // joystick_button_function 3 | gpio_function 1
    Byte(1131, 0),      // gpio_function 2 | 3
    Byte(1132, 0),      // gpio_function 4 | 5
    Byte(1133, 0),      // gpio_function 6 | 7
    Byte(1134, 0),      // gpio_function 8
    Byte(1135, 50), Byte(1136, 50), Byte(1137, 50), Byte(1138, 50),  // steps_per_rev_div4
    Byte(1139, 32), Byte(1140, 32), Byte(1141, 32), Byte(1142, 32),  // microsteps_div2
    Float(1143, 6.35f), Float(1147, 6.35f), Float(1151, 2.54f), Float(1155, 6.35f),  // distance_per_rev
    Int(1159, 0),   // counts_per_360_q
    Byte(1163, 0),  // joystick_button_function 4 | 5
}};
// clang-format on

UserDataTable g_user_data_items = kUserDataDefaults;

// The pointer leads into g_user_data_items itself, so a change made through it is seen by the next
// unpack or write.
UserDataItem* FindUserDataItem(int item) {
    for (UserDataItem& row : g_user_data_items) {
        if (row.item == item) return &row;
    }
    return nullptr;
}

// ---- Placement in the flash user area ---------------------------------------

namespace {

// Where an item's first byte lies: the index of its 32-bit user word, and the byte within that
// word, 0 being the lowest.
struct Place {
    int word;
    int lane;
};

// Item 1051, for example, is byte 60 + 51 = 111 of the area, which gives word 27, lane 3.
Place PlaceOf(int item) {
    const int address = kUserDataAreaStart + (item - kUserDataFirstItem);
    return {address / 4, address % 4};
}

uint32_t GetWord(int index) {
    // Preset, so that the result is 0 if the call leaves it untouched.
    uint32_t value = 0;
    QBC_GetUserWord(0, index, &value);
    return value;
}

void SetWord(int index, uint32_t value) { QBC_SetUserWord(0, index, value); }

uint8_t ReadAreaByte(int item) {
    const Place p = PlaceOf(item);
    return static_cast<uint8_t>(GetWord(p.word) >> (8 * p.lane));
}

// Up to four items share a word, so the other three bytes must be put back as they were. Item 1001
// is word 15, lane 1: the shift is 8 and only the bits under 0xFF00 change.
void WriteAreaByte(int item, uint8_t value) {
    const Place p = PlaceOf(item);
    const int shift = 8 * p.lane;
    const uint32_t old = GetWord(p.word);
    SetWord(p.word, (old & ~(0xFFu << shift)) | (uint32_t{value} << shift));
}

uint32_t ReadArea32(int item) {
    const Place p = PlaceOf(item);
    // Lane 0 needs its own path: the general formula would shift a 32-bit value by 32, which C++
    // leaves undefined.
    if (p.lane == 0) return GetWord(p.word);
    const int shift = 8 * p.lane;
    // The low bytes of the value come from the top of the first word and the rest from the bottom
    // of the next. In lane 3 the first word gives one byte and the second gives three.
    return (GetWord(p.word) >> shift) | (GetWord(p.word + 1) << (32 - shift));
}

void WriteArea32(int item, uint32_t value) {
    const Place p = PlaceOf(item);
    if (p.lane == 0) {
        SetWord(p.word, value);
        return;
    }
    const int shift = 8 * p.lane;
    // For item 1051 (word 27, lane 3) the shift is 24 and the mask 0x00FFFFFF: word 27 keeps its
    // low three bytes and takes the value's lowest byte on top, while word 28 keeps only its top
    // byte, the start of item 1055.
    const uint32_t low_mask = (1u << shift) - 1;  // bits kept in word W / replaced in W + 1
    const uint32_t first = (GetWord(p.word) & low_mask) | (value << shift);
    const uint32_t second = (GetWord(p.word + 1) & ~low_mask) | (value >> (32 - shift));
    SetWord(p.word, first);
    SetWord(p.word + 1, second);
}

}  // namespace

// The row's item and kind must be set beforehand; they choose the place and the width. Only the
// value field of that kind is changed.
void ReadUserItem(UserDataItem& row) {
    switch (row.kind) {
        case UserDataKind::Byte: row.byte_value = ReadAreaByte(row.item); break;
        case UserDataKind::Int32: row.int_value = static_cast<int32_t>(ReadArea32(row.item)); break;
        case UserDataKind::Float:
            row.float_value = std::bit_cast<float>(ReadArea32(row.item));
            break;
    }
}

void WriteUserItem(const UserDataItem& row) {
    std::optional<int32_t> old_raw;
    // The old value has to be fetched before the write below replaces it. The copy of the row
    // supplies item and kind for that read, and the extra board access is made only while history
    // is recording.
    if (IsHistoryRecording()) {
        UserDataItem old = row;
        ReadUserItem(old);
        old_raw = UserItemRaw(old);
    }
    switch (row.kind) {
        case UserDataKind::Byte: WriteAreaByte(row.item, row.byte_value); break;
        case UserDataKind::Int32:
            WriteArea32(row.item, static_cast<uint32_t>(row.int_value));
            break;
        case UserDataKind::Float:
            WriteArea32(row.item, std::bit_cast<uint32_t>(row.float_value));
            break;
    }
    if (old_raw) RecordBoardWrite(row.item, *old_raw, UserItemRaw(row));
}

// ---- Table <-> working fields -----------------------------------------------

namespace {

// Names every working field once with its item; the two directions below
// walk the same list, so packing is the exact inverse of unpacking.
template <class Op>
void VisitFields(BrvUserBoxData& d, Op& op) {
    constexpr int kFenced = BrvUserBoxData::kFencedAxisCount;
    op.Byte(1000, d.memory_initialized);
    op.Flags(1001, d.homing_enabled, kAxisCount, 0);
    op.Flags(1002, d.homing_scan_direction, kAxisCount, 0);
    op.Flags(1003, d.homing_find_start_limit, kAxisCount, 0);
    for (int a = 0; a < kAxisCount; ++a) op.Byte(1004 + a, d.zeroing_method[a]);
    op.Flags(1009, d.startup_zeroing_enabled, kAxisCount, 0);
    for (int a = 0; a < kAxisCount; ++a) op.Int(1010 + 4 * a, d.machine_zero_offset[a]);
    for (int a = 0; a < kAxisCount; ++a) op.Float(1030 + 4 * a, d.auto_home_velocity_percent[a]);
    op.Byte(1050, d.zoom_axis);
    op.Float(1051, d.zoom_backlash);
    for (int n = 1; n <= 10; ++n) op.Float(1055 + 4 * (n - 1), d.zoom_position[n]);
    op.Flags(1095, d.sw_fence_enabled, kFenced, 0);
    // Shares byte 1095 with the fence flags: those take bits 0 to 2, and these start at bit 3.
    op.Flags(1095, d.analog_ref_mark_inverted, kStageAxisCount, kFenced);
    op.Flags(1096, &d.flick_disabled, 1, 0);
    op.Flags(1096, &d.lamp_rs232, 1, 1);
    op.Float(1097, d.flick_decel);
    for (int a = 0; a < kFenced; ++a) op.Int(1101 + 4 * a, d.sw_fence_plus[a]);
    for (int a = 0; a < kFenced; ++a) op.Int(1113 + 4 * a, d.sw_fence_minus[a]);
    op.Float(1125, d.zoom_park);
    op.Nibbles(1129, &d.joystick_button_function[1], &d.joystick_button_function[2]);
    op.Nibbles(1130, &d.joystick_button_function[3], &d.gpio_function[1]);
    op.Nibbles(1131, &d.gpio_function[2], &d.gpio_function[3]);
    op.Nibbles(1132, &d.gpio_function[4], &d.gpio_function[5]);
    op.Nibbles(1133, &d.gpio_function[6], &d.gpio_function[7]);
    // Function 8 has no partner, so the high half of this byte is ignored on unpacking and packed
    // as 0.
    op.Nibbles(1134, &d.gpio_function[8], nullptr);
    for (int a = 0; a < kStageAxisCount; ++a) op.Byte(1135 + a, d.steps_per_rev_div4[a]);
    for (int a = 0; a < kStageAxisCount; ++a) op.Byte(1139 + a, d.microsteps_div2[a]);
    for (int a = 0; a < kStageAxisCount; ++a) op.Float(1143 + 4 * a, d.distance_per_rev[a]);
    op.Int(1159, d.counts_per_360_q);
    op.Nibbles(1163, &d.joystick_button_function[4], &d.joystick_button_function[5]);
}

const UserDataItem& RowOf(const UserDataTable& table, int item) {
    for (const UserDataItem& row : table) {
        if (row.item == item) return row;
    }
    return table.front();  // unreachable: VisitFields names table items only
}

// The item must be in the table, since the search result is dereferenced unchecked; a new item in
// VisitFields therefore needs its row in kUserDataDefaults too.
UserDataItem& Row(int item) { return *FindUserDataItem(item); }

// Fills the fields from whichever table it is given, so the defaults can be unpacked without
// touching g_user_data_items. It holds a reference, so the table must outlive it.
struct Unpacker {
    const UserDataTable& table;
    bool log_counts;
    const UserDataItem& Row(int item) const { return RowOf(table, item); }
    void Byte(int item, uint8_t& field) { field = Row(item).byte_value; }
    void Int(int item, int32_t& field) {
        field = Row(item).int_value;
        if (item == 1159 && log_counts) {
            g_log << "brv_user_box_data.counts_per_360_q" << field << "\n";
        }
    }
    void Float(int item, float& field) { field = Row(item).float_value; }
    void Flags(int item, bool* flags, int count, int first_bit) {
        const uint8_t byte = Row(item).byte_value;
        for (int i = 0; i < count; ++i) flags[i] = (byte >> (first_bit + i)) & 1;
    }
    void Nibbles(int item, uint8_t* low, uint8_t* high) {
        // A byte of 0x2B gives low = 11 and high = 2.
        const uint8_t byte = Row(item).byte_value;
        *low = byte & 0x0F;
        if (high) *high = byte >> 4;
    }
};

// The counterpart of Unpacker with the same method signatures, as VisitFields requires; it writes
// to g_user_data_items only.
struct Packer {
    void Byte(int item, uint8_t& field) { Row(item).byte_value = field; }
    void Int(int item, int32_t& field) { Row(item).int_value = field; }
    void Float(int item, float& field) { Row(item).float_value = field; }
    // Only the bits the flags own change; a flag packs as a set bit when true.
    void Flags(int item, bool* flags, int count, int first_bit) {
        uint8_t& byte = Row(item).byte_value;
        for (int i = 0; i < count; ++i) {
            const uint8_t bit = static_cast<uint8_t>(1u << (first_bit + i));
            byte = flags[i] ? (byte | bit) : (byte & ~bit);
        }
    }
    void Nibbles(int item, uint8_t* low, uint8_t* high) {
        const uint8_t high_value = high ? *high : 0;
        // Each value is cut to four bits, so 0 to 15 survive a round trip and 16 would be stored
        // as 0.
        Row(item).byte_value = static_cast<uint8_t>((*low & 0x0F) | ((high_value & 0x0F) << 4));
    }
};

BrvUserBoxData Unpacked(const UserDataTable& table, bool log_counts) {
    BrvUserBoxData d;
    Unpacker op{table, log_counts};
    VisitFields(d, op);
    return d;
}

// Zero stepper values left in flash by older programs get their defaults.
void ReplaceZeroStepperValues() {
    // Changes the table only, so it must run before the unpacking; flash keeps its zeros until the
    // next write. The third axis has a different distance per revolution, as in kUserDataDefaults.
    for (int a = 0; a < kStageAxisCount; ++a) {
        uint8_t& steps = Row(1135 + a).byte_value;
        if (steps == 0) steps = 50;
        uint8_t& micro = Row(1139 + a).byte_value;
        if (micro == 0) micro = 32;
        float& lead = Row(1143 + 4 * a).float_value;
        if (lead == 0.0f) lead = (a == 2) ? 2.54f : 6.35f;
    }
}

bool g_read_running = false;
bool g_user_data_read = false;
PromptOwner g_prompt_owner = nullptr;

constexpr const char* kCorruptFlashText =
    "A corrupt value has been detected in flash.  OK to set to defaults";
constexpr const char* kCorruptFlashCaption = "Flash error";

}  // namespace

// Needs only the constant table, so this start-up value does not depend on g_user_data_items;
// passing false keeps the log out of it.
BrvUserBoxData brv_user_box_data = Unpacked(kUserDataDefaults, false);

void UnpackUserData() { brv_user_box_data = Unpacked(g_user_data_items, true); }

void PackUserData() {
    Packer op;
    VisitFields(brv_user_box_data, op);
}

void SetUserDataPromptOwner(PromptOwner owner) { g_prompt_owner = owner; }

void ReadUserData() {
    // The question below runs a nested event loop, in which a timer tick may
    // call back in here.
    if (g_read_running) return;
    // Stays set across the question and is cleared only after the unpacking, so a nested call
    // returns at once and leaves the table alone.
    g_read_running = true;

    uint32_t marker_word = 0;
    QBC_GetUserWord(0, kUserDataMarkerWord, &marker_word);
    // The marker is item 1000, byte 60 of the area, and so the lowest byte of word 15; the upper
    // three bytes belong to items 1001 to 1003 and are masked off.
    if ((marker_word & 0xFF) == kUserDataMarker) {
        for (UserDataItem& row : g_user_data_items) ReadUserItem(row);
        ReplaceZeroStepperValues();
    } else if (AskUser(g_prompt_owner, kCorruptFlashText, kCorruptFlashCaption,
                       PromptButtons::OkCancel) == PromptAnswer::Ok) {
        WriteUserData();
    }
    // Runs on every path: if the question is declined, nothing is written to the board and the
    // fields take what the table already holds.
    UnpackUserData();
    g_user_data_read = true;
    g_read_running = false;
}

bool UserDataWasRead() { return g_user_data_read; }

void WriteUserData() {
    // Each item write reads its word back first, so items sharing a word build on one another and
    // the row order does not matter.
    for (const UserDataItem& row : g_user_data_items) WriteUserItem(row);
    QBC_SaveUserWords(0);
}

bool SaveToFlash() {
    if (!IsQBCBoardLoaded(true)) return false;
    // Must come before WriteUserData, which sends the table and knows nothing of the working
    // fields.
    PackUserData();
    WriteUserData();
    QBC_SaveParams(0);
    RecordBoardWrite(kHistoryFlashSave, 0, 1);
    return true;
}

// The prompt owner is not part of this reset and keeps its value.
void InitUserData() {
    g_user_data_items = kUserDataDefaults;
    brv_user_box_data = Unpacked(kUserDataDefaults, false);
    g_read_running = false;
    g_user_data_read = false;
}

REGISTER_PROCESS_STATE(InitUserData);
