// The watch window's layout on one resize, offscreen: the cells, "OK" and
// the choice list placed, and the font fitted by measuring "00000.00000" at
// up to 192 font heights (a cell no height reaches measures them all).
#include <benchmark/benchmark.h>

#include "diag/watch_window.h"

namespace {

void LayoutOnResize(benchmark::State& state) {
    WatchWindow window;
    window.show();  // a shown window lays itself out on every resize
    const QSize sizes[] = {QSize(state.range(0), state.range(1)),
                           QSize(state.range(0) + 7, state.range(1) + 5)};
    int next = 0;
    for (auto _ : state) {
        window.resize(sizes[next]);  // the resize lays the window out
        next = 1 - next;
        benchmark::DoNotOptimize(window.Layout().font_height);
    }
    state.counters["font"] = window.Layout().font_height;
}
// A small window, a large one, and one no font height fills.
BENCHMARK(LayoutOnResize)
    ->Args({560, 300})
    ->Args({1600, 900})
    ->Args({9000, 4000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
