/*
 * Converts text between UTF-8 and UTF-16, calling the system once to measure and once to fill, and
 * recognises device names and overlong drive paths among host paths.
 */
#include "host/win32_support.h"

#include <windows.h>

namespace host::win32 {

std::optional<std::wstring> wide(std::string_view text) {
  // The system call fails on a length of 0, so without this an empty text would count as invalid.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), n);
  return out;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With no flags set, an unpaired surrogate becomes U+FFFD instead of failing the call.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::wstring> device_name(std::string_view host_path) {
  // Without a slash, npos + 1 wraps to 0 and the whole text is kept; "X:/dir/nul .txt" ends as
  // "NUL".
  std::string_view name = host_path.substr(host_path.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::wstring device;
  for (const char c : name) device += static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const wchar_t* plain : {L"NUL", L"CON", L"AUX", L"PRN"})
    if (device == plain) return device;
  const bool numbered = device.size() == 4 && device[3] >= L'1' && device[3] <= L'9' &&
                        (device.compare(0, 3, L"COM") == 0 || device.compare(0, 3, L"LPT") == 0);
  if (numbered) return device;
  return std::nullopt;
}

std::optional<std::wstring> wide_path(std::string_view host_path) {
  auto path = wide(host_path);
  // MAX_PATH counts the closing null, so 259 characters still pass unchanged and 260 do not.
  if (!path || path->size() < MAX_PATH || path->size() < 3 || (*path)[1] != L':' || (*path)[2] != L'/') return path;
  // Behind the prefix the system no longer turns forward slashes into separators.
  for (wchar_t& c : *path)
    if (c == L'/') c = L'\\';
  return L"\\\\?\\" + *path;
}

}  // namespace host::win32
