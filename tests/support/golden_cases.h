// golden_cases: the cases under tests/golden, as the golden runs and the
// compile check read them.
//
// A case folder holds its design (`design.jyn`, or `source`: a path inside
// the source tree), optionally `root` (the code root the design names;
// xxfs/oo if missing) and `words` (command-line words given before the
// design's, such as --compilable).
#ifndef TARVO_TESTS_SUPPORT_GOLDEN_CASES_H_
#define TARVO_TESTS_SUPPORT_GOLDEN_CASES_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tarvo_test {

struct GoldenCase {
  std::string name;
  std::filesystem::path dir;     // the case folder
  std::filesystem::path design;  // the design file to copy into a run
  std::string root;              // the code root, relative to the run's folder
  std::vector<std::string> words;  // before the design's word
};

// Every case, sorted by name.
std::vector<std::string> GoldenCaseNames();
GoldenCase ReadGoldenCase(const std::string& name);

// The types a design lists as not specified here ("lib.people.Customer"),
// read from its "Classes not specified here:" entry.
std::vector<std::string> ExternalTypes(const std::string& design_text);

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_GOLDEN_CASES_H_
