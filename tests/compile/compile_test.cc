// The compilable profile against a real C# compiler and a real schema
// validator: the --compilable output of every golden design and of a
// generated design of a thousand types is compiled with `mcs
// -target:library` (beside empty classes for the design's types not
// specified here), and every schema is checked with xmllint.  The compiler
// must give no warning at -warn:4 on the generated files.  An XML instance
// of one class of the sample validates against its schema.
//
// The XML round trip: for every design with XML packages, the C# output is
// compiled with round_trip.cs and run with mono.  Every class of an XML
// package is filled with sample values, written with XmlSerializer, read
// back and written again to the same text; each document it wrote must
// validate against the generated schema as it stands.  And a document
// written by hand to the schema loads into the classes with every value.
//
// Without mcs (or mono) these checks are skipped with a message, except
// under CI=true, where they fail: CI installs both (tools/install-deps.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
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

// Skips (or, in CI, fails) the calling test when `program` is missing.
#define REQUIRE_PROGRAM(program, package, what)                                \
  do {                                                                         \
    if (!HaveProgram(program)) {                                               \
      const char* ci = std::getenv("CI");                                      \
      if (ci != nullptr && std::string(ci) == "true") {                        \
        FAIL() << program " is missing; tools/install-deps.sh test installs "  \
                  "it";                                                        \
      }                                                                        \
      GTEST_SKIP() << program " is missing (tools/install-deps.sh test "       \
                      "installs " package "): " what;                          \
    }                                                                          \
  } while (0)
#define REQUIRE_MCS() \
  REQUIRE_PROGRAM("mcs", "mono-mcs", "the C# output is not compiled")
#define REQUIRE_MONO() \
  REQUIRE_PROGRAM("mono", "mono-runtime", "the XML round trip is not run")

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

// The lines of the compiler's output that warn of a generated file (one
// under `root`).
std::string Warnings(const std::string& output, const fs::path& root) {
  std::string out;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    if (line.find(": warning CS") != std::string::npos &&
        line.find(root.string()) != std::string::npos) {
      out += line + "\n";
    }
    at = end + 1;
  }
  return out;
}

// Compiles with mcs `sources`, the C# files under `root` and the stubs of
// `design_text` into `output` (a library, or a program with -target:exe);
// answers the compiler's first errors and every warning it gives at
// -warn:4 on a generated file, or "" when it compiled without either.
std::string Compile(const fs::path& root, const std::string& design_text, const fs::path& work,
                    const std::string& target, const fs::path& output,
                    const std::vector<std::string>& sources = {}) {
  tarvo_test::WriteFile(work / "external_types.cs", ExternalStubs(design_text));
  std::vector<std::string> argv = {"/usr/bin/env", "mcs", "-warn:4", "-target:" + target,
                                   "-out:" + output.string(), "-r:System.Xml.dll",
                                   "-r:System.Core.dll", (work / "external_types.cs").string()};
  argv.insert(argv.end(), sources.begin(), sources.end());
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && e.path().extension() == ".cs") argv.push_back(e.path().string());
  }
  tarvo_test::RunOptions options;
  options.seconds = 120;
  ChildResult r = tarvo_test::RunProgram(argv, work.string(), options);
  if (r.exit_code() != 0) {
    return "mcs ended with " + std::to_string(r.exit_code()) + ":\n" +
           FirstLines(r.out + r.err, 12);
  }
  const std::string warnings = Warnings(r.out + r.err, root);
  return warnings.empty() ? "" : "mcs warned:\n" + FirstLines(warnings, 12);
}

std::string CompileProblems(const fs::path& root, const std::string& design_text,
                            const fs::path& work) {
  return Compile(root, design_text, work, "library", work / "design.dll");
}

bool HasSchemas(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && e.path().extension() == ".xsd") return true;
  }
  return false;
}

// The round-trip program (round_trip.cs) built with the C# output under
// `root` into `work`/round_trip.exe; answers the compiler's problems.
std::string BuildRoundTrip(const fs::path& root, const std::string& design_text,
                           const fs::path& work) {
  const std::string program =
      (fs::path(TARVO_SOURCE_DIR) / "tests/compile/round_trip.cs").string();
  return Compile(root, design_text, work, "exe", work / "round_trip.exe", {program});
}

