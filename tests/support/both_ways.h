// A scene converted on the fake host twice, with the runtime's shortcuts on
// and off (runtime/shortcuts.h), under the same setting and the same faults:
// the two runs must end the same, write the same raw file and show the same
// screen and output, error reports and their addresses included, byte for
// byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/host.h"
#include "runtime/strings/string_area.h"

namespace testing_support {

struct Outcome {
  int status = -1;
  std::string raw;
  std::string screen;  // what the terminal was sent
  std::string output;  // standard output: redirected count rows, the error report
  std::string told;    // standard error, a terminal: the report, the closing line, the
                       // words on an error (the scene's folder there as DIR)
  int looks = 0;       // looks for a signal, where each one is counted (Setting::stop_at_look)
  std::size_t job_control_stops = 0;  // times the process was stopped and went on
  int scene_reads = 0;  // with the scene arriving slowly (Setting::read_wait_us)
};

// The raw file's disk, as the fake host shows it.
struct Disk {
  // Whether room is set aside for a window of blocks ahead (none: as the
  // host's file system answers). Refused, every block is a write of its own.
  std::optional<bool> room_given;
  // The k-th write to the file fails with `fault` (0: none).
  int failing_write = 0;
  host::Fault fault = host::Fault::io_error;
  // The disk takes the file's bytes up to here only: a write past it takes
  // what fits, the next one fails for want of room. Known ahead (a
  // file-size limit) room past it is refused; otherwise (another program
  // filling the disk) the shortage is met only at the write.
  std::optional<std::uint64_t> end;
  bool end_known_ahead = true;
};

struct Setting {
  bool on_terminal = false;
  std::string keys;  // typed ahead on redirected standard input
  std::size_t string_area = runtime::kStringAreaBytes;
  // A stop signal sent as the first buffer of redirected output goes out.
  int signal_with_output = 0;
  // How far each reading of the clock moves it on (0: it stands still).
  std::int64_t clock_step_us = 0;
  // Keys come from the terminal (these typed on it), not standard input.
  bool terminal_keyboard = false;
  std::string typed{};
  // The scene arrives slowly, as through a pipe: each read waits this long
  // on the clock (0: none) and takes at most `piece` bytes; `typed` is
  // typed during the `typed_at_read`-th read (0: before the run).
  std::int64_t read_wait_us = 0;
  std::size_t piece = 0;
  int typed_at_read = 0;
  // A stop signal sent during the first wait for the rest of a key
  // sequence (a wait with a timeout); 0: none.
  int signal_in_key_wait = 0;
  Disk disk{};
  // Every look for a signal reaches the host, and a stop signal (SIGTERM)
  // arrives at this one (FakeHost::stop_at_look); 0: none looked for.
  int stop_at_look = 0;
  // Instead a job-control stop (SIGTSTP): the process stopped and continued.
  bool job_control_stop = false;
  // The triangle count the scan starts from (convert/scene_scan.h).
  double first_count = 0;
};

// The scene as the words on an error name it: as the host found it; on
// Windows, which finds a name in any letter case itself, as derived.
#if defined(_WIN32)
inline const std::string kSceneAsTold = "DIR/SCENE.pov";
#else
inline const std::string kSceneAsTold = "DIR/scene.pov";
#endif

// The scene converted once, in a folder of its own.
Outcome convert_scene(const std::string& scene, const Setting& setting, bool shortcuts);

// Converts the scene both ways, expects the two runs alike (`where` names
// the case in a failure), and returns the run by the plain rules.
Outcome converted_both_ways(const std::string& scene, const Setting& setting, const std::string& where);

// The scene with its lines ended by a line feed alone.
std::string lf_alone(std::string scene);

}  // namespace testing_support
