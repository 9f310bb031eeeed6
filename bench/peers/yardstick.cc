// The conversion of an ordinary exported scene written as a user would
// write it in plain C++: the yardstick facetup's speed is measured against.
//
//   yardstick NAME > log
//
// NAME works as facetup's argument does for a file in the current folder:
// without a dot it reads NAME.pov, with one NAME as typed, and it writes the
// upper-cased name's root with ".raw". Standard output receives the bytes
// facetup writes there when it is redirected: the processing row, each
// object name row and a count row after each triangle, with CR LF, an item
// that would pass column 80 starting a new line of its own.
//
// The scene is cut into fields at commas and line ends (CR LF, CR or LF),
// found with memchr; a field loses its leading blanks and tabs and its
// trailing blanks. A field
// holding the object marker gives a name line: the field from byte 36 on,
// upper-cased, leading blanks removed, every blank made "_". A field holding
// "triangle {" and the next two fields give a triangle line: each field's
// bytes between its first "<" and first ">" (from its start when it has no
// "<") followed by four blanks. Lines end in CR LF.
//
// What it leaves out: quoted fields, NUL and Ctrl-Z bytes, the keyboard, a
// terminal (it knows only the redirected output) and error reports. It stops
// where facetup stops, with the raw file as far as facetup writes it: exit
// status 5 for a vertex without a usable ">" or a field over 32766 bytes, 62
// for a scene ending inside a triangle.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kMarker = "//  **  Name of Morrowdraft object:";
constexpr std::string_view kOpener = "triangle {";
constexpr std::size_t kNameStart = 35;      // the name begins at byte 36
constexpr std::size_t kLongestField = 32766;
constexpr std::size_t kChunk = 1 << 20;     // the size of every write
constexpr std::size_t kRead = 1 << 20;      // and of every read
constexpr int kIllegalCall = 5;
constexpr int kPastEnd = 62;

[[noreturn]] void fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "yardstick: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

// Bytes to a descriptor in writes of exactly `kChunk` bytes, the last one
// shorter.
class BlockWriter {
 public:
  BlockWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)), buffer_(new char[kChunk]) {}

  void put(std::string_view bytes) {
    if (used_ + bytes.size() < kChunk) {
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      put_across(bytes);
    }
  }

  void flush() {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail("cannot write", name_);
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }

 private:
  // The bytes that fill the block, the block written, the rest behind.
  void put_across(std::string_view bytes) {
    while (used_ + bytes.size() >= kChunk) {
      const std::size_t part = kChunk - used_;
      std::memcpy(buffer_.get() + used_, bytes.data(), part);
      used_ = kChunk;
      bytes.remove_prefix(part);
      flush();
    }
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  }

  int fd_;
  std::string name_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Redirected standard output as facetup writes it: items on rows of 80
// columns with no wrapping, where an item that does not fit in the rest of a
// row starts a new one unless the row is still empty.
class Log {
 public:
  explicit Log(BlockWriter& out) : out_(out) {}

  void show(std::string_view text) {
    if (column_ + text.size() > kWidth + 1 && column_ != 1) end_line();
    out_.put(text);
    if (std::memchr(text.data(), '\t', text.size()) == nullptr) {
      column_ += text.size();
      return;
    }
    for (const char c : text) column_ = c == '\t' ? (column_ + 8) / 8 * 8 + 1 : column_ + 1;
  }

  void end_line() {
    out_.put("\r\n");
    column_ = 1;
  }

  void flush() { out_.flush(); }

  // The count row, "%11d triangles processed.", kept as text and counted up
  // in place: the whole row is written after every triangle. (A scene of
  // 10^11 triangles, which would outgrow the eleven digits, is not made.)
  void count_triangle() {
    std::size_t i = kCountDigits - 1;
    while (count_row_[i] == '9') count_row_[i--] = '0';
    count_row_[i] = count_row_[i] == ' ' ? '1' : static_cast<char>(count_row_[i] + 1);
    out_.put(std::string_view(count_row_, sizeof count_row_ - 1));
    column_ = 1;
  }

 private:
  static constexpr std::size_t kWidth = 80;
  static constexpr std::size_t kCountDigits = 11;
  BlockWriter& out_;
  std::size_t column_ = 1;
  char count_row_[35] = "          0 triangles processed.\r\n";
};

