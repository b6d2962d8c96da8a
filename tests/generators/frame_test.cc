// The Java frame over a read design, the class writer's silent cases, and
// the guards of the output places and schema texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "exec_ut/exec_ut.h"
#include "generators/gen_util.h"
#include "generators/writer.h"
#include "notation/JYN.h"
#include "support/files.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;

using tarvo_test::ReadFile;

// A scratch folder that is the current folder while the test runs, so
// that the program's capture files stay inside it.
class InScratch : public ::testing::Test {
 protected:
  // ConsoleTest is not this fixture's base, so entering the scratch folder is all the set-up there
  // is; a folder that cannot be entered stops the test before any design is written.
  void SetUp() override {
    in_folder_ = std::make_unique<tarvo_test::InFolder>(dir_.path());
    ASSERT_TRUE(in_folder_->entered());
  }
  // Leaving the folder here, before the members are destroyed, means dir_ (declared first, so
  // destroyed last) is never removed while it is still the current folder.
  void TearDown() override { in_folder_.reset(); }
  // Writes the design and reads it into the model.
  void read_design(const std::string& text) {
    tarvo_test::WriteFile(dir_.file("d.jyn"), text);
    // The relative name works only because SetUp made the scratch folder current; cash reads the
    // design into model_, which writer_ then walks.
    model_.cash("d.jyn");
  }

  // What `step` prints on its way to the raise it must end in.
  static std::string output_of_raise(const std::function<void()>& step) {
    // Flushing before the capture starts keeps console text buffered by earlier steps out of the
    // captured output.
    con_flush();
    testing::internal::CaptureStdout();
    bool raised = false;
    try {
      step();
    } catch (char*) {
      raised = true;
    }
    // A second flush pushes the step's own buffered console text into the capture before it is
    // taken.
    con_flush();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(raised);
    return out;
  }

  tarvo_test::ScratchDir dir_;  // outlives the stay in it
  std::unique_ptr<tarvo_test::InFolder> in_folder_;
  JYN model_;
  // Declared after model_, so the model it refers to already exists when the writer is built.
  tarvo_gen::Writer writer_{model_};
};

using tarvo_test::kRule;

TEST_F(InScratch, JavaFrameKeepsOneFilePerPackage) {
  read_design("t\n-  pack a\n\n" + kRule + "C_One\n   x  p int32\n\n" + kRule +
              "I_Two\n   y  m int32\n\n\n-  pack b.c\n\n" + kRule + "C_Three\n\n" +
              "-  Classes not specified here:\n   {\n   a.Named\n   }\n");
  writer_.generate_Java("java");
  // Two types of a: two closing lines, then the package's end when b.c
  // begins.  The last file gets no package end.
  EXPECT_EQ(ReadFile("java/a.java"), "\n  }\n\n  }\n\n}\n");
  EXPECT_EQ(ReadFile("java/b/c.java"), "\n  }\n");
  // Only regular files count: the folders for b/c are not files, and a.Named, which the design
  // only names, must get no file of its own.
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator("java")) {
    files += e.is_regular_file();
  }
  EXPECT_EQ(files, 2);
}

TEST_F(InScratch, JavaWalkAfterTheCSharpWalkStartsItsOwnFiles) {
  read_design("t\n-  pack a\n\n" + kRule + "C_One\n\n");
  writer_.generate_CSharp("cs");
  writer_.generate_Java("java");
  // Same text as a one-type package written without the earlier C# walk, so nothing of that walk
  // carries over into the Java files.
  EXPECT_EQ(ReadFile("java/a.java"), "\n  }\n");
}

TEST_F(InScratch, ClassWithPointInItsNameWritesNothing) {
  read_design("t\n-  pack a\n\n" + kRule + "C_x.Y\n\n");
  FILE* f = tmpfile();
  // The writer hands back the file it was given, and the zero position after write_gathered shows
  // nothing was gathered for it either.
  EXPECT_EQ(writer_.doCSharpClass(f, "C_x.Y"), f);
  writer_.out().write_gathered();
  EXPECT_EQ(ftell(f), 0);
  writer_.out().close_file(f, __FILE__, __LINE__);
}

