/*
 * Lines up two parameter sets slot by slot and turns the result into rows that can be filtered,
 * exported or written to the board. Slots run through the parameters first and the user-data items
 * after them. CompareSets fills the rows with raw and shown values, and the filter, CSV and write
 * steps then work from those rows without going back to the sets. Side A is the source of a write
 * and side B is what it replaces. Converting a value borrows the global g_resolution for a moment,
 * and WriteToBoard changes g_params, so both touch state shared with the rest of the program.
 */
#include "config/param_compare.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "config/user_params.h"
#include "controller/board_history.h"
#include "params/number_text.h"
#include "params/param_set.h"
#include "params/params.h"

namespace {

// With 40 numbers per axis and five axes the blocks cover P050 to P249; a parameter outside them
// gets no axis and no panel name.
constexpr int kFirstAxisParam = 50;
constexpr int kLastAxisParam = kFirstAxisParam + kAxisBlockStride * kAxisCount - 1;

// Names of the user-data items (the fields of the block), with their axis.
struct ItemName {
    // Entries are found by position, not by this number, so the table must follow the slot order
    // of the user-data items.
    int item;
    const char* name;
    int axis;
};

// clang-format off
constexpr std::array<ItemName, kUserDataItemCount> kItemNames = {{
    {1000, "memory_initialized", -1}, {1001, "homing_enabled", -1},
    {1002, "homing_scan_direction", -1}, {1003, "homing_find_start_limit", -1},
    {1004, "zeroing_method", 0}, {1005, "zeroing_method", 1}, {1006, "zeroing_method", 2},
    {1007, "zeroing_method", 3}, {1008, "zeroing_method", 4},
    {1009, "startup_zeroing_enabled", -1},
    {1010, "machine_zero_offset", 0}, {1014, "machine_zero_offset", 1},
    {1018, "machine_zero_offset", 2}, {1022, "machine_zero_offset", 3},
    {1026, "machine_zero_offset", 4},
    {1030, "auto_home_velocity_percent", 0}, {1034, "auto_home_velocity_percent", 1},
    {1038, "auto_home_velocity_percent", 2}, {1042, "auto_home_velocity_percent", 3},
    {1046, "auto_home_velocity_percent", 4},
    {1050, "zoom_axis", -1}, {1051, "zoom_backlash", 4},
    {1055, "zoom_position 1", 4}, {1059, "zoom_position 2", 4}, {1063, "zoom_position 3", 4},
    {1067, "zoom_position 4", 4}, {1071, "zoom_position 5", 4}, {1075, "zoom_position 6", 4},
    {1079, "zoom_position 7", 4}, {1083, "zoom_position 8", 4}, {1087, "zoom_position 9", 4},
    {1091, "zoom_position 10", 4},
    {1095, "sw_fence_enabled, analog_ref_mark_inverted", -1},
    {1096, "flick_disabled, lamp_rs232", -1}, {1097, "flick_decel", -1},
    {1101, "sw_fence_plus", 0}, {1105, "sw_fence_plus", 1}, {1109, "sw_fence_plus", 2},
    {1113, "sw_fence_minus", 0}, {1117, "sw_fence_minus", 1}, {1121, "sw_fence_minus", 2},
    {1125, "zoom_park", 4},
    {1129, "joystick_button_function 1, 2", -1}, {1130, "joystick_button_function 3, gpio_function 1", -1},
    {1131, "gpio_function 2, 3", -1}, {1132, "gpio_function 4, 5", -1},
    {1133, "gpio_function 6, 7", -1}, {1134, "gpio_function 8", -1},
    {1135, "steps_per_rev_div4", 0}, {1136, "steps_per_rev_div4", 1},
    {1137, "steps_per_rev_div4", 2}, {1138, "steps_per_rev_div4", 3},
    {1139, "microsteps_div2", 0}, {1140, "microsteps_div2", 1},
    {1141, "microsteps_div2", 2}, {1142, "microsteps_div2", 3},
    {1143, "distance_per_rev", 0}, {1147, "distance_per_rev", 1},
    {1151, "distance_per_rev", 2}, {1155, "distance_per_rev", 3},
    {1159, "counts_per_360_q", 3}, {1163, "joystick_button_function 4, 5", -1},
}};
// clang-format on

const ItemName* ItemNameOf(int slot) {
    const int index = slot - kParamCount;
    if (index < 0 || index >= kUserDataItemCount) return nullptr;
    return &kItemNames[static_cast<size_t>(index)];
}

int SlotAxis(int slot) {
    if (const ItemName* item = ItemNameOf(slot)) return item->axis;
    if (slot < kFirstAxisParam || slot > kLastAxisParam) return -1;
    return (slot - kFirstAxisParam) / kAxisBlockStride;
}

// The panel row of a parameter, or null.
const ParamField* PanelField(int number) {
    if (number < kFirstAxisParam || number > kLastAxisParam) return nullptr;
    // Panel rows are looked up by their X number, so the number is folded back onto that block:
    // P137 is 87 past P050, 87 % 40 is 7, and the row is that of P057.
    const int x_number = kFirstAxisParam + (number - kFirstAxisParam) % kAxisBlockStride;
    for (const ParamField& field : ParamFields()) {
        if (field.number == x_number) return &field;
    }
    return nullptr;
}

// The set's own millimetres per count for the axis (its P058 block), else
// the board's.
float ResolutionOf(const ParamSet& set, int axis) {
    const int slot = AxisParam(kParamCountsPerMm, axis);
    if (!set.Has(slot)) return g_resolution[axis];
    const auto counts = static_cast<uint32_t>(set.values[static_cast<size_t>(slot)]);
    // A count of 0 would divide by zero, so it gives 0 mm; 2000 counts per mm gives 0.0005.
    return counts == 0 ? 0.0f : static_cast<float>(1.0 / static_cast<double>(counts));
}

// Reads the value directly, so the caller must know that the set holds it, as ShownValue checks
// first.
std::string ShownParam(const ParamSet& set, int number, DisplayUnits units) {
    const int32_t raw = set.values[static_cast<size_t>(number)];
    const ParamField* field = PanelField(number);
    if (field == nullptr || field->integer_display || units == DisplayUnits::AsStored) {
        return std::to_string(raw);
    }
    const int axis = SlotAxis(number);
    // The conversion reads the axis' resolution; lend it the set's own.
    const float board_resolution = g_resolution[axis];
    g_resolution[axis] = ResolutionOf(set, axis);
    const float shown = RawToDisplay(raw, axis, field->Kind(units));
    // Put back before anything else can convert with it; an early return above this line would
    // leave the program on the set's resolution.
    g_resolution[axis] = board_resolution;
    return FormatG(shown);
}

std::string Lower(std::string text) {
    // std::tolower needs an unsigned char value; a negative char would be undefined behaviour.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Quotes only where a comma, quote or line break would split the cell, and doubles inner quotes:
// a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string RawText(const std::optional<int32_t>& raw) {
    return raw ? std::to_string(*raw) : std::string();
}

}  // namespace

