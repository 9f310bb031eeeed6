// The benchmark's report, bench/report.py, on a folder of measurements made
// up so that every figure it prints is known: which way the ratios against
// cp, the floor, the yardstick and awk go, which targets it calls met (on the
// typical scenes and the hard shapes), the instructions per triangle and the
// system calls.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kBench = std::string(FACETUP_SOURCE_DIR) + "/bench";

// Scene, bytes, triangles, command, median seconds, peak KiB. At 20 MB
// facetup to a file takes 0.025 s in its middle round, 0.0125 s and 0.05 s in
// the others (kFileRounds), and the pane 1.1 × that in each round: the ratios
// against the peers spread, the pane's ratio lies on its target; 0.32 × the
// floor misses its target. At 200 MB it takes 1 s: 0.5 × the floor, met,
// 4 × awk, missed; the pane at 1.2 × misses too, and its peak memory lies
// 20 % above the 20 MB run's. Of the two hard shapes, measured without cat,
// facetup's null run or the pane, the long names meet 5 × awk, the long
// fields miss it, and their peak memory passes 8 MiB. Every other command
// takes its median time in each of three rounds.
const char* const kResults =
    "20M\t20000000\t200000\tcat\t0.005\t1500\n"
    "20M\t20000000\t200000\tcp\t0.01\t1800\n"
    "20M\t20000000\t200000\tfloor\t0.008\t1900\n"
    "20M\t20000000\t200000\tfloor-mib\t0.006\t1900\n"
    "20M\t20000000\t200000\tyardstick\t0.05\t5000\n"
    "20M\t20000000\t200000\tawk\t0.4\t2000\n"
    "20M\t20000000\t200000\tnull\t0.02\t2500\n"
    "20M\t20000000\t200000\tfile\t0.025\t2500\n"
    "20M\t20000000\t200000\ttmux\t0.0275\t2500\n"
    "200M\t200000000\t2000000\tcat\t0.05\t1500\n"
    "200M\t200000000\t2000000\tcp\t0.08\t1800\n"
    "200M\t200000000\t2000000\tfloor\t0.5\t1900\n"
    "200M\t200000000\t2000000\tyardstick\t0.5\t5000\n"
    "200M\t200000000\t2000000\tawk\t4\t2000\n"
    "200M\t200000000\t2000000\tnull\t0.5\t2500\n"
    "200M\t200000000\t2000000\tfile\t1\t2500\n"
    "200M\t200000000\t2000000\ttmux\t1.2\t3000\n"
    "long-names/20M\t20000000\t80000\tcp\t0.01\t1800\n"
    "long-names/20M\t20000000\t80000\tfloor\t0.01\t1900\n"
    "long-names/20M\t20000000\t80000\tyardstick\t0.04\t5000\n"
    "long-names/20M\t20000000\t80000\tawk\t0.4\t2000\n"
    "long-names/20M\t20000000\t80000\tfile\t0.08\t2600\n"
    "long-fields/20M\t20000000\t20000\tcp\t0.01\t1800\n"
    "long-fields/20M\t20000000\t20000\tfloor\t0.01\t1900\n"
    "long-fields/20M\t20000000\t20000\tyardstick\t0.02\t5000\n"
    "long-fields/20M\t20000000\t20000\tawk\t0.05\t2000\n"
    "long-fields/20M\t20000000\t20000\tfile\t0.025\t9000\n";

// The rounds of facetup to a file and in the pane at 20 MB.
const std::map<std::string, std::vector<double>> kFileRounds = {{"file", {0.025, 0.0125, 0.05}},
                                                                 {"tmux", {0.0275, 0.01375, 0.055}}};

// Every run of kResults, three rounds of each command.
std::string rounds_of_results() {
  std::istringstream results(kResults);
  std::string rounds;
  for (std::string line; std::getline(results, line);) {
    std::vector<std::string> field;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) field.push_back(cell);
    for (int round = 0; round < 3; ++round) {
      std::string seconds = field[4];
      if (const auto r = kFileRounds.find(field[3]); field[0] == "20M" && r != kFileRounds.end()) {
        std::ostringstream text;
        text << r->second[round];
        seconds = text.str();
      }
      rounds += field[0] + "\t" + std::to_string(round) + "\t" + field[3] + "\t" + seconds + "\n";
    }
  }
  return rounds;
}

// A run that opens the scene as 3 and the raw file as 4, reads the scene in
// two parts and writes two whole blocks and a last part block.
const char* const kStrace =
    "openat(AT_FDCWD, \"/etc/ld.so.cache\", O_RDONLY|O_CLOEXEC) = 3\n"
    "close(3)                                = 0\n"
    "openat(AT_FDCWD, \"/tmp/x/scene.pov\", O_RDONLY) = 3\n"
    "openat(AT_FDCWD, \"/tmp/x/SCENE.raw\", O_WRONLY|O_CREAT) = 4\n"
    "read(3, \"triangle {\"..., 65536) = 65536\n"
    "read(3, \"}\"..., 65536) = 2048\n"
    "write(4, \"1 2 3\"..., 512) = 512\n"
    "write(4, \"4 5 6\"..., 512) = 512\n"
    "write(1, \"FACETUP: \"..., 40) = 40\n"
    "write(4, \"7 8 9\"..., 100) = 100\n"
    "read(0, \"\", 1) = 0\n"
    "exit_group(0) = ?\n";

