// Whole runs of build/tarvo that golden files cannot express: the failure
// tables of the generators, refused output places, reruns, and a design of
// only named types.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using fs::path;

using tarvo_test::kErrorLine;
using tarvo_test::kRule;

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Failure {
  const char* name;
  std::string design;
  const char* message;  // between the brackets of the fatal block
  const char* dump;     // a dump caption that must be shown, or ""
};

std::vector<Failure> failures() {
  return {
      {"class_name_with_colon", "t\n-  pack shop\n\n" + kRule + "C_A:B\n\n",
       "faulty code", "Nam = [A:B]"},
      // No package: the file name would hold "(null)", which the file
      // operations refuse.
      {"class_without_package", "t\n\n" + kRule + "C_A\n\n", "faulty code",
       "x = [./xxfs/oo/csharp/(null).cs]"},
      {"offered_interface_missing",
       "t\n-  pack shop\n\n" + kRule + "C_A\n   offers I_Gone\n\n",
       "System: m,I_, no spec for: shop.Gone", ""},
      {"interface_without_package",
       "t\n\n" + kRule + "I_X\n   f  m int32\n\n\n", "faulty code",
       "x = [./xxfs/oo/csharp/(null).cs]"},
      {"static_member_in_class",
       "t\n-  pack shop\n\n" + kRule + "C_A\n   count  t int32\n\n",
       "faulty code", "me -> Art = 't' = 116"},
      {"static_member_in_interface",
       "t\n-  pack shop\n\n" + kRule + "I_A\n   count  t int32\n\n\n",
       "faulty code", "me -> Art = 't' = 116"},
      {"constructor_not_named_constructor",
       "t\n-  pack shop\n\n" + kRule + "C_A\n   build  c\n\n", "faulty code",
       ""},
      {"schema_base_without_class_step",
       "t\n-  pack,XML shop\n\n" + kRule + "C_A\n   extends C_x.Base\n\n",
       "faulty code", "ac.extends = [shop.C_x.Base]"},
      {"schema_offer_without_package",
       "t\n-  pack,XML shop\n\n" + kRule + "C_A\n   offers I_Named\n\n" +
           kRule + "I_Named\n   name  p string\n\n\n",
       "faulty code", "af.name = [Named]"},
      {"package_climbing_out",
       "t\n-  pack,XML ../escape\n\n" + kRule + "C_A\n\n",
       "User: package ../escape would place output files outside the code "
       "root",
       ""},
      {"package_climbing_out_of_csharp",
       "t\n-  pack a/../../..\n\n" + kRule + "C_A\n\n",
       "User: package a/../../.. would place output files outside the code "
       "root",
       ""},
      {"absolute_package", "t\n-  pack,XML /tmp/abs\n\n" + kRule + "C_A\n\n",
       "User: package /tmp/abs would place output files outside the code root",
       ""},
      {"code_root_is_current_folder",
       "t\n-  codeRoot .\n-  pack shop\n\n" + kRule + "C_A\n\n",
       "User: code root . is the current folder;", ""},
      {"code_root_above_current_folder",
       "t\n-  codeRoot ..\n-  pack shop\n\n" + kRule + "C_A\n\n",
       "User: code root .. holds the current folder;", ""},
  };
}

class FailingRun : public ::testing::TestWithParam<Failure> {};

TEST_P(FailingRun, EndsWithTheMessageAndExitCode1) {
  const Failure& f = GetParam();
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "d.jyn", f.design);
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "d");
  EXPECT_EQ(run.exit_code(), 1);
  EXPECT_NE(run.out.find("\n\nfatal error "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string("[\n\n") + f.message), std::string::npos)
      << run.out;
  if (f.dump[0] != 0) {
    EXPECT_NE(run.out.find(f.dump), std::string::npos) << run.out;
  }
  EXPECT_TRUE(ends_with(run.out, kErrorLine)) << run.out;
  // The design itself always survives.
  EXPECT_TRUE(fs::exists(scratch.path() / "d.jyn"));
}

