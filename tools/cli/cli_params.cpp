// The parameter subcommands: info, get and set.
#include <cstdio>
#include <optional>

#include "app/board_commands.h"
#include "controller/qbc140.h"
#include "params/params.h"
#include "tools/cli/cli_board.h"
#include "tools/cli/cli_commands.h"
#include "tools/cli/cli_values.h"

namespace {

// ---- Shared steps -----------------------------------------------------------

// "0x14003 (81923)"
std::string HexAndDecimal(uint32_t value) { return FormatText("0x%X (%u)", value, value); }

std::string Dotted(const uint8_t bytes[4]) {
    return FormatText("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// One parameter as get shows it: JSON fields and text cells.
struct ParamCells {
    Json json;
    TextRow row;
};

// The units decide the shape: without them a row has three cells (name, raw value, label), with
// them a fourth before the label. One get passes the same units for each parameter, so its rows
// line up.
ParamCells DescribeParam(int number, int32_t stored, std::optional<DisplayUnits> units) {
    const ShownParam shown = ShowParam(number, stored, units);
    ParamCells cells;
    cells.json["param"] = ParamName(number);
    cells.json["raw"] = stored;
    if (units) {
        cells.json["units"] = UnitsWord(*units);
        // A parameter with no value in these units keeps its "value" key, set to null, so a reader
        // of the JSON finds the same fields in each entry.
        cells.json["value"] = shown.value ? Json(*shown.value) : Json(nullptr);
    }
    cells.json["label"] = shown.label;
    cells.row = {ParamName(number), std::to_string(stored)};
    if (units) cells.row.push_back(shown.text);
    cells.row.push_back(shown.label);
    return cells;
}

// ---- info -------------------------------------------------------------------

void AddVersions(Outcome& outcome) {
    // All the answers start at zero, so a field that its call does not fill in is shown as 0 and
    // not as leftover memory.
    uint8_t firmware[4] = {};
    uint32_t hardware = 0, fpga = 0, serial = 0;
    uint8_t oe = 0;
    QBC_GetFirmwareVersion(0, firmware);
    QBC_GetHardwareVersion(0, &hardware);
    QBC_GetFpgaVersion(0, &fpga);
    QBC_GetSerialNumber(0, &serial);
    QBC_GetOeVersion(0, &oe);
    outcome.json["firmware"] = Dotted(firmware);
    outcome.json["hardware"] = hardware;
    outcome.json["fpga"] = fpga;
    outcome.json["serial"] = serial;
    outcome.json["oe"] = oe;
    outcome.rows.push_back({"Firmware", Dotted(firmware)});
    outcome.rows.push_back({"Hardware", HexAndDecimal(hardware)});
    outcome.rows.push_back({"FPGA", HexAndDecimal(fpga)});
    outcome.rows.push_back({"Serial number", std::to_string(serial)});
    outcome.rows.push_back({"OE", HexAndDecimal(oe)});
}

// ---- set ----------------------------------------------------------------------

struct Assignment {
    int number = 0;
    std::string value_text;
    // Both values are filled in by RunSet once the board is open; SplitAssignment sets only the
    // number and the text.
    int32_t old_value = 0;
    int32_t new_value = 0;
};

Refusal SplitAssignment(const std::string& text, Assignment& assignment) {
    // The split is at the first "=", so "P060=a=b" gives the value text "a=b". The value is not
    // judged here, because that is done later in the board's units.
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return Refusal{text + ": not an assignment (for example P060=20)"};
    }
    assignment.value_text = text.substr(equals + 1);
    return ParseParamName(text.substr(0, equals), assignment.number);
}

Outcome SetOutcome(const std::vector<Assignment>& assignments, bool flash) {
    Outcome outcome;
    outcome.json["params"] = Json::array();
    for (const Assignment& a : assignments) {
        // Judged by comparing old and new, so setting a parameter to the value it already has is
        // reported as unchanged.
        const bool written = a.old_value != a.new_value;
        outcome.json["params"].push_back({{"param", ParamName(a.number)},
                                          {"old", a.old_value},
                                          {"new", a.new_value},
                                          {"written", written}});
        outcome.rows.push_back({ParamName(a.number), std::to_string(a.old_value),
                                std::to_string(a.new_value), written ? "written" : "unchanged"});
    }
    outcome.json["flash"] = flash;
    if (flash) outcome.rows.push_back({"Saved to flash"});
    return outcome;
}

// The board part of "Save To Flash"; false when the board went away.
bool SaveToFlashIf(bool flash) {
    if (!flash) {
        // This call gives no result to pass on, so without --flash the answer is true.
        WriteParamsAndRecompute();
        return true;
    }
    return WriteParamsAndSaveToFlash();
}

}  // namespace

Outcome RunInfo(const CommonOptions& options) {
    BoardSession board(Access::Read, options.force, false);
    // A missing board does not end the command, since the driver's version can be shown without
    // one; any other failure does.
    if (board.failure() && board.failure()->status != kExitNoBoard) return *board.failure();
    const bool present = !board.failure();
    uint8_t driver[4] = {};
    QBC_GetDllVersion(driver);
    Outcome outcome;
    outcome.json["board"] = present ? "present" : "absent";
    outcome.json["driver"] = Dotted(driver);
    outcome.rows.push_back({"Board", present ? "present" : "absent"});
    outcome.rows.push_back({"Driver", Dotted(driver)});
    if (present) {
        AddVersions(outcome);
    } else {
        // The answer so far is kept along with the error: the driver line goes to standard output,
        // the reason to standard error.
        outcome.status = kExitNoBoard;
        outcome.error = board.failure()->error;
    }
    return outcome;
}

Outcome RunGet(const CommonOptions& options, const GetRequest& request) {
    // The two sides are equal when both --all and names are given, or neither is, and both cases
    // are refused.
    if (request.all == !request.params.empty()) {
        return Failure(kExitUsage, "get: name the parameters, or give --all");
    }
    if (!request.axis.empty() && !request.all) {
        return Failure(kExitUsage, "get: --axis goes with --all");
    }
    std::optional<DisplayUnits> units;
    if (Refusal refusal = UnitsOption(request.units, units)) return Refused(refusal);
    std::vector<int> numbers;
    if (!request.axis.empty()) {
        int axis = 0;
        if (Refusal refusal = ParseAxis(request.axis, axis)) return Refused(refusal);
        // The check above ensures that --all came with the axis, so the axis narrows it to one
        // block: numbers 50 up to 50 + kAxisBlockStride - 1, mapped to this axis by AxisParam.
        for (int n = 0; n < kAxisBlockStride; ++n) numbers.push_back(AxisParam(50 + n, axis));
    } else if (request.all) {
        for (int n = 0; n < kParamCount; ++n) numbers.push_back(n);
    }
    // With --all there are no names and this loop does nothing. Otherwise names keep their order,
    // and one given twice is shown twice.
    for (const std::string& name : request.params) {
        int number = 0;
        if (Refusal refusal = ParseParamName(name, number)) return Refused(refusal);
        numbers.push_back(number);
    }
    BoardSession board(Access::Read, options.force);
    if (board.failure()) return *board.failure();
    Outcome outcome;
    outcome.json["params"] = Json::array();
    for (int number : numbers) {
        // g_params is read only after the session has opened without failure.
        ParamCells cells = DescribeParam(number, g_params[number], units);
        outcome.json["params"].push_back(std::move(cells.json));
        outcome.rows.push_back(std::move(cells.row));
    }
    return outcome;
}

Outcome RunSet(const CommonOptions& options, const SetRequest& request) {
    if (request.assignments.empty()) return Failure(kExitUsage, "set: name what to set (P060=20)");
    std::optional<DisplayUnits> units;
    if (Refusal refusal = UnitsOption(request.units, units)) return Refused(refusal);
    // Sized in advance, so that entry i belongs to request i and the answer lists the assignments
    // in the order typed.
    std::vector<Assignment> assignments(request.assignments.size());
    for (size_t i = 0; i < assignments.size(); ++i) {
        if (Refusal refusal = SplitAssignment(request.assignments[i], assignments[i])) {
            return Refused(refusal);
        }
    }
    BoardSession board(Access::Write, options.force);
    if (board.failure()) return *board.failure();
    // Every value is checked (in the board's units) before any is written.
    for (Assignment& a : assignments) {
        // A refusal here leaves g_params untouched, because it is changed only in the loop after
        // this one. Of several assignments, either all go ahead or none does.
        if (Refusal refusal = ParseParamValue(a.number, a.value_text, units, a.new_value)) {
            return Refused(refusal);
        }
        // Taken before any assignment is applied, so a parameter named twice reports the same old
        // value in both entries.
        a.old_value = g_params[a.number];
    }
    // This changes only the copy in memory; SaveToFlashIf is what sends it to the board.
    for (const Assignment& a : assignments) g_params[a.number] = a.new_value;
    // A parameter named twice: the last value is the one written.
    for (Assignment& a : assignments) a.new_value = g_params[a.number];
    if (!SaveToFlashIf(request.flash)) return NoBoard();
    return SetOutcome(assignments, request.flash);
}
