/*
 * Serves scene reads from a borrowed view at one shared position, and accepts writes in full while
 * dropping their bytes. Two fixed handles keep the sides apart: reads take only the scene's,
 * writes only the raw file's. The display keeps just totals of bytes and frames.
 */
#include "bench/micro/bench_host.h"

#include <algorithm>
#include <cstring>

namespace bench {
namespace {

constexpr host::Handle kScene = 100;
constexpr host::Handle kRaw = 101;

}  // namespace

// Only a view is kept, so the scene's bytes must outlive the host.
BenchHost::BenchHost(std::string_view scene, bool terminal) : host::NativeHost(0, nullptr), scene_(scene), terminal_(terminal) {}

host::Result<host::Handle> BenchHost::open_for_reading(const std::string&) {
  // Rewinding here lets each benchmark iteration reopen the scene and read it whole again.
  scene_position_ = 0;
  return {kScene};
}

host::Result<host::Handle> BenchHost::open_for_writing(const std::string&) { return {kRaw}; }

host::Result<host::Handle> BenchHost::create_file(const std::string&) { return {kRaw}; }

host::Result<std::size_t> BenchHost::read(host::Handle h, char* buffer, std::size_t count) {
  if (h != kScene) return {0, host::Fault::access_denied};
  // The position never passes the size, so the subtraction cannot wrap. With 10 bytes left and
  // 4096 asked, n is 10; the read after that gives 0.
  const std::size_t n = std::min(count, scene_.size() - scene_position_);
  std::memcpy(buffer, scene_.data() + scene_position_, n);
  scene_position_ += n;
  return {n};
}

host::Result<std::size_t> BenchHost::write(host::Handle h, const char*, std::size_t count) {
  if (h != kRaw) return {0, host::Fault::access_denied};
  return {count};
}

std::optional<host::FileId> BenchHost::identity(host::Handle h) {
  return host::FileId{1, static_cast<std::uint64_t>(h)};
}

host::Result<std::size_t> BenchHost::read_stdin(char*, std::size_t, bool* at_end) {
  *at_end = true;
  return {0};
}

void BenchHost::display_write(std::string_view bytes) {
  display_bytes += bytes.size();
  ++display_frames;
}

}  // namespace bench
