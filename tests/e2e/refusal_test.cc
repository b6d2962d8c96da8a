// Refused runs and the user's files: whatever refuses a run (the design's
// path, its reading, the code-root guard, the output places, the members
// and types the writers cannot write, the schemas, the names a host
// misreads), the earlier output tree and the user's file inside it stay
// byte for byte, and the run ends with the fatal block and exit code 1.
// Besides: the design is the user's file (opened once, never waited for,
// never deleted whatever its name), and names that only some hosts
// misread are written, with a warning, where they are ordinary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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
using tarvo_test::Tail;

using tarvo_test::kErrorLine;
using tarvo_test::kRule;
// The code-root line every case's design begins with.
const std::string kHead = "t\n-  codeRoot ./out\n";

struct Refusal {
  const char* name;
  std::string body;      // the design behind kHead
  std::string message;   // between the brackets of the fatal block
  std::string dump = ""; // a dump that must be shown, or ""
  const char* word = "d";
  bool windows = false;  // refused only where the host misreads the names
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// A class of package app whose one member has n parameter lines; a member
// counts its parameters in 16 bits.
std::string ClassOfParameters(int n) {
  std::string s = "-  pack app\n\n" + kRule + "C_A\n   go  m int32(\n";
  for (int i = 0; i < n; ++i) s += "      1, int32 p" + std::to_string(i) + "\n";
  return s + "      )\n\n";
}

// A package whose C# file lies 23 folders of 9 letters deep: a path of
// more than 260 characters wherever the test runs, and a key the type
// index takes.
std::string LongPackage() {
  std::string pack = "p";
  for (int i = 0; i < 23; ++i) pack += ".abcdefghi";
  return pack;
}

std::vector<Refusal> Refusals() {
  const std::string a = kRule + "C_A\n   x  p int32\n\n";
  const std::string b = kRule + "C_B\n\n";
  const std::string twice = "mehrfach definiert";
  return {
      // Decided by the design's path and its reading.
      {"missing_design", "", "System: no such file: gone.jyn", "", "gone"},
      {"design_is_a_folder", "", "User: folder.jyn is not a regular file", "", "folder"},
      {"entry_of_no_known_kind", "-  pack app\n-  ++ x\n", "faulty code"},
      {"super_classes_in_a_circle",
       "-  pack app\n\n" + kRule + "C_A\n   extends C_B\n\n" + kRule + "C_B\n   extends C_A\n\n",
       "User: the super classes of class app."},
      {"more_parameters_than_a_member_counts", ClassOfParameters(65536),
       "User: the member go has more than 65535 parameters"},
      // The guard and the output places.
      {"code_root_is_the_current_folder", "-  codeRoot .\n-  pack app\n\n" + a,
       "User: code root . is the current folder;"},
      {"two_packages_one_file", "-  pack a.b\n\n" + a + "-  pack a/b\n\n" + b,
       "User: packages a.b and a/b would write the same file ./out/csharp/a/b.cs"},
      {"schema_name_longer_than_the_host_allows",
       "-  pack,XML " + std::string(260, 'x') + "\n-  pack z\n\n" + a,
       "User: package " + std::string(260, 'x') + " would write ./out/" + std::string(260, 'x') +
           ".xsd, whose part xxxxx"},
      {"package_climbing_out", "-  pack,XML ../x\n\n" + a,
       "User: package ../x would place output files outside the code root"},
      // A hidden schema would make the next run refuse the tree.
      {"hidden_schema_name", "-  pack,XML x/.p\n-  pack z\n\n" + a,
       "User: package x/.p would write the hidden name x/.p.xsd, which no later run would "
       "empty"},
      // The earlier tree holds the user's notes.txt: a design the writers
      // would write is refused for the tree it would empty.
      {"code_root_holding_a_users_file", "-  pack app\n\n" + a,
       "User: code root ./out holds notes.txt (a file other than the .cs files below csharp "
       "and the .xsd files), which no run of tarvo writes: nothing was removed; empty the "
       "folder yourself or choose another code root"},
      {"static_member", "-  pack app\n\n" + kRule + "C_A\n   count  t int32\n\n", "faulty code",
       "me -> Art = 't' = 116"},
      // Of several refusals the one the writing meets first ends the run:
      // the constructor of C_A, before the class name A:B and the static
      // member of C_Z (refusal_list_test.cc has the table of such cases).
      {"static_member_behind_other_refusals",
       "-  pack app\n\n" + kRule + "C_A\n   make  c (\n      1, int32 n\n      )\n\n" + kRule +
           "C_A:B\n   x  p int32\n\n" + kRule + "C_Z\n   count  t int32\n\n",
       "faulty code"},
      // What the C# writers refuse.
      {"offered_interface_missing",
       "-  pack app\n\n" + kRule + "C_A\n   offers I_app.Nowhere\n   x  p int32\n\n",
       "System: m,I_, no spec for: app.Nowhere", "Nam = [Nowhere]"},
      {"offered_interface_missing_in_an_ancestor",
       "-  pack app\n\n" + kRule + "C_A\n   extends C_Base\n\n" + kRule +
           "C_Base\n   offers I_app.Gone\n\n",
       "System: m,I_, no spec for: app.Gone"},
      // A far ancestor's offer, past one that offers nothing, is looked
      // for in the package of the class being written.
      {"ancestor_offer_read_in_the_descendants_package",
       "-  pack p\n\n" + kRule + "C_Base\n   offers I_F\n\n" + kRule +
           "I_F\n   name  p string\n\n\n-  pack q\n\n" + kRule + "C_Mid\n   extends C_Base\n\n" +
           kRule + "C_Leaf\n   extends C_Mid\n\n",
       "System: m,I_, no spec for: q.F"},
      {"colon_in_a_class_name", "-  pack app\n\n" + kRule + "C_A:B\n   x  p int32\n\n",
       "faulty code", "Nam = [A:B]"},
      {"constructor_of_another_name",
       "-  pack app\n\n" + kRule + "C_A\n   make  c (\n      1, int32 n\n      )\n\n",
       "faulty code"},
      {"offered_constructor_of_another_name",
       "-  pack app\n\n" + kRule + "C_A\n   offers I_app.F\n\n" + kRule +
           "I_F\n   make  c (\n      1, int32 n\n      )\n\n\n",
       "faulty code"},
      // What the XML step refuses.
      {"class_defined_twice_in_a_schema", "-  pack,XML app\n\n" + a + a,
       "System: es muss noch doch jedes pack einen eigenen Namespace bekommen: class A " + twice},
      {"one_class_in_two_schemas", "-  pack,XML p\n\n" + a + "-  pack,XML q\n\n" + a,
       "System: es muss noch doch jedes pack einen eigenen Namespace bekommen: class A " + twice},
      {"one_schema_listed_twice", "-  pack,XML app\n\n" + a + "-  pack,XML app\n",
       "System: es muss noch doch jedes pack einen eigenen Namespace bekommen: class A " + twice},
      {"schema_base_without_class_step",
       "-  pack,XML app\n\n" + kRule + "C_A\n   extends C_x.Base\n\n", "faulty code",
       "ac.extends = [app.C_x.Base]"},
      {"schema_offer_without_package",
       "-  pack,XML app\n\n" + kRule + "C_A\n   offers I_Named\n\n" + kRule +
           "I_Named\n   name  p string\n\n\n",
       "faulty code", "af.name = [Named]"},
      // Names only a Windows host misreads.
      {"packages_differing_in_letter_case", "-  pack Shop\n\n" + a + "-  pack shop\n\n" + b,
       "User: packages Shop and shop would write ./out/csharp/Shop.cs and ./out/csharp/shop.cs, "
       "one file where names ignore letter case",
       "", "d", true},
      {"device_name_as_a_package", "-  pack nul\n\n" + a,
       "User: package nul would write ./out/csharp/nul.cs, whose part \"nul.cs\" names a device",
       "", "d", true},
      {"device_name_as_a_folder", "-  pack Com1.orders\n\n" + a,
       "User: package Com1.orders would write ./out/csharp/Com1/orders.cs, whose part \"Com1\"",
       "", "d", true},
      {"device_name_as_a_schema", "-  pack,XML aux.x\n-  pack z\n\n" + a,
       "User: package aux.x would write ./out/aux.x.xsd, whose part \"aux.x.xsd\"", "", "d", true},
      {"drive_in_a_package", "-  pack a:b\n\n" + a,
       "User: package a:b would place output files outside the code root", "", "d", true},
      // The console's own names, the ports numbered 0 and the superscript
      // ones (UTF-8, and the byte of the Western ANSI code page).
      {"console_input_as_a_package", "-  pack CONIN$\n\n" + a,
       "User: package CONIN$ would write ./out/csharp/CONIN$.cs, whose part \"CONIN$.cs\" names "
       "a device on Windows: give the package another name",
       "", "d", true},
      {"console_output_as_a_folder", "-  pack conout$.x\n\n" + a,
       "User: package conout$.x would write ./out/csharp/conout$/x.cs, whose part \"conout$\"",
       "", "d", true},
      {"port_zero_as_a_package", "-  pack COM0\n\n" + a,
       "User: package COM0 would write ./out/csharp/COM0.cs, whose part \"COM0.cs\"", "", "d",
       true},
      {"port_zero_as_a_schema", "-  pack,XML lpt0\n-  pack z\n\n" + a,
       "User: package lpt0 would write ./out/lpt0.xsd, whose part \"lpt0.xsd\"", "", "d", true},
      {"superscript_port_as_a_package", "-  pack COM\xC2\xB9\n\n" + a,
       "User: package COM\xC2\xB9 would write ./out/csharp/COM\xC2\xB9.cs, whose part", "", "d",
       true},
      {"superscript_port_as_a_folder", "-  pack LPT\xC2\xB2.x\n\n" + a,
       "User: package LPT\xC2\xB2.x would write ./out/csharp/LPT\xC2\xB2/x.cs, whose part", "",
       "d", true},
      {"ansi_superscript_port_as_a_schema", "-  pack,XML com\xB3\n-  pack z\n\n" + a,
       "User: package com\xB3 would write ./out/com\xB3.xsd, whose part", "", "d", true},
      // Steps the host cuts, so that the schema of a../b lands in a/.
      {"schema_step_ending_in_dots", "-  pack,XML a../b\n-  pack z\n\n" + a,
       "User: package a../b would write ./out/a../b.xsd, whose part \"a..\" ends in a dot or a "
       "blank, which Windows drops: give the package another name",
       "", "d", true},
      {"code_root_ending_in_a_dot", "-  codeRoot ./out.\n-  pack app\n\n" + a,
       "User: code root ./out.: its part \"out.\" ends in a dot or a blank, which Windows drops: "
       "choose another code root",
       "", "d", true},
      // A path the host would write but could not remove again.
      {"path_longer_than_the_host_removes", "-  pack " + LongPackage() + "\n\n" + a,
       "User: package " + LongPackage() + " would write ./out/csharp/", "", "d", true},
      // A ':' past a drive: a stream of a file.
      {"stream_in_a_package", "-  pack ab:c\n\n" + a,
       "User: package ab:c would write ./out/csharp/ab:c.cs, whose part \"ab:c.cs\" holds a ':', "
       "which Windows reads as a stream",
       "", "d", true},
      {"stream_in_the_code_root", "-  codeRoot ./ou:t\n-  pack app\n\n" + a,
       "User: code root ./ou:t: its part \"ou:t\" holds a ':'", "", "d", true},
  };
}

class RefusedRun : public ::testing::TestWithParam<Refusal> {
 protected:
  fs::path Dir() const { return dir_.path(); }
  tarvo_test::ScratchDir dir_;
};

TEST_P(RefusedRun, LeavesTheEarlierTreeByteForByte) {
  const Refusal& c = GetParam();
  if (c.windows && !tarvo_test::ProgramIsWindows()) {
    GTEST_SKIP() << "an ordinary name here: written with a warning (see HostNames below)";
  }
  tarvo_test::WriteFile(Dir() / "d.jyn",
                        kHead + "-  pack,XML shop\n\n" + kRule + "C_Kept\n   n  p int32\n\n");
  ChildResult first = tarvo_test::RunTarvo(Dir(), {"d"});
  ASSERT_EQ(first.exit_code(), 0) << Tail(first.out);
  ASSERT_EQ(tarvo_test::FileTree(Dir() / "out").size(), 2u);
  tarvo_test::WriteFile(Dir() / "out/notes.txt", "the user's own\n");
  fs::create_directory(Dir() / "folder.jyn");
  tarvo_test::WriteFile(Dir() / "d.jyn", kHead + c.body);

  const tarvo_test::TreeSnapshot before = tarvo_test::SnapshotTree(Dir().string());
  ChildResult r = tarvo_test::RunTarvo(Dir(), {c.word});
  EXPECT_EQ(r.exit_code(), 1) << Tail(r.out);
  EXPECT_NE(r.out.find("\n\nfatal error "), std::string::npos) << Tail(r.out);
  EXPECT_NE(r.out.find("[\n\n" + c.message), std::string::npos) << Tail(r.out);
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), kErrorLine.size())), kErrorLine);
  if (!c.dump.empty()) {
    EXPECT_NE(r.out.find(c.dump), std::string::npos) << Tail(r.out);
  }
  EXPECT_EQ(tarvo_test::DiffSnapshots(before, tarvo_test::SnapshotTree(Dir().string())), "");
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedRun, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return info.param.name; });