TEST_F(InScratch, LookupsThatFindNoRecordNameWhatTheySought) {
  read_design("t\n-  pack shop\n\n" + kRule + "C_A\n\n" + kRule + "I_B\n\n\n" +
              "-  pack other\n\n" + kRule + "I_C\n\n\n");
  FILE* f = tmpfile();
  // No package of the design is named elsewhere, so every lookup below builds its key from this
  // namespace and misses.
  strcpy(writer_.current_namespace, "elsewhere");
  EXPECT_NE(output_of_raise([&] { writer_.doCSharpClass(f, "C_A"); })
                .find("[\n\nSystem: C_, no spec for: elsewhere.A\n\n]"),
            std::string::npos);
  EXPECT_NE(output_of_raise([&] { writer_.doCSharpInterface(f, "I_B"); })
                .find("[\n\nSystem: I_, no spec for: elsewhere.I_B\n\n]"),
            std::string::npos);
  // Every interface passed over is listed before the search gives up.
  std::string out = output_of_raise(
      [&] { writer_.doCSharpInterfaceMethods(f, "Gone", "C_A", "shop"); });
  // Both interfaces passed over appear in the dump, other.C before shop.B, before the search for
  // Gone gives up.
  size_t c = out.find("\niii --- other.C");
  size_t b = out.find("\niii --- shop.B");
  EXPECT_NE(c, std::string::npos) << out;
  EXPECT_NE(b, std::string::npos) << out;
  EXPECT_LT(c, b);
  EXPECT_NE(out.find("[\n\nSystem: m,I_, no spec for: shop.Gone\n\n]"),
            std::string::npos);
  writer_.out().close_file(f, __FILE__, __LINE__);
}

TEST_F(InScratch, IndexEntriesOfAnotherLayoutAreRefused) {
  struct Case {
    const char* k;
    const char* c;
    const char* shown;  // the dump that explains the raise
  };
  // Each key is package~name and each c is a sign, a blank and a C_ or I_ name; each case breaks
  // one of these: a foreign prefix, a sign with no name, a key without the tilde.
  const Case cases[] = {
      {"shop~C_A", "+ X_A", "st.c = [+ X_A]"},
      {"shop~C_A", "+", "st.c = [+]"},
      {"shopC_A", "+ C_A", "st.k = [shopC_A]"},
  };
  for (const Case& c : cases) {
    Btree_elem st;
    strcpy(st.k, c.k);
    strcpy(st.c, c.c);
    // A null file is enough here, since each entry is refused and dumped before anything would be
    // written.
    std::string out =
        output_of_raise([&] { writer_.doCSharp(nullptr, "cs", st); });
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.c << out;
  }
  // A type the design only names leaves the open file as it is.
  Btree_elem named;
  strcpy(named.k, "lib~Tools");
  strcpy(named.c, "- C_Tools");
  FILE* f = tmpfile();
  // An entry whose c begins with '-' returns the file it was given, open or null, and writes
  // nothing into it.
  EXPECT_EQ(writer_.doCSharp(f, "cs", named), f);
  EXPECT_EQ(writer_.doCSharp(nullptr, "cs", named), nullptr);
  writer_.out().write_gathered();
  EXPECT_EQ(ftell(f), 0);
  writer_.out().close_file(f, __FILE__, __LINE__);
}

TEST(OutputPlaces, PackagesThatStayInsideTheCodeRoot) {
  // A ".." only refuses when it is a whole segment, so x..y, ..a and a.. stay; slashes inside a
  // package and odd bytes are accepted.
  for (const char* pack : {"shop", "shop.orders", "a/b", "(null)", "x..y",
                           "..a", "a..", "\xE1"}) {
    EXPECT_NO_THROW(tarvo_gen::check_package_stays_inside(pack)) << pack;
  }
  // Refused: any ".." segment, even a/.. that would land back in the root, either separator,
  // absolute starts, and a %...% reference.
  for (const char* pack : {"..", "../x", "a/../..", "a\\..\\b", "/etc",
                           "\\x", "%HOME%", "a/.."}) {
    EXPECT_THROW(tarvo_gen::check_package_stays_inside(pack), char*) << pack;
  }
  // A drive climbs out only where paths may begin with one.
  if (safe_uts::host_names().drive_letters) {
    EXPECT_THROW(tarvo_gen::check_package_stays_inside("c:x"), char*);
  } else {
    EXPECT_NO_THROW(tarvo_gen::check_package_stays_inside("c:x"));
  }
}

