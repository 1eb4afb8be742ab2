// stagetune-cli: the board from scripts. One subcommand per call; data on
// standard output (aligned text, or JSON with --json), one-line errors on
// standard error, and an exit status a script can test (see the man page).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "controller/board_history.h"
#include "controller/driver_trace.h"
#include "infra/command_line.h"
#include "tools/cli/cli_board.h"
#include "tools/cli/cli_commands.h"

namespace {

constexpr const char* kProgram = "stagetune-cli";

// The version and the licence, as every program of the package shows them
// (CLI11 adds the last line end).
std::string VersionLines() {
    std::string text = VersionText(kProgram);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// What the chosen subcommand runs.
using Command = std::function<Outcome()>;

// The parser and the fields it fills live together because CLI11 keeps references to the fields
// from the definition of an option until the parse. The commands hold a reference to this object
// as well, so it has to stay in place until the chosen command has run.
struct Cli {
    CLI::App app{"Configures, tests and diagnoses the motion-controller board from scripts.",
                 kProgram};
    CommonOptions common;
    // Empty until the parse has chosen a subcommand; require_subcommand(1) in main makes sure that
    // a successful parse fills it.
    Command command;

    GetRequest get;
    SetRequest set;
    std::string save_file;
    LoadRequest load;
    DiffRequest diff;
    HomeRequest home;
    GotoRequest go;
    StopRequest stop;
    StatusRequest status;
    HistoryRequest history;
    RestoreRequest restore;
};

// --json on every subcommand; --force on those that write or move.
CLI::App* Subcommand(Cli& cli, const char* name, const char* description, Command command,
                     bool writes = false) {
    CLI::App* sub = cli.app.add_subcommand(name, description);
    // Bound to the same field as the program's own --json, so the flag works before the subcommand
    // and after it.
    sub->add_flag("--json", cli.common.json, "Answers with one JSON document on standard output");
    // Elsewhere --force is not defined, so giving it to a reading subcommand is a usage error
    // instead of being silently ignored.
    if (writes) {
        sub->add_flag("--force", cli.common.force,
                      "Writes or moves also while another program of the family runs");
    }
    // Only remembers the command. It runs in main after the parse, when interrupts are caught and
    // the history source is set, and outside the try block that handles errors of the command
    // line.
    sub->callback([&cli, command] { cli.command = command; });
    return sub;
}

void AddUnits(CLI::App* sub, std::string& units, const char* what) {
    // The type name only changes the help text. Other words pass the parse and are left to the
    // subcommand to refuse, as RunDiff does through UnitsOption.
    sub->add_option("--units", units, what)->type_name("mm|in");
}

void DefineParamCommands(Cli& cli) {
    Subcommand(cli, "info", "Shows the board's versions and serial number, and whether it answers",
               [&cli] { return RunInfo(cli.common); });

    // The command captures cli by reference: its request is still empty at this point and is read
    // only after the parse has filled it.
    CLI::App* get = Subcommand(cli, "get", "Shows parameters: raw, and converted with --units",
                               [&cli] { return RunGet(cli.common, cli.get); });
    get->add_option("params", cli.get.params, "Parameters, e.g. P058 P059");
    get->add_flag("--all", cli.get.all, "Every parameter (of the axis' block with --axis)");
    get->add_option("--axis", cli.get.axis, "With --all: the block of X, Y, Z, Q or Zoom");
    AddUnits(get, cli.get.units, "Shows values converted as the panel shows them");

    CLI::App* set = Subcommand(
        cli, "set", "Sets parameters as the panel's \"Apply\" does (only changed values written)",
        [&cli] { return RunSet(cli.common, cli.set); }, true);
    // A required option left out makes the parse fail, so the subcommand is not started without it
    // and the program ends with kExitUsage.
    set->add_option("assignments", cli.set.assignments, "Assignments, e.g. P060=20")->required();
    set->add_flag("--flash", cli.set.flash, "Then saves to flash, as \"Save To Flash\" does");
    AddUnits(set, cli.set.units, "Takes values in these units, as the panel converts them");

    CLI::App* save = Subcommand(cli, "save", "Saves the board's parameters to a .par file",
                                [&cli] { return RunSave(cli.common, cli.save_file); });
    save->add_option("file", cli.save_file, "The file (replaced when it exists)")->required();

    CLI::App* load = Subcommand(
        cli, "load", "Loads a .par file into the board (user data not committed without --flash)",
        [&cli] { return RunLoad(cli.common, cli.load); }, true);
    load->add_option("file", cli.load.file, "The file")->required();
    load->add_flag("--flash", cli.load.flash, "Then saves to flash, as \"Save To Flash\" does");

    CLI::App* diff =
        Subcommand(cli, "diff", "Shows where the board (or a second file) differs from a .par file",
                   [&cli] { return RunDiff(cli.common, cli.diff); });
    diff->add_option("file", cli.diff.file, "The file compared with")->required();
    // Not required; when it is left out the field stays empty, which RunDiff takes as the board.
    diff->add_option("second", cli.diff.second_file, "A second file instead of the board");
    AddUnits(diff, cli.diff.units, "Shows values converted as the panel shows them");
}

void DefineHistoryCommands(Cli& cli) {
    // RunHistory takes no common options because it opens no board. Its --json still counts, since
    // main reads that flag when it prints the outcome.
    CLI::App* history =
        Subcommand(cli, "history", "Lists the board history: the changes, then the snapshots",
                   [&cli] { return RunHistory(cli.history); });
    history->add_option("--since", cli.history.since, "Only from this local time on")
        ->type_name("DATE");
    history->add_option("--board", cli.history.board, "Only the board of this serial number")
        ->type_name("SERIAL");

    // Marked as writing, which gives it --force; RunRestore passes the flag on to its write
    // session.
    CLI::App* restore = Subcommand(
        cli, "restore", "Writes a snapshot's values back to the board, as \"Restore\" does",
        [&cli] { return RunRestore(cli.common, cli.restore); }, true);
    // Kept as text here; SnapshotToRestore turns it into a number and refuses what is none, so
    // that error is a refusal and not a usage error.
    restore->add_option("snapshot", cli.restore.snapshot, "The snapshot's number (see history)")
        ->required();
    restore->add_flag("--flash", cli.restore.flash,
                      "Then saves to flash, as \"Save To Flash\" does");
}

void DefineMotionCommands(Cli& cli) {
    CLI::App* home = Subcommand(
        cli, "home", "Runs the auto-home sequence to its end, progress on standard error",
        [&cli] { return RunHome(cli.common, cli.home); }, true);
    home->add_option("axes", cli.home.axes, "Axes X, Y, Z, Q (default: every enabled axis)");
    // The help shows the field's own initial value, 600000, so changing the default in HomeRequest
    // changes the help with it.
    home->add_option("--timeout", cli.home.timeout_ms, "Cancels after so many ms")
        ->capture_default_str();

    CLI::App* go = Subcommand(
        cli, "goto", "Moves an axis to a target relative to its zero",
        [&cli] { return RunGoto(cli.common, cli.go); }, true);
    go->add_option("axis", cli.go.axis, "X, Y, Z, Q or Zoom")->required();
    go->add_option("target", cli.go.target, "Target in mm (in inches with --units in)")->required();
    go->add_option("--vel", cli.go.vel_percent, "Velocity in percent of the nominal");
    go->add_flag("--wait", cli.go.wait,
                 "Waits for in-position or a fault and tells the peak following error");
    go->add_option("--timeout", cli.go.timeout_ms, "With --wait: stops after so many ms")
        ->capture_default_str();
    AddUnits(go, cli.go.units, "Units of the target");

    // Not marked as writing although it acts on axes, so it has no --force option.
    CLI::App* stop = Subcommand(cli, "stop", "Stops an axis, or every axis",
                                [&cli] { return RunStop(cli.common, cli.stop); });
    stop->add_option("axis", cli.stop.axis, "X, Y, Z, Q or Zoom (default: every axis)");

    CLI::App* status =
        Subcommand(cli, "status", "Shows positions, following errors and status bits",
                   [&cli] { return RunStatus(cli.common, cli.status); });
    status->add_option("--watch", cli.status.watch_ms, "Shows it again every so many ms");
    AddUnits(status, cli.status.units, "Units of the positions");
}

// One line for any error of the command line.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    // Line ends have become spaces by now, so one at the end goes too: "a\nb\n" turns into "a b".
    // A text of spaces only becomes empty, as npos + 1 is 0.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool IsSubcommand(CLI::App& app, const std::string& name) {
    // The empty filter asks for every subcommand defined; without an argument CLI11 would return
    // only those the parse has met.
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->check_name(name)) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because it may take the trace options out of argc and argv, and the driver calls
    // to be traced follow later. A negative result means to go on; another one is the exit status
    // to end with.
    if (int status = StartProgramDriverTrace(kProgram, &argc, argv); status >= 0) return status;
    Cli cli;
    cli.app.set_version_flag("--version", VersionLines(), std::string(kVersionOption.description));
    cli.app.set_help_flag("-h,--help", std::string(kHelpOption.description));
    cli.app.add_flag("--json", cli.common.json,
                     "Answers with one JSON document on standard output");
    // Taken out of the command line before the parse; named here for the help.
    std::string unused_trace_file;
    bool unused_flag = false;
    cli.app
        .add_option("--trace", unused_trace_file,
                    "Writes every driver call to FILE (the driver call trace)")
        ->type_name("FILE");
    cli.app.add_flag("--trace-json", unused_flag, "Writes the driver call trace as JSON lines");
    cli.app.add_flag("--trace-no-polls", unused_flag,
                     "Leaves the readout polls out of the driver call trace");
    // Exactly one subcommand: neither an empty command line nor two subcommands in one call pass
    // the parse.
    cli.app.require_subcommand(1);
    DefineParamCommands(cli);
    DefineMotionCommands(cli);
    DefineHistoryCommands(cli);
    // Has to follow the three Define functions, since it reaches only subcommands that exist
    // already.
    for (CLI::App* sub : cli.app.get_subcommands({})) {
        sub->set_help_flag("-h,--help", std::string(kHelpOption.description));
    }
    try {
        cli.app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return cli.app.exit(done);  // --help, --version
    } catch (const CLI::ParseError& error) {
        // Before a subcommand there is no option but --json, --help and --version.
        int first = 1;
        while (first < argc && std::string(argv[first]) == "--json") ++first;
        std::string line = UsageError(kProgram, OneLine(error.what()));
        // The parser's own message is replaced only when that first word is itself wrong, being an
        // unknown option or no subcommand. For "get --bogus" the word is a valid subcommand and
        // the parser's text stays, as it does when no word is left.
        if (first < argc && argv[first][0] == '-') {
            line = UnknownOptionError(kProgram, argv[first]);
        } else if (first < argc && !IsSubcommand(cli.app, argv[first])) {
            line = UsageError(kProgram, std::string(argv[first]) + ": no such subcommand");
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        return kExitUsage;
    }
    CatchInterrupts();
    // Every write of a subcommand is the tool's in the board history, the
    // window's own scopes inside it (".par load", "Save To Flash") giving
    // only their snapshots.
    HistorySource history_source(kProgram);
    const Outcome outcome = cli.command();
    PrintOutcome(outcome, cli.common.json);
    // The sessions of save, load, diff and restore end inside the command, so their lock is
    // released before the driver closes. Does nothing when no board was opened, as after a diff of
    // two files.
    CloseBoardIfOpen();
    return outcome.status;
}
