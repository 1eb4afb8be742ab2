// The entry of the benchmarks of windows: an offscreen application, then the
// benchmarks in their private scratch folder.
#include <stdlib.h>

#include <QApplication>

#include "bench/support/bench_main.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    return RunBenchmarksInScratch(argc, argv, false);
}
