// The compilable profile against a real C# compiler and a real schema
// validator: the --compilable output of every golden design and of a
// generated design of a thousand types is compiled with `mcs
// -target:library` (beside empty classes for the design's types not
// specified here), and every schema is checked with xmllint.  An XML
// instance of one class of the sample validates against its schema.
//
// Without mcs the compile checks are skipped with a message, except under
// CI=true, where they fail: CI installs the compiler (tools/install-deps.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "support/golden_cases.h"
#include "support/tarvo_run.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ChildResult;

bool HaveProgram(const std::string& name) {
  return tarvo_test::RunProgram({"/bin/sh", "-c", "command -v " + name}, ".").exit_code() == 0;
}

// Skips (or, in CI, fails) the calling test when mcs is missing.
#define REQUIRE_MCS()                                                          \
  do {                                                                         \
    if (!HaveProgram("mcs")) {                                                 \
      const char* ci = std::getenv("CI");                                      \
      if (ci != nullptr && std::string(ci) == "true") {                        \
        FAIL() << "mcs is missing; tools/install-deps.sh test installs it";    \
      }                                                                        \
      GTEST_SKIP() << "mcs is missing (tools/install-deps.sh test installs "   \
                      "mono-mcs): the C# output is not compiled";              \
    }                                                                          \
  } while (0)

// Empty classes for the types a design lists as not specified here, in
// their namespaces; the System types are the compiler's own.
std::string ExternalStubs(const std::string& design_text) {
  std::string out;
  for (const std::string& full : tarvo_test::ExternalTypes(design_text)) {
    size_t dot = full.rfind('.');
    if (dot == std::string::npos || full.compare(0, 7, "System.") == 0) continue;
    out += "namespace " + full.substr(0, dot) + " { public class " + full.substr(dot + 1) +
           " { } }\n";
  }
  return out;
}

// The first lines of what the compiler said.
std::string FirstLines(const std::string& text, int n) {
  std::string out;
  size_t at = 0;
  for (int i = 0; i < n && at < text.size(); ++i) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.append(text, at, end - at).append("\n");
    at = end + 1;
  }
  return out;
}

// Compiles every C# file under `root` with the stubs of `design_text`;
// answers the compiler's first errors, or "" when it compiled.
std::string CompileProblems(const fs::path& root, const std::string& design_text,
                            const fs::path& work) {
  tarvo_test::WriteFile(work / "external_types.cs", ExternalStubs(design_text));
  std::vector<std::string> argv = {"/usr/bin/env", "mcs", "-target:library",
                                   "-out:" + (work / "design.dll").string(),
                                   (work / "external_types.cs").string()};
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && e.path().extension() == ".cs") argv.push_back(e.path().string());
  }
  tarvo_test::RunOptions options;
  options.seconds = 120;
  ChildResult r = tarvo_test::RunProgram(argv, work.string(), options);
  if (r.exit_code() == 0) return "";
  return "mcs ended with " + std::to_string(r.exit_code()) + ":\n" +
         FirstLines(r.out + r.err, 12);
}

// Checks every schema under `root`.
void ExpectSchemasCompile(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && e.path().extension() == ".xsd") {
      EXPECT_EQ(tarvo_test::SchemaProblems(e.path()), "") << e.path();
    }
  }
}

// Runs tarvo --compilable on `design_text` in `dir` with the case's other
// words.
ChildResult RunCompilable(const fs::path& dir, const std::string& design_text,
                          std::vector<std::string> words = {}) {
  tarvo_test::WriteFile(dir / "design.jyn", design_text);
  bool named = false;
  for (const std::string& w : words) named = named || w == "--compilable";
  if (!named) words.push_back("--compilable");
  words.push_back("design");
  return tarvo_test::RunTarvoLogged(dir, words);
}

class EveryGoldenDesign : public ::testing::TestWithParam<std::string> {};

// A design that names a type neither built in, nor its own, nor in its
// list is refused, as the profile must; every other one compiles, unless
// its golden run fails (then the compilable run fails as well).
TEST_P(EveryGoldenDesign, CompilesAndItsSchemasValidate) {
  REQUIRE_MCS();
  const tarvo_test::GoldenCase golden = tarvo_test::ReadGoldenCase(GetParam());
  const std::string text = tarvo_test::ReadFile(golden.design);
  tarvo_test::ScratchDir scratch;
  ChildResult run = RunCompilable(scratch.path(), text, golden.words);
  if (fs::exists(golden.dir / "exit")) {
    EXPECT_EQ(run.exit_code(), 1) << tarvo_test::Tail(run.out, 2000);
    return;
  }
  if (run.err.find(": error: User: unknown type '") != std::string::npos) {
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_FALSE(fs::exists(scratch.path() / golden.root)) << "nothing may be written";
    return;
  }
  ASSERT_EQ(run.exit_code(), 0) << run.err << tarvo_test::Tail(run.out, 2000);
  const fs::path root = scratch.path() / golden.root;
  EXPECT_EQ(CompileProblems(root, text, scratch.path()), "");
  ExpectSchemasCompile(root);
}

INSTANTIATE_TEST_SUITE_P(Compile, EveryGoldenDesign,
                         ::testing::ValuesIn(tarvo_test::GoldenCaseNames()),
                         [](const auto& info) { return info.param; });

