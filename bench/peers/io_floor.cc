// The I/O floor: the system calls of a conversion with nothing converted.
//
//   io_floor [--calls BYTES] SCENE RAW RAW_BYTES LOG_BYTES > log
//
// It reads SCENE in 64 KiB reads and writes RAW_BYTES bytes into RAW in
// 256 KiB writes and LOG_BYTES bytes to standard output in 64 KiB writes,
// the last write of each shorter: the pattern of facetup's reads and writes
// (give the sizes of a facetup run's raw file and log). With --calls every
// read and write is BYTES long instead, so that a table can show what the
// pattern itself costs. The output keeps pace with the scene (after each
// scene read, what a converter would have made of the scene so far is
// written) and comes from memory: the system pays the same for any bytes of
// a given length, and nothing is read but the scene. What is left is what
// any converter of this scene pays to the system: a run of facetup divided
// by this one is the share of its time spent converting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "io_floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: io_floor [--calls BYTES] SCENE RAW RAW_BYTES LOG_BYTES > log\n");
  std::exit(2);
}

std::size_t count_of(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') usage();
  return static_cast<std::size_t>(n);
}

std::size_t read_some(int fd, char* into, std::size_t size, const std::string& name) {
  for (;;) {
    const ssize_t n = ::read(fd, into, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail("cannot read", name);
  }
}

// `size` bytes written to one descriptor in pieces of `piece` bytes.
class Output {
 public:
  Output(int to, std::size_t size, std::size_t piece, const std::string& name)
      : to_(to), size_(size), name_(name), buffer_(piece, 'x') {}

  std::size_t size() const { return size_; }

  // Writes whole pieces until at least `due` bytes are out, or all of them
  // with `all`.
  void catch_up(std::size_t due, bool all) {
    while (done_ < size_ && (all || done_ + buffer_.size() <= due)) {
      const std::size_t n = std::min(buffer_.size(), size_ - done_);
      write_all(n);
      done_ += n;
    }
  }

 private:
  void write_all(std::size_t n) {
    std::size_t written = 0;
    while (written < n) {
      const ssize_t w = ::write(to_, buffer_.data() + written, n - written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) fail("cannot write", name_);
      written += static_cast<std::size_t>(w);
    }
  }

  int to_;
  std::size_t size_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t done_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t read_piece = 64 << 10, raw_piece = 256 << 10, log_piece = 64 << 10;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--calls") == 0) {
    read_piece = raw_piece = log_piece = count_of(argv[2]);
    if (read_piece == 0) usage();
    first = 3;
  }
  if (argc - first != 4) usage();
  const std::string scene_name = argv[first];
  const int scene = ::open(scene_name.c_str(), O_RDONLY);
  if (scene < 0) fail("cannot open", scene_name);
  const int raw_out = ::open(argv[first + 1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (raw_out < 0) fail("cannot open", argv[first + 1]);
  Output raw(raw_out, count_of(argv[first + 2]), raw_piece, argv[first + 1]);
  Output log(STDOUT_FILENO, count_of(argv[first + 3]), log_piece, "standard output");

  struct stat info;
  if (::fstat(scene, &info) != 0) fail("cannot examine", scene_name);
  const double scene_size = static_cast<double>(info.st_size);
  std::vector<char> buffer(read_piece);
  std::size_t read_so_far = 0;
  while (const std::size_t n = read_some(scene, buffer.data(), buffer.size(), scene_name)) {
    read_so_far += n;
    const double share = static_cast<double>(read_so_far) / scene_size;
    raw.catch_up(static_cast<std::size_t>(share * static_cast<double>(raw.size())), false);
    log.catch_up(static_cast<std::size_t>(share * static_cast<double>(log.size())), false);
  }
  raw.catch_up(0, true);
  log.catch_up(0, true);
  if (::close(raw_out) != 0) fail("cannot close", argv[first + 1]);
  return 0;
}