// Runs the round trip built by BuildRoundTrip and validates every document
// it wrote against the schema of its namespace under `root`; answers the
// problems, or "".
std::string RoundTripProblems(const fs::path& root, const fs::path& work) {
  const fs::path documents = work / "documents";
  fs::create_directories(documents);
  tarvo_test::RunOptions options;
  options.seconds = 120;
  ChildResult r = tarvo_test::RunProgram(
      {"/usr/bin/env", "mono", (work / "round_trip.exe").string(), "write", documents.string()},
      work.string(), options);
  std::string problems;
  if (r.exit_code() != 0) {
    problems += "the round trip ended with " + std::to_string(r.exit_code()) + ":\n" +
                FirstLines(r.out + r.err, 40);
  }
  const std::string manifest = tarvo_test::ReadFile(documents / "manifest");
  const std::string base = "http://tarvo.example/";
  size_t at = 0;
  int documents_read = 0;
  while (at < manifest.size()) {
    size_t end = manifest.find('\n', at);
    if (end == std::string::npos) end = manifest.size();
    const std::string line = manifest.substr(at, end - at);
    at = end + 1;
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || line.compare(blank + 1, base.size(), base) != 0) continue;
    const fs::path schema = root / (line.substr(blank + 1 + base.size()) + ".xsd");
    const fs::path document = documents / line.substr(0, blank);
    const std::string invalid = tarvo_test::ValidationProblems(schema, document);
    if (!invalid.empty()) {
      problems += document.filename().string() + " against " + schema.filename().string() +
                  ":\n" + FirstLines(invalid, 6) + FirstLines(tarvo_test::ReadFile(document), 30);
    }
    ++documents_read;
  }
  if (documents_read == 0) problems += "the round trip wrote no document\n";
  return problems;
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
  if (!HasSchemas(root)) return;
  REQUIRE_MONO();
  ASSERT_EQ(BuildRoundTrip(root, text, scratch.path()), "");
  EXPECT_EQ(RoundTripProblems(root, scratch.path()), "");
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
  // interface's it offers, then Book's own.  The product's method
  // `describe` is no element.
  const std::string book =
      "<?xml version=\"1.0\"?>\n"
      "<book xmlns=\"http://tarvo.example/shop\">\n"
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

// Documents written by hand to the schemas of a sample design, valid to
// them, load into its classes with every value: each case reads one
// document into its class and lists what the class then holds.
struct HandWritten {
  const char* design;  // a golden case's
  const char* schema;  // the file under the code root
  const char* type;
  const char* document;
  const char* values;
};

