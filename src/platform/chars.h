// chars: the character classes and the null text that every unit shares.
//
// Pure functions of a byte, with no host call and no state; they sit at
// the bottom of the unit graph, in the platform unit, so that the command
// line parser of the platform and every unit above it test characters the
// same way.  Callers that need another class of characters add it here,
// under a name that says how it differs.
#ifndef TARVO_PLATFORM_CHARS_H_
#define TARVO_PLATFORM_CHARS_H_

namespace chars {

// Blank, tab, line end, carriage return, vertical tab, form feed: the white
// space of a design and of the generated text.
inline bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

// White space other than the line end: what may stand inside one line.
inline bool is_blank(char c) { return c != '\n' && is_white(c); }

// Blank, tab, carriage return, line end: what separates the words of a
// command line.  A vertical tab or form feed stays inside a word there.
inline bool is_command_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text that formatted output prints for a null text.
inline constexpr char kNullText[] = "(null)";
inline const char* or_null(const char* s) { return s ? s : kNullText; }

}  // namespace chars

#endif  // TARVO_PLATFORM_CHARS_H_
