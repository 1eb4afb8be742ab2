#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/param_set.h"
#include "params/units.h"

// Comparing two parameter sets (the board now, a parameter file, a stored
// snapshot or the board's state at a moment of its history): one row per
// parameter and user-data item, named and converted as the program shows
// it, filtered, exported, saved, and written to the board.

// A parameter filter as typed: "P050", "50" or "1125"; nothing for "".
// False for any other text.
bool ParseItemFilter(const std::string& text, std::optional<int>& item);

struct CompareRow {
    int slot = 0;
    int number = 0;    // P number 0..511 or user-data item 1000..1163
    std::string name;  // the program's label, or "" when it has none
    int axis = -1;     // -1 when the value belongs to no axis
    std::optional<int32_t> raw_a, raw_b;
    std::string shown_a, shown_b;  // in the main window's units; "" when absent

    bool Differs() const { return raw_a != raw_b; }
};

struct CompareFilter {
    bool only_differences = true;
    int axis = -1;     // -1: every axis (rows of no axis too)
    std::string text;  // matched, case-blind, against number, name and values
};

// Every slot of the two sets, in slot order, converted for `units`: each
// side's encoder resolution comes from its own P058 block, so a file from
// another machine is shown in its own millimetres.
std::vector<CompareRow> CompareSets(const ParamSet& a, const ParamSet& b, DisplayUnits units);
bool RowPasses(const CompareRow& row, const CompareFilter& filter);
std::vector<CompareRow> FilterRows(const std::vector<CompareRow>& rows,
                                   const CompareFilter& filter);

// A slot's value as the rows show it ("" when the set lacks it).
std::string ShownValue(const ParamSet& set, int slot, DisplayUnits units);
// "P050" for a parameter, "1125" for a user-data item.
std::string NumberText(int number);
// "X", "Y", "Z", "Q", "Zoom", or "".
std::string AxisText(int axis);
// The program's name for a parameter or item ("" when it has none).
std::string SlotName(int slot, DisplayUnits units);

// The rows as CSV: a header line, then one line per row.
std::string RowsCsv(const std::vector<CompareRow>& rows);

// Set A with the given slots taken from B (where B holds them).
ParamSet MixSets(const ParamSet& a, const ParamSet& b, const std::vector<int>& slots_from_b);

// A value of set A for each chosen row that A holds.
struct BoardWrite {
    int slot;
    int32_t value;
};
std::vector<BoardWrite> WritesOfSideA(const std::vector<CompareRow>& chosen);
// The confirmation's text: one line per write, "P050 P (X): 1200 -> 1500".
std::string WritesText(const std::vector<CompareRow>& chosen);

// What a restore tells when the board holds the values already.
inline constexpr const char* kNothingToRestoreText = "The board already holds these values.";

// Writes the values through the panel's "Apply" path (the mirror, then each
// parameter that differs from the board, logged "Setting param..."), user
// data into the flash user area without a commit; the history names the
// writes after `source`.
void WriteToBoard(const std::vector<BoardWrite>& writes, const char* source);

// What the windows above are told after WriteToBoard: the main window
// installs its panel refresh at its start (so its fields show the written
// values, and its next "Apply" does not write the old ones back) and
// removes it when it ends.
void SetBoardWrittenLink(std::function<void()> written);