// On a refusal item keeps its old value; empty text succeeds and clears it.
bool ParseItemFilter(const std::string& text, std::optional<int>& item) {
    if (text.empty()) {
        item.reset();
        return true;
    }
    const bool prefixed = text[0] == 'P' || text[0] == 'p';
    // The whole text one whole number: "P05x" or "50.5" are refused.
    const char* first = text.data() + (prefixed ? 1 : 0);
    const char* last = text.data() + text.size();
    int number = -1;
    const auto [end, error] = std::from_chars(first, last, number);
    // A bare "P" leaves no digits and a number too big for int overflows, and from_chars reports
    // both as errors. The minus sign needs its own test because from_chars accepts it.
    if (error != std::errc() || end != last || first == last || *first == '-') return false;
    if (SlotOfNumber(number) < 0) return false;
    item = number;
    return true;
}

std::string ShownValue(const ParamSet& set, int slot, DisplayUnits units) {
    if (!set.Has(slot)) return {};
    if (IsUserItemSlot(slot)) return UserSlotText(slot, set.values[static_cast<size_t>(slot)]);
    return ShownParam(set, slot, units);
}

std::string NumberText(int number) {
    char text[16];
    std::snprintf(text, sizeof text, IsParamNumber(number) ? "P%03d" : "%d", number);
    return text;
}

std::string AxisText(int axis) { return IsAxis(axis) ? kAxisNames[axis] : ""; }

// The User Parameters dialog's label of a user-data item: the row of the
// item itself (all rows of its bits, joined), else the per-axis row nearest
// below it whose axis step lands on it.
std::string UserDialogLabel(int number, DisplayUnits units) {
    std::string joined;
    const UserLabelRow* per_axis = nullptr;
    for (const UserLabelRow& row : UserLabelRows()) {
        const char* text = row.text[static_cast<int>(units)];
        if (row.item == number && joined.find(text) == std::string::npos) {
            joined += (joined.empty() ? "" : ", ") + std::string(text);
        }
        // A row at item 1010 with step 4 would reach 1018 at offset 8, two steps on, which is axis
        // 2. At most four steps count, and offset 0 is left to the exact match above.
        const int offset = number - row.item;
        const bool lands =
            row.step > 0 && offset > 0 && offset % row.step == 0 && offset / row.step < kAxisCount;
        // Several per-axis rows can land on one number; the highest item wins, being the nearest
        // below.
        if (lands && (per_axis == nullptr || row.item > per_axis->item)) per_axis = &row;
    }
    if (!joined.empty()) return joined;
    return per_axis == nullptr ? std::string() : per_axis->text[static_cast<int>(units)];
}

