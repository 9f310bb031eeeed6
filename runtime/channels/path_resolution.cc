#include "runtime/channels/path_resolution.h"

#include <string>
#include <vector>

#include "host/letter_case.h"
#include "runtime/errors/error_numbers.h"

namespace runtime {
namespace {

using host::upper_letter;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool forbidden(char c) {
  if (static_cast<unsigned char>(c) < 0x20) return true;
  for (char f : std::string_view("\"+,:;<=>[]|"))
    if (c == f) return true;
  return false;
}

// One component of the path: as the old system writes it (`text`, upper
// case) and as it is spelled on the host.
struct Component {
  char separator = '\\';
  std::string text;
  std::string spelled;
};

class Resolver {
 public:
  explicit Resolver(char drive) : drive_(drive) {}

  // The components of the current directory count as the path's start but
  // not against its limit. `host_directory` is the drive's root text and the
  // folders below it, each after a '/'.
  void start_in(std::string_view host_directory) {
    std::size_t start = 0;
    while (start < host_directory.size()) {
      std::size_t end = host_directory.find('/', start);
      if (end == std::string::npos) end = host_directory.size();
      if (end > start) {
        std::string name(host_directory.substr(start, end - start));
        comps_.push_back({'\\', name, name});
        uncounted_ += static_cast<int>(name.size()) + 1;
      }
      start = end + 1;
    }
    length_ += uncounted_;
  }

  // The user's part, after the drive. Returns 0 or the error number.
  int add(std::string_view rest, char first_separator) {
    separator_ = first_separator;
    for (char c : rest) {
      if (is_separator(c)) {
        if (int e = finish_component(); e != 0) return e;
        separator_ = c;
        continue;
      }
      if (forbidden(c)) return bad(static_cast<unsigned char>(c) < 0x20
                                       ? "it holds the control byte " + std::string(1, c)
                                       : "it holds the character " + std::string(1, c) + ", which names may not hold");
      if (int e = add_char(c); e != 0) return e;
    }
    if (int e = finish_component(); e != 0) return e;
    // A name that ends with a separator (or is empty) names a directory.
    if (rest.empty() || is_separator(rest.back())) trailing_ = separator_;
    return 0;
  }

  // Why add() refused the name, in words.
  const std::string& why() const { return why_; }

  // `root`: what the host's paths on the drive begin with.
  ResolvedPath result(bool wildcard, const std::string& root) const {
    ResolvedPath p;
    p.text.reserve(static_cast<std::size_t>(length_) + 2);
    p.text += drive_;
    p.text += ':';
    p.host_path = root;
    for (const Component& c : comps_) {
      p.text += c.separator;
      p.text += c.text;
      p.host_path += '/';
      p.host_path += c.spelled;
    }
    if (trailing_ != '\0') {
      p.text += trailing_;
      p.host_path += '/';
    }
    if (p.host_path.size() == root.size()) p.host_path.push_back('/');
    p.wildcard = wildcard;
    return p;
  }

 private:
  int add_char(char c) {
    if (!open_) {
      open_ = true;
      cur_ = Component{separator_, {}, {}};
      dots_ = c == '.' ? 0 : -1;
      base_ = ext_ = 0;
      in_ext_ = false;
      length_ += 1;  // its separator
    }
    if (dots_ >= 0) {
      // "." and ".." only; anything more is not a name.
      if (c != '.') return bad("a part of it begins with a dot, which only . and .. may");
      if (++dots_ > 2) return bad("a part of it is three or more dots");
      return 0;
    }
    if (c == '.') {
      if (in_ext_ && base_ > 8) {
        // The dot put in before the ninth character is not the user's.
        std::string base = cur_.spelled;
        base.erase(8, 1);
        return bad(base + " has more than 8 characters before its dot (names keep to 8.3: up to 8 characters, "
                          "a dot, up to 3)");
      }
      if (in_ext_) return bad("a part of it holds two dots (names keep to 8.3: one dot at most)");
      in_ext_ = true;
      return append(c, c);
    }
    if (!in_ext_) {
      if (base_ < 8) {
        ++base_;
        return append(upper_letter(c), c);
      }
      // A ninth character starts the extension behind an inserted '.'.
      in_ext_ = true;
      ++base_;
      if (int e = append('.', '.'); e != 0) return e;
    }
    if (ext_ >= 3) return 0;  // dropped without notice
    ++ext_;
    return append(upper_letter(c), c);
  }

  int append(char text, char spelled) {
    cur_.text += text;
    cur_.spelled += spelled;
    if (++length_ - uncounted_ > kPathLimit)
      return bad("it adds more than 129 characters to the current folder's path");
    return 0;
  }

  int finish_component() {
    if (!open_) return 0;  // a doubled separator adds nothing
    open_ = false;
    length_ -= static_cast<int>(cur_.text.size()) + 1;
    if (dots_ == 1) return 0;  // "." goes with its separator
    if (dots_ == 2) {
      if (comps_.empty()) return bad("its .. goes above the root folder");
      length_ -= static_cast<int>(comps_.back().text.size()) + 1;
      comps_.pop_back();
      return 0;
    }
    length_ += static_cast<int>(cur_.text.size()) + 1;
    // "SCENE." is SCENE with an empty extension: the old system found the
    // file SCENE by it, so the host's name has no dot.
    if (in_ext_ && ext_ == 0) cur_.spelled.pop_back();
    comps_.push_back(std::move(cur_));
    return 0;
  }

  int bad(std::string why) {
    why_ = std::move(why);
    return kBadFileName;
  }

  char drive_;
  std::string why_;
  std::vector<Component> comps_;
  Component cur_;
  bool open_ = false;
  int dots_ = -1;  // -1: an ordinary name; else how many dots so far
  int base_ = 0;
  int ext_ = 0;
  bool in_ext_ = false;
  char separator_ = '\\';
  char trailing_ = '\0';
  int length_ = 2;     // "C:" and everything after it
  int uncounted_ = 0;  // the current directory's part of length_
};

}  // namespace

PathOutcome resolve_name(std::string_view name, host::Host& host) {
  PathOutcome out;
  char drive = host.current_drive();
  if (name.size() >= 2 && name[1] == ':') {
    drive = upper_letter(name[0]);
    name.remove_prefix(2);
  }
  if (!host.drive_present(drive)) {
    out.error = kDeviceUnavailable;
    return out;
  }
  const std::string root = host.drive_root(drive);
  Resolver r(drive);
  char first = '\\';
  if (!name.empty() && is_separator(name[0])) {
    first = name[0];
    name.remove_prefix(1);
  } else {
    // The drive's current directory, below its root.
    const auto cwd = host.current_directory(drive);
    const std::string_view dir = cwd.value;
    if (!cwd.ok() || dir.size() <= root.size() || dir.substr(0, root.size()) != root ||
        dir[root.size()] != '/') {
      out.error = kDeviceUnavailable;
      return out;
    }
    r.start_in(dir.substr(root.size()));
  }
  bool wildcard = false;
  for (char c : name) wildcard = wildcard || c == '*' || c == '?';
  out.error = r.add(name, first);
  if (out.error == 0) out.path = r.result(wildcard, root);
  out.why = r.why();
  return out;
}

}  // namespace runtime
