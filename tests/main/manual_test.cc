// The manual page (docs/tarvo.1) against the program: every option and
// every environment variable that `tarvo --help` names has its place in
// the manual, and the lines the manual quotes are the program's.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/files.h"
#include "support/tarvo_run.h"

namespace {

using tarvo_test::ChildResult;
using tarvo_test::ScratchDir;

std::string Manual() {
  return tarvo_test::ReadFile(std::string(TARVO_SOURCE_DIR) + "/docs/tarvo.1");
}

// The part of `text` from the line `from` to the next line that begins
// with no blank (the next section of the help text).
std::string Section(const std::string& text, const std::string& from) {
  const size_t at = text.find("\n" + from + "\n");
  if (at == std::string::npos) return "";
  const size_t body = at + from.size() + 2;
  size_t end = body;
  while (end < text.size()) {
    const size_t next = text.find('\n', end);
    if (next == std::string::npos || next + 1 >= text.size()) return text.substr(body);
    if (text[next + 1] != ' ') return text.substr(body, next + 1 - body);
    end = next + 1;
  }
  return text.substr(body);
}

// The words of `text` that `pattern` matches, once each.
std::set<std::string> Words(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.insert(it->str(1));
  }
  return found;
}

// roff spells a hyphen of an option "\-".
std::string Roff(const std::string& word) {
  std::string out;
  for (char c : word) {
    if (c == '-') out += "\\-";
    else out += c;
  }
  return out;
}

ChildResult Help() {
  ScratchDir dir;
  return tarvo_test::RunTarvo(dir.path(), {"--help"});
}

TEST(Manual, NamesEveryOptionOfTheHelpText) {
  const ChildResult help = Help();
  ASSERT_EQ(help.exit_code(), 0) << help.err;
  const std::string options = Section(help.out, "Options:");
  const std::set<std::string> words =
      Words(options, std::regex(R"((?:^|[ ,])(--?[a-z][a-z-]*))", std::regex::multiline));
  ASSERT_GE(words.size(), 6u) << options;
  const std::string manual = Manual();
  for (const std::string& word : words) {
    EXPECT_NE(manual.find(Roff(word)), std::string::npos)
        << "the manual does not name the option " << word;
  }
}

TEST(Manual, NamesEveryVariableOfTheHelpText) {
  const ChildResult help = Help();
  ASSERT_EQ(help.exit_code(), 0) << help.err;
  const std::string environment = Section(help.out, "Environment:");
  const std::set<std::string> names =
      Words(environment, std::regex(R"(\b([A-Z][A-Z_]{2,})\b)"));
  ASSERT_GE(names.size(), 4u) << environment;
  const std::string manual = Manual();
  const size_t from = manual.find("\n.SH ENVIRONMENT\n");
  ASSERT_NE(from, std::string::npos);
  const std::string section = manual.substr(from, manual.find("\n.SH ", from + 1) - from);
  for (const std::string& name : names) {
    EXPECT_TRUE(std::regex_search(section, std::regex("\n\\.BR? (.*[ \"])?" + name + "\\b")))
        << "the manual has no entry for " << name;
  }
}

// The manual quotes the line that counts a list of refusals.
TEST(Manual, QuotesTheCountLineOfRefusalsAsTheProgramWritesIt) {
  ScratchDir dir;
  const std::string rule = "-  ---------------------------  ";
  tarvo_test::WriteFile(dir.path() / "d.jyn", "t\n-  pack p\n\n" + rule +
                                                  "C_A\n   count  t int32\n\n" + rule +
                                                  "C_B\n   count  t int32\n\n" + rule +
                                                  "C_C\n   count  t int32\n\n");
  const ChildResult run = tarvo_test::RunTarvo(dir.path(), {"-q", "d"});
  ASSERT_EQ(run.exit_code(), 1);
  const size_t last = run.err.rfind("tarvo: 3 errors");
  ASSERT_NE(last, std::string::npos) << run.err;
  const std::string line = run.err.substr(last, run.err.size() - last - 1);
  EXPECT_NE(Manual().find(".BR \"" + line + "\""), std::string::npos)
      << "the manual does not quote: " << line;
}

}  // namespace