INSTANTIATE_TEST_SUITE_P(Generators, FailingRun, ::testing::ValuesIn(failures()),
                         [](const auto& info) { return info.param.name; });

TEST(FailingRun, MissingDesignEndsWithTheFatalBlock) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "nosuch");
  EXPECT_EQ(run.exit_code(), 1);
  EXPECT_NE(run.out.find("\n\nfatal error "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[\n\nSystem: no such file: nosuch.jyn\n\n]"), std::string::npos)
      << run.out;
  EXPECT_TRUE(ends_with(run.out, kErrorLine)) << run.out;
}

// The README shows the end of what `build/tarvo missing` prints; it is
// the program's own output, less the blanks at the ends of its lines.
TEST(FailingRun, MissingDesignEndsAsTheReadmeShows) {
  const std::string readme = tarvo_test::ReadFile(path(TARVO_SOURCE_DIR) / "README.md");
  const std::string intro = "`build/tarvo missing`\nends so:\n\n```\n";
  const size_t from = readme.find(intro);
  ASSERT_NE(from, std::string::npos) << "the README no longer shows the run";
  const size_t begin = from + intro.size();
  const std::string shown = readme.substr(begin, readme.find("```\n", begin) - begin);

  tarvo_test::ScratchDir scratch;
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "missing");
  EXPECT_EQ(run.exit_code(), 1);
  std::string printed;
  for (size_t at = 0; at < run.out.size();) {
    size_t end = run.out.find('\n', at);
    if (end == std::string::npos) end = run.out.size();
    std::string line = run.out.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    printed += line + "\n";
    at = end + 1;
  }
  // The fatal line ends with the program as the host names it (a Windows
  // host gives its own spelling of the path): the README shows build/tarvo.
  const std::string fatal = "\nfatal error ";
  const size_t line = printed.rfind(fatal);
  ASSERT_NE(line, std::string::npos) << printed;
  const size_t errno_at = printed.find(", errno = ", line);
  const size_t program_at = errno_at == std::string::npos ? errno_at : printed.find(", ", errno_at + 2);
  ASSERT_NE(program_at, std::string::npos) << printed;
  const size_t line_end = printed.find('\n', program_at);
  printed.replace(program_at + 2, line_end - program_at - 2, "build/tarvo");
  EXPECT_TRUE(ends_with(printed, shown)) << "the README shows:\n" << shown
                                         << "\nthe program prints:\n" << printed;
}

// Names that a command interpreter would take for operators, quotes,
// variables or options reach the host only as names: nothing runs, and
// nothing beside the code root changes.  A host that cannot hold such a
// name ends the run with the fatal block; one that can writes the output
// under exactly that name.
struct Hostile {
  const char* name;
  std::string root;
  std::string pack;
  std::string written_root;  // where the output lands when the run completes
};

std::vector<Hostile> hostile_names() {
  return {
      {"ampersand_in_root", "o&echo>pwned", "shop", "o&echo>pwned"},
      {"pipe_in_root", "o|echo>pwned", "shop", "o|echo>pwned"},
      {"redirections_in_root", "o<pwned>pwned", "shop", "o<pwned>pwned"},
      {"quotes_in_root", "o\"'q", "shop", "o\"'q"},
      {"carets_in_root", "o^&echo^>pwned", "shop", "o^&echo^>pwned"},
      {"unset_variable_in_root", "o%TARVONOSUCHVAR%x", "shop", "ox"},
      {"substitutions_in_root", "o$(echo>pwned)`echo>pwned`", "shop",
       "o$(echo>pwned)`echo>pwned`"},
      {"list_in_root", "o;echo>pwned", "shop", "o;echo>pwned"},
      {"option_as_root", "-rf", "shop", "-rf"},
      {"option_as_package", "xxfs/oo", "-rf", "xxfs/oo"},
      {"switch_as_package", "xxfs/oo", "/S", "xxfs/oo"},
      {"ampersand_in_package", "xxfs/oo", "a&&echo>pwned", "xxfs/oo"},
      {"quotes_in_package", "xxfs/oo", "q\"u'o", "xxfs/oo"},
      {"pipe_and_redirections_in_package", "xxfs/oo", "p|q<r>pwned", "xxfs/oo"},
      {"caret_in_package", "xxfs/oo", "c^a", "xxfs/oo"},
      {"variable_in_package", "xxfs/oo", "%PATH%", "xxfs/oo"},
  };
}

