// The parameter-file subcommands: save, load and diff.
#include <cstdio>
#include <optional>

#include "app/board_commands.h"
#include "controller/board_connection.h"
#include "controller/user_data.h"
#include "motion/goto_memory.h"
#include "params/param_file.h"
#include "params/param_set.h"
#include "params/params.h"
#include "tools/cli/cli_board.h"
#include "tools/cli/cli_commands.h"
#include "tools/cli/cli_values.h"

namespace {

// ---- files --------------------------------------------------------------------

// A parameter file read with the reader's rules into a set. A file with a
// line the reader would skip (beside the version lines a saved file starts
// with), or with no parameter line at all, is refused.
std::optional<Outcome> ReadParamSet(const std::string& path, ParamSetSink& sink, FILE** kept) {
    // The sink is filled by the check itself, so a caller gets the parsed values without a second
    // pass. With kept given, success hands over an open stream that the caller has to get closed;
    // on a refusal, or with kept null, the stream is closed here.
    std::string reason;
    FILE* stream = OpenParamFileForReading(path, reason);
    if (stream == nullptr) return Failure(kExitRefused, path + ": " + reason);
    ParseParamLines(stream, sink);
    std::optional<Outcome> refusal;
    if (!sink.bad_lines().empty()) {
        std::string line = sink.bad_lines().front();
        // Cuts the line ends so that the message stays on one line. For a line of nothing but line
        // ends the search gives npos, and npos + 1 wraps to 0, which empties the text.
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
    // The parse has used up the stream; without this the next reader would start at its end and
    // find no lines.
    std::rewind(stream);
    *kept = stream;
    return std::nullopt;
}

// The fence parameters of X..Q, which a save opens on the board.
struct FenceParams {
    // The second index is 0 for the plus fence and 1 for the minus fence; KeepFences and
    // RestoreFences both rely on it.
    int32_t values[kStageAxisCount][2] = {};
};

FenceParams KeepFences() {
    // Copies from the g_params mirror, so the board's state has to be read before, as BoardSession
    // does by default.
    FenceParams kept;
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        kept.values[axis][0] = g_params[AxisParam(kParamFencePlus, axis)];
        kept.values[axis][1] = g_params[AxisParam(kParamFenceMinus, axis)];
    }
    return kept;
}

void RestoreFences(const FenceParams& kept) {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        // Uses StoreParam instead of assigning to g_params, because the values have to go back to
        // the board and not just to the mirror.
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
    // A missing value becomes JSON null. With units the object gains "value", which is itself null
    // when the parameter has no converted number; without units only "raw" is there.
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
        const std::optional<int32_t> a = reference.Get(number);
        const std::optional<int32_t> b = subject.Get(number);
        // The comparison runs from the reference's side. A parameter the reference lacks is
        // skipped even if the subject has it, while one that only the subject lacks is a
        // difference, because an empty optional is unequal to a filled one. With 20 against
        // nothing a row shows the value and "-"; with nothing against 20 there is no row.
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

// An item's value as a JSON number.
Json ItemValue(int slot, int32_t raw) {
    // A set keeps each item as a raw int32_t, whatever its kind. Putting the raw value into a
    // local copy of the item gives it back as the byte, integer or float it stands for, without
    // touching g_user_data_items.
    UserDataItem row = UserItemOfSlot(slot);
    SetUserItemRaw(row, raw);
    switch (row.kind) {
        case UserDataKind::Byte: return row.byte_value;
        case UserDataKind::Int32: return row.int_value;
        case UserDataKind::Float: return ShortestDouble(row.float_value);
    }
    return nullptr;
}

void AddItemDifferences(const ParamSet& reference, const ParamSet& subject, Outcome& outcome) {
    // User data items take the slots from kParamCount up to kSetSlotCount, behind the parameters.
    // The slot is only an index; the name shown comes from NumberOfSlot. The rule for missing
    // values is the same as for parameters.
    for (int slot = kParamCount; slot < kSetSlotCount; ++slot) {
        const std::optional<int32_t> a = reference.Get(slot);
        const std::optional<int32_t> b = subject.Get(slot);
        if (!a || a == b) continue;
        const std::string name = "P" + std::to_string(NumberOfSlot(slot));
        const std::string b_text = b ? UserSlotText(slot, *b) : "-";
        outcome.json["differences"].push_back(
            {{"param", name},
             {"label", "user data"},
             {"reference", {{"raw", ItemValue(slot, *a)}}},
             {"subject", b ? Json{{"raw", ItemValue(slot, *b)}} : Json(nullptr)}});
        outcome.rows.push_back({name, UserSlotText(slot, *a), b_text, "user data"});
    }
}

Outcome DiffOutcome(const ParamSet& reference, const ParamSet& subject, const DiffSides& sides) {
    Outcome outcome;
    outcome.json["reference"] = sides.reference_name;
    outcome.json["subject"] = sides.subject_name;
    outcome.json["units"] = sides.units ? UnitsWord(*sides.units) : "raw";
    // Created before the comparison so that equal sides give an empty array in the JSON and not a
    // missing key.
    outcome.json["differences"] = Json::array();
    outcome.rows.push_back({"Param", sides.reference_name, sides.subject_name, "Label"});
    AddParamDifferences(reference, subject, sides, outcome);
    AddItemDifferences(reference, subject, outcome);
    const bool equal = outcome.json["differences"].empty();
    outcome.json["equal"] = equal;
    // The heading row went in before the result was known; it is taken out again so that equal
    // sides print no table. Otherwise the status becomes kExitDiffers, which lets a script tell
    // the two cases apart.
    if (equal) {
        outcome.rows.clear();
    } else {
        outcome.status = kExitDiffers;
    }
    return outcome;
}

// Two files are compared without a board: the conversions of the units go
// through the second file's own parameters, user data (the stepper scale)
// and firmware version.
void MirrorFromFile(const ParamSetSink& file) {
    const ParamSet& set = file.set();
    for (int number = 0; number < kParamCount; ++number) {
        // Only values the file holds are copied; a parameter it lacks keeps what g_params had
        // before.
        if (set.Has(number)) g_params[number] = set.values[static_cast<size_t>(number)];
    }
    for (UserDataItem& row : g_user_data_items) {
        const int slot = SlotOfNumber(row.item);
        if (set.Has(slot)) SetUserItemRaw(row, set.values[static_cast<size_t>(slot)]);
    }
    // The derived state is rebuilt once the raw values are in place. Done earlier, the resolutions
    // and the stepper scale would come from the old values, and the converted numbers of the diff
    // would be wrong.
    UnpackUserData();
    if (file.firmware_word()) g_total_fwversion = *file.firmware_word();
    RecomputeResolution();
    LoadGotoMemory();  // the stepper scale, from the user data
}

}  // namespace

Outcome RunSave(const CommonOptions& options, const std::string& file) {
    // Read access does not look at the instance markers, so force has no effect on this session.
    BoardSession board(Access::Read, options.force);
    if (board.failure()) return *board.failure();
    // The file holds the fences open, as "Save To File" writes them; the
    // board gets its own fences back, so a save changes nothing on it.
    const FenceParams fences = KeepFences();
    const std::optional<std::string> failure = SaveParamFileTo(file);
    // Comes before the test of failure, so the fences are put back after a failed save as well.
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
    // The whole file is checked before its first value goes to the board: a bad line near the end
    // refuses the load instead of leaving the board half loaded.
    if (std::optional<Outcome> refusal = ReadParamSet(request.file, sink, &stream)) {
        return *refusal;
    }
    // Reads the rewound stream a second time, now into the board; the sink of the first pass
    // served for the check and the line count.
    ReadParamFile(stream);  // closes it
    RecomputeResolution();
    // Comes after the load so that the flash receives the new values. When it fails the loaded
    // values are already on the board, although the outcome is a failure.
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
    // The units are checked first, so a wrong word is refused before a file is opened.
    if (Refusal refusal = UnitsOption(request.units, sides.units)) return Refused(refusal);
    ParamSetSink reference;
    // The null pointer lets ReadParamSet close the file, since only the parsed set is needed here.
    if (std::optional<Outcome> refusal = ReadParamSet(request.file, reference, nullptr)) {
        return *refusal;
    }
    if (!request.second_file.empty()) {
        ParamSetSink subject;
        if (std::optional<Outcome> refusal = ReadParamSet(request.second_file, subject, nullptr)) {
            return *refusal;
        }
        // Overwrites the global mirror with the file's values. This path returns without opening a
        // board session, so the mirror does not stand for a connected board here.
        MirrorFromFile(subject);
        return DiffOutcome(reference.set(), subject.set(), sides);
    }
    // Opened only after the reference file was accepted: a file that is refused costs no access to
    // the board.
    BoardSession board(Access::Read, options.force);
    if (board.failure()) return *board.failure();
    // The session's constructor has just read the board's state, and this set is taken from that
    // mirror while the lock is still held.
    return DiffOutcome(reference.set(), MirrorParamSet(), sides);
}
