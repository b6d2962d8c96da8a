// Reading designs into the model: every entry kind, the layouts of type and
// member entries, the super-class links and the refusals.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "gtest/gtest.h"
#include "notation/JYN.h"
#include "support/console_fixture.h"
#include "support/files.h"

// Reaches the design text bounds so that a member can be read from a
// pointer inside its name, as the type readers do.
class JYNTestPeer {
 public:
  static void set_text(JYN& m, char* begin, char* end) {
    m.text_begin_ = begin;
    m.text_end_ = end;
  }
};

namespace {


std::string DataPath(const char* name) {
  return std::string(TARVO_SOURCE_DIR) + "/tests/notation/data/" + name;
}

const char* S(const char* text) { return text ? text : "-"; }

void DescribeMembers(std::ostringstream& o, const MemberRecord* m) {
  for (; m; m = m->next()) {
    o << "  member " << m->name() << " " << m->Art;
    if (m->returns()) o << " returns " << m->returns();
    if (m->value()) o << " value " << m->value();
    if (m->param_count) o << " params " << m->param_count;
    o << "\n";
    for (const ParameterEntry* p = m->params(); p; p = p->next()) {
      o << "    param " << p->text() << "\n";
    }
  }
}

std::vector<std::string> Walk(Btree& tree, bool with_data) {
  std::vector<std::string> out;
  Btree_elem el;
  for (uint32_t s = tree.GetFirst(el); s != 0; s = tree.Next(el)) {
    out.push_back(with_data ? std::string(el.k) + " = " + el.c : el.k);
  }
  return out;
}

// The whole model as text, lists in their own order.
std::string Describe(JYN& m) {
  std::ostringstream o;
  o << "codeRoot " << m.codeRoot << "\n";
  for (const char* x : m.xml_packages) o << "xml " << x << "\n";
  for (const ClassRecord* c = m.class_list; c; c = c->next()) {
    o << "class " << S(c->pack()) << " " << c->name();
    if (c->abstract) o << " abstract";
    if (c->extends()) o << " extends " << c->extends();
    if (c->super()) o << " super " << S(c->super()->pack()) << "." << c->super()->name();
    o << "\n";
    for (const InterfaceRecord* f = c->offers(); f; f = f->next()) {
      o << "  offers " << f->name() << "\n";
    }
    DescribeMembers(o, c->methods());
  }
  for (const InterfaceRecord* i = m.interface_list; i; i = i->next()) {
    o << "interface " << S(i->pack()) << " " << i->name();
    if (i->extends()) o << " extends " << i->extends();
    o << "\n";
    DescribeMembers(o, i->methods());
  }
  for (const std::string& e : Walk(m.type_index, true)) o << "index " << e << "\n";
  for (const std::string& e : Walk(m.external_names, false)) o << "external " << e << "\n";
  return o.str();
}

// Console output goes to /dev/null while it lives (large designs trace a
// great deal).
class Quiet {
 public:
  Quiet() {
    con_flush();
    fflush(stdout);
    saved_ = dup(1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
  }
  ~Quiet() {
    con_flush();
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// Every test has a scratch folder for its designs, and console output
// captured (the fatal block of a refused read lands in out_).
class ReaderTest : public tarvo_test::ConsoleTest {
 protected:
  std::string Write(const std::string& text, const char* name = "d.jyn") {
    std::string path = dir_.file(name);
    tarvo_test::WriteFile(path, text);
    return path;
  }

  // Reads the design file at `path` into `m`; out_ and err_ then hold the
  // console output of the read alone.
  void ReadFile(JYN& m, const std::string& path) {
    out_.clear();
    err_.clear();
    m.cash(path.c_str());
  }
  void Read(JYN& m, const std::string& text) { ReadFile(m, Write(text)); }

  // Reading `text` raises; answers what the fatal block showed.
  std::string Refused(const std::string& text) {
    JYN m;
    EXPECT_THROW(Read(m, text), char*);
    return out_;
  }

  tarvo_test::ScratchDir dir_;
};

// ------------------------------------------------------------ model

TEST(ModelTest, NewModelIsEmptyWithItsDefaults) {
  JYN m;
  EXPECT_STREQ(m.codeRoot, "./xxfs/oo");
  EXPECT_EQ(std::string(m.separator_comment), "\n// " + std::string(77, '-'));
  EXPECT_EQ(m.class_list, nullptr);
  EXPECT_EQ(m.interface_list, nullptr);
  EXPECT_EQ(m.xml_package_count(), 0);
  Btree_elem el;
  EXPECT_EQ(m.type_index.GetFirst(el), 0u);
  EXPECT_EQ(m.external_names.GetFirst(el), 0u);
  EXPECT_EQ(m.schema_types.GetFirst(el), 0u);
}

// ------------------------------------------------------------ entry kinds

TEST_F(ReaderTest, TypicalDesignFillsEveryPartOfTheModel) {
  JYN m;
  ReadFile(m, DataPath("typical.jyn"));
  EXPECT_EQ(Describe(m),
            "codeRoot ./xxfs/oo\n"
            "xml shop\n"
            "class shop Person extends shop.C_Base\n"
            "  offers Named\n"
            "  member name p returns string\n"
            "interface shop Named\n"
            "  member getName m returns string\n"
            "index lib.util~Tools = - C_Tools\n"
            "index shop~C_Person = + C_Person\n"
            "index shop~I_Named = + I_Named\n"
            "external Tools\n"
            "external lib.util~Tools\n");
}

TEST_F(ReaderTest, CrLfDesignReadsLikeLfDesign) {
  std::string lf = tarvo_test::ReadFile(DataPath("typical.jyn"));
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  JYN a, b;
  ReadFile(a, DataPath("typical.jyn"));
  Read(b, crlf);
  EXPECT_EQ(Describe(b), Describe(a));
}

TEST_F(ReaderTest, PackageCodeRootUseAndImplementLines) {
  JYN m;
  ReadFile(m, DataPath("packages.jyn"));
  // Line 1 is never an entry: the first class has no package.  A type entry
  // directly behind a pack, codeRoot or Implement line is read; the last
  // codeRoot line wins; "pack,XML" twice enters the package twice.
  EXPECT_EQ(Describe(m),
            "codeRoot ./out2\n"
            "xml shop\n"
            "xml shop\n"
            "class shop C\n"
            "class shop B\n"
            "class shop A\n"
            "  member a p returns int32\n"
            "class - Early\n"
            "  member x p returns int32\n"
            "index (null)~C_Early = + C_Early\n"
            "index shop~C_A = + C_A\n"
            "index shop~C_B = + C_B\n"
            "index shop~C_C = + C_C\n");
}

TEST_F(ReaderTest, SmallDesigns) {
  struct Case {
    const char* what;
    const char* text;
    const char* model;
  } cases[] = {
      {"only entry on the first line", "-  ---  C_A\n   x  p int32\n",
       "codeRoot ./xxfs/oo\n"},
      {"empty file", "", "codeRoot ./xxfs/oo\n"},
      {"free text only", "title\nsome text\n- not an entry\n", "codeRoot ./xxfs/oo\n"},
      {"two use lines in a row", "t\n-  use A\n-  use B\n-  pack p\n-  ---  C_A\n",
       "codeRoot ./xxfs/oo\nclass p A\nindex p~C_A = + C_A\n"},
      {"package keyword written out", "t\n-  package shop\n-  ---  C_A\n",
       "codeRoot ./xxfs/oo\nclass shop A\nindex shop~C_A = + C_A\n"},
      {"extends and offers on the entry line",
       "t\n-  pack shop\n-  ---  C_A   extends C_Base  offers I_X\n   offers I_Y\n",
       "codeRoot ./xxfs/oo\nclass shop A extends shop.C_Base\n  offers Y\n  offers X\n"
       "index shop~C_A = + C_A\n"},
      {"abstract class", "t\n-  pack p\n-  ---  C_AbstrBase\n",
       "codeRoot ./xxfs/oo\nclass p AbstrBase abstract\nindex p~C_AbstrBase = + C_AbstrBase\n"},
      {"class line then empty line: members are free text",
       "t\n-  pack p\n-  ---  C_A\n\n   x  p int32\n",
       "codeRoot ./xxfs/oo\nclass p A\nindex p~C_A = + C_A\n"},
      {"class ends at the end of the text", "t\n-  pack p\n-  ---  C_A\n   x  p int32",
       "codeRoot ./xxfs/oo\nclass p A\n  member x p returns int32\nindex p~C_A = + C_A\n"},
      {"interface ends at the end of the text",
       "t\n-  pack p\n-  ---  I_A\n   x  m int32\n\n   y  m void\n",
       "codeRoot ./xxfs/oo\ninterface p A\n  member y m returns void\n"
       "  member x m returns int32\nindex p~I_A = + I_A\n"},
      {"value on the next line at the end of the text",
       "t\n-  pack p\n-  ---  C_A\n   x  p int32\n   = 5",
       "codeRoot ./xxfs/oo\nclass p A\n  member x p returns int32 value 5\n"
       "index p~C_A = + C_A\n"},
      {"empty list of types", "t\n-  Classes not specified here: { }\n",
       "codeRoot ./xxfs/oo\n"},
      // A member directly behind another one is read whole however short its
      // name: the type readers move on from where the member reader stopped
      // (one character for a class, two for an interface), which passed over
      // a name of one letter (two in an interface) and took the word behind
      // it for the member.
      {"class: one letter behind a member",
       "t\n-  pack p\n-  ---  C_A\n   yy  m string\n   z  p int\n   w  p long\n\n",
       "codeRoot ./xxfs/oo\nclass p A\n  member w p returns long\n  member z p returns int\n"
       "  member yy m returns string\nindex p~C_A = + C_A\n"},
      {"class: one letter behind a parameter list",
       "t\n-  pack p\n-  ---  C_A\n   f  m int(\n      1, int a\n      )\n   g  m int\n",
       "codeRoot ./xxfs/oo\nclass p A\n  member g m returns int\n"
       "  member f m returns int params 1\n    param 1, int a\nindex p~C_A = + C_A\n"},
      {"interface: one and two letters behind a member",
       "t\n-  pack p\n-  ---  I_A\n   fff  m int\n   gg  m long\n   h  p int\n\n\n",
       "codeRoot ./xxfs/oo\ninterface p A\n  member h p returns int\n"
       "  member gg m returns long\n  member fff m returns int\nindex p~I_A = + I_A\n"},
  };
  for (const Case& c : cases) {
    JYN m;
    Read(m, c.text);
    EXPECT_EQ(Describe(m), c.model) << c.what;
  }
}

TEST_F(ReaderTest, XmlPackageTableGrowsPastHundredInFileOrder) {
  std::string text = "t\n";
  for (int i = 0; i < 150; ++i) text += "-  pack,XML p" + std::to_string(i) + "\n";
  text += "-  pack,XML p0\n";
  JYN m;
  Read(m, text);
  ASSERT_EQ(m.xml_package_count(), 151);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(m.xml_packages[i], "p" + std::to_string(i));
  EXPECT_STREQ(m.xml_packages[150], "p0");
}

TEST_F(ReaderTest, DuplicateTypeKeepsFirstIndexEntryAndBothRecords) {
  JYN m;
  Read(m, "t\n-  pack shop\n-  ---  C_A\n   x  p int32\n\n-  ---  C_A\n   y  p int32\n");
  EXPECT_EQ(Describe(m),
            "codeRoot ./xxfs/oo\n"
            "class shop A\n  member y p returns int32\n"
            "class shop A\n  member x p returns int32\n"
            "index shop~C_A = + C_A\n");
  EXPECT_NE(out_.find("\nMehrfach definiert: + C_A = shop~C_A"), std::string::npos);
}

// ------------------------------------------------------------ type entries

TEST_F(ReaderTest, ClassEndsAtEmptyLineNextEntryOrBlankLine) {
  const char* endings[] = {
      "\n\n",        // an empty line
      "\n",          // the next entry line directly
      "\n      \n",  // a line of blanks
  };
  for (const char* ending : endings) {
    JYN m;
    Read(m, std::string("t\n-  pack p\n-  ---  C_A\n   x  p int32") + ending +
                "-  ---  C_B\n   y  p int32\n");
    EXPECT_EQ(Describe(m),
              "codeRoot ./xxfs/oo\n"
              "class p B\n  member y p returns int32\n"
              "class p A\n  member x p returns int32\n"
              "index p~C_A = + C_A\nindex p~C_B = + C_B\n")
        << "ending [" << ending << "]";
  }
}

TEST_F(ReaderTest, MembersOfEveryLayout) {
  JYN m;
  ReadFile(m, DataPath("members.jyn"));
  // Members newest first, parameters in file order; a value may stand on
  // the next line; "m (" opens a list without a type; a name with code page
  // 437 umlauts is read whole even when the reader starts inside it.
  EXPECT_EQ(Describe(m),
            "codeRoot ./xxfs/oo\n"
            "class shop Item\n"
            "  member start p returns int32 value 5\n"
            "  member total m params 1\n"
            "    param 1, int32  a\n"
            "  member tags p returns string[1..]\n"
            "  member label p\n"
            "  member gr\x94\xe1" "e p returns int32\n"
            "  member \x84nderung p returns int32\n"
            "  member constructor c\n"
            "  member make t returns Item value 7 params 1\n"
            "    param 3,int32 count\n"
            "  member reset m\n"
            "  member greet m returns void params 2\n"
            "    param 1, string text\n"
            "    param 2, int32 count\n"
            "  member price p returns float64 value 0\n"
            "index shop~C_Item = + C_Item\n");
  EXPECT_NE(out_.find("\nspec Error: Property label does not have a return type"),
            std::string::npos);
  EXPECT_EQ(out_.find("Property tags"), std::string::npos);
}

TEST_F(ReaderTest, InterfacesOffersAndTheListOfTypesNotSpecified) {
  JYN m;
  ReadFile(m, DataPath("interfaces.jyn"));
  // Interface comment lines are passed over ("| extends" too); single empty
  // lines separate interface members; a parameter list closed right before
  // the next entry line ends the interface; in a class "| extends" is read.
  EXPECT_EQ(Describe(m),
            "codeRoot ./xxfs/oo\n"
            "class shop After extends shop.C_Base\n"
            "  offers shop.I_Named\n"
            "  offers shop.Named\n"
            "  offers shop.Named\n"
            "  offers Named\n"
            "interface other Named\n"
            "  member title p returns string\n"
            "interface shop Next\n"
            "  member h m returns void params 1\n"
            "    param 1, string s\n"
            "interface shop Named extends shop.I_Base\n"
            "  member g m returns int32\n"
            "  member f m returns void\n"
            "index a.b~C = - C_C\n"
            "index other~I_Named = + I_Named\n"
            "index shop~C_After = + C_After\n"
            "index shop~I_Named = + I_Named\n"
            "index shop~I_Next = + I_Next\n"
            "index x~C = - C_C\n"
            "external C\n"
            "external a.b~C\n"
            "external x~C\n");
}

// ------------------------------------------------------------ completion

TEST_F(ReaderTest, SuperClassLinks) {
  JYN m;
  ReadFile(m, DataPath("supers.jyn"));
  // The newest class of the name, in any package; none for an interface,
  // for a type not specified here, for a missing class and for a word
  // without '_'.
  EXPECT_EQ(Describe(m),
            "codeRoot ./xxfs/oo\n"
            "class shop AbstrG abstract extends shop.C_A super shop.A\n"
            "class shop F extends shop.Base\n"
            "class shop E extends shop.C_Missing\n"
            "class shop D extends shop.C_Lib\n"
            "class shop C extends shop.I_X\n"
            "class shop B extends shop.C_Dup super shop.Dup\n"
            "class shop A extends shop.C_Base super lib.Base\n"
            "class shop Dup\n"
            "class lib Lib\n"
            "class lib X\n"
            "class lib Dup\n"
            "class lib Base\n"
            "index lib~C_Base = + C_Base\n"
            "index lib~C_Dup = + C_Dup\n"
            "index lib~C_Lib = + C_Lib\n"
            "index lib~C_X = + C_X\n"
            "index shop~C_A = + C_A\n"
            "index shop~C_AbstrG = + C_AbstrG\n"
            "index shop~C_B = + C_B\n"
            "index shop~C_C = + C_C\n"
            "index shop~C_D = + C_D\n"
            "index shop~C_Dup = + C_Dup\n"
            "index shop~C_E = + C_E\n"
            "index shop~C_F = + C_F\n"
            "index x.y~Lib = - C_Lib\n"
            "external Lib\n"
            "external x.y~Lib\n");
}

TEST_F(ReaderTest, SuperClassLinkIsTheOneSuperOfFindsByWalkingTheList) {
  JYN m;
  ReadFile(m, DataPath("supers.jyn"));
  // After reading, superOf walks the class list itself.
  for (ClassRecord* c = m.class_list; c; c = c->next()) {
    if (c->extends()) {
      EXPECT_EQ(m.superOf(c), c->super()) << c->name();
    }
  }
}

TEST_F(ReaderTest, SuperClassCycleIsRefusedNamingTheClass) {
  struct Case {
    const char* text;
    const char* named;
  } cases[] = {
      {"t\n-  pack p\n-  ---  C_A  extends C_A\n", "class p.A "},
      {"t\n-  pack p\n-  ---  C_A  extends C_B\n\n-  ---  C_B  extends C_A\n", "class p."},
      {"t\n-  pack p\n-  ---  C_A  extends C_B\n\n-  ---  C_B  extends C_C\n\n"
       "-  ---  C_C  extends C_B\n\n-  ---  C_D  extends C_A\n",
       "class p."},
  };
  for (const Case& c : cases) {
    std::string out = Refused(c.text);
    EXPECT_NE(out.find("User: the super classes of " + std::string(c.named)),
              std::string::npos)
        << out;
  }
  // A long chain without a circle is fine.
  JYN m;
  Read(m, "t\n-  pack p\n-  ---  C_A  extends C_B\n\n-  ---  C_B  extends C_C\n\n-  ---  C_C\n");
  EXPECT_NE(m.class_list->next()->next()->super(), nullptr);
}

TEST_F(ReaderTest, CompleteFillsOfferedEntriesNamedWithTheirPackage) {
  JYN m;
  ReadFile(m, DataPath("interfaces.jyn"));
  InterfaceRecord* named = m.interface_list->next()->next();  // shop.Named
  ASSERT_STREQ(named->pack(), "shop");
  std::vector<InterfaceRecord*> offers;
  for (InterfaceRecord* f = m.class_list->offers(); f; f = f->next()) offers.push_back(f);
  ASSERT_EQ(offers.size(), 4u);
  for (InterfaceRecord* f : offers) m.complete(f);
  // shop.I_Named finds nothing; shop.Named (twice: also from I_shop.Named)
  // completes; Named alone finds nothing.
  EXPECT_STREQ(offers[0]->name(), "shop.I_Named");
  EXPECT_EQ(offers[0]->pack(), nullptr);
  for (int k : {1, 2}) {
    EXPECT_STREQ(offers[k]->name(), "Named");
    EXPECT_STREQ(offers[k]->pack(), "shop");
    EXPECT_STREQ(offers[k]->extends(), "shop.I_Base");
    EXPECT_EQ(offers[k]->methods(), named->methods());
  }
  EXPECT_EQ(offers[1]->next(), offers[2]);  // the link stays
  EXPECT_STREQ(offers[3]->name(), "Named");
  EXPECT_EQ(offers[3]->pack(), nullptr);
  // A completed entry is left alone.
  m.complete(offers[1]);
  EXPECT_STREQ(offers[1]->pack(), "shop");
  InterfaceRecord nameless;
  EXPECT_THROW(m.complete(&nameless), char*);
  EXPECT_EQ(m.suchefehler(), 0);
}

// ------------------------------------------------------------ refusals

TEST_F(ReaderTest, RefusedDesigns) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;
  } cases[] = {
      {"type word neither C_ nor I_", "t\n-  ---  X_A\n", "faulty code"},
      {"entry of no known kind", "t\n-  ++ x\n", "faulty code"},
      {"item without namespace",
       "t\n-  Classes not specified here:\n   {\n   Tools\n   }\n",
       "System: Class or Interface has no namespace: Tools"},
      {"list without closing brace",
       "t\n-  Classes not specified here:\n   {\n   a.B\n", "faulty code"},
      {"list without opening brace", "t\n-  Classes not specified here:\n   a.B\n",
       "faulty code"},
      {"kind letter", "t\n-  ---  C_A\n   x  q int32\n", "faulty code"},
      {"parameter without direction code",
       "t\n-  ---  C_A\n   f  m void(\n      4, int32 a\n      )\n",
       "System: is this an in, out, or inout parameter? : 4, int32 a"},
      {"parameter without name", "t\n-  ---  C_A\n   f  m void(\n1, count\n      )\n",
       "System: no name for parameter: 1, count"},
      {"parameter line shorter than three characters",
       "t\n-  ---  C_A\n   f  m void(\n1,\n      )\n",
       "System: is this an in, out, or inout parameter? : 1,"},
      {"parameter list open at the end of the text",
       "t\n-  ---  C_A\n   f  m void(\n      1, int32 a\n", "faulty code"},
      {"parameter list open, no parameter", "t\n-  ---  C_A\n   f  m void(", "faulty code"},
      {") = 0: the value is not read", "t\n-  ---  C_A\n   f  m int32(\n      1, int32 a\n      ) = 0\n",
       "faulty code"},
      {"interface member, one empty line, next entry",
       "t\n-  ---  I_A\n   f  m void\n\n-  ---  I_B\n", "faulty code"},
      {"comment directly behind an interface member",
       "t\n-  ---  I_A\n   f  m void\n   // end of A\n\n\n", "faulty code"},
      {"codeRoot without a folder", "t\n-  codeRoot", "User: \"codeRoot\" names no folder"},
  };
  for (const Case& c : cases) {
    std::string out = Refused(c.text);
    EXPECT_NE(out.find("\n\nfatal error "), std::string::npos) << c.what;
    EXPECT_NE(out.find(".JYN, call_nr"), std::string::npos) << c.what << out;
    EXPECT_NE(out.find(std::string("[\n\n") + c.message + "\n\n]"), std::string::npos)
        << c.what << "\n" << out;
  }
}

TEST_F(ReaderTest, TypeKeyLongerThanTheIndexTakesIsRefused) {
  // Package, '~' and entry word together must stay within 252 characters.
  std::string fits(252 - 4, 'p'), too_long(252 - 3, 'p');
  JYN m;
  Read(m, "t\n-  pack " + fits + "\n-  ---  C_A\n");
  EXPECT_NE(m.type_index.contains((fits + "~C_A").c_str()), 0u);
  Refused("t\n-  pack " + too_long + "\n-  ---  C_A\n");
}

TEST_F(ReaderTest, ValueBehindClosingParenthesis) {
  JYN m;
  Read(m, "t\n-  ---  C_A\n   f  m int32(\n      1,int32 count\n      )= 0\n");
  EXPECT_STREQ(m.class_list->methods()->value(), "0");
  EXPECT_STREQ(m.class_list->methods()->params()->text(), "1,int32 count");
}

TEST_F(ReaderTest, RefusedPaths) {
  const std::string dir = dir_.path().string();
  std::string txt = Write("t\n", "design.txt");
  std::string short_name = Write("t\n", "jyn");
  struct Case {
    const char* path;
    std::string message;
  } cases[] = {
      {nullptr, "System: no such file: (null)"},
      {"/nonexistent/x.jyn", "System: no such file: /nonexistent/x.jyn"},
      {dir.c_str(), "User: " + dir + " is not a regular file"},
      {txt.c_str(), "System: is not a *.jyn file: " + txt},
      {short_name.c_str(), "System: is not a *.jyn file: " + short_name},
  };
  for (const Case& c : cases) {
    JYN m;
    out_.clear();
    EXPECT_THROW(m.cash(c.path), char*);
    EXPECT_NE(out_.find("[\n\n" + c.message + "\n\n]"), std::string::npos) << out_;
  }
}

TEST_F(ReaderTest, ScrambledDesignsAreReadOrRefusedNeverRunAway) {
  // Pieces of the notation in random order: every read either succeeds or
  // raises; none crashes, hangs or reads past its text.
  const char* pieces[] = {"\n-  ", "---", "  ", "C_A", "I_B", "\n", "\n\n",
                          " ", "(", ")", "= ", "1, int32 a", "2,", "{", "}",
                          "|", "//", "extends ", "offers ", "pack", "pack,XML ",
                          "m", " p ", "x", "use ", "codeRoot ", "Implement in ",
                          "Classes not specified here:", "a.b", "\r", "\t", "_"};
  const size_t kPieces = sizeof(pieces) / sizeof(pieces[0]);
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  int read = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text = "t";
    int n = 5 + next() % 60;
    for (int i = 0; i < n; ++i) text += pieces[next() % kPieces];
    JYN m;
    try {
      Read(m, text);
      ++read;
    } catch (char*) {
      ++refused;
    }
  }
  EXPECT_EQ(read + refused, 400);
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

// ------------------------------------------------------------ member reader

TEST_F(ReaderTest, MemberNameIsReadFromInsideItsWord) {
  char text[] = "\n   gr\x94\xe1\x84\x81n  p int32\n\n";
  char* end = text + sizeof(text) - 1;
  JYN m;
  JYNTestPeer::set_text(m, text, end);
  MemberRecord me;
  char* stop = m.spec_Method(std::strchr(text, '\x81'), &me);
  JYNTestPeer::set_text(m, nullptr, nullptr);
  EXPECT_STREQ(me.name(), "gr\x94\xe1\x84\x81n");
  EXPECT_EQ(me.Art, 'p');
  EXPECT_STREQ(me.returns(), "int32");
  EXPECT_EQ(stop, end - 2);  // the line end before the empty line
}

// ------------------------------------------------------------ size

TEST_F(ReaderTest, EntryFarLongerThanTheReadWindowIsReadWhole) {
  const int kMembers = 20000;  // about 600,000 characters in one entry
  std::string text = "t\n-  pack big\n-  ---  C_Big\n";
  for (int i = 0; i < kMembers; ++i) {
    text += "   member" + std::to_string(i) + "  m int32(\n      1, int32 a\n      )\n";
  }
  text += "\n-  ---  C_After\n";
  JYN m;
  {
    Quiet quiet;
    ReadFile(m, Write(text));
  }
  ASSERT_STREQ(m.class_list->name(), "After");
  const ClassRecord* big = m.class_list->next();
  ASSERT_STREQ(big->name(), "Big");
  int n = kMembers;
  for (const MemberRecord* me = big->methods(); me; me = me->next()) {
    --n;
    ASSERT_EQ(me->name(), "member" + std::to_string(n));
    ASSERT_EQ(me->param_count, 1);
  }
  EXPECT_EQ(n, 0);
}

TEST_F(ReaderTest, HundredThousandClassesInHundredPackages) {
  const int kPackages = 100, kPerPackage = 1000;
  std::string text = "A large design\n";
  for (int p = 0; p < kPackages; ++p) {
    text += "-  pack,XML pkg" + std::to_string(p) + "\n\n";
    for (int c = 0; c < kPerPackage; ++c) {
      text += "-  ---  C_K" + std::to_string(c);
      // Every class but the first of a package extends the one before.
      if (c > 0) text += "  extends C_K" + std::to_string(c - 1);
      text += "\n   v  p int32\n\n";
    }
  }
  JYN m;
  {
    Quiet quiet;
    ReadFile(m, Write(text));
  }
  EXPECT_EQ(m.xml_package_count(), kPackages);
  int classes = 0;
  for (const ClassRecord* c = m.class_list; c; c = c->next()) {
    ++classes;
    ASSERT_NE(c->methods(), nullptr);
    if (std::strcmp(c->name(), "K0") != 0) {
      // By name alone the newest class wins: that of the last package.
      ASSERT_NE(c->super(), nullptr) << c->pack() << "." << c->name();
      ASSERT_STREQ(c->super()->pack(), "pkg99");
      ASSERT_EQ(std::string("K") + std::to_string(std::atoi(c->name() + 1) - 1),
                c->super()->name());
    }
  }
  EXPECT_EQ(classes, kPackages * kPerPackage);
  std::vector<std::string> keys = Walk(m.type_index, false);
  ASSERT_EQ(keys.size(), static_cast<size_t>(kPackages * kPerPackage));
  for (int p = 0; p < kPackages; ++p) {
    for (int c = 0; c < kPerPackage; c += 97) {
      std::string key = "pkg" + std::to_string(p) + "~C_K" + std::to_string(c);
      ASSERT_NE(m.type_index.contains(key.c_str()), 0u) << key;
    }
  }
}

}  // namespace