// True when some name under `root` begins with "pwned": a command ran.
bool anything_injected(const path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().string().compare(0, 5, "pwned") == 0) return true;
  }
  return false;
}

class HostileName : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileName, InjectsNothing) {
  const Hostile& h = GetParam();
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "keep/mine.txt", "mine");
  tarvo_test::WriteFile(scratch.path() / "d.jyn", "t\n-  codeRoot " + h.root + "\n-  pack,XML " +
                                                h.pack + "\n\n" + kRule + "C_A\n\n");
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "d");
  if (run.exit_code() == 0) {
    path root = scratch.path() / h.written_root;
    EXPECT_TRUE(fs::exists(root / "csharp" / (h.pack + ".cs"))) << run.out;
    EXPECT_TRUE(fs::exists(root / (h.pack + ".xsd"))) << run.out;
  } else {
    // The exit handlers may still dump an error number behind the line.
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_NE(run.out.find("\n\nfatal error "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kErrorLine), std::string::npos) << run.out;
  }
  EXPECT_FALSE(anything_injected(scratch.path())) << run.out;
  EXPECT_EQ(tarvo_test::ReadFile(scratch.path() / "keep/mine.txt"), "mine");
  EXPECT_TRUE(fs::exists(scratch.path() / "d.jyn"));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileName, ::testing::ValuesIn(hostile_names()),
                         [](const auto& info) { return info.param.name; });

// A refused place is refused before anything is removed or written: the
// output of an earlier run stays as it was.
TEST(RefusedPlaces, LeaveEarlierOutputUntouched) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "d.jyn",
                  "t\n-  pack,XML shop\n\n" + kRule + "C_A\n\n");
  ASSERT_EQ(tarvo_test::RunTarvoLogged(scratch.path(), "d").exit_code(), 0);
  auto before = tarvo_test::FileTree(scratch.path() / "xxfs");
  ASSERT_EQ(before.size(), 2u);

  tarvo_test::WriteFile(scratch.path() / "d.jyn",
                  "t\n-  pack shop\n\n" + kRule + "C_B\n\n-  pack,XML ../../x\n\n" +
                      kRule + "C_C\n\n");
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "d");
  EXPECT_EQ(run.exit_code(), 1);
  EXPECT_NE(run.out.find("User: package ../../x"), std::string::npos);
  EXPECT_EQ(tarvo_test::FileTree(scratch.path() / "xxfs"), before);
  EXPECT_FALSE(fs::exists(scratch.path() / "x.xsd"));
}

TEST(WholeRun, OnlyNamedTypesGiveAnEmptyCSharpFolder) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "d.jyn",
                  "t\n-  Classes not specified here:\n   {\n   lib.util.Tools\n"
                  "   | lib.I_Face\n   }\n");
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "d");
  ASSERT_EQ(run.exit_code(), 0) << run.out;
  path cs = scratch.path() / "xxfs/oo/csharp";
  EXPECT_TRUE(fs::is_directory(cs));
  EXPECT_TRUE(fs::is_empty(cs));
  EXPECT_EQ(run.out.find("create: "), std::string::npos);
}

