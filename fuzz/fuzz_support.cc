/*
 * Gives the fuzz checks their common ground: a private folder to run in, plain file access past
 * the code under test, judgements on what a run printed, and the shaping and sampling of inputs.
 * File names are relative, so enter_scratch_folder must come before put_file, get_file or
 * remove_file. Failures detected here go through finding, which prints the evidence and throws.
 * The folder path and the sampling switch are state of the whole process and outlast a single
 * input.
 */
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "runtime/errors/messages.h"

namespace fuzz_support {
namespace fs = std::filesystem;
namespace {

// Empty until the folder exists; both making it and removing it test for that.
fs::path g_scratch;

// Steps out first, as some systems refuse to remove the current folder. Errors are collected in
// `ec` because an exception leaving an exit handler would terminate the process.
void remove_scratch() {
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(ec), ec);
  if (!g_scratch.empty()) fs::remove_all(g_scratch, ec);
}

void print_bytes(std::string_view bytes) {
  constexpr std::size_t kShown = 400;
  for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The backslash is escaped too, so a printed \x1B can only mean the byte 0x1B.
    if (b >= 0x20 && b < 0x7F && b != '\\')
      std::fputc(b, stderr);
    else
      std::fprintf(stderr, "\\x%02X", b);
  }
  if (bytes.size() > kShown) std::fprintf(stderr, "... (%zu bytes)", bytes.size());
  std::fputc('\n', stderr);
}

// Length of the UTF-8 sequence at `s` and its code point; 0 when invalid.
std::size_t decode_utf8(std::string_view s, char32_t* code_point) {
  // `s` must not be empty, as its first byte is read unchecked.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    *code_point = b0;
    return 1;
  }
  // C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence, so they all
  // fall through to 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Indexed by sequence length: the smallest code point that needs so many bytes. E0 80 80 decodes
  // to 0, below 0x800, and is refused as overlong; surrogates are refused as well.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *code_point = cp;
  return n;
}

// The control sequences a console may send: cursor moves, erasing,
// attributes, scrolling region, cursor visibility and line wrap. No title,
// no colours a file could choose, no alternate screen, no reset.
std::string control_sequence_fault(std::string_view s, std::size_t* length) {
  // `s` begins at the ESC. `length` is set only once a final byte is found, so the caller may use
  // it only when the returned fault is empty.
  if (s.size() < 2) return "a lone ESC";
  if (s[1] != '[') return "ESC followed by something other than '['";
  std::size_t i = 2;
  const bool private_mode = i < s.size() && s[i] == '?';
  if (private_mode) ++i;
  const std::size_t params = i;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i >= s.size()) return "an unfinished control sequence";
  const std::string_view parameters = s.substr(params, i - params);
  const char final_byte = s[i];
  *length = i + 1;
  if (private_mode) {
    if ((parameters == "25" || parameters == "7") && (final_byte == 'h' || final_byte == 'l')) return {};
    return "a private mode other than cursor visibility or line wrap";
  }
  if (std::string_view("ABCDGHJKdfmrS").find(final_byte) == std::string_view::npos)
    return "a control sequence of an unexpected kind";
  // Attributes only ever go back to the terminal's default: no colour,
  // blinking or hidden text.
  if (final_byte == 'm' && !parameters.empty() && parameters != "0") return "a colour or attribute change";
  return {};
}

#if defined(_WIN32)
// Scratch files are never inherited, and never have their line ends
// translated by the C library.
constexpr int kScratchFlags = O_BINARY | O_NOINHERIT;
#else
constexpr int kScratchFlags = O_CLOEXEC;
#endif

}  // namespace

// Only the first call makes a folder; later inputs share it and find the files earlier ones left.
void enter_scratch_folder() {
  if (!g_scratch.empty()) return;
#if defined(_WIN32)
  std::string pattern = (fs::temp_directory_path() / "facetup-fuzz-XXXXXX").string();
  if (::_mktemp_s(pattern.data(), pattern.size() + 1) != 0 || !fs::create_directory(pattern))
    finding("cannot make a scratch folder");
#else
  std::error_code ec;
  // A TMPDIR set by the user takes precedence over the memory-backed folder.
  const bool in_memory = std::getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm", ec) &&
                         ::access("/dev/shm", W_OK | X_OK) == 0;
  const fs::path parent = in_memory ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (parent / "facetup-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) finding("cannot make a scratch folder");
#endif
  g_scratch = pattern;
  fs::current_path(g_scratch);
  std::atexit(remove_scratch);
}

void put_file(const std::string& name, std::string_view bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kScratchFlags, 0666);
  bool written = fd >= 0;
  for (std::size_t at = 0; written && at < bytes.size();) {
    // (At most 1 GiB a call: Windows' C library counts in unsigned int.)
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - at, std::size_t{1} << 30));
    const ssize_t n = ::write(fd, bytes.data() + at, chunk);
    // A short write continues from where it stopped; a result of 0 counts as failure, so the loop
    // cannot spin.
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  // Closed even after a failed write, and an error reported only by close also counts.
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) finding("cannot write a scratch file", name);
}