std::string SlotName(int slot, DisplayUnits units) {
    if (const ItemName* item = ItemNameOf(slot)) {
        // The dialog's own label wins; the block's field name is the fallback, so an item is never
        // left nameless.
        const std::string label = UserDialogLabel(NumberOfSlot(slot), units);
        return label.empty() ? item->name : label;
    }
    const ParamField* field = PanelField(slot);
    return field == nullptr ? std::string() : field->Label(units);
}

// A row is made even where both sets lack the slot. An absent value is empty, so a slot held by
// one side alone counts as a difference and one missing from both does not.
std::vector<CompareRow> CompareSets(const ParamSet& a, const ParamSet& b, DisplayUnits units) {
    std::vector<CompareRow> rows;
    rows.reserve(kSetSlotCount);
    for (int slot = 0; slot < kSetSlotCount; ++slot) {
        CompareRow row;
        row.slot = slot;
        row.number = NumberOfSlot(slot);
        row.name = SlotName(slot, units);
        row.axis = SlotAxis(slot);
        row.raw_a = a.Get(slot);
        row.raw_b = b.Get(slot);
        row.shown_a = ShownValue(a, slot, units);
        row.shown_b = ShownValue(b, slot, units);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool RowPasses(const CompareRow& row, const CompareFilter& filter) {
    if (filter.only_differences && !row.Differs()) return false;
    if (filter.axis >= 0 && row.axis != filter.axis) return false;
    if (filter.text.empty()) return true;
    const std::string needle = Lower(filter.text);
    // One match among number, name and shown values is enough; raw values are not searched.
    for (const std::string& text : {NumberText(row.number), row.name, row.shown_a, row.shown_b}) {
        if (Lower(text).find(needle) != std::string::npos) return true;
    }
    return false;
}

std::vector<CompareRow> FilterRows(const std::vector<CompareRow>& rows,
                                   const CompareFilter& filter) {
    std::vector<CompareRow> passed;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(passed),
                 [&filter](const CompareRow& row) { return RowPasses(row, filter); });
    return passed;
}

// Only names and shown values go through CsvField, since the other cells are plain numbers or axis
// names. An absent raw value leaves its cell empty, so each line keeps seven cells.
std::string RowsCsv(const std::vector<CompareRow>& rows) {
    std::string csv = "Number,Name,Axis,A,B,Raw A,Raw B\r\n";
    for (const CompareRow& row : rows) {
        csv += NumberText(row.number) + "," + CsvField(row.name) + "," + AxisText(row.axis) + "," +
               CsvField(row.shown_a) + "," + CsvField(row.shown_b) + "," + RawText(row.raw_a) +
               "," + RawText(row.raw_b) + "\r\n";
    }
    return csv;
}

// Slots out of range or missing from B are passed over, so A's value stays; a slot that A lacks
// can be filled from B.
ParamSet MixSets(const ParamSet& a, const ParamSet& b, const std::vector<int>& slots_from_b) {
    ParamSet mixed = a;
    for (const int slot : slots_from_b) {
        if (slot >= 0 && slot < kSetSlotCount && b.Has(slot)) {
            mixed.Set(slot, b.values[static_cast<size_t>(slot)]);
        }
    }
    return mixed;
}

std::vector<BoardWrite> WritesOfSideA(const std::vector<CompareRow>& chosen) {
    std::vector<BoardWrite> writes;
    for (const CompareRow& row : chosen) {
        if (row.raw_a) writes.push_back({row.slot, *row.raw_a});
    }
    return writes;
}

std::string WritesText(const std::vector<CompareRow>& chosen) {
    std::string text;
    for (const CompareRow& row : chosen) {
        // The same test as in WritesOfSideA, so the confirmation lists exactly the rows that
        // become writes.
        if (!row.raw_a) continue;
        text += NumberText(row.number);
        if (!row.name.empty()) text += " " + row.name;
        if (row.axis >= 0) text += " (" + AxisText(row.axis) + ")";
        text += ": " + (row.shown_b.empty() ? std::string("-") : row.shown_b) + " -> " +
                row.shown_a + "\n";
    }
    return text;
}

namespace {
std::function<void()> g_board_written;
}  // namespace

// An empty function removes the link, and WriteToBoard then skips the call.
void SetBoardWrittenLink(std::function<void()> written) { g_board_written = std::move(written); }

void WriteToBoard(const std::vector<BoardWrite>& writes, const char* source) {
    HistorySource scope(source);
    bool user_data = false;
    for (const BoardWrite& write : writes) {
        const int number = NumberOfSlot(write.slot);
        if (IsParamNumber(number)) {
            // WriteChangedParam is given only the number, so the new value must be in the mirror
            // first.
            g_params[number] = write.value;
            WriteChangedParam(number);
        } else if (UserDataItem* row = FindUserDataItem(number)) {
            SetUserItemRaw(*row, write.value);
            WriteUserItem(*row);
            user_data = true;
        }
    }
    if (user_data) UnpackUserData();
    // P058 may be among the writes, so the resolution is renewed before the callback refreshes
    // anything that shows millimetres.
    RecomputeResolution();
    if (g_board_written) g_board_written();
}
