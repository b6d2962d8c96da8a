#include "platform/names.h"

#include <cstring>

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_letters(const char* step, size_t n, const char* device) {
  if (std::strlen(device) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (upper(step[i]) != device[i]) return false;
  }
  return true;
}

}  // namespace

bool names_is_device(const char* step, size_t n) {
  // The host reads the base name only: up to the first dot, less the
  // blanks in front of that dot or at the end.
  size_t base = 0;
  while (base < n && step[base] != '.') ++base;
  while (base > 0 && step[base - 1] == ' ') --base;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kDevices) {
    if (same_letters(step, base, device)) return true;
  }
  if (base != 4 || step[3] < '1' || step[3] > '9') return false;
  return same_letters(step, 3, "COM") || same_letters(step, 3, "LPT");
}

std::string names_ascii_upper(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = upper(c);
  return out;
}
