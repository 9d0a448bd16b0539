/*
 * Decides whether Windows would treat a file name as special. IsReservedWindowsName first checks
 * the ending, then reduces the name to the part before its first full stop and compares that with
 * the device names, ignoring ASCII case.
 */
#include "client/util/windows_names.h"

#include <array>

namespace vrex::util {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsDeviceName(std::string_view base) {
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (SameLetters(base, device)) return true;
  }
  // Numbered devices have exactly one digit, so "COM" and "COM10" fail on length and "COMa" on its
  // last character.
  if (base.size() != 4 || base[3] < '0' || base[3] > '9') return false;
  return SameLetters(base.substr(0, 3), "COM") || SameLetters(base.substr(0, 3), "LPT");
}

}  // namespace

bool IsReservedWindowsName(std::string_view name) {
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return true;
  // The device is what comes before the first full stop, trailing spaces dropped ("nul .txt").
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return IsDeviceName(base);
}

}  // namespace vrex::util
