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
#include <set>

#include "e2e/e2e_support.h"

namespace {

using e2e::fs::path;

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& e : e2e::fs::directory_iterator(TARVO_GOLDEN_DIR)) {
    if (e.is_directory() && (e2e::fs::exists(e.path() / "design.jyn") ||
                             e2e::fs::exists(e.path() / "source"))) {
      names.push_back(e.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, Reproduces) {
  const path dir = path(TARVO_GOLDEN_DIR) / GetParam();
  e2e::ScratchDir scratch;
  path design = dir / "design.jyn";
  if (e2e::fs::exists(dir / "source")) {
    design = path(TARVO_SOURCE_DIR) / trimmed(e2e::read_file(dir / "source"));
  }
  e2e::fs::copy_file(design, scratch.path() / "design.jyn");
  std::string root = "xxfs/oo";
  if (e2e::fs::exists(dir / "root")) root = trimmed(e2e::read_file(dir / "root"));
  int exit_code = 0;
  if (e2e::fs::exists(dir / "exit")) {
    exit_code = std::atoi(e2e::read_file(dir / "exit").c_str());
  }

  e2e::Run run = e2e::run_tarvo(scratch.path(), "design");
  auto actual = e2e::tree(scratch.path() / root);

  const char* update = getenv("TARVO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    e2e::fs::remove_all(dir / "expected");
    e2e::fs::create_directories(dir / "expected");
    for (const auto& [name, bytes] : actual) {
      e2e::write_file(dir / "expected" / name, bytes);
    }
    GTEST_SKIP() << "expected output rewritten in " << dir;
  }

  const std::string refresh =
      "\nIf the new output is right, refresh the expected files with:\n  "
      "TARVO_UPDATE_GOLDEN=1 " +
      std::string(::testing::internal::GetArgvs()[0]) +
      " --gtest_filter=Golden/Golden.Reproduces/" + GetParam() + "\n";

  EXPECT_EQ(run.exit_code, exit_code) << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
  auto expected = e2e::tree(dir / "expected");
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
    } else if (e2e::host_text(e->second) != a->second) {
      ADD_FAILURE() << "file differs: " << name << "\n--- expected\n"
                    << e->second << "\n--- actual\n"
                    << a->second << refresh;
    }
  }

  if (e2e::fs::exists(dir / "stdout_order")) {
    std::string missing;
    size_t at = e2e::find_in_order(
        run.out, lines_of(e2e::read_file(dir / "stdout_order")), &missing);
    EXPECT_NE(at, std::string::npos)
        << "not found on standard output (in its place): " << missing;
  }

  std::string expected_err;
  if (e2e::fs::exists(dir / "stderr")) expected_err = e2e::read_file(dir / "stderr");
  EXPECT_EQ(run.err, expected_err) << "on standard error";

  // A finished run leaves only well-formed schemas.
  if (run.exit_code == 0) {
    for (const auto& kv : actual) {
      if (path(kv.first).extension() != ".xsd") continue;
      EXPECT_EQ(e2e::xmllint_problems(scratch.path() / root / kv.first), "")
          << kv.first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, Golden, ::testing::ValuesIn(case_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