// A design of a thousand types of every shape the notation has: packages
// and sub-packages marked for XML, chains of classes, abstract classes,
// interfaces that extend one another and that classes offer, constructors,
// every parameter direction, arrays, initial values and types from the
// list of types not specified here.
std::string ThousandTypes() {
  const std::string rule = "-  ---------------------------  ";
  std::string out = "A thousand types\n\n-  Classes not specified here:\n   {\n"
                    "   ext.people.Customer\n   System.DateTime\n   }\n\n";
  const int kPackages = 10;
  for (int k = 0; k < kPackages; ++k) {
    const std::string pack = k % 2 == 1 ? "p" + std::to_string(k - 1) + ".sub" : "p" + std::to_string(k);
    out += (k % 4 == 0 ? "-  pack,XML " : "-  pack ") + pack + "\n\n";
    out += rule + "I_Base\n   constructor  c (\n      1, string label\n      )\n"
           "   label  p string\n\n\n";
    out += rule + "I_Api\n   extends I_Base\n   count  m int32(\n      3, int64 since\n      )\n"
           "   when  p DateTime\n\n\n";
    // Class names differ from package to package: a package's schema
    // holds its sub-package's types as well.
    auto class_name = [k](int i) {
      return std::string(i % 10 == 0 ? "C_AbstrT" : "C_T") + std::to_string(k) + "x" +
             std::to_string(i);
    };
    for (int i = 0; i < 98; ++i) {
      const std::string n = std::to_string(i);
      out += rule + class_name(i) + "\n";
      if (i % 10 != 0) out += "   extends " + class_name(i - 1) + "\n";
      if (i % 5 == 0) out += "   offers I_" + pack + ".Api\n";
      out += "   a" + n + "  p int32 = " + n + "\n";
      out += "   b" + n + "  p string[1..]\n";
      out += "   c" + n + "  p Customer\n";
      out += "   d" + n + "  m\n";
      out += "   e" + n + "  m float32(\n      1, float64 x\n      2, boolean ok\n      )\n";
      if (i > 0) out += "   f" + n + "  p " + pack + "." + class_name(i - 1) + "\n";
      if (i % 3 == 0) out += "   constructor  c (\n      1, int32 a" + n + "\n      )\n";
      out += "\n";
    }
  }
  return out;
}

TEST(LargeDesign, AThousandTypesCompileAndTheirSchemasValidate) {
  REQUIRE_MCS();
  const std::string text = ThousandTypes();
  tarvo_test::ScratchDir scratch;
  ChildResult run = RunCompilable(scratch.path(), text);
  ASSERT_EQ(run.exit_code(), 0) << run.err << tarvo_test::Tail(run.out, 2000);
  const fs::path root = scratch.path() / "xxfs/oo";
  EXPECT_EQ(CompileProblems(root, text, scratch.path()), "");
  ExpectSchemasCompile(root);
}

// A book of the sample, as a user's program would write it, against the
// sample's schema: a root element of the schema's type Book from a
// schema of the user's own that imports it.
TEST(SampleInstance, ABookValidatesAgainstTheShopSchema) {
  tarvo_test::ScratchDir scratch;
  const std::string text = tarvo_test::ReadFile(fs::path(TARVO_SOURCE_DIR) / "examples/shop.jyn");
  ChildResult run = RunCompilable(scratch.path(), text);
  ASSERT_EQ(run.exit_code(), 0) << run.err;
  const fs::path shop = scratch.path() / "xxfs/shop/shop.xsd";
  tarvo_test::WriteFile(scratch.path() / "books.xsd",
                        "<?xml version=\"1.0\"?>\n"
                        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"\n"
                        "           xmlns:shop=\"http://tarvo.example/shop\"\n"
                        "           targetNamespace=\"http://tarvo.example/shop\">\n"
                        "  <xs:include schemaLocation=\"" + shop.string() + "\"/>\n"
                        "  <xs:element name=\"book\" type=\"shop:Book\"/>\n"
                        "</xs:schema>\n");
  // Book extends AbstrProduct: the base's elements come first, then the
  // interface's it offers, then Book's own.
  const std::string book =
      "<?xml version=\"1.0\"?>\n"
      "<book xmlns=\"http://tarvo.example/shop\">\n"
      "  <describe>A story</describe>\n"
      "  <price>12.5</price>\n"
      "  <sku>B-1</sku>\n"
      "  <name>Tarvo and the sea</name>\n"
      "  <tags>novel</tags>\n"
      "  <tags>sea</tags>\n"
      "  <pages>320</pages>\n"
      "  <author>A. Writer</author>\n"
      "</book>\n";
  tarvo_test::WriteFile(scratch.path() / "book.xml", book);
  EXPECT_EQ(tarvo_test::ValidationProblems(scratch.path() / "books.xsd", scratch.path() / "book.xml"), "");

  // And the schema tells a wrong book from a right one: no tags at all
  // is fewer than the design's [1..], and pages must be a number.
  std::string untagged = book;
  for (size_t at; (at = untagged.find("  <tags>")) != std::string::npos;) {
    untagged.erase(at, untagged.find('\n', at) + 1 - at);
  }
  tarvo_test::WriteFile(scratch.path() / "untagged.xml", untagged);
  EXPECT_NE(tarvo_test::ValidationProblems(scratch.path() / "books.xsd", scratch.path() / "untagged.xml"), "");
  std::string wordy = book;
  wordy.replace(wordy.find("320"), 3, "many");
  tarvo_test::WriteFile(scratch.path() / "wordy.xml", wordy);
  EXPECT_NE(tarvo_test::ValidationProblems(scratch.path() / "books.xsd", scratch.path() / "wordy.xml"), "");
}

}  // namespace
