// text_scan: the character classes and bounded scans of the notation reader.
//
// The readers walk the design text with plain pointers and cut words out of
// it with zero bytes.  Every scan here stops at `end`, the first byte behind
// the valid text (which always holds a zero byte), so a malformed design can
// end an entry early but never makes a reader run past its text.
#ifndef TARVO_NOTATION_TEXT_SCAN_H_
#define TARVO_NOTATION_TEXT_SCAN_H_

#include <cstring>

#include "platform/chars.h"

namespace jyn_scan {

// The readers' character classes are the shared ones.
using chars::is_blank;
using chars::is_white;

inline char* past_white(char* p, const char* end) {
  while (p < end && is_white(*p)) ++p;
  return p;
}

// past_white that goes on behind `end` over the stop marks there (the
// search's line end and a list's "}\n" leave at most two white characters)
// to the zero byte behind them; at a zero-terminated text's end, `end` is
// its terminator and the move stops there.
inline constexpr int kStopMarks = 2;
inline char* past_white_and_marks(char* p, const char* end) {
  while (p < end + kStopMarks && is_white(*p)) ++p;
  return p;
}

inline char* past_blanks(char* p, const char* end) {
  while (p < end && is_blank(*p)) ++p;
  return p;
}

// First white-space character at or after p, or `end`.
inline char* to_white(char* p, const char* end) {
  while (p < end && !is_white(*p)) ++p;
  return p;
}

// First `c` at or after p, or `end`.
inline char* to_char(char* p, const char* end, char c) {
  while (p < end && *p != c) ++p;
  return p;
}

// The character behind p, but never beyond `end`.
inline char* step(char* p, const char* end) { return p < end ? p + 1 : p; }

// Whether the text at p begins with `prefix`.  Safe up to `end` because the
// byte at `end` is a zero byte, which ends every comparison.
inline bool begins(const char* p, const char* prefix) {
  // Most lines differ from the prefix in their first character.
  if (prefix[0] == 0) return true;
  return p[0] == prefix[0] && std::strncmp(p + 1, prefix + 1, std::strlen(prefix + 1)) == 0;
}

}  // namespace jyn_scan

#endif  // TARVO_NOTATION_TEXT_SCAN_H_
