// The motion subcommands: home, goto, stop and status.
#include <signal.h>

#include <cmath>
#include <csignal>
#include <cstdio>

#include "app/board_commands.h"
#include "app/readouts.h"
#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/move_status.h"
#include "controller/qbc140.h"
#include "controller/status_bits.h"
#include "homing/auto_home.h"
#include "infra/clock.h"
#include "params/params.h"
#include "params/typed_value.h"
#include "tools/cli/cli_board.h"
#include "tools/cli/cli_commands.h"
#include "tools/cli/cli_values.h"

namespace {

// The main window's tick: the period at which moves and the auto-home
// sequencer are advanced and watched.
constexpr uint32_t kTickMs = 10;
constexpr const char* kCaller = "stagetune-cli";
constexpr int kLiveLatchMode = 1;

// A signal handler may safely write only this kind of object while ordinary code reads it. It is
// set once and never cleared, so after one signal each later check of Interrupted() answers true.
volatile std::sig_atomic_t g_interrupted = 0;

// The handler does nothing but raise the flag, because stopping an axis, taking a lock or printing
// is not allowed inside a signal handler. The polling loops below see the flag at their next pass
// and do that work in ordinary code.
void OnInterrupt(int) { g_interrupted = 1; }

bool Interrupted() { return g_interrupted != 0; }

// Lengths in the units asked for: millimetres unless inches.
DisplayUnits LengthUnits(const std::string& text, Refusal& refusal) {
    DisplayUnits units = DisplayUnits::Millimetre;
    // An empty text leaves the refusal as the caller passed it, so callers hand in a fresh one and
    // test it before they use the units.
    if (!text.empty()) refusal = ParseUnits(text, units);
    return units;
}

double ShownLength(int32_t counts, int axis, DisplayUnits units) {
    const UnitKind kind =
        units == DisplayUnits::Inch ? UnitKind::CountsAsInch : UnitKind::CountsAsMm;
    return ShortestDouble(RawToDisplay(counts, axis, kind));
}

// A length as the window's readouts show it: "%.5f" in inches, "%.4f" in mm.
std::string LengthText(double value, DisplayUnits units) {
    return units == DisplayUnits::Inch ? FormatText("%.5f", value) : FormatText("%.4f", value);
}

// The names of the bits of `value` that a table names.
std::vector<std::string> BitNames(uint32_t value, std::span<const StatusBitName> table) {
    std::vector<std::string> names;
    for (const StatusBitName& entry : table) {
        // A bit that no table entry names is dropped, so a non-zero value can still give an empty
        // list. This is why the status JSON carries the raw numbers beside the names.
        if (value & entry.bit) names.emplace_back(entry.name);
    }
    return names;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    // The separator goes in only once there is text before it: "active" and "moving" give "active,
    // moving". An empty list gives "-", which keeps its column filled.
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text.empty() ? "-" : text;
}

void Append(std::vector<std::string>& to, std::vector<std::string> more) {
    for (std::string& word : more) to.push_back(std::move(word));
}

// An axis' error bits by name, with its encoder errors (X..Q).
std::vector<std::string> AxisErrors(const MoveStatus& status, int axis) {
    std::vector<std::string> errors = BitNames(status.axisError[axis], kAxisErrorLights);
    // The counter status is looked up for stage axes only; another axis reports nothing beyond its
    // own error bits.
    if (IsStageAxis(axis))
        Append(errors, BitNames(status.counterStatus[axis], kCounterStatusLights));
    return errors;
}

// What stopped a move of the axis: its errors and the system's faults.
std::vector<std::string> AxisFaults(const MoveStatus& status, int axis) {
    std::vector<std::string> faults = AxisErrors(status, axis);
    // The system status belongs to the whole board, so these names are the same whichever axis is
    // asked about.
    Append(faults, BitNames(status.systemStatus, kSystemFaultNames));
    return faults;
}

// "active", "moving", "in position" and the limits made.
std::vector<std::string> AxisState(uint32_t bits) {
    // The bits are tested independently, so one axis can show several words at once, such as
    // "active, in position".
    std::vector<std::string> state;
    if (bits & QBC_AXIS_ACTIVE) state.emplace_back("active");
    if (bits & QBC_AXIS_MOVE_RUNNING) state.emplace_back("moving");
    if (bits & QBC_AXIS_IN_POSITION) state.emplace_back("in position");
    Append(state, BitNames(bits, kAxisStatusLights));
    return state;
}

// ---- A move, watched to its end ---------------------------------------------

enum class MoveEnd { Done, Fault, Timeout, Interrupted };

struct MoveWatch {
    // Done is the starting value, so each path that ends a watch in another way must overwrite it
    // before returning.
    MoveEnd end = MoveEnd::Done;
    int32_t peak_lag = 0;  // the following error of largest magnitude, counts
    // The last status read, from which AddMoveResult takes the names of the faults.
    MoveStatus status;
};

void TrackLag(int axis, MoveWatch& watch) {
    int32_t lag = 0;
    if (QBC_GetAxisLag(0, axis, &lag) != 1) return;
    // Magnitudes are compared but the signed value is kept: samples of 3, -7 and 5 leave -7. llabs
    // works in a wider type, so even the lowest 32-bit value has a magnitude. A failed read has
    // already returned and leaves the peak alone.
    if (std::llabs(lag) > std::llabs(watch.peak_lag)) watch.peak_lag = lag;
}

// Polls once per tick until the move is done, faults, runs out of time or is interrupted. The
// following error is sampled before the status, so the pass that sees the end still counts toward
// the peak; a spike between two ticks is not seen.
MoveWatch WatchMove(int axis, uint32_t timeout_ms) {
    MoveWatch watch;
    const uint64_t deadline = TickCount64() + timeout_ms;
    for (;;) {
        TrackLag(axis, watch);
        bool done = false, fault = false;
        // When the status cannot be had, this pass gives no verdict and the loop tries again at
        // the next tick, with the deadline still bounding the wait.
        if (CncGetMoveStatus(false, done, fault, watch.status, AxisBit(axis), kCaller)) {
            // A fault outranks done when both are reported, so a faulted move is not counted as
            // having reached its target.
            if (fault) watch.end = MoveEnd::Fault;
            if (fault || done) return watch;
        }
        // This comes after the status check, so a move that finishes in the very pass where the
        // time runs out still counts as done. Even a timeout of 0 would get one check.
        if (Interrupted() || TickCount64() >= deadline) {
            // Giving up on the watch also ends the motion, but of the watched axis only. Both
            // error texts that AddMoveResult writes for this path say "stopped".
            QBC_StopAxis(0, axis);
            watch.end = Interrupted() ? MoveEnd::Interrupted : MoveEnd::Timeout;
            return watch;
        }
        SleepMs(kTickMs);
    }
}

// The move's end in the outcome: reached or not, its peak following error,
// and why it did not reach its target.
void AddMoveResult(const MoveWatch& watch, int axis, DisplayUnits units,
                   const std::string& timeout_ms, Outcome& outcome) {
    const bool reached = watch.end == MoveEnd::Done;
    const double peak = ShownLength(watch.peak_lag, axis, units);
    outcome.json["reached"] = reached;
    outcome.json["peak_following_error"] = {{"counts", watch.peak_lag}, {"value", peak}};
    // Fault names go into the JSON even for a move that reached its target; only the error text
    // below is kept for the failures.
    outcome.json["faults"] = AxisFaults(watch.status, axis);
    outcome.rows.push_back({kAxisNames[axis], reached ? "in position" : "not in position",
                            "peak following error " + LengthText(peak, units) + " " +
                                UnitsWord(units) + " (" + std::to_string(watch.peak_lag) +
                                " counts)"});
    if (reached) return;
    // Status and error are set together: the status becomes the exit code, while failed() looks at
    // the error text alone.
    outcome.status = kExitDiffers;
    const std::string name = kAxisNames[axis];
    switch (watch.end) {
        case MoveEnd::Fault:
            outcome.error =
                name + ": the move ended on a fault: " + Joined(AxisFaults(watch.status, axis));
            break;
        case MoveEnd::Timeout:
            outcome.error = name + ": not in position within " + timeout_ms + " ms: stopped";
            break;
        // Only an interrupt gets here, since Done has returned above.
        default: outcome.error = name + ": interrupted: stopped"; break;
    }
}

// ---- Status -----------------------------------------------------------------

// The axis' live position in counts, as the window reads it; the window's
// start-up puts latch 0 of X..Q in its live mode, and until a window has run
// on this board it is not, so the axis' counter is read instead.
int32_t LivePositionCounts(int axis) {
    // Starting from the live mode means that an axis outside the stage axes, or a mode that could
    // not be read, falls through to ReadAxisCounts. Only a successful read of some other mode
    // selects the counter.
    int mode = kLiveLatchMode;
    if (IsStageAxis(axis) && QBC_GetLatchMode(0, axis, 0, &mode) == 1 && mode != kLiveLatchMode) {
        int32_t counts = 0;
        QBC_GetAxisPosValue(0, axis, &counts);
        return counts;
    }
    return ReadAxisCounts(axis);
}

// One axis' line of the status, read now.
void AddAxisStatus(const MoveStatus& status, int axis, DisplayUnits units, Outcome& outcome) {
    const int32_t counts = LivePositionCounts(axis);
    int32_t lag = 0;
    QBC_GetAxisLag(0, axis, &lag);
    // The shown position goes through RelativeCounts while "counts" stays as read, so the two need
    // not be plain conversions of each other.
    const double position = ShownLength(RelativeCounts(axis, counts), axis, units);
    const std::vector<std::string> state = AxisState(status.axisStatus[axis]);
    const std::vector<std::string> errors = AxisErrors(status, axis);
    outcome.json["axes"].push_back({{"axis", kAxisNames[axis]},
                                    {"position", position},
                                    {"units", UnitsWord(units)},
                                    {"counts", counts},
                                    {"following_error", lag},
                                    {"status", status.axisStatus[axis]},
                                    {"error", status.axisError[axis]},
                                    {"state", state},
                                    {"errors", errors}});
    // The six cells must keep the order of the heading row that StatusSample pushes first, because
    // the columns are matched by position alone.
    outcome.rows.push_back({kAxisNames[axis], LengthText(position, units), std::to_string(counts),
                            std::to_string(lag), Joined(state), Joined(errors)});
}

Outcome StatusSample(DisplayUnits units) {
    MoveStatus status;
    bool done = false, fault = false;
    // One call fetches the status and error bits of all axes, but positions and following errors
    // are read axis by axis afterwards, so a sample of a moving stage is not a single instant. The
    // done and fault answers are not used here.
    if (!CncGetMoveStatus(false, done, fault, status, kAllAxesMask, kCaller)) return BoardBusy();
    Outcome outcome;
    const std::vector<std::string> system = BitNames(status.systemStatus, kSystemStatusLights);
    outcome.json["system"] = {{"status", status.systemStatus}, {"faults", system}};
    outcome.json["axes"] = Json::array();
    outcome.rows.push_back({"Axis", std::string("Position (") + UnitsWord(units) + ")", "Counts",
                            "Following (counts)", "State", "Errors"});
    for (int axis = 0; axis < kAxisCount; ++axis) AddAxisStatus(status, axis, units, outcome);
    // The two blank cells carry the names over to the fifth column, under "State".
    outcome.rows.push_back(
        {"System", FormatText("0x%02X", status.systemStatus), "", "", Joined(system)});
    return outcome;
}

// ---- Home -------------------------------------------------------------------

Refusal HomeAxesMask(const std::vector<std::string>& names, uint8_t& mask) {
    // The mask can be used only when no refusal comes back, since a bad name leaves it half built.
    // Naming an axis twice sets the same bit again and changes nothing.
    mask = 0;
    for (const std::string& name : names) {
        int axis = 0;
        if (Refusal refusal = ParseAxis(name, axis)) return refusal;
        if (!IsStageAxis(axis)) return Refusal{name + ": auto home runs on X, Y, Z and Q"};
        mask |= AxisBit(axis);
    }
    if (names.empty()) mask = kStageAxesMask;
    return {};
}

// "home: X HOME_STAGE_RETURNING" on standard error at each change of stage.
void ReportStages(int8_t shown[kStageAxisCount]) {
    // The caller keeps `shown` between calls, so a stage is printed once when it changes and not
    // at each tick. A stage that starts and ends between two calls is not printed. Standard error
    // is used so that JSON on standard output stays parseable.
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (!IsAxisInAutoHomeRun(axis) || shown[axis] == g_homing_status[axis]) continue;
        shown[axis] = g_homing_status[axis];
        std::fprintf(stderr, "home: %s %s\n", kAxisNames[axis], HomingStageName(shown[axis]));
    }
}

