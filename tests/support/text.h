// text: small pieces of text handling shared by the tests' messages.
#ifndef TARVO_TESTS_SUPPORT_TEXT_H_
#define TARVO_TESTS_SUPPORT_TEXT_H_

#include <cstddef>
#include <string>

namespace tarvo_test {

// The rule that opens a class or interface entry of a design.
inline const std::string kRule = "-  ---------------------------  ";
// The last line of every failed run: the bare error prefix and 7 blanks.
inline const std::string kErrorLine = "\n\nerror -->        \n";

// The end of a long output, enough to show where a run ended, for a
// failure message.
inline std::string Tail(const std::string& text, size_t n = 2000) {
  return text.size() > n ? text.substr(text.size() - n) : text;
}

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_TEXT_H_