TEST(WholeRun, RerunLeavesNothingOfTheEarlierRun) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "d.jyn",
                  "t\n-  pack,XML old\n\n" + kRule + "C_A\n\n-  pack old.deep\n\n" +
                      kRule + "C_B\n\n");
  ASSERT_EQ(tarvo_test::RunTarvoLogged(scratch.path(), "d").exit_code(), 0);
  // Files of the shape a run writes go as well, whichever run wrote them
  // (files of the user's own refuse the run: root_tree_test.cc).
  tarvo_test::WriteFile(scratch.path() / "xxfs/oo/csharp/older/build.cs", "older");
  tarvo_test::WriteFile(scratch.path() / "xxfs/oo/older/build.xsd", "older");

  tarvo_test::WriteFile(scratch.path() / "d.jyn",
                  "t\n-  pack new\n\n" + kRule + "C_C\n\n");
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "d");
  ASSERT_EQ(run.exit_code(), 0) << run.out;
  auto files = tarvo_test::FileTree(scratch.path() / "xxfs/oo");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, "csharp/new.cs");
  std::vector<std::string> dirs = tarvo_test::FolderTree(scratch.path() / "xxfs/oo");
  EXPECT_EQ(dirs, std::vector<std::string>{"csharp"});
}

TEST(WholeRun, DesignInAnotherFolderWritesBelowTheCurrentOne) {
  // As the README has it: the word names the design without ".jyn"; the
  // code root is taken from where tarvo runs.
  tarvo_test::ScratchDir scratch;
  fs::create_directories(scratch.path() / "examples");
  fs::copy_file(path(TARVO_SOURCE_DIR) / "examples/shop.jyn",
                     scratch.path() / "examples/shop.jyn");
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "examples/shop");
  ASSERT_EQ(run.exit_code(), 0) << run.out.substr(run.out.size() - 2000);
  auto files = tarvo_test::FileTree(scratch.path() / "xxfs/shop");
  for (const char* name : {"csharp/shop.cs", "csharp/shop/orders.cs",
                           "csharp/billing.cs", "shop.xsd"}) {
    EXPECT_EQ(files.count(name), 1u) << name;
  }
  EXPECT_EQ(files.size(), 4u);
  EXPECT_EQ(tarvo_test::XmllintProblems(scratch.path() / "xxfs/shop/shop.xsd"), "");
}

// Names that XML gives a meaning to still give a well-formed schema.
TEST(WholeRun, SchemaStaysWellFormedForAnyName) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "d.jyn",
                  "t\n-  pack,XML a&b\n\n" + kRule + "C_Q\"<x>\n" +
                      "   offers I_a&b.N--m\n   v&l  p <T>\n\n" + kRule +
                      "I_N--m\n   f\x94r  p string\n\n\n");
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "d");
  ASSERT_EQ(run.exit_code(), 0) << run.out;
  path xsd = scratch.path() / "xxfs/oo/a&b.xsd";
  ASSERT_TRUE(fs::exists(xsd));
  EXPECT_EQ(tarvo_test::XmllintProblems(xsd), "");
  std::string text = tarvo_test::ReadFile(xsd);
  EXPECT_NE(text.find("name=\"Q&quot;&lt;x&gt;\""), std::string::npos) << text;
  EXPECT_NE(text.find("<!-- aus Interface N-_m: -->"), std::string::npos) << text;
  EXPECT_NE(text.find("name=\"f\xC3\xB6r\""), std::string::npos) << text;
}