// What the writers let pass is not refused before them either.
TEST(NotRefused, DesignsTheWritersWrite) {
  const std::string named = kRule + "I_Named\n   make  c (\n      1, int32 n\n      )\n\n\n";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      // The C# walk skips a class whose name holds a '.'.
      {"dotted_class_offering_nothing_known",
       "-  pack app\n\n" + kRule + "C_x.Y\n   offers I_app.Gone\n\n"},
      // Interfaces leave their constructors out, whatever their names.
      {"interface_constructor_of_another_name", "-  pack app\n\n" + named},
      // Outside a schema an offer without package is the class's package.
      {"offer_without_package_outside_schemas",
       "-  pack app\n\n" + kRule + "C_A\n   offers I_Named\n\n" + kRule +
           "I_Named\n   n  p string\n\n\n"},
      // A schema listed twice holds nothing twice when it has no class.
      {"empty_schema_listed_twice", "-  pack,XML e\n-  pack,XML e\n-  pack z\n\n" + kRule +
                                        "C_A\n\n"},
      {"one_name_in_a_schema_and_outside", "-  pack,XML p\n\n" + kRule + "C_A\n\n-  pack q\n\n" +
                                               kRule + "C_A\n\n"},
      {"as_many_parameters_as_a_member_counts", ClassOfParameters(65535)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::ScratchDir dir;
    tarvo_test::WriteFile(dir.path() / "d.jyn", kHead + c.body);
    ChildResult r = tarvo_test::RunTarvo(dir.path(), {"d"});
    EXPECT_EQ(r.exit_code(), 0) << Tail(r.out);
  }
}

