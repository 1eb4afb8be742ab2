// stagetune-cli from start to exit, as a script calls it in a loop: the
// process started, the driver opened, the versions read, the answer printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "bench/support/bench_main.h"

extern char** environ;

namespace {

// Runs the program once with its output thrown away; its exit status.
int RunOnce(char* const* argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunInfoJson(benchmark::State& state) {
    char program[] = CLI_PROGRAM;
    char info[] = "info";
    char json[] = "--json";
    char* argv[] = {program, info, json, nullptr};
    for (auto _ : state) {
        if (RunOnce(argv) != 0) {
            state.SkipWithError("stagetune-cli info --json did not end with status 0");
            break;
        }
    }
}

// A board of the program's own, and the board shared by every program (in
// the scratch runtime folder), as a user's programs find it.
void CliInfoJson(benchmark::State& state) {
    setenv("QBCSIM_PRIVATE", "1", 1);
    RunInfoJson(state);
}
void CliInfoJsonSharedBoard(benchmark::State& state) {
    setenv("QBCSIM_PRIVATE", "0", 1);
    RunInfoJson(state);
    setenv("QBCSIM_PRIVATE", "1", 1);
}
// Target: a median of at most 50 ms.
BENCHMARK(CliInfoJson)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(CliInfoJsonSharedBoard)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksInScratch(argc, argv, false); }