// The scene read a megabyte at a time, handed out field by field.
class FieldReader {
 public:
  FieldReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) { fill(); }

  // The next field's bytes as they lie in the scene, with whether one came;
  // `ended` tells whether a comma or line end ended it.
  bool next(std::string_view& field, bool& ended) {
    for (;;) {
      const std::size_t stop = find_stop();
      // A CR at the buffer's end may have its LF in the next read.
      if ((stop == end_ || (buffer_[stop] == '\r' && stop + 1 == end_)) && !at_end_) {
        fill();
        continue;
      }
      if (pos_ == end_) return false;
      field = std::string_view(buffer_.data() + pos_, stop - pos_);
      ended = stop != end_;
      pos_ = stop + (ended ? 1 : 0);
      if (ended && buffer_[stop] == '\r' && pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
      return true;
    }
  }

 private:
  // The first comma, CR or LF from pos_ on, or end_. Where each was last
  // found is kept, so every byte is searched once for each of the three.
  std::size_t find_stop() {
    std::size_t stop = end_;
    for (int i = 0; i < 3; ++i) {
      if (next_[i] == kUnknown || next_[i] < pos_) {
        const void* hit = std::memchr(buffer_.data() + pos_, kStops[i], end_ - pos_);
        next_[i] = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_.data()) : end_;
      }
      stop = std::min(stop, next_[i]);
    }
    return stop;
  }

  // Keeps the unfinished field at the front and reads behind it.
  void fill() {
    const std::size_t kept = end_ - pos_;
    if (buffer_.size() < kept + kRead) buffer_.resize(kept + kRead);
    std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
    pos_ = 0;
    end_ = kept;
    std::fill(std::begin(next_), std::end(next_), kUnknown);
    while (end_ < kept + kRead) {
      const ssize_t n = ::read(fd_, buffer_.data() + end_, kept + kRead - end_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("cannot read", name_);
      if (n == 0) {
        at_end_ = true;
        break;
      }
      end_ += static_cast<std::size_t>(n);
    }
  }

  static constexpr char kStops[3] = {',', '\r', '\n'};
  static constexpr std::size_t kUnknown = SIZE_MAX;
  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t next_[3] = {kUnknown, kUnknown, kUnknown};
  bool at_end_ = false;
};

class Converter {
 public:
  Converter(BlockWriter& raw, Log& log) : raw_(raw), log_(log) {}

  // One field as it lies in the scene; `ended`: a comma or line end ended it.
  void take(std::string_view field, bool ended) {
    const char* begin = field.data();
    const char* end = begin + field.size();
    while (begin < end && *begin == ' ') ++begin;
    // Blanks behind the last field end the scene; inside a triangle it
    // ends too early.
    if (!ended && begin == end) {
      if (vertices_due_ > 0) stop(kPastEnd);
      return;
    }
    if (static_cast<std::size_t>(end - begin) > kLongestField) stop(kIllegalCall);
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && end[-1] == ' ') --end;
    field = std::string_view(begin, static_cast<std::size_t>(end - begin));

    if (vertices_due_ > 0) {
      vertex(field);
      if (--vertices_due_ == 0) {
        raw_.put("\r\n");
        log_.count_triangle();
      }
    } else if (field.find(kMarker) != std::string_view::npos) {
      object_name(field);
    } else if (field.starts_with(kOpener) || field.find(kOpener) != std::string_view::npos) {
      vertex(field);
      vertices_due_ = 2;
    }
  }

  void finish() {
    if (vertices_due_ > 0) stop(kPastEnd);
  }

  // Ends the run with the raw file as far as it was written.
  [[noreturn]] void stop(int status) {
    raw_.flush();
    log_.flush();
    std::fprintf(stderr, "yardstick: %s\n", status == kPastEnd ? "Input past end of file" : "Illegal function call");
    std::exit(status);
  }

 private:
  void vertex(std::string_view field) {
    // A vertex field nearly always begins with its "<".
    const std::size_t lt = field.starts_with('<') ? 0 : field.find('<');
    const std::size_t gt = field.find('>');
    const std::size_t from = lt == std::string_view::npos ? 0 : lt + 1;
    if (gt == std::string_view::npos || gt < from) stop(kIllegalCall);
    raw_.put(field.substr(from, gt - from));
    raw_.put("    ");
  }

  void object_name(std::string_view field) {
    std::string_view rest = field.size() > kNameStart ? field.substr(kNameStart) : std::string_view();
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    name_.resize(rest.size());
    std::transform(rest.begin(), rest.end(), name_.begin(), [](char c) {
      return c == ' ' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    raw_.put(name_);
    raw_.put("\r\n");
    log_.show("Converting Object :");
    log_.show(name_);
    log_.end_line();
  }

  BlockWriter& raw_;
  Log& log_;
  int vertices_due_ = 0;
  std::string name_;
};

std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: yardstick NAME > log\n");
    return 2;
  }
  const std::string typed = argv[1];
  const std::string upper = upper_case(typed);
  const std::size_t dot = typed.find('.');
  const std::string scene_path = dot == std::string::npos ? typed + ".pov" : typed;
  const std::string scene_name = dot == std::string::npos ? upper + ".pov" : upper;
  const std::string raw_name = dot == std::string::npos ? upper + ".raw" : upper.substr(0, dot + 1) + "raw";

  const int scene_fd = ::open(scene_path.c_str(), O_RDONLY);
  if (scene_fd < 0) fail("cannot open", scene_path);
  const int raw_fd = ::open(raw_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (raw_fd < 0) fail("cannot create", raw_name);

  BlockWriter raw(raw_fd, raw_name);
  BlockWriter out(STDOUT_FILENO, "standard output");
  Log log(out);
  log.show("FACETUP: Processing ");
  log.show(scene_name);
  log.show(" as ");
  log.show(raw_name);
  log.end_line();

  Converter converter(raw, log);
  FieldReader scene(scene_fd, scene_path);
  std::string_view field;
  bool ended = false;
  while (scene.next(field, ended)) converter.take(field, ended);
  converter.finish();
  raw.flush();
  out.flush();
  if (::close(raw_fd) != 0) fail("cannot close", raw_name);
  return 0;
}