Refusal CheckEnabled(uint8_t asked, uint8_t enabled) {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        // Only axes that were asked for can be refused, and the first one missing from the enabled
        // mask is the one named.
        if ((asked & AxisBit(axis)) && !(enabled & AxisBit(axis))) {
            return Refusal{std::string(kAxisNames[axis]) +
                           ": not enabled for auto home (Homing Enabled)"};
        }
    }
    return {};
}

// The main window's tick, without the window: false when interrupted or
// out of time before the run ended.
bool AdvanceHomeToItsEnd(uint32_t timeout_ms) {
    // No stage has been shown yet; -1 makes a first stage of 0 or above count as a change, so the
    // stage each axis starts in is printed before the first tick.
    int8_t shown[kStageAxisCount] = {-1, -1, -1, -1};
    ReportStages(shown);
    const uint64_t deadline = TickCount64() + timeout_ms;
    // A fault also ends the run and gives true; HomeOutcome then tells it apart from success.
    // Cancelling after false is left to the caller.
    while (!HomingFinished() && !AutoHomeFaulted()) {
        if (Interrupted() || TickCount64() >= deadline) return false;
        SleepMs(kTickMs);
        // The sequencer moves on only when it is ticked, so this loop must keep calling it for the
        // run to get anywhere.
        AutoHomeTimer();
        ReportStages(shown);
    }
    return true;
}

