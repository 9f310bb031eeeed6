// Files of the tests, the same on every system.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/run_program.h"

namespace testing_support {
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path folder_of_length(const fs::path& dir, std::size_t length) {
  fs::path p = dir;
  while (p.string().size() + 1 < length) p /= std::string(std::min<std::size_t>(length - p.string().size() - 1, 60), 'd');
  fs::create_directories(p);
  return p;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders (and, on Windows, read-only files)
  // behind; make them writable to remove them.
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
#if defined(_WIN32)
    if (it->is_regular_file(ec)) fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
#endif
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

}  // namespace testing_support
