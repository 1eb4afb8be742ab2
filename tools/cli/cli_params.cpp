// The parameter subcommands: info, get, set, save, load and diff.
#include <cstdio>
#include <optional>

#include "app/board_commands.h"
#include "controller/qbc140.h"
#include "params/param_file.h"
#include "params/param_set.h"
#include "params/params.h"
#include "tools/cli/cli_board.h"
#include "tools/cli/cli_commands.h"
#include "tools/cli/cli_values.h"

namespace {

// ---- Shared steps -----------------------------------------------------------

// An optional units word: nothing given means the stored integers.
Refusal UnitsOption(const std::string& text, std::optional<DisplayUnits>& units) {
    if (text.empty()) return {};
    DisplayUnits parsed = DisplayUnits::AsStored;
    if (Refusal refusal = ParseUnits(text, parsed)) return refusal;
    units = parsed;
    return {};
}

// "0x14003 (81923)"
std::string HexAndDecimal(uint32_t value) { return FormatText("0x%X (%u)", value, value); }

std::string Dotted(const uint8_t bytes[4]) {
    return FormatText("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// One parameter as get and diff show it: JSON fields and text cells.
struct ParamCells {
    Json json;
    TextRow row;
};

ParamCells DescribeParam(int number, int32_t stored, std::optional<DisplayUnits> units) {
    const ShownParam shown = ShowParam(number, stored, units);
    ParamCells cells;
    cells.json["param"] = ParamName(number);
    cells.json["raw"] = stored;
    if (units) {
        cells.json["units"] = UnitsWord(*units);
        cells.json["value"] = shown.value ? Json(*shown.value) : Json(nullptr);
    }
    cells.json["label"] = shown.label;
    cells.row = {ParamName(number), std::to_string(stored)};
    if (units) cells.row.push_back(shown.text);
    cells.row.push_back(shown.label);
    return cells;
}

}  // namespace

namespace {

// ---- info -------------------------------------------------------------------

void AddVersions(Outcome& outcome) {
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
    int32_t old_value = 0;
    int32_t new_value = 0;
};

Refusal SplitAssignment(const std::string& text, Assignment& assignment) {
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
        WriteParamsAndRecompute();
        return true;
    }
    return WriteParamsAndSaveToFlash();
}

// ---- files --------------------------------------------------------------------

// A parameter file read with the reader's rules into a set. A file with a
// line the reader would skip (beside the version lines a saved file starts
// with), or with no parameter line at all, is refused.
std::optional<Outcome> ReadParamSet(const std::string& path, ParamSetSink& sink, FILE** kept) {
    std::string reason;
    FILE* stream = OpenParamFileForReading(path, reason);
    if (stream == nullptr) return Failure(kExitRefused, path + ": " + reason);
    ParseParamLines(stream, sink);
    std::optional<Outcome> refusal;
    if (!sink.bad_lines().empty()) {
        std::string line = sink.bad_lines().front();
        line.erase(line.find_last_not_of("\r\n") + 1);
        refusal = Failure(kExitRefused,
                          path + ": not a parameter file: the line \"" + line + "\" is not valid");
    } else if (sink.taken() == 0) {
        refusal = Failure(kExitRefused, path + ": not a parameter file: no parameter lines");
    }
    if (refusal || kept == nullptr) {
        std::fclose(stream);
        return refusal;
    }
    std::rewind(stream);
    *kept = stream;
    return std::nullopt;
}

// The fence parameters of X..Q, which a save opens on the board.
struct FenceParams {
    int32_t values[kStageAxisCount][2] = {};
};

FenceParams KeepFences() {
    FenceParams kept;
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        kept.values[axis][0] = g_params[AxisParam(kParamFencePlus, axis)];
        kept.values[axis][1] = g_params[AxisParam(kParamFenceMinus, axis)];
    }
    return kept;
}

void RestoreFences(const FenceParams& kept) {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        StoreParam(AxisParam(kParamFencePlus, axis), kept.values[axis][0]);
        StoreParam(AxisParam(kParamFenceMinus, axis), kept.values[axis][1]);
    }
}

// ---- diff ---------------------------------------------------------------------

struct DiffSides {
    std::string reference_name;
    std::string subject_name;
    std::optional<DisplayUnits> units;
};

Json SideJson(int number, const std::optional<int32_t>& value, std::optional<DisplayUnits> units) {
    if (!value) return nullptr;
    Json side = {{"raw", *value}};
    if (units) {
        const ShownParam shown = ShowParam(number, *value, units);
        side["value"] = shown.value ? Json(*shown.value) : Json(nullptr);
    }
    return side;
}

std::string SideText(int number, const std::optional<int32_t>& value,
                     std::optional<DisplayUnits> units) {
    if (!value) return "-";
    return ShowParam(number, *value, units).text;
}

void AddParamDifferences(const ParamSet& reference, const ParamSet& subject, const DiffSides& sides,
                         Outcome& outcome) {
    for (int number = 0; number < kParamCount; ++number) {
        const std::optional<int32_t>& a = reference.params[number];
        const std::optional<int32_t>& b = subject.params[number];
        if (!a || a == b) continue;
        const std::string label = ShowParam(number, *a, sides.units).label;
        outcome.json["differences"].push_back({{"param", ParamName(number)},
                                               {"label", label},
                                               {"reference", SideJson(number, a, sides.units)},
                                               {"subject", SideJson(number, b, sides.units)}});
        outcome.rows.push_back({ParamName(number), SideText(number, a, sides.units),
                                SideText(number, b, sides.units), label});
    }
}

