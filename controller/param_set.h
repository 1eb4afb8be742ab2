#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "controller/param_mirror.h"
#include "controller/user_data.h"

// A whole parameter set as one flat list of slots: P000..P511, then the 62
// user-data items in the order of their table. User-data items are held as
// their raw 32 bits (a byte item's byte, an integer, a float's bit pattern),
// so every slot compares and stores alike. A set read from a file may lack
// values; `present` says which slots it holds.

inline constexpr int kSetSlotCount = kParamCount + kUserDataItemCount;

struct ParamSet {
    std::array<int32_t, kSetSlotCount> values{};
    std::bitset<kSetSlotCount> present;
    std::string versions;  // the version lines of the board or the file, '\n' after each

    bool Has(int slot) const { return present.test(static_cast<size_t>(slot)); }
    // The value of a slot, when the set holds it.
    std::optional<int32_t> Get(int slot) const {
        if (!Has(slot)) return std::nullopt;
        return values[static_cast<size_t>(slot)];
    }
    void Set(int slot, int32_t value) {
        values[static_cast<size_t>(slot)] = value;
        present.set(static_cast<size_t>(slot));
    }
    bool operator==(const ParamSet&) const = default;
};

// Parameter number (0..511) or user-data item number (1000..1163) of a slot,
// and back; -1 for a number without a slot.
int NumberOfSlot(int slot);
int SlotOfNumber(int number);
bool IsUserItemSlot(int slot);
// The table row of a user-data slot (kind and item number).
const UserDataItem& UserItemOfSlot(int slot);

// A user-data item's value as raw 32 bits, and back.
int32_t UserItemRaw(const UserDataItem& row);
void SetUserItemRaw(UserDataItem& row, int32_t raw);

// The board as it is now: its 512 parameters, its user area's items and
// its version lines. Slots the board does not answer are left out.
ParamSet ReadBoardSet();