// The pretty-printer is an outside program: a run without one on the
// search path says so like for any other missing program, and the schema
// stays as written.
TEST(WholeRun, MissingPrettyPrinterIsTold) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "d.jyn",
                  "t\n-  pack,XML p\n\n" + kRule + "C_A\n   n  p int32\n\n");
  const char* old = getenv("PATH");
  std::string saved = old ? old : "";
  setenv("PATH", "/usr/bin:/bin", 1);
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "d");
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(run.exit_code(), 0) << run.out;
  std::string missing;
  EXPECT_NE(tarvo_test::FindInOrder(run.out,
                               {"\ncreated: ./xxfs/oo/p.xsd",
                                "\nsystem: pretty 'X:./xxfs/oo/p.xsd'\n",
                                "\nexe/bat/cmd pretty not found on PATH = "},
                               &missing),
            std::string::npos)
      << missing << "\n" << run.out;
  EXPECT_EQ(tarvo_test::XmllintProblems(scratch.path() / "xxfs/oo/p.xsd"), "");
}

// A design's sender can put a program named pretty beside the design;
// PATH entries that name the current folder (empty ones, from a leading,
// trailing or doubled ':', and relative ones) never start it.
TEST(WholeRun, PrettyPrinterNeverComesFromTheCurrentFolder) {
  if (tarvo_test::ProgramIsWindows()) GTEST_SKIP() << "the host's PATH rules are POSIX's";
  const char* const kPaths[] = {":/usr/bin:/bin", "/usr/bin:/bin:", "/usr/bin::/bin",
                                ".:/usr/bin:/bin", "tools:/usr/bin:/bin"};
  for (const char* value : kPaths) {
    tarvo_test::ScratchDir scratch;
    tarvo_test::WriteFile(scratch.path() / "d.jyn",
                          "t\n-  pack,XML p\n\n" + kRule + "C_A\n   n  p int32\n\n");
    for (const char* file : {"pretty", "tools/pretty"}) {
      tarvo_test::WriteFile(scratch.path() / file, "#!/bin/sh\necho > pwned\n");
      fs::permissions(scratch.path() / file, fs::perms::owner_all);
    }
    tarvo_test::TarvoOptions options;
    options.run.env = {std::string("PATH=") + value};
    tarvo_test::ChildResult run = tarvo_test::RunTarvo(scratch.path(), {"d"}, options);
    EXPECT_EQ(run.exit_code(), 0) << value << "\n" << run.out;
    EXPECT_FALSE(fs::exists(scratch.path() / "pwned")) << "PATH=" << value;
    EXPECT_EQ(tarvo_test::XmllintProblems(scratch.path() / "xxfs/oo/p.xsd"), "") << value;
  }
}

// A design whose lines end in carriage returns alone reads as the same
// design with line feeds: the same tree, no warning, and an earlier tree
// replaced, not emptied and left empty.
TEST(WholeRun, CarriageReturnLineEndsAreLineEnds) {
  const std::string lf = tarvo_test::ReadFile(path(TARVO_SOURCE_DIR) / "examples/shop.jyn");
  std::string cr = lf;
  for (char& c : cr) {
    if (c == '\n') c = '\r';
  }
  tarvo_test::ScratchDir with_lf;
  tarvo_test::WriteFile(with_lf.path() / "d.jyn", lf);
  ASSERT_EQ(tarvo_test::RunTarvoLogged(with_lf.path(), "d").exit_code(), 0);
  const auto want = tarvo_test::FileTree(with_lf.path() / "xxfs/shop");
  ASSERT_GT(want.size(), 2u);
  tarvo_test::ScratchDir with_cr;
  tarvo_test::WriteFile(with_cr.path() / "xxfs/shop/old.xsd", "<old/>");
  tarvo_test::WriteFile(with_cr.path() / "d.jyn", cr);
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(with_cr.path(), "d");
  EXPECT_EQ(run.exit_code(), 0) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tarvo_test::FileTree(with_cr.path() / "xxfs/shop"), want);
}