void AddItemDifferences(const ParamSet& reference, const ParamSet& subject, Outcome& outcome) {
    for (int index = 0; index < kUserDataItemCount; ++index) {
        const std::optional<UserDataItem>& a = reference.items[index];
        const std::optional<UserDataItem>& b = subject.items[index];
        if (!a || (b && SameUserItemValue(*a, *b))) continue;
        const std::string name = "P" + std::to_string(a->item);
        const std::string b_text = b ? UserItemText(*b) : "-";
        outcome.json["differences"].push_back(
            {{"param", name},
             {"label", "user data"},
             {"reference", {{"raw", UserItemText(*a)}}},
             {"subject", b ? Json{{"raw", b_text}} : Json(nullptr)}});
        outcome.rows.push_back({name, UserItemText(*a), b_text, "user data"});
    }
}

Outcome DiffOutcome(const ParamSet& reference, const ParamSet& subject, const DiffSides& sides) {
    Outcome outcome;
    outcome.json["reference"] = sides.reference_name;
    outcome.json["subject"] = sides.subject_name;
    outcome.json["units"] = sides.units ? UnitsWord(*sides.units) : "raw";
    outcome.json["differences"] = Json::array();
    outcome.rows.push_back({"Param", sides.reference_name, sides.subject_name, "Label"});
    AddParamDifferences(reference, subject, sides, outcome);
    AddItemDifferences(reference, subject, outcome);
    const bool equal = outcome.json["differences"].empty();
    outcome.json["equal"] = equal;
    if (equal) {
        outcome.rows.clear();
    } else {
        outcome.status = kExitDiffers;
    }
    return outcome;
}

// Two files are compared without a board: the conversions of the units go
// through the second file's own parameters.
void MirrorFromSet(const ParamSet& set) {
    for (int number = 0; number < kParamCount; ++number) {
        if (set.params[number]) g_params[number] = *set.params[number];
    }
    RecomputeResolution();
}

}  // namespace

Outcome RunInfo(const CommonOptions& options) {
    BoardSession board(Access::Read, options.force, false);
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
        outcome.status = kExitNoBoard;
        outcome.error = board.failure()->error;
    }
    return outcome;
}

Outcome RunGet(const CommonOptions& options, const GetRequest& request) {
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
        for (int n = 0; n < kAxisBlockStride; ++n) numbers.push_back(AxisParam(50 + n, axis));
    } else if (request.all) {
        for (int n = 0; n < kParamCount; ++n) numbers.push_back(n);
    }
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
        if (Refusal refusal = ParseParamValue(a.number, a.value_text, units, a.new_value)) {
            return Refused(refusal);
        }
        a.old_value = g_params[a.number];
    }
    for (const Assignment& a : assignments) g_params[a.number] = a.new_value;
    // A parameter named twice: the last value is the one written.
    for (Assignment& a : assignments) a.new_value = g_params[a.number];
    if (!SaveToFlashIf(request.flash)) return NoBoard();
    return SetOutcome(assignments, request.flash);
}

Outcome RunSave(const CommonOptions& options, const std::string& file) {
    BoardSession board(Access::Read, options.force);
    if (board.failure()) return *board.failure();
    // The file holds the fences open, as "Save To File" writes them; the
    // board gets its own fences back, so a save changes nothing on it.
    const FenceParams fences = KeepFences();
    const std::optional<std::string> failure = SaveParamFileTo(file);
    RestoreFences(fences);
    if (failure) return Failure(kExitRefused, file + ": " + *failure);
    Outcome outcome;
    outcome.json["file"] = file;
    outcome.json["saved"] = true;
    outcome.rows.push_back({"Saved", file});
    return outcome;
}

Outcome RunLoad(const CommonOptions& options, const LoadRequest& request) {
    BoardSession board(Access::Write, options.force);
    if (board.failure()) return *board.failure();
    ParamSetSink sink;
    FILE* stream = nullptr;
    if (std::optional<Outcome> refusal = ReadParamSet(request.file, sink, &stream)) {
        return *refusal;
    }
    ReadParamFile(stream);  // closes it
    RecomputeResolution();
    if (request.flash && !WriteParamsAndSaveToFlash()) return NoBoard();
    Outcome outcome;
    outcome.json["file"] = request.file;
    outcome.json["lines"] = sink.taken();
    outcome.json["flash"] = request.flash;
    outcome.rows.push_back({"Loaded", request.file});
    outcome.rows.push_back({"Lines", std::to_string(sink.taken())});
    if (request.flash) outcome.rows.push_back({"Saved to flash"});
    return outcome;
}

Outcome RunDiff(const CommonOptions& options, const DiffRequest& request) {
    DiffSides sides{request.file, request.second_file.empty() ? "board" : request.second_file, {}};
    if (Refusal refusal = UnitsOption(request.units, sides.units)) return Refused(refusal);
    ParamSetSink reference;
    if (std::optional<Outcome> refusal = ReadParamSet(request.file, reference, nullptr)) {
        return *refusal;
    }
    if (!request.second_file.empty()) {
        ParamSetSink subject;
        if (std::optional<Outcome> refusal = ReadParamSet(request.second_file, subject, nullptr)) {
            return *refusal;
        }
        MirrorFromSet(subject.set());
        return DiffOutcome(reference.set(), subject.set(), sides);
    }
    BoardSession board(Access::Read, options.force);
    if (board.failure()) return *board.failure();
    return DiffOutcome(reference.set(), MirrorParamSet(), sides);
}