// Reads the homing globals as the run left them, so it is meant to be called after
// AdvanceHomeToItsEnd has returned true. Axes that took no part are left out of the answer.
Outcome HomeOutcome() {
    Outcome outcome;
    outcome.json["axes"] = Json::array();
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (!IsAxisInAutoHomeRun(axis)) continue;
        const bool homed = g_axis_homed[axis];
        outcome.json["axes"].push_back({{"axis", kAxisNames[axis]},
                                        {"homed", homed},
                                        {"stage", HomingStageName(g_homing_status[axis])},
                                        {"zero_counts", g_offset[axis]}});
        outcome.rows.push_back({kAxisNames[axis], homed ? "homed" : "not homed",
                                "zero " + std::to_string(g_offset[axis])});
    }
    outcome.json["failed"] = AutoHomeFailed();
    if (AutoHomeFailed()) outcome.status = kExitDiffers;
    // The fault is tested first, so its message wins when the run both faulted and failed.
    if (AutoHomeFaulted())
        outcome.error = "auto home stopped on a fault (see the log)";
    else if (AutoHomeFailed())
        outcome.error = "auto home failed: an axis found no zero";
    return outcome;
}

}  // namespace

// Once this has run, these signals no longer end the process by themselves: a command stops early
// only where it polls Interrupted().
void CatchInterrupts() {
    // The flags stay zero, so SA_RESTART is off and a blocking call cut short by a signal may
    // return early, which lets a waiting loop notice the flag sooner.
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

Outcome RunHome(const CommonOptions& options, const HomeRequest& request) {
    uint8_t asked = 0;
    // Names and timeout are parsed before the board is opened, so a mistyped command never touches
    // it.
    if (Refusal refusal = HomeAxesMask(request.axes, asked)) return Refused(refusal);
    uint32_t timeout_ms = 0;
    if (Refusal refusal = ParseMilliseconds("--timeout", request.timeout_ms, timeout_ms)) {
        return Refused(refusal);
    }
    BoardSession board(Access::Write, options.force);
    if (board.failure()) return *board.failure();
    uint8_t enabled = 0;
    if (!IsAutoHomeEnabled(enabled)) return Failure(kExitDiffers, "No axes enabled for auto home");
    // Only axes named by the user must each be enabled. With no names, the mask covers all stage
    // axes and goes to AutoHome without this check.
    if (!request.axes.empty()) {
        if (Refusal refusal = CheckEnabled(asked, enabled)) return Refused(refusal);
    }
    if (!AutoHome(asked)) return Failure(kExitDiffers, "Auto Home Failed");
    // The lock is needed to start the run, not to watch it; holding it through the wait would keep
    // other programs out until homing ended.
    board.ReleaseLock();
    if (!AdvanceHomeToItsEnd(timeout_ms)) {
        CancelAutoHome();
        return Failure(kExitDiffers, Interrupted() ? "interrupted: auto home cancelled"
                                                   : "auto home did not end in time: cancelled");
    }
    return HomeOutcome();
}

Outcome RunGoto(const CommonOptions& options, const GotoRequest& request) {
    int axis = 0;
    if (Refusal refusal = ParseAxis(request.axis, axis)) return Refused(refusal);
    Refusal units_refusal;
    const DisplayUnits units = LengthUnits(request.units, units_refusal);
    if (units_refusal) return Refused(units_refusal);
    uint32_t timeout_ms = 0;
    if (Refusal refusal = ParseMilliseconds("--timeout", request.timeout_ms, timeout_ms)) {
        return Refused(refusal);
    }
    // Only the form of the number is checked here, since its range depends on the board's
    // resolution. Passing this check is also what makes the later dereference of ReadTypedNumber
    // valid.
    if (!ReadTypedNumber(request.target))
        return Refused(Refusal{request.target + ": not a target"});
    if (!request.vel_percent.empty() && !ReadTypedNumber(request.vel_percent)) {
        return Refused(Refusal{"--vel " + request.vel_percent + ": not a percentage"});
    }
    BoardSession board(Access::Write, options.force);
    if (board.failure()) return *board.failure();
    // In the board's resolution and velocity scale, before anything moves.
    const std::optional<int32_t> counts = TypedTargetCounts(request.target, axis, units);
    if (!counts) return Refused(Refusal{request.target + ": beyond the axis' 32-bit range"});
    std::optional<int32_t> percent;
    if (!request.vel_percent.empty()) {
        // The velocity scale is used only after the session has opened. A refused percentage
        // returns before the velocity is set or the move started.
        percent = TypedVelocityPercent(request.vel_percent, g_vel_scale);
        if (!percent) {
            return Refused(Refusal{"--vel " + request.vel_percent +
                                   ": not a velocity percentage the board takes"});
        }
        SetAxisVelocityPercent(axis, static_cast<uint32_t>(*percent));
    }
    // The move gets the result of BoardTarget, while "target_counts" in the answer reports the
    // typed target's counts before that step.
    GotoTarget(axis, BoardTarget(axis, *counts));
    board.ReleaseLock();

    Outcome outcome;
    outcome.json["axis"] = kAxisNames[axis];
    outcome.json["target"] = *ReadTypedNumber(request.target);
    outcome.json["units"] = UnitsWord(units);
    outcome.json["target_counts"] = *counts;
    // Without the wait, the command returns as soon as the move is started: no peak, no faults and
    // no timeout, and nothing here stops the axis later.
    if (!request.wait) {
        outcome.rows.push_back({kAxisNames[axis], "started", "target " + request.target});
        return outcome;
    }
    AddMoveResult(WatchMove(axis, timeout_ms), axis, units, request.timeout_ms, outcome);
    return outcome;
}

Outcome RunStop(const CommonOptions& options, const StopRequest& request) {
    // -1 stands for no axis named, which makes the loop below stop every axis.
    int axis = -1;
    if (!request.axis.empty()) {
        if (Refusal refusal = ParseAxis(request.axis, axis)) return Refused(refusal);
    }
    // A stop only ends motion: it is never refused for another program, and
    // it does not wait for "UFC_LOCK", as the window's "Stop" does not.
    BoardVersionTexts versions;
    if (std::optional<Outcome> failure = OpenBoardFor(Access::Read, options.force, versions)) {
        return *failure;
    }
    Outcome outcome;
    outcome.json["stopped"] = Json::array();
    for (int a = 0; a < kAxisCount; ++a) {
        if (axis >= 0 && a != axis) continue;
        QBC_StopAxis(0, a);
        outcome.json["stopped"].push_back(kAxisNames[a]);
        outcome.rows.push_back({kAxisNames[a], "stopped"});
    }
    return outcome;
}

Outcome RunStatus(const CommonOptions& options, const StatusRequest& request) {
    Refusal units_refusal;
    const DisplayUnits units = LengthUnits(request.units, units_refusal);
    if (units_refusal) return Refused(units_refusal);
    uint32_t watch_ms = 0;
    // Leaving out the option keeps the period at 0, which means a single sample.
    if (!request.watch_ms.empty()) {
        if (Refusal refusal = ParseMilliseconds("--watch", request.watch_ms, watch_ms)) {
            return Refused(refusal);
        }
    }
    BoardSession board(Access::Read, options.force);
    if (board.failure()) return *board.failure();
    // Released before sampling, so a long watch does not hold the lock from one sample to the
    // next.
    board.ReleaseLock();
    if (watch_ms == 0) return StatusSample(units);
    // One sample after the other until interrupted: text blocks apart by a
    // blank line, or one JSON document per line.
    while (!Interrupted()) {
        const Outcome sample = StatusSample(units);
        // A failed sample ends the watch, and its error becomes the command's own.
        if (sample.failed()) return sample;
        // dump() without an indent gives one line, so the newline ends the document. AlignedText
        // already ends its last row with a newline, so the one added here makes the blank line.
        const std::string text =
            options.json ? sample.json.dump() + "\n" : AlignedText(sample.rows) + "\n";
        std::fputs(text.c_str(), stdout);
        // Without the flush, a program reading through a pipe would get samples late and in
        // bursts.
        std::fflush(stdout);
        SleepMs(watch_ms);
    }
    // The samples are already printed, so an empty outcome adds nothing to the output and leaves a
    // success status.
    return Outcome{};
}
