/*
 * Sets up the scratch environment before the driver opens and removes it after the driver closes.
 * The choice of a shared board is made in between, ahead of QBC_OpenDrv; an unrecognized argument
 * skips the benchmarks and returns 1.
 */
#include "bench/support/bench_main.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "tests/support/test_env.h"

int RunBenchmarksInScratch(int argc, char** argv, bool open_board, bool shared_board) {
    testenv::SetUpProcessEnvironment();
    if (shared_board) unsetenv("QBCSIM_PRIVATE");
    if (open_board) {
        QBC_OpenDrv();
        IsQBCBoardLoaded(true);
    }
    benchmark::Initialize(&argc, argv);
    int result = benchmark::ReportUnrecognizedArguments(argc, argv) ? 1 : 0;
    if (result == 0) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (open_board) QBC_CloseDrv();
    testenv::TearDownProcessEnvironment();
    return result;
}
