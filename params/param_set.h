#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controller/param_set.h"
#include "controller/user_data.h"
#include "params/param_file.h"

// Parameter sets from the reader and the mirror, in the one flat set of
// slots (controller/param_set.h).

// The mirror and the item table as last read from the board.
ParamSet MirrorParamSet();

// Collects what a parameter file sets (a later line wins), its version
// lines and the lines the reader did not take.
class ParamSetSink : public ParamFileSink {
public:
    void SetParam(int number, int32_t value) override;
    void SetUserItem(const UserDataItem& row) override;
    void Skipped(const char* line, SkipReason why) override;

    // The values, and every line that does not start with "P" as the set's
    // version lines (the header a saved file starts with).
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

// The value of an item as a parameter file of "UserOutputFormat" 0 writes it.
std::string UserItemText(const UserDataItem& row);
// The same for the raw 32 bits of a user-data slot.
std::string UserSlotText(int slot, int32_t raw);