// A design without a single entry asks for nothing: it is told on standard
// error, the run ends with 0, and the code root (the default one, or the
// folder -o names) is neither emptied nor made.  Every byte of the folder
// stays as it was.
TEST(WholeRun, DesignWithoutEntriesRemovesNothing) {
  struct Case {
    const char* name;
    std::string design;
    std::vector<std::string> words;
  } cases[] = {
      {"text_only", "A design\nwith text only\n", {"d"}},
      {"empty", "", {"d"}},
      {"entry_on_the_first_line_only", "-  pack p\n", {"d"}},
      {"entries_with_one_blank_too_few", "t\n- pack p\n- --- C_A\n", {"d"}},
      {"code_root_named_by_option", "A design\n", {"-o", "notes", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool earlier_tree : {true, false}) {
      tarvo_test::ScratchDir scratch;
      if (earlier_tree) {
        tarvo_test::WriteFile(scratch.path() / "d.jyn", "t\n-  pack p\n\n" + kRule + "C_A\n\n");
        ASSERT_EQ(tarvo_test::RunTarvoLogged(scratch.path(), "d").exit_code(), 0);
        tarvo_test::WriteFile(scratch.path() / "notes/mine.txt", "my notes");
      }
      tarvo_test::WriteFile(scratch.path() / "d.jyn", c.design);
      const tarvo_test::TreeSnapshot before = tarvo_test::SnapshotTree(scratch.path().string());
      tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), c.words);
      EXPECT_EQ(run.exit_code(), 0) << run.out;
      EXPECT_NE(run.err.find("warning: the design has no entries"), std::string::npos) << run.err;
      EXPECT_EQ(tarvo_test::DiffSnapshots(before, tarvo_test::SnapshotTree(scratch.path().string())),
                "");
    }
  }
}

// The fatal block's call counter: 2 at the start, one more for every
// search for an entry (the last one, which finds none, included) and for
// every B-tree insertion (a refused or unchanged one included); nothing
// else counts.
TEST(WholeRun, CallCounterCountsSearchesAndInsertions) {
  struct Case {
    const char* name;
    std::string design;
    const char* head;  // the block's first line up to errno
  } cases[] = {
      // One search, then the entry of no known kind.
      {"one_search", "T\n-  ++ x\n", ".JYN, call_nr = 3, "},
      // Two searches.
      {"package_then_unknown", "t\n-  pack shop\n-  ++ x\n",
       ".JYN, call_nr = 4, "},
      // Three searches and the class's insertion into the type index.
      {"class_then_unknown", "t\n-  pack shop\n\n" + kRule + "C_A\n\n-  ++ x\n",
       ".JYN, call_nr = 6, "},
      // Members, super class and offers insert nothing: four searches and
      // two insertions into the type index.
      {"members_insert_nothing",
       "t\n-  pack shop\n\n" + kRule +
           "C_A\n   extends C_B\n   offers I_shop.N\n   count  p int32\n"
           "   label  p string\n\n" +
           kRule + "I_N\n   title  p string\n\n\n-  ++ x\n",
       ".JYN, call_nr = 8, "},
      // Two searches; each item one insertion into the type index and two
      // into the external names.
      {"not_specified_list",
       "t\n-  Classes not specified here:\n   {\n   lib.util.Tools\n"
       "   | lib.I_Face\n   }\n-  ++ x\n",
       ".JYN, call_nr = 10, "},
      // The second a.T is kept out of the type index without an insertion;
      // the external names take it twice more all the same.
      {"repeated_item",
       "t\n-  Classes not specified here:\n   {\n   a.T\n   a.T\n   }\n"
       "-  ++ x\n",
       ".JYN, call_nr = 9, "},
      // Five searches and two type-index insertions: the schemas, which
      // would find X twice, are refused before any is written, so the
      // register takes nothing.
      {"schema_duplicate",
       "t\n-  pack,XML a\n\n" + kRule + "C_X\n\n-  pack,XML b\n\n" + kRule + "C_X\n\n",
       ".generators, call_nr = 9, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::ScratchDir scratch;
    tarvo_test::WriteFile(scratch.path() / "d.jyn", c.design);
    tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "d");
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_NE(run.out.find(c.head), std::string::npos) << run.out;
  }
}

}  // namespace
