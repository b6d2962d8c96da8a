// Golden runs: every folder under tests/golden holds a design and the
// output tree it must give, byte for byte, when build/tarvo runs it in a
// fresh folder.
//
// A case folder holds:
//   design.jyn      the design (or `source`: a path inside the source tree
//                   of a design to use instead, such as examples/shop.jyn)
//   expected/       the whole tree expected under the code root
//   root            (optional) the code root the design names; xxfs/oo if
//                   missing
//   words           (optional) command-line words before the design's,
//                   such as --compilable
//   exit            (optional) the exit code; 0 if missing
//   stdout_order    (optional) lines that must appear on standard output
//                   in this order
//   stderr          (optional) the whole of standard error; empty if missing
// TARVO_UPDATE_GOLDEN=1 rewrites expected/ from the actual run instead of
// comparing.  Under TARVO_TEXT_CRLF=1 (a Windows build) every output file
// must be the expected one with CR LF line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/golden_cases.h"
#include "support/tarvo_run.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using fs::path;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, Reproduces) {
  const tarvo_test::GoldenCase golden = tarvo_test::ReadGoldenCase(GetParam());
  const path dir = golden.dir;
  tarvo_test::ScratchDir scratch;
  fs::copy_file(golden.design, scratch.path() / "design.jyn");
  const std::string root = golden.root;
  int exit_code = 0;
  if (fs::exists(dir / "exit")) {
    exit_code = std::atoi(tarvo_test::ReadFile(dir / "exit").c_str());
  }

  std::vector<std::string> words = golden.words;
  words.push_back("design");
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), words);
  auto actual = tarvo_test::FileTree(scratch.path() / root);

  const char* update = getenv("TARVO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    fs::remove_all(dir / "expected");
    fs::create_directories(dir / "expected");
    for (const auto& [name, bytes] : actual) {
      tarvo_test::WriteFile(dir / "expected" / name, bytes);
    }
    GTEST_SKIP() << "expected output rewritten in " << dir;
  }

  const std::string refresh =
      "\nIf the new output is right, refresh the expected files with:\n  "
      "TARVO_UPDATE_GOLDEN=1 " +
      std::string(::testing::internal::GetArgvs()[0]) +
      " --gtest_filter=Golden/Golden.Reproduces/" + GetParam() + "\n";

  EXPECT_EQ(run.exit_code(), exit_code) << tarvo_test::Tail(run.out, 3000);
  auto expected = tarvo_test::FileTree(dir / "expected");
  std::set<std::string> names;
  for (const auto& kv : expected) names.insert(kv.first);
  for (const auto& kv : actual) names.insert(kv.first);
  for (const std::string& name : names) {
    auto e = expected.find(name);
    auto a = actual.find(name);
    if (e == expected.end()) {
      ADD_FAILURE() << "file written but not expected: " << name << refresh;
    } else if (a == actual.end()) {
      ADD_FAILURE() << "file expected but not written: " << name << refresh;
    } else if (tarvo_test::HostText(e->second) != a->second) {
      ADD_FAILURE() << "file differs: " << name << "\n--- expected\n"
                    << e->second << "\n--- actual\n"
                    << a->second << refresh;
    }
  }

  if (fs::exists(dir / "stdout_order")) {
    std::string missing;
    size_t at = tarvo_test::FindInOrder(
        run.out, lines_of(tarvo_test::ReadFile(dir / "stdout_order")), &missing);
    EXPECT_NE(at, std::string::npos)
        << "not found on standard output (in its place): " << missing;
  }

  std::string expected_err;
  if (fs::exists(dir / "stderr")) expected_err = tarvo_test::ReadFile(dir / "stderr");
  EXPECT_EQ(run.err, expected_err) << "on standard error";

  // A finished run leaves only well-formed schemas.
  if (run.exit_code() == 0) {
    for (const auto& kv : actual) {
      if (path(kv.first).extension() != ".xsd") continue;
      EXPECT_EQ(tarvo_test::XmllintProblems(scratch.path() / root / kv.first), "")
          << kv.first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, Golden, ::testing::ValuesIn(tarvo_test::GoldenCaseNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
