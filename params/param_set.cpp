/*
 * Gathers parameter values and user data items into one flat ParamSet, either from the board
 * mirror or line by line as a file reader reports them, and writes user items as text. Both
 * sources place user items through SlotOfNumber and UserItemRaw, so a given item lands in the same
 * slot whichever way it came.
 */
#include "params/param_set.h"

#include <cstdio>
#include <string_view>

#include "params/number_text.h"

namespace {

// The header of a file "Save To File" wrote; the reader skips these lines.
constexpr std::string_view kVersionLinePrefixes[] = {
    "Firmware Version ", "Hardware Version ", "FPGA Version ", "SN ", "DLL Version ",
};

bool IsVersionLine(std::string_view line) {
    for (std::string_view prefix : kVersionLinePrefixes) {
        if (line.starts_with(prefix) && line.ends_with('\n')) return true;
    }
    return false;
}

}  // namespace

ParamSet MirrorParamSet() {
    ParamSet set;
    for (int number = 0; number < kParamCount; ++number) set.Set(number, g_params[number]);
    for (const UserDataItem& row : g_user_data_items) {
        set.Set(SlotOfNumber(row.item), UserItemRaw(row));
    }
    return set;
}

void ParamSetSink::SetParam(int number, int32_t value) {
    if (!IsParamNumber(number)) return;
    set_.Set(number, value);
    ++taken_;
}

void ParamSetSink::SetUserItem(const UserDataItem& row) {
    const int slot = SlotOfNumber(row.item);
    if (!IsUserItemSlot(slot)) return;
    set_.Set(slot, UserItemRaw(row));
    ++taken_;
}

void ParamSetSink::Skipped(const char* line, SkipReason why) {
    // A line can land in both places: one that is no parameter line and has none of the known
    // prefixes joins the versions text here and the bad lines below.
    if (why == SkipReason::NotParamLine) set_.versions += line;
    if (!IsVersionLine(line)) {
        bad_lines_.emplace_back(line);
        return;
    }
    unsigned bytes[4] = {};
    if (std::sscanf(line, "Firmware Version 0x%x.%x.%x.%x", &bytes[0], &bytes[1], &bytes[2],
                    &bytes[3]) == 4) {
        firmware_word_ = (bytes[0] & 0xFF) << 24 | (bytes[1] & 0xFF) << 16 |
                         (bytes[2] & 0xFF) << 8 | (bytes[3] & 0xFF);
    }
}

std::string UserItemText(const UserDataItem& row) {
    switch (row.kind) {
        case UserDataKind::Byte: return std::to_string(row.byte_value);
        case UserDataKind::Int32: return std::to_string(row.int_value);
        case UserDataKind::Float: return FormatG(row.float_value);
    }
    return {};
}

std::string UserSlotText(int slot, int32_t raw) {
    UserDataItem row = UserItemOfSlot(slot);
    SetUserItemRaw(row, raw);
    return UserItemText(row);
}
