// The scan: the whole conversion of a generated scene served from memory,
// with the raw file thrown away, standard output redirected or a terminal to
// draw the progress rows on; and, for comparison, the scan with the
// runtime's shortcuts off.
#include <benchmark/benchmark.h>

#include "bench/micro/bench_host.h"
#include "bench/micro/scene_text.h"
#include "convert/scene_scan.h"
#include "runtime/runtime.h"

namespace {

using runtime::ChannelMode;
using runtime::StringValue;

void BM_ScanScene(benchmark::State& state, bool terminal, bool shortcuts) {
  const bench::SceneText& scene = bench::scene_text();
  bench::BenchHost host(scene.bytes, terminal);
  runtime::Runtime rt(host, runtime::RuntimeOptions{runtime::kStringAreaBytes, shortcuts});
  const bool ran = bench::run_measured(state, [&] {
    rt.start();
    rt.console.clear_screen();
    for (auto _ : state) {
      rt.channels.open_channel(StringValue::literal("SCENE.POV"), ChannelMode::input, 1);
      rt.channels.open_channel(StringValue::literal("SCENE.raw"), ChannelMode::output, 2);
      convert::scan_scene(rt);
      rt.channels.close_channels({2});
      rt.channels.close_channels({1});
    }
    rt.console.flush();
  });
  if (!ran) return;
  const double triangles = static_cast<double>(state.iterations()) * static_cast<double>(scene.triangles);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(scene.bytes.size()));
  state.counters["ns/triangle"] = benchmark::Counter(
      triangles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  if (terminal) state.counters["frames"] = static_cast<double>(host.display_frames);
}
BENCHMARK_CAPTURE(BM_ScanScene, redirected, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanScene, terminal, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanScene, redirected_plain, false, false)->Unit(benchmark::kMillisecond);

}  // namespace
