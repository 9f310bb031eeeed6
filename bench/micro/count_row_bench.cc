// The count row the scan shows after every triangle: the cursor to row 3 and
// the count through the picture "########### triangles processed.", on the
// screen model of a terminal (drawn in batches) or to redirected output.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/micro/bench_host.h"
#include "runtime/console/screen_model.h"
#include "runtime/runtime.h"

namespace {

using runtime::Double;
using runtime::StringValue;

void BM_CountRow(benchmark::State& state, bool terminal) {
  bench::BenchHost host("", terminal);
  runtime::Runtime rt(host);
  const StringValue picture = StringValue::literal("########### triangles processed.");
  const bool ran = bench::run_measured(state, [&] {
    rt.start();
    rt.console.clear_screen();
    Double count = 0;
    for (auto _ : state) {
      count = rt.numbers.add(count, 1);
      rt.console.move_cursor(3, 1);
      rt.console.show_picture(picture, count);
    }
    rt.console.flush();
  });
  if (!ran) return;
  state.SetItemsProcessed(state.iterations());
  if (terminal) state.counters["frames"] = static_cast<double>(host.display_frames);
}
BENCHMARK_CAPTURE(BM_CountRow, terminal, true);
BENCHMARK_CAPTURE(BM_CountRow, redirected, false);

// The screen model alone, given the finished row: what is left of the count
// row once the picture is formatted.
void BM_ScreenModelCountRow(benchmark::State& state) {
  runtime::ScreenModel model(80, 25);
  model.take_over();
  model.clear();
  std::string row = "          1 triangles processed.";
  for (auto _ : state) {
    model.move_cursor(3, 1);
    model.show_text(row);
    model.end_line();
    benchmark::DoNotOptimize(model.cell(3, 11));
    model.mark_clean();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScreenModelCountRow);

}  // namespace