const HandWritten kHandWritten[] = {
    // Every built-in type: values at their bounds, a nil nullable, a
    // missing object, arrays of stand-ins.
    {"compilable_contract_fleet", "fleet.xsd", "fleet.Reading",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<Reading xmlns=\"http://tarvo.example/fleet\">\n"
     "  <letters>84</letters>\n"
     "  <letters>122</letters>\n"
     "  <links>https://tarvo.example/a</links>\n"
     "  <links>relative/b</links>\n"
     "  <spans>PT1H30M</spans>\n"
     "  <spans>P2DT3S</spans>\n"
     "  <z>2024-05-06T07:08:09+03:00</z>\n"
     "  <y>urn:isbn:0451450523</y>\n"
     "  <x>PT0.5S</x>\n"
     "  <w xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>\n"
     "  <v>3q2+7w==</v>\n"
     "  <t>http://tarvo.example/t?q=1</t>\n"
     "  <s>-PT10M</s>\n"
     "  <r>2023-12-31T23:59:59.5-08:00</r>\n"
     "  <q>2000-01-01T00:00:00Z</q>\n"
     "  <p>0f8fad5b-d9cb-469f-a165-70867728950e</p>\n"
     "  <o>255</o>\n"
     "  <n>gr\xc3\xbc\xc3\x9f" "e &amp; more</n>\n"
     "  <m>955</m>\n"
     "  <l>true</l>\n"
     "  <k>-123456789012.345678</k>\n"
     "  <j>-1.25E-10</j>\n"
     "  <i>INF</i>\n"
     "  <h>18446744073709551615</h>\n"
     "  <g>4294967295</g>\n"
     "  <f>65535</f>\n"
     "  <e>0</e>\n"
     "  <d>-9223372036854775808</d>\n"
     "  <c>2147483647</c>\n"
     "  <b>-32768</b>\n"
     "  <a>-128</a>\n"
     "</Reading>\n",
     "Reading.a=-128\n"
     "Reading.b=-32768\n"
     "Reading.c=2147483647\n"
     "Reading.d=-9223372036854775808\n"
     "Reading.e=0\n"
     "Reading.f=65535\n"
     "Reading.g=4294967295\n"
     "Reading.h=18446744073709551615\n"
     "Reading.i=Infinity\n"
     "Reading.j=-1.25E-10\n"
     "Reading.k=-123456789012.345678\n"
     "Reading.l=true\n"
     "Reading.letters[0]=T\n"
     "Reading.letters[1]=z\n"
     "Reading.links[0]=https://tarvo.example/a\n"
     "Reading.links[1]=relative/b\n"
     "Reading.m=\xce\xbb\n"
     "Reading.n=gr\xc3\xbc\xc3\x9f" "e & more\n"
     "Reading.o=255\n"
     "Reading.p=0f8fad5b-d9cb-469f-a165-70867728950e\n"
     "Reading.q=2000-01-01T00:00:00Z\n"
     "Reading.r=2023-12-31T23:59:59.5-08:00\n"
     "Reading.s=-PT10M\n"
     "Reading.spans[0]=PT1H30M\n"
     "Reading.spans[1]=P2DT3S\n"
     "Reading.t=http://tarvo.example/t?q=1\n"
     "Reading.u=null\n"
     "Reading.v=3q2+7w==\n"
     "Reading.w=null\n"
     "Reading.x=PT0.5S\n"
     "Reading.y=urn:isbn:0451450523\n"
     "Reading.z[0]=2024-05-06T07:08:09+03:00\n"},
    // The members of a super class of a package without a schema come
    // first, in the truck's namespace.
    {"compilable_contract_fleet", "fleet.xsd", "fleet.Truck",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<Truck xmlns=\"http://tarvo.example/fleet\">\n"
     "  <service>P3DT4H5M6S</service>\n"
     "  <bought>2019-07-01T12:00:00</bought>\n"
     "  <serial>TR-0042</serial>\n"
     "  <axles>3</axles>\n"
     "  <load>17.5</load>\n"
     "</Truck>\n",
     "Truck.axles=3\n"
     "Truck.bought=2019-07-01T12:00:00\n"
     "Truck.load=17.5\n"
     "Truck.serial=TR-0042\n"
     "Truck.service=P3DT4H5M6S\n"},
    // An abstract base's kinds told by xsi:type, a tree of shelves, a
    // missing string and missing arrays.
    {"compilable_contract_catalogue", "library.xsd", "library.Shelf",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<lib:Shelf xmlns:lib=\"http://tarvo.example/library\"\n"
     "           xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
     "  <lib:children>\n"
     "    <lib:label>poetry</lib:label>\n"
     "  </lib:children>\n"
     "  <lib:first xsi:type=\"lib:Dvd\">\n"
     "    <lib:year>1999</lib:year>\n"
     "    <lib:title>A film</lib:title>\n"
     "    <lib:minutes>136</lib:minutes>\n"
     "  </lib:first>\n"
     "  <lib:items xsi:type=\"lib:Book\">\n"
     "    <lib:year>1851</lib:year>\n"
     "    <lib:pages>635</lib:pages>\n"
     "  </lib:items>\n"
     "  <lib:items xsi:type=\"lib:Dvd\">\n"
     "    <lib:year>2001</lib:year>\n"
     "    <lib:minutes>90</lib:minutes>\n"
     "  </lib:items>\n"
     "  <lib:label>novels</lib:label>\n"
     "</lib:Shelf>\n",
     "Shelf.children[0].children=null\n"
     "Shelf.children[0].first=null\n"
     "Shelf.children[0].items=null\n"
     "Shelf.children[0].label=poetry\n"
     "Shelf.children[0].parent=null\n"
     "Shelf.first.minutes=136\n"
     "Shelf.first.title=A film\n"
     "Shelf.first.year=1999\n"
     "Shelf.items[0].pages=635\n"
     "Shelf.items[0].title=null\n"
     "Shelf.items[0].year=1851\n"
     "Shelf.items[1].minutes=90\n"
     "Shelf.items[1].title=null\n"
     "Shelf.items[1].year=2001\n"
     "Shelf.label=novels\n"
     "Shelf.parent=null\n"},
};

TEST(HandWrittenDocuments, LoadIntoTheClassesWithEveryValue) {
  REQUIRE_MCS();
  REQUIRE_MONO();
  std::map<std::string, std::unique_ptr<tarvo_test::ScratchDir>> built;
  for (const HandWritten& h : kHandWritten) {
    auto& scratch = built[h.design];
    const fs::path root = scratch != nullptr ? scratch->path() / "xxfs/oo" : fs::path();
    if (scratch == nullptr) {
      scratch = std::make_unique<tarvo_test::ScratchDir>();
      const std::string text =
          tarvo_test::ReadFile(fs::path(TARVO_GOLDEN_DIR) / h.design / "design.jyn");
      ChildResult run = RunCompilable(scratch->path(), text);
      ASSERT_EQ(run.exit_code(), 0) << run.err;
      ASSERT_EQ(BuildRoundTrip(scratch->path() / "xxfs/oo", text, scratch->path()), "");
    }
    const fs::path dir = scratch->path();
    const fs::path document = dir / (std::string(h.type) + ".xml");
    tarvo_test::WriteFile(document, h.document);
    EXPECT_EQ(tarvo_test::ValidationProblems(dir / "xxfs/oo" / h.schema, document), "") << h.type;
    ChildResult read = tarvo_test::RunProgram(
        {"/usr/bin/env", "mono", (dir / "round_trip.exe").string(), "read", h.type,
         document.string()},
        dir.string());
    EXPECT_EQ(read.exit_code(), 0) << h.type << "\n" << read.err;
    EXPECT_EQ(read.out, h.values) << h.type;
  }
}

}  // namespace
