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

// A superscript one, two or three, which the host takes for the digit of
// COM and LPT: as UTF-8, or as the single byte that the ANSI code page of
// Western systems reads so (the host reads a name that is no UTF-8 so).
bool superscript_digit(const char* at, size_t n) {
  if (n == 2 && static_cast<unsigned char>(at[0]) == 0xC2) ++at, --n;
  const unsigned char c = static_cast<unsigned char>(at[0]);
  return n == 1 && (c == 0xB9 || c == 0xB2 || c == 0xB3);
}

}  // namespace

bool names_is_device(const char* step, size_t n) {
  // The host reads the base name only: up to the first dot, less the
  // blanks in front of that dot or at the end.
  size_t base = 0;
  while (base < n && step[base] != '.') ++base;
  while (base > 0 && step[base - 1] == ' ') --base;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (same_letters(step, base, device)) return true;
  }
  if (base < 4 || !(same_letters(step, 3, "COM") || same_letters(step, 3, "LPT"))) return false;
  // COM0 to COM9 and LPT0 to LPT9, and their superscript ones to threes.
  if (base == 4 && step[3] >= '0' && step[3] <= '9') return true;
  return superscript_digit(step + 3, base - 3);
}

bool names_step_trails(const char* step, size_t n) {
  if ((n == 1 && step[0] == '.') || (n == 2 && step[0] == '.' && step[1] == '.')) return false;
  return n > 0 && (step[n - 1] == '.' || step[n - 1] == ' ');
}

std::string names_ascii_upper(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = upper(c);
  return out;
}
