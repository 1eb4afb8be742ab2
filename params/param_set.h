#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controller/param_mirror.h"
#include "controller/user_data.h"
#include "params/param_file.h"

// A parameter set as one source gives it: the board (every parameter and
// item), or a parameter file (the lines it sets). Items are kept in the
// order of the user data item table.
struct ParamSet {
    std::array<std::optional<int32_t>, kParamCount> params{};
    std::array<std::optional<UserDataItem>, kUserDataItemCount> items{};
};

// The mirror and the item table as last read from the board.
ParamSet MirrorParamSet();

// Collects what a parameter file sets (a later line wins) and the lines the
// reader did not take.
class ParamSetSink : public ParamFileSink {
public:
    void SetParam(int number, int32_t value) override;
    void SetUserItem(const UserDataItem& row) override;
    void Skipped(const char* line) override;

    const ParamSet& set() const { return set_; }
    // Skipped lines other than the five version lines a saved file starts with.
    const std::vector<std::string>& bad_lines() const { return bad_lines_; }
    // How many P000..P511 and user data lines were taken.
    int taken() const { return taken_; }
    // The firmware word of the file's "Firmware Version" line, when it has one.
    std::optional<uint32_t> firmware_word() const { return firmware_word_; }

private:
    ParamSet set_;
    std::optional<uint32_t> firmware_word_;
    std::vector<std::string> bad_lines_;
    int taken_ = 0;
};

// The table index of a user data item number, or -1.
int UserItemIndex(int item);

// Whether two rows of the same item hold the same value.
bool SameUserItemValue(const UserDataItem& a, const UserDataItem& b);

// The value of an item as a parameter file of "UserOutputFormat" 0 writes it.
std::string UserItemText(const UserDataItem& row);
