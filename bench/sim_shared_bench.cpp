// The simulated board as programs share it: a driver call through the
// shared state and its lock, the same call through the driver call trace,
// and a qbcsim-ctl command from start to exit.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "bench/support/bench_main.h"
#include "controller/qbc140.h"
#include "sim/qbcsim.h"
#include "tests/support/test_env.h"

extern "C" int qbctrace_start(const char* path, int json, int polls);
extern "C" void qbctrace_stop(void);
extern char** environ;

namespace {

using PosValueFn = int (*)(int, int, int32_t*);

// The driver's own entry point, behind the trace this program links first.
PosValueFn Untraced() {
    static void* driver = dlopen("libqbc140.so", RTLD_NOW | RTLD_NOLOAD);
    return reinterpret_cast<PosValueFn>(dlsym(driver, "QBC_GetAxisPosValue"));
}

void BM_SharedBoardCall(benchmark::State& state) {
    PosValueFn call = Untraced();
    int32_t value = 0;
    for (auto _ : state) {
        call(0, 0, &value);
        benchmark::DoNotOptimize(value);
    }
    state.counters["shared"] = qbcsim_board_shared();
}
BENCHMARK(BM_SharedBoardCall)->Repetitions(9)->ReportAggregatesOnly(true);

// Every call also steps the board through the servo steps that passed.
void BM_SharedBoardCallWhileMoving(benchmark::State& state) {
    PosValueFn call = Untraced();
    QBC_SetAxisVel(0, 1, 100);  // a slow move that outlasts the run
    QBC_SetAxisPos(0, 1, 300000);
    int32_t value = 0;
    for (auto _ : state) {
        call(0, 1, &value);
        benchmark::DoNotOptimize(value);
    }
    QBC_StopAxis(0, 1);
}
BENCHMARK(BM_SharedBoardCallWhileMoving)->Repetitions(9)->ReportAggregatesOnly(true);

// The same call, traced as a line into a file.
void BM_TracedSharedBoardCall(benchmark::State& state) {
    const std::string trace = testenv::Root() + "/bench-trace.log";
    qbctrace_start(trace.c_str(), 0, 1);
    int32_t value = 0;
    for (auto _ : state) {
        QBC_GetAxisPosValue(0, 0, &value);
        benchmark::DoNotOptimize(value);
    }
    qbctrace_stop();
}
BENCHMARK(BM_TracedSharedBoardCall)->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.1);

void BM_QbcsimCtlCommand(benchmark::State& state) {
    char program[] = QBCSIM_CTL_PROGRAM;
    char command[] = "where";
    char* argv[] = {program, command, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("qbcsim-ctl failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_QbcsimCtlCommand)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksInScratch(argc, argv, true, true); }