TEST_F(InScratch, CodeRootsThatWouldEmptyTheDesign) {
  std::ofstream("d.jyn") << "t\n";
  fs::create_directories("a");
  // zz points at the scratch folder itself, so roots spelled through it must be judged by where
  // they lead, not by how they read.
  fs::create_directory_symlink(".", "zz");
  for (const char* root : {"./xxfs/oo", "out", "../elsewhere", "zz/oo"}) {
    EXPECT_NO_THROW(tarvo_gen::check_code_root(root, safe_ut.expand_root(root), "d.jyn")) << root;
  }
  std::string parent = fs::path(dir_.path()).parent_path().string();
  // Every refused root is the design's own folder, one above it, the design file, or empty;
  // ./gone/.. is refused although gone does not exist.
  for (std::string root : {std::string("."), std::string("./"),
                           std::string(".."), std::string("./a/.."),
                           std::string("/"), parent, std::string(""),
                           std::string("d.jyn"), std::string("./gone/.."),
                           std::string("zz"), std::string("zz/oo/../..")}) {
    EXPECT_THROW(
        tarvo_gen::check_code_root(root.c_str(), safe_ut.expand_root(root.c_str()), "d.jyn"),
        char*)
        << root;
  }
}

TEST(OutputPlaces, HostSpellingOfPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b", "a/b"},         {"a//b", "a/b"},      {"a\\b", "a/b"},
      {"./a/./b/", "a/b"},    {"/x//y", "/x/y"},    {"\\x", "/x"},
      {".", "."},             {"", "."},            {"a/..b", "a/..b"},
      {"csharp/.cs", "csharp/.cs"},
  };
  for (const auto& [in, out] : cases) {
    // Separators are collapsed and turned to slashes, "." segments and a trailing slash dropped,
    // and an empty path becomes "."; names such as ..b or .cs are not segments and stay.
    EXPECT_EQ(tarvo_gen::host_spelling(in), out) << in;
  }
  // Dots of the package become folders, so the empty segment between the two dots of a..c leaves a
  // doubled slash that package_file does not fold away; dots of the root stay.
  EXPECT_EQ(tarvo_gen::package_file("r/cs", "a.b..c", ".cs"), "r/cs/a/b//c.cs");
  EXPECT_EQ(tarvo_gen::package_file("r.x", "p", ".java"), "r.x/p.java");
  EXPECT_EQ(tarvo_gen::schema_file("r", "p.q"), "r/p.q.xsd");
}

TEST(SchemaTexts, MarkupAndForeignBytesAreMadeSafe) {
  const std::pair<const char*, const char*> attrs[] = {
      {"Item", "Item"},
      {"a&b<c>\"d", "a&amp;b&lt;c&gt;&quot;d"},
      {"Gr\x94\xE1" "e", "Gr\xC3\xB6\xC3\x9F" "e"},
      {"\xC3\xA4ndern", "\xC3\xA4ndern"},  // UTF-8 stays
      {"x\xFFy", "x?y"},
  };
  for (const auto& [in, out] : attrs) {
    // Markup characters become entities, valid UTF-8 passes unchanged, bytes that are not UTF-8
    // are recoded into UTF-8, and a byte with no mapping becomes '?'.
    EXPECT_EQ(tarvo_gen::xml_attr(in), out) << in;
  }
  // Each "--" turns into "-_", so "---" gives "-_-" and no double hyphen can close the comment
  // early; & and < need no escape inside a comment.
  EXPECT_EQ(tarvo_gen::xml_comment("a--b---c&<"), "a-_b-_-c&<");
}

}  // namespace