// ---------------------------------------------------------------- names

struct HostName {
  const char* name;
  std::string packages;            // package lines, each with a class
  std::vector<std::string> files;  // below the code root, written here
  std::string warning;             // on standard error; "" for none
};

void PrintTo(const HostName& c, std::ostream* os) { *os << c.name; }

std::vector<HostName> HostNames() {
  const std::string kCannot = ": the tree cannot be checked out on Windows\n";
  return {
      {"letter_case", "Shop shop", {"csharp/Shop.cs", "csharp/shop.cs"},
       "d.jyn: warning: packages Shop and shop write ./out/csharp/Shop.cs and "
       "./out/csharp/shop.cs, one file where names ignore letter case" + kCannot},
      {"device", "nul", {"csharp/nul.cs"},
       "d.jyn: warning: package nul writes ./out/csharp/nul.cs, whose part \"nul.cs\" names a "
       "device on Windows" + kCannot},
      {"device_folder", "LPT9.x", {"csharp/LPT9/x.cs"},
       "d.jyn: warning: package LPT9.x writes ./out/csharp/LPT9/x.cs, whose part \"LPT9\" names "
       "a device on Windows" + kCannot},
      {"drive_letter", "a:b", {"csharp/a:b.cs"},
       "d.jyn: warning: package a:b writes ./out/csharp/a:b.cs, whose part \"a:b.cs\" holds a "
       "':', which Windows reads as a stream" + kCannot},
      {"console", "CONOUT$", {"csharp/CONOUT$.cs"},
       "d.jyn: warning: package CONOUT$ writes ./out/csharp/CONOUT$.cs, whose part "
       "\"CONOUT$.cs\" names a device on Windows" + kCannot},
      {"port_zero", "com0", {"csharp/com0.cs"},
       "d.jyn: warning: package com0 writes ./out/csharp/com0.cs, whose part \"com0.cs\" names a "
       "device on Windows" + kCannot},
      {"superscript_port", "LPT\xC2\xB3.x", {"csharp/LPT\xC2\xB3/x.cs"},
       "d.jyn: warning: package LPT\xC2\xB3.x writes ./out/csharp/LPT\xC2\xB3/x.cs, whose part "
       "\"LPT\xC2\xB3\" names a device on Windows" + kCannot},
      {"near_devices", "lpt10 console nully com\xC2\xB4",
       {"csharp/com\xC2\xB4.cs", "csharp/console.cs", "csharp/lpt10.cs", "csharp/nully.cs"}, ""},
  };
}

