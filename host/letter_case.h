// The one case mapping the program knows: a to z into A to Z, every other
// byte as it is. Names, the command line and upper-cased texts all go by it.
#pragma once

namespace host {

constexpr char upper_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace host