// A file that cannot be opened gives nullopt, an empty one an empty string, so callers can tell
// the two apart.
std::optional<std::string> get_file(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | kScratchFlags);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char block[16384];
  ssize_t n = 0;
  while ((n = ::read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  // Tested after the close, since finding throws and would otherwise leak the descriptor.
  if (n < 0) finding("cannot read a scratch file", name);
  return bytes;
}

void remove_file(const std::string& name) { ::unlink(name.c_str()); }

// The count includes "." and ".." and the descriptor opendir itself holds. That surplus is the
// same at each call, so only the comparison of two counts means anything.
int open_descriptors() {
  int count = 0;
#if !defined(_WIN32)
  // (Windows has no list of a process's handles to read without its own
  // headers: there the checks do not count them.)
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++count;
    ::closedir(d);
  }
#endif
  return count;
}

void finding(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\n*** FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) print_bytes(detail);
  throw Finding(std::string(what));
}

// Only the end of the output is examined. An X in the address pattern accepts one digit or capital
// A to F; other characters must match exactly, so 0A3F:12BC passes and 0a3f:12bc does not.
bool ends_with_report(std::string_view output, int error_number) {
  const std::string head = "\r\n" + std::string(runtime::message_text(error_number)) + " in module FACETUP  at address ";
  constexpr std::string_view kAddress = "XXXX:XXXX\r\n";
  // Without this the subtraction below would wrap around.
  if (output.size() < head.size() + kAddress.size()) return false;
  const std::string_view tail = output.substr(output.size() - head.size() - kAddress.size());
  if (!tail.starts_with(head)) return false;
  const std::string_view address = tail.substr(head.size());
  for (std::size_t i = 0; i < kAddress.size(); ++i) {
    const char c = address[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (kAddress[i] == 'X' ? !hex : c != kAddress[i]) return false;
  }
  return true;
}

std::string terminal_fault(std::string_view bytes, bool utf8) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      std::size_t length = 0;
      if (std::string fault = control_sequence_fault(bytes.substr(i), &length); !fault.empty())
        return fault + " at byte " + std::to_string(i);
      i += length;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      if (b == '\r' || b == '\n' || b == '\b' || b == '\a') {
        ++i;
        continue;
      }
      return "control byte " + std::to_string(b) + " at byte " + std::to_string(i);
    }
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (!utf8) return "a byte above 0x7F on a terminal that is not UTF-8, at byte " + std::to_string(i);
    char32_t cp = 0;
    const std::size_t n = decode_utf8(bytes.substr(i), &cp);
    if (n == 0) return "invalid UTF-8 at byte " + std::to_string(i);
    // Some terminals obey these even when encoded: U+009B, sent as C2 9B, acts as ESC [.
    if (cp >= 0x80 && cp <= 0x9F) return "a C1 control at byte " + std::to_string(i);
    i += n;
  }
  return {};
}

// Layout: any prefix, the mark, two length bytes, a piece to repeat, then optionally a second mark
// and a tail. Input that does not fit this comes back unchanged.
std::string expand(std::string_view input) {
  constexpr std::string_view kMark = "\xFF\xFE";
  const std::size_t mark = input.find(kMark);
  if (mark == std::string_view::npos || input.size() - mark < 5) return std::string(input);
  const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(input[i])); };
  // High byte first, giving 32000 to 33999: bytes 01 00 make 256, so 32256.
  const std::size_t length = 32000 + ((byte(mark + 2) << 8) | byte(mark + 3)) % 2000;
  std::string_view piece = input.substr(mark + 4);
  std::string_view tail;
  if (const std::size_t end = piece.find(kMark); end != std::string_view::npos) {
    tail = piece.substr(end + kMark.size());
    piece = piece.substr(0, end);
  }
  if (piece.empty()) return std::string(input);
  std::string out(input.substr(0, mark));
  out.reserve(mark + length + tail.size());
  out.append(piece.substr(0, length));
  // Doubling: a piece of one byte would otherwise take 32000 appends.
  while (out.size() - mark < length) {
    const std::size_t made = out.size() - mark;
    // The last round is cut to fit: for a length of 32256 and a one-byte piece, 16384 bytes are
    // made and only 15872 more are copied.
    out.append(out, mark, std::min(made, length - made));
  }
  out.append(tail);
  return out;
}

namespace {
bool g_sampling = false;
}  // namespace

void sample_slower_ways() { g_sampling = true; }

// The answer depends on the input alone once sampling is on, so a finding repeats. Without
// sampling every input qualifies; the test of `one_in` also keeps zero out of the modulo.
bool take_slower_ways(std::string_view input, unsigned one_in) {
  if (!g_sampling || one_in <= 1) return true;
  // FNV-1a: every byte counts, so a small change of the input moves it in
  // or out of the sample.
  std::uint32_t hash = 2166136261u;
  for (const char c : input) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash % one_in == 0;
}

// Taking the earliest match leaves the most of `whole` for the rest, so no backtracking is needed.
// Stepping past it keeps one byte from serving twice: "aa" is not found in "a".
bool is_subsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (const char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

ByteSet::ByteSet(std::string_view source, std::string_view fixed) {
  for (const char c : source) {
    const auto b = static_cast<unsigned char>(c);
    present_[b] = true;
    // Raising goes one way: a source 'b' admits 'B', but 'B' does not admit 'b'. Fixed texts admit
    // exactly their own bytes.
    if (b >= 'a' && b <= 'z') present_[b - 'a' + 'A'] = true;
  }
  for (const char c : fixed) present_[static_cast<unsigned char>(c)] = true;
}

// Order and number of bytes play no part, and an empty text passes.
bool ByteSet::holds_all(std::string_view text) const {
  for (const char c : text)
    if (!present_[static_cast<unsigned char>(c)]) return false;
  return true;
}

}  // namespace fuzz_support
