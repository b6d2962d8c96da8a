// What a run may empty: only a tree that tarvo itself could have written
// (the folder csharp with folders and .cs files below it, .xsd files, and
// folders that hold only .xsd files and such folders), never one that
// holds a file of the user's, a hidden entry, a link, a FIFO or a device.
// The code root is spelled once: its %NAME% references expanded once, a
// '%' that begins no complete reference kept as it is, '\' a separator
// like '/', and every name a host accepts used as it is.  Every refused
// run ends with exit code 1 before anything is removed: the test folder is
// the same before and after it, byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ChildResult;
using tarvo_test::DiffSnapshots;
using tarvo_test::SnapshotTree;
using tarvo_test::Tail;
using tarvo_test::TreeSnapshot;

using tarvo_test::kErrorLine;
using tarvo_test::kRule;
// What every refusal of a foreign tree tells the user to do.
const std::string kRemedy = "empty the folder yourself or choose another code root";

// A design with the code root `root`: a C# package a and a schema p.
std::string DesignWithRoot(const std::string& root) {
  return "t\n-  codeRoot " + root + "\n-  pack,XML p\n\n" + kRule + "C_P\n   n  p int32\n\n" +
         "-  pack a\n\n" + kRule + "C_A\n   x  p int32\n\n";
}

// The files that design writes below its root.
const std::vector<std::string> kWritten = {"csharp/a.cs", "csharp/p.cs", "p.xsd"};

std::vector<std::string> Names(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : tree) names.push_back(name);
  return names;
}

void ExpectRefused(const ChildResult& r, const std::string& message) {
  EXPECT_EQ(r.exit_code(), 1) << Tail(r.out);
  EXPECT_NE(r.out.find("\n\nfatal error "), std::string::npos) << Tail(r.out);
  EXPECT_NE(r.out.find("[\n\n" + message), std::string::npos) << Tail(r.out);
  EXPECT_EQ(r.out.find("system: rm "), std::string::npos) << Tail(r.out);
  EXPECT_TRUE(r.out.size() >= kErrorLine.size() &&
              r.out.compare(r.out.size() - kErrorLine.size(), kErrorLine.size(), kErrorLine) == 0)
      << Tail(r.out);
}

// ---------------------------------------------------------------- foreign trees

struct Foreign {
  const char* name;
  // Puts the foreign entry into the earlier tree at `out`; false when this
  // host cannot make it (the case is then skipped).
  std::function<bool(const fs::path& out)> add;
  std::string entry;  // as the message names it
  std::string what;   // the words behind it
  bool posix_only = false;
};

void PrintTo(const Foreign& c, std::ostream* os) { *os << c.name; }