class WrittenHere : public ::testing::TestWithParam<HostName> {};

// Where the host reads them as ordinary names they are written as before;
// only standard error tells that another host would misread them, and
// standard output is the trace of any run.
TEST_P(WrittenHere, WithAWarningOnStandardError) {
  const HostName& c = GetParam();
  if (tarvo_test::ProgramIsWindows()) GTEST_SKIP() << "refused here (see RefusedRun)";
  tarvo_test::ScratchDir dir;
  std::string design = kHead;
  int n = 0;
  for (size_t at = 0; at < c.packages.size();) {
    size_t end = c.packages.find(' ', at);
    if (end == std::string::npos) end = c.packages.size();
    design += "-  pack " + c.packages.substr(at, end - at) + "\n\n" + kRule + "C_T" +
              std::to_string(n++) + "\n\n";
    at = end + 1;
  }
  tarvo_test::WriteFile(dir.path() / "d.jyn", design);
  ChildResult r = tarvo_test::RunTarvo(dir.path(), {"d"});
  EXPECT_EQ(r.exit_code(), 0) << Tail(r.out);
  EXPECT_EQ(r.err, c.warning);
  EXPECT_EQ(r.out.find("warning"), std::string::npos);
  std::vector<std::string> written;
  for (const auto& [name, bytes] : tarvo_test::FileTree(dir.path() / "out")) {
    written.push_back(name);
  }
  EXPECT_EQ(written, c.files);
}

