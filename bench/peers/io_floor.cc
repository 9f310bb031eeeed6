// The I/O floor: the system calls of a conversion with nothing converted.
//
//   io_floor SCENE EXPECTED_RAW EXPECTED_LOG RAW > log
//
// It reads SCENE in 64 KiB reads and writes the bytes of EXPECTED_RAW into
// RAW in 256 KiB writes and those of EXPECTED_LOG to standard output in
// 64 KiB writes, the last write of each shorter: the pattern of facetup's
// reads and writes. The output bytes are read from the expected files, each
// piece just before it is written, and keep pace with the scene (after each
// scene read, what a converter would have made of the scene so far is
// written), so every output byte passes through a small buffer once, as a
// converter's must, and nothing is held beyond the three buffers. What is
// left is what any converter of this scene pays to the system: a run of
// facetup divided by this one is the share of its time spent converting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int open_file(const std::string& name, int flags) {
  const int fd = ::open(name.c_str(), flags, 0666);
  if (fd < 0) fail("cannot open", name);
  return fd;
}

std::size_t read_some(int fd, char* into, std::size_t size, const std::string& name) {
  for (;;) {
    const ssize_t n = ::read(fd, into, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) fail("cannot read", name);
  }
}

// The bytes of one expected file copied out in pieces of `piece` bytes.
class Copy {
 public:
  Copy(const std::string& from, int to, std::size_t piece, const std::string& to_name)
      : from_(open_file(from, O_RDONLY)), to_(to), from_name_(from), to_name_(to_name), buffer_(piece) {
    struct stat info;
    if (::fstat(from_, &info) != 0) fail("cannot examine", from);
    size_ = static_cast<std::size_t>(info.st_size);
  }

  std::size_t size() const { return size_; }

  // Writes whole pieces until at least `due` bytes are out, or all of them
  // with `all`.
  void catch_up(std::size_t due, bool all) {
    while (done_ < size_ && (all || done_ + buffer_.size() <= due)) {
      const std::size_t n = read_some(from_, buffer_.data(), buffer_.size(), from_name_);
      if (n == 0) return;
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
      if (w <= 0) fail("cannot write", to_name_);
      written += static_cast<std::size_t>(w);
    }
  }

  int from_;
  int to_;
  std::string from_name_;
  std::string to_name_;
  std::vector<char> buffer_;
  std::size_t size_ = 0;
  std::size_t done_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: io_floor SCENE EXPECTED_RAW EXPECTED_LOG RAW > log\n");
    return 2;
  }
  const std::string scene_name = argv[1];
  const int scene = open_file(scene_name, O_RDONLY);
  const int raw_out = open_file(argv[4], O_WRONLY | O_CREAT | O_TRUNC);
  Copy raw(argv[2], raw_out, 256 << 10, argv[4]);
  Copy log(argv[3], STDOUT_FILENO, 64 << 10, "standard output");

  struct stat info;
  if (::fstat(scene, &info) != 0) fail("cannot examine", scene_name);
  const double scene_size = static_cast<double>(info.st_size);
  std::vector<char> buffer(64 << 10);
  std::size_t read_so_far = 0;
  while (const std::size_t n = read_some(scene, buffer.data(), buffer.size(), scene_name)) {
    read_so_far += n;
    const double share = static_cast<double>(read_so_far) / scene_size;
    raw.catch_up(static_cast<std::size_t>(share * static_cast<double>(raw.size())), false);
    log.catch_up(static_cast<std::size_t>(share * static_cast<double>(log.size())), false);
  }
  raw.catch_up(0, true);
  log.catch_up(0, true);
  if (::close(raw_out) != 0) fail("cannot close", argv[4]);
  return 0;
}