std::vector<Foreign> Foreigns() {
  auto file = [](const char* rel, const char* text = "the user's own\n") {
    return [=](const fs::path& out) { return tarvo_test::WriteFile(out / rel, text); };
  };
  return {
      {"file_beside_the_schemas", file("notes.txt"), "notes.txt", "a file other than"},
      {"cs_file_outside_csharp", file("old.cs"), "old.cs", "a .cs file outside csharp"},
      {"other_file_in_csharp", file("csharp/README.md"), "csharp/README.md", "a file other than"},
      {"schema_in_a_folder_beside_a_text", file("x/y/notes.txt"), "x/y/notes.txt",
       "a file other than"},
      {"hidden_folder", file(".git/config"), ".git", "a hidden entry"},
      {"hidden_file_in_csharp", file("csharp/.keep.cs"), "csharp/.keep.cs", "a hidden entry"},
      {"hidden_schema", file(".xsd"), ".xsd", "a hidden entry"},
      {"link_to_a_file",
       [](const fs::path& out) {
         tarvo_test::WriteFile(out.parent_path() / "mine.txt", "mine\n");
         fs::create_symlink("../../mine.txt", out / "csharp/mine.cs");
         return true;
       },
       "csharp/mine.cs", "a link", true},
      {"link_to_a_folder",
       [](const fs::path& out) {
         fs::create_directories(out.parent_path() / "keep");
         tarvo_test::WriteFile(out.parent_path() / "keep/k.xsd", "k\n");
         fs::create_directory_symlink("../keep", out / "keep");
         return true;
       },
       "keep", "a link", true},
      {"fifo",
       [](const fs::path& out) { return mkfifo((out / "f.xsd").c_str(), 0600) == 0; }, "f.xsd",
       "a FIFO, socket or device", true},
      {"device",
       [](const fs::path& out) {
         return mknod((out / "csharp/null.cs").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
       },
       "csharp/null.cs", "a FIFO, socket or device", true},
  };
}

class ForeignTree : public ::testing::TestWithParam<Foreign> {
 protected:
  fs::path Dir() const { return dir_.path(); }
  tarvo_test::ScratchDir dir_;
};

// An earlier tree with one entry that no run writes: the run is refused
// before anything is removed, and the message names the root, the entry
// and what to do.
TEST_P(ForeignTree, IsRefusedAndKeptByteForByte) {
  const Foreign& c = GetParam();
  if (c.posix_only && tarvo_test::ProgramIsWindows()) GTEST_SKIP() << "a POSIX entry";
  tarvo_test::WriteFile(Dir() / "d.jyn", DesignWithRoot("./out"));
  ChildResult first = tarvo_test::RunTarvo(Dir(), {"d"});
  ASSERT_EQ(first.exit_code(), 0) << Tail(first.out);
  if (!c.add(Dir() / "out")) GTEST_SKIP() << "this host cannot make " << c.entry;
  const TreeSnapshot before = SnapshotTree(Dir().string());
  ChildResult r = tarvo_test::RunTarvo(Dir(), {"d"});
  ExpectRefused(r, "User: code root ./out holds " + c.entry + " (" + c.what);
  EXPECT_NE(r.out.find(kRemedy), std::string::npos) << Tail(r.out);
  EXPECT_EQ(DiffSnapshots(before, SnapshotTree(Dir().string())), "");
}

INSTANTIATE_TEST_SUITE_P(Entries, ForeignTree, ::testing::ValuesIn(Foreigns()),
                         [](const auto& info) { return info.param.name; });

// A folder of the user's named as the root, by -o or by the design through
// the environment, from a folder outside it: refused, nothing removed.
TEST(ForeignRoot, UsersFolderNamedByTheCommandLineOrTheEnvironment) {
  tarvo_test::ScratchDir dir;
  const fs::path s = dir.path();
  tarvo_test::WriteFile(s / "notes/todo.txt", "todo\n");
  tarvo_test::WriteFile(s / "home/.profile", "profile\n");
  tarvo_test::WriteFile(s / "run/d.jyn", DesignWithRoot("./out"));
  tarvo_test::WriteFile(s / "run/e.jyn", DesignWithRoot("%HOME%"));
  const TreeSnapshot before = SnapshotTree(s.string());

  ChildResult r = tarvo_test::RunTarvo(s / "run", {"-o", "../notes", "d"});
  ExpectRefused(r, "User: code root ../notes holds todo.txt (a file other than");
  EXPECT_EQ(DiffSnapshots(before, SnapshotTree(s.string())), "");

  if (tarvo_test::ProgramIsWindows()) return;  // HOME is the prefix's there
  r = tarvo_test::RunTarvo(s / "run", {"e"},
                           {.run = {.env = {"HOME=" + (s / "home").string()}}});
  ExpectRefused(r, "User: code root %HOME% (" + (s / "home").string() + ") holds .profile (");
  EXPECT_EQ(DiffSnapshots(before, SnapshotTree(s.string())), "");
}

// Trees of the shape every run writes, whichever build wrote them, are
// replaced: deeper packages, schemas in folders, empty folders, a missing
// root and an empty one.
TEST(TarvoShapedTree, IsReplaced) {
  tarvo_test::ScratchDir dir;
  const fs::path s = dir.path();
  tarvo_test::WriteFile(s / "d.jyn", DesignWithRoot("./out"));
  ChildResult r = tarvo_test::RunTarvo(s, {"d"});  // a missing root
  ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
  EXPECT_EQ(Names(tarvo_test::FileTree(s / "out")), kWritten);
  const std::string fresh = tarvo_test::ReadFile(s / "out/csharp/a.cs");

  for (const char* old : {"csharp/shop/orders.cs", "csharp/shop.xsd", "csharp/a.cs", "old.xsd",
                          "x.cs/y/z.xsd", "q.xsd"}) {
    tarvo_test::WriteFile(s / "out" / old, "old\n");
  }
  fs::create_directories(s / "out/empty/er");
  fs::create_directories(s / "out/csharp/none");
  r = tarvo_test::RunTarvo(s, {"d"});
  ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
  EXPECT_EQ(Names(tarvo_test::FileTree(s / "out")), kWritten);
  EXPECT_EQ(tarvo_test::FolderTree(s / "out"), std::vector<std::string>{"csharp"});
  EXPECT_EQ(tarvo_test::ReadFile(s / "out/csharp/a.cs"), fresh);

  fs::remove_all(s / "out");
  fs::create_directories(s / "out");  // an empty root
  r = tarvo_test::RunTarvo(s, {"d"});
  ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
  EXPECT_EQ(Names(tarvo_test::FileTree(s / "out")), kWritten);
}

// ---------------------------------------------------------------- '%' roots

struct PercentRoot {
  const char* name;
  std::string root;                 // as the design (or -o) writes it
  std::vector<std::string> env;     // for the run
  std::string folder;               // where the tree must stand, relative to "app"
  bool by_option = false;           // given by -o instead of the design
};

void PrintTo(const PercentRoot& c, std::ostream* os) { *os << c.name; }

std::vector<PercentRoot> PercentRootCases() {
  return {
      // A '%' that begins no complete reference is an ordinary character.
      {"trailing_percent", "../victim%", {}, "../victim%"},
      {"trailing_percent_by_option", "../victim%", {}, "../victim%", true},
      {"three_percents", "../victim%%%", {}, "../victim%%%"},
      {"percent_before_a_digit", "../x%1y", {}, "../x%1y"},
      {"percent_name_without_its_end", "../%TARVO_T_ROOT", {"TARVO_T_ROOT=gone"},
       "../%TARVO_T_ROOT"},
      // A complete reference is expanded once: a value that looks like a
      // reference is a name.
      {"reference", "../%TARVO_T_ROOT%/gen", {"TARVO_T_ROOT=made"}, "../made/gen"},
      {"reference_by_option", "../%TARVO_T_ROOT%/gen", {"TARVO_T_ROOT=made"}, "../made/gen", true},
      {"value_like_a_reference", "../%TARVO_T_ROOT%", {"TARVO_T_ROOT=%TARVO_T_OTHER%",
       "TARVO_T_OTHER=victim"}, "../%TARVO_T_OTHER%"},
  };
}

class PercentRoots : public ::testing::TestWithParam<PercentRoot> {};

// The run writes its whole tree into the one folder the root names, twice
// over, and nothing beside it changes: not the sibling folders and files
// that a root read twice, or read with its '%' dropped, would name.
TEST_P(PercentRoots, NameOneFolder) {
  const PercentRoot& c = GetParam();
  tarvo_test::ScratchDir dir;
  const fs::path s = dir.path();
  // What a misread root would reach.
  tarvo_test::WriteFile(s / "victimcsharp/mine.txt", "mine\n");
  tarvo_test::WriteFile(s / "victimp.xsd", "mine\n");
  tarvo_test::WriteFile(s / "victim/keep.txt", "keep\n");
  tarvo_test::WriteFile(s / "app/notes.txt", "notes\n");
  tarvo_test::WriteFile(s / "app/d.jyn", DesignWithRoot(c.by_option ? "./elsewhere" : c.root));
  std::vector<std::string> words = {"d"};
  if (c.by_option) words = {"-o", c.root, "d"};
  const fs::path folder = fs::path(s / "app" / c.folder).lexically_normal();
  const std::string written = folder.lexically_relative(s).generic_string();
  // (xNUL: what the pretty-printer said, where it is installed)
  const std::vector<std::string> skip = {written.substr(0, written.find('/')), "app/xNUL"};
  const TreeSnapshot before = SnapshotTree(s.string(), skip);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ChildResult r = tarvo_test::RunTarvo(s / "app", words, {.run = {.env = c.env}});
    ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
    EXPECT_EQ(Names(tarvo_test::FileTree(folder)), kWritten) << written;
    EXPECT_EQ(DiffSnapshots(before, SnapshotTree(s.string(), skip)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Roots, PercentRoots, ::testing::ValuesIn(PercentRootCases()),
                         [](const auto& info) { return info.param.name; });

// The current folder is named appcsharp and the root ../app%: a root read
// with its '%' dropped would make the C# folder the current folder and
// remove the design with the user's notes.
TEST(PercentRoot, CurrentFolderNamedLikeTheMisreadCSharpFolder) {
  tarvo_test::ScratchDir dir;
  const fs::path s = dir.path();
  tarvo_test::WriteFile(s / "appcsharp/notes.txt", "notes\n");
  tarvo_test::WriteFile(s / "appcsharp/d.jyn", DesignWithRoot("../app%"));
  const std::vector<std::string> skip = {"app%", "appcsharp/xNUL"};
  const TreeSnapshot before = SnapshotTree(s.string(), skip);
  ChildResult r = tarvo_test::RunTarvo(s / "appcsharp", {"d"});
  EXPECT_EQ(r.exit_code(), 0) << Tail(r.out);
  EXPECT_EQ(DiffSnapshots(before, SnapshotTree(s.string(), skip)), "");
  EXPECT_EQ(Names(tarvo_test::FileTree(s / "app%")), kWritten);
}

// ---------------------------------------------------------------- root names

struct RootName {
  const char* name;
  std::string root;
  bool posix_only = false;  // a name Windows does not accept
};

void PrintTo(const RootName& c, std::ostream* os) { *os << c.name; }

// Names any host accepts are used as they are, for a root that is made and
// for one that holds an earlier tree: the run writes, and a second run
// replaces what the first wrote.
class RootNames : public ::testing::TestWithParam<RootName> {};

TEST_P(RootNames, AreUsedAsTheyAre) {
  const RootName& c = GetParam();
  if (c.posix_only && tarvo_test::ProgramIsWindows()) GTEST_SKIP() << "not a Windows name";
  tarvo_test::ScratchDir dir;
  const fs::path s = dir.path();
  tarvo_test::WriteFile(s / "d.jyn", DesignWithRoot(c.root));
  tarvo_test::WriteFile(s / "notes.txt", "notes\n");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ChildResult r = tarvo_test::RunTarvo(s, {"d"});
    ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
    EXPECT_EQ(Names(tarvo_test::FileTree(s / c.root)), kWritten);
    EXPECT_EQ(tarvo_test::ReadFile(s / "notes.txt"), "notes\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, RootNames,
    ::testing::Values(RootName{"umlaut", "\xC3\xBC" "bersetzt"},
                      RootName{"cjk_folders", "\xE6\x97\xA5\xE6\x9C\xAC/out"},
                      RootName{"tilde", "~gen"}, RootName{"hyphen", "-gen"},
                      RootName{"apostrophe", "'gen"}, RootName{"quote", "\"gen", true},
                      RootName{"two_hyphens", "--gen"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- names below the root

// A package whose folder would end in ':' before a separator: the folder
// maker refuses it, and the refusal comes before anything is removed.
TEST(NamesBelowTheRoot, FolderMakersRefusalComesFirst) {
  if (tarvo_test::ProgramIsWindows()) GTEST_SKIP() << "':' in a name is refused otherwise there";
  tarvo_test::ScratchDir dir;
  const fs::path s = dir.path();
  tarvo_test::WriteFile(s / "d.jyn", DesignWithRoot("./out"));
  ChildResult first = tarvo_test::RunTarvo(s, {"d"});
  ASSERT_EQ(first.exit_code(), 0) << Tail(first.out);
  tarvo_test::WriteFile(s / "d.jyn", DesignWithRoot("./out") + "-  pack xy:.z\n\n" + kRule +
                                         "C_Z\n\n");
  const TreeSnapshot before = SnapshotTree(s.string());
  ChildResult r = tarvo_test::RunTarvo(s, {"d"});
  ExpectRefused(r, "faulty code");
  EXPECT_NE(r.out.find("\npf = [./out/csharp/xy:]"), std::string::npos) << Tail(r.out);
  EXPECT_EQ(DiffSnapshots(before, SnapshotTree(s.string())), "");
}

// ---------------------------------------------------------------- '\' roots

// A root written with '\' is one path with '/' wherever it is made,
// emptied, checked and written; no name holding a '\' appears.
TEST(BackslashRoot, IsOnePathEverywhere) {
  tarvo_test::ScratchDir dir;
  const fs::path s = dir.path();
  tarvo_test::WriteFile(s / "d.jyn", DesignWithRoot("gen\\out"));
  tarvo_test::WriteFile(s / "gen/keep.xsd", "old\n");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ChildResult r = tarvo_test::RunTarvo(s, {"d"});
    ASSERT_EQ(r.exit_code(), 0) << Tail(r.out);
    EXPECT_EQ(Names(tarvo_test::FileTree(s / "gen/out")), kWritten);
    EXPECT_FALSE(fs::exists(s / "gen\\out"));
    EXPECT_EQ(tarvo_test::ReadFile(s / "gen/keep.xsd"), "old\n");
  }
}

}  // namespace
