/*
 * Reads the golden case folders under TARVO_GOLDEN_DIR. GoldenCaseNames lists the folders that
 * hold a design.jyn or a source file. ReadGoldenCase fills a GoldenCase from a folder's optional
 * source, root and words files. ExternalTypes pulls the type names out of a design's text.
 */
#include "support/golden_cases.h"

#include <algorithm>
#include <sstream>

#include "support/files.h"

namespace tarvo_test {

namespace fs = std::filesystem;

namespace {

// Strips only trailing newlines, spaces and CRs, so a file holding "a/b.jyn\r\n" yields "a/b.jyn";
// leading blanks stay.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

std::vector<std::string> GoldenCaseNames() {
  std::vector<std::string> names;
  // The iteration order of a directory is unspecified, which is why the names are sorted below.
  for (const auto& e : fs::directory_iterator(TARVO_GOLDEN_DIR)) {
    if (e.is_directory() && (fs::exists(e.path() / "design.jyn") ||
                             fs::exists(e.path() / "source"))) {
      names.push_back(e.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

GoldenCase ReadGoldenCase(const std::string& name) {
  GoldenCase c;
  c.name = name;
  c.dir = fs::path(TARVO_GOLDEN_DIR) / name;
  c.design = c.dir / "design.jyn";
  // A source file wins over design.jyn; its trimmed text is a path relative to TARVO_SOURCE_DIR.
  if (fs::exists(c.dir / "source")) {
    c.design = fs::path(TARVO_SOURCE_DIR) / trimmed(ReadFile(c.dir / "source"));
  }
  c.root = "xxfs/oo";
  if (fs::exists(c.dir / "root")) c.root = trimmed(ReadFile(c.dir / "root"));
  if (fs::exists(c.dir / "words")) {
    std::istringstream in(ReadFile(c.dir / "words"));
    // Words are split on any whitespace, so a single word cannot hold a blank.
    for (std::string w; in >> w;) c.words.push_back(w);
  }
  return c;
}

std::vector<std::string> ExternalTypes(const std::string& design_text) {
  std::vector<std::string> types;
  // The leading newline makes the entry count only at the start of a line.
  size_t at = design_text.find("\n-  Classes not specified here:");
  if (at == std::string::npos) return types;
  size_t open = design_text.find('{', at);
  size_t close = design_text.find('}', open);
  // A missing '{' makes both finds npos. For "{ a.B | c.D }" the loop yields a.B and c.D, and
  // drops the bare bars.
  if (open == std::string::npos || close == std::string::npos) return types;
  std::istringstream in(design_text.substr(open + 1, close - open - 1));
  for (std::string w; in >> w;) {
    if (w != "|") types.push_back(w);
  }
  return types;
}

}  // namespace tarvo_test