INSTANTIATE_TEST_SUITE_P(HostNames, WrittenHere, ::testing::ValuesIn(HostNames()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- the design

// A design named like a consumed scratch file is still the user's.
TEST(DesignFile, NamedLikeAScratchFileIsKept) {
  tarvo_test::ScratchDir dir;
  const std::string design = kHead + "-  pack app\n\n" + kRule + "C_A\n   x  p int32\n\n";
  tarvo_test::WriteFile(dir.path() / "rm_shop.jyn", design);
  ChildResult r = tarvo_test::RunTarvo(dir.path(), {"rm_shop"});
  EXPECT_EQ(r.exit_code(), 0) << Tail(r.out);
  ASSERT_TRUE(fs::exists(dir.path() / "rm_shop.jyn"));
  EXPECT_EQ(tarvo_test::ReadFile(dir.path() / "rm_shop.jyn"), design);
  EXPECT_TRUE(fs::exists(dir.path() / "out/csharp/app.cs"));
}

// A process puts a FIFO and the design in turn in the design's place while
// the runs go on: a run reads the design it opened, or is refused; none
// waits for a writer of the FIFO, and the design is never removed.
TEST(DesignFile, SwappedForAFifoNeverHangs) {
  if (tarvo_test::ProgramIsWindows()) GTEST_SKIP() << "FIFOs are POSIX's";
  tarvo_test::ScratchDir dir;
  const fs::path d = dir.path();
  tarvo_test::WriteFile(d / "real.jyn", kHead + "-  pack app\n\n" + kRule + "C_A\n\n");
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
  const std::string real = (d / "real.jyn").string(), fifo = (d / "fifo").string(),
                    next = (d / "next").string(), place = (d / "d.jyn").string();
  pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    // Only system calls here: the child of a test process.
    for (;;) {
      for (const std::string* from : {&fifo, &real}) {
        unlink(next.c_str());
        if (link(from->c_str(), next.c_str()) == 0) rename(next.c_str(), place.c_str());
      }
    }
  }
  int read = 0, refused = 0;
  for (int i = 0; i < 300 && !HasFailure(); ++i) {
    ChildResult r = tarvo_test::RunTarvo(d, {"d"}, {.run = {.seconds = 20}});
    ASSERT_TRUE(r.exited()) << "run " << i << " ended by signal " << r.term_signal()
                            << Tail(r.out);
    EXPECT_TRUE(r.exit_code() == 0 || r.exit_code() == 1) << Tail(r.out);
    (r.exit_code() == 0 ? read : refused)++;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_TRUE(fs::is_regular_file(d / "real.jyn"));
  EXPECT_GT(read, 0);
  RecordProperty("refused", refused);
  std::printf("%d runs read the design, %d were refused\n", read, refused);
}

}  // namespace