TEST(BenchReportTest, PrintsRatiosTargetsInstructionsAndSystemCalls) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs python3";
  TempDir dir;
  write_file(dir / "results.tsv", kResults);
  write_file(dir / "rounds.tsv", rounds_of_results());
  write_file(dir / "callgrind.out", "events: Ir\nsummary: 90000000\ntotals: 90000000\n");
  write_file(dir / "callgrind-yardstick.out", "events: Ir\nsummary: 100000000\ntotals: 100000000\n");
  write_file(dir / "strace-null.txt", kStrace);
  write_file(dir / "strace-tmux.txt", kStrace);
  const int status = std::system(("python3 '" + kBench + "/report.py' '" + dir.path().string() +
                                  "' abc1234 'median of repeated runs' >'" + (dir / "report.md").string() + "'")
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string report = read_file(dir / "report.md");

  for (const char* line : {
           "| Scene | Command | Time (s) | MB/s | × cp | × floor | × yardstick | × awk | Peak memory (KiB) |",
           "| 20 MB | `facetup scene > log` | 0.025 | 800 | 0.40 (0.30–0.60) | 0.32 (0.24–0.48) | 2.00 (1.50–3.00) | "
           "16.0 (12.0–24.0) | 2500 |",
           "| 20 MB | `cat scene.pov > /dev/null` | 0.005 | 4000 | 2.00 (2.00–2.00) | 1.60 (1.60–1.60) | 10.00 "
           "(10.00–10.00) | 80.0 (80.0–80.0) | 1500 |",
           "| 20 MB | I/O floor in 1 MiB calls | 0.006 | 3333 | 1.67 (1.67–1.67) | 1.33 (1.33–1.33) |",
           "| 200 MB | `facetup scene > /dev/null` | 0.500 | 400 | 0.16 (0.16–0.16) | 1.00 (1.00–1.00) | 1.00 "
           "(1.00–1.00) | 8.0 (8.0–8.0) | 2500 |",
           "| 200 MB | I/O floor `io_floor … > log` | 0.500 | 400 | 0.16 (0.16–0.16) | 1.00 (1.00–1.00) |",
           "| 20 MB, 250–700-byte names | `facetup scene > log` | 0.080 | 250 | 0.12 (0.12–0.12) | 0.12 (0.12–0.12) | "
           "0.50 (0.50–0.50) | 5.0 (5.0–5.0) | 2600 |",
           "| `> log` ≥ 0.5 × floor (20 MB) | 0.32 (0.24–0.48) × | **not met** |",
           "| tmux ≤ 1.1 × `> log` (20 MB) | 1.10 (1.10–1.10) × | met |",
           "| `> log` ≥ 0.5 × floor (200 MB) | 0.50 (0.50–0.50) × | met |",
           "| `> log` ≥ 10 × awk (200 MB) | 4.0 (4.0–4.0) × | **not met** |",
           "| tmux ≤ 1.1 × `> log` (200 MB) | 1.20 (1.20–1.20) × | **not met** |",
           "| `> log` ≥ 5 × awk (20 MB, 250–700-byte names) | 5.0 (5.0–5.0) × | met |",
           "| `> log` ≥ 5 × awk (20 MB, 20 KB fields) | 2.0 (2.0–2.0) × | **not met** |",
           "| peak memory `facetup scene > log`, 20 MB vs 200 MB, within 10 % | 2500 vs 2500 KiB (+0.0 %) | met |",
           "| peak memory `facetup scene` in tmux 80x25, 20 MB vs 200 MB, within 10 % | 2500 vs 3000 KiB (+20.0 %) "
           "| **not met** |",
           "| peak memory < 8 MiB | at most 9000 KiB | **not met** |",
           "| instructions per triangle ≤ 450 (20 MB) | 450 | met |",
           "**450** (90000000 instructions / 200000 triangles); the yardstick 500",
           "- `> /dev/null`: 11 in all; scene reads: 2 (33 KiB each on average); raw-file writes: 3 (512 bytes each, the "
           "last one up to 512); standard output writes: 1; standard input reads: 1; polls: 0.",
           "Measured by `bench/run` at commit abc1234",
       }) {
    EXPECT_NE(report.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << report;
  }
  // The typical scene awk is held to is the large one.
  EXPECT_EQ(report.find("× awk (20 MB)"), std::string::npos) << report;
}

}  // namespace
