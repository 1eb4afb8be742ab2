/*
 * Maps parameters and user-data items onto one range of slots and captures the board into such a
 * set. ReadBoardSet takes the parameters first, then the user items as raw bits, then the version
 * lines.
 */
#include "controller/param_set.h"

#include <bit>

#include "controller/board_connection.h"
#include "controller/qbc140.h"

int NumberOfSlot(int slot) {
    if (slot < 0 || slot >= kSetSlotCount) return -1;
    if (slot < kParamCount) return slot;
    // Slot 511 is P511; slot 512 is the first row of the user-data table.
    return kUserDataDefaults[static_cast<size_t>(slot - kParamCount)].item;
}

int SlotOfNumber(int number) {
    if (IsParamNumber(number)) return number;
    for (int i = 0; i < kUserDataItemCount; ++i) {
        if (kUserDataDefaults[static_cast<size_t>(i)].item == number) return kParamCount + i;
    }
    return -1;
}

bool IsUserItemSlot(int slot) { return slot >= kParamCount && slot < kSetSlotCount; }

const UserDataItem& UserItemOfSlot(int slot) {
    return kUserDataDefaults[static_cast<size_t>(slot - kParamCount)];
}

int32_t UserItemRaw(const UserDataItem& row) {
    switch (row.kind) {
        case UserDataKind::Byte: return row.byte_value;
        case UserDataKind::Int32: return row.int_value;
        // Copies the bits instead of converting the number: 1.0f becomes 0x3F800000, from which
        // SetUserItemRaw restores the same float.
        case UserDataKind::Float: return std::bit_cast<int32_t>(row.float_value);
    }
    return 0;
}

void SetUserItemRaw(UserDataItem& row, int32_t raw) {
    switch (row.kind) {
        case UserDataKind::Byte: row.byte_value = static_cast<uint8_t>(raw & 0xFF); break;
        case UserDataKind::Int32: row.int_value = raw; break;
        case UserDataKind::Float: row.float_value = std::bit_cast<float>(raw); break;
    }
}

ParamSet ReadBoardSet() {
    ParamSet set;
    for (int number = 0; number < kParamCount; ++number) {
        int32_t value = 0;
        if (QBC_GetParam(0, number, &value) != 0) set.Set(number, value);
    }
    // With no parameter answered the set stays empty; going on would add user items and version
    // lines to it.
    if (set.present.none()) return set;  // no board
    for (int i = 0; i < kUserDataItemCount; ++i) {
        // A copy, so that ReadUserItem works on this row and the table's defaults stay unchanged.
        UserDataItem row = kUserDataDefaults[static_cast<size_t>(i)];
        ReadUserItem(row);
        set.Set(kParamCount + i, UserItemRaw(row));
    }
    set.versions = VersionLines(ReadVersionTexts());
    return set;
}
