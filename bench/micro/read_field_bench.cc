// The per-field path: end_of_input, select_input, read_field and
// end_statement on channel 1, as the scan makes them for every field, over a
// generated scene served from memory.
#include <benchmark/benchmark.h>

#include "bench/micro/bench_host.h"
#include "bench/micro/scene_text.h"
#include "runtime/runtime.h"

namespace {

using runtime::ChannelMode;
using runtime::StringValue;

void BM_ReadField(benchmark::State& state) {
  const bench::SceneText& scene = bench::scene_text();
  // The host views these bytes without copying; they stay valid because scene_text() keeps its
  // scene in a static. With false there is no display and standard output is no console.
  bench::BenchHost host(scene.bytes, false);
  runtime::Runtime rt(host);
  double fields = 0;
  const bool ran = bench::run_measured(state, [&] {
    rt.start();
    StringValue field;
    for (auto _ : state) {
      // Opening and closing are timed too: each iteration needs the reopening to put the host back
      // at the scene's first byte.
      rt.channels.open_channel(StringValue::literal("SCENE.POV"), ChannelMode::input, 1);
      while (rt.channels.end_of_input(1) == 0) {
        rt.channels.select_input(1);
        field = rt.channels.read_field();
        rt.channels.end_statement();
        benchmark::DoNotOptimize(field.bytes().data());
        // Sums over all iterations, to match the total time the rate counters divide by.
        ++fields;
      }
      rt.channels.close_channels({1});
    }
  });
  // An ended run is already marked as skipped, and its partial count would give false rates.
  if (!ran) return;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(scene.bytes.size()));
  state.counters["fields"] = benchmark::Counter(fields, benchmark::Counter::kIsRate);
  // Inverting the rate gives seconds per field: 2,000,000 fields in 0.1 s make 5e-8, that is 50
  // ns.
  state.counters["ns/field"] =
      benchmark::Counter(fields, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ReadField)->Unit(benchmark::kMillisecond);

}  // namespace
