// The --compilable word in whole runs: where it may stand on the command
// line, what it changes and what not, and the refusal of a type that is
// none of the design's, built in, or listed as not specified here.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ChildResult;

using tarvo_test::kRule;
const std::string kDesign = "t\n-  pack shop\n\n" + kRule + "C_Item\n   price  p float64\n\n";

// The C# file of package shop after a run in `dir`.
std::string ShopFile(const fs::path& dir) {
  return tarvo_test::ReadFile(dir / "xxfs/oo/csharp/shop.cs");
}

TEST(Compilable, TheWordMayStandAnywhereAndWithThePrefixes) {
  const std::vector<std::vector<std::string>> lines = {
      {"--compilable", "d"},
      {"d", "--compilable"},
      {"--compilable", "showComm.d"},
      {"traceMe.d", "--compilable"},
      {"--compilable", "d.jyn"},
  };
  for (const auto& words : lines) {
    tarvo_test::ScratchDir dir;
    tarvo_test::WriteFile(dir.path() / "d.jyn", kDesign);
    ChildResult run = tarvo_test::RunTarvo(dir.path(), words);
    ASSERT_EQ(run.exit_code(), 0) << words[0] << " " << words[1] << "\n" << run.err;
    EXPECT_NE(ShopFile(dir.path()).find("public double price"), std::string::npos)
        << words[0] << " " << words[1];
    EXPECT_NE(run.out.find("\noutput profile: compilable"), std::string::npos);
  }
}

TEST(Compilable, OnlyTheFilesTextsDiffer) {
  tarvo_test::ScratchDir plain;
  tarvo_test::ScratchDir compilable;
  tarvo_test::WriteFile(plain.path() / "d.jyn", kDesign);
  tarvo_test::WriteFile(compilable.path() / "d.jyn", kDesign);
  ChildResult a = tarvo_test::RunTarvo(plain.path(), {"d"});
  ChildResult b = tarvo_test::RunTarvo(compilable.path(), {"d", "--compilable"});
  ASSERT_EQ(a.exit_code(), 0);
  ASSERT_EQ(b.exit_code(), 0);
  // The same tree of files; the notation's property has no type.
  std::vector<std::string> names_a;
  std::vector<std::string> names_b;
  for (const auto& [name, bytes] : tarvo_test::FileTree(plain.path() / "xxfs/oo")) names_a.push_back(name);
  for (const auto& [name, bytes] : tarvo_test::FileTree(compilable.path() / "xxfs/oo")) names_b.push_back(name);
  EXPECT_EQ(names_a, names_b);
  EXPECT_NE(ShopFile(plain.path()).find("\n   public price"), std::string::npos);
  EXPECT_EQ(a.out.find("output profile"), std::string::npos);
}

// Two packages hold a class Base; each Kid's base is the Base of its own
// package, also where the linking, by the name alone, took the other one.
TEST(Compilable, ASuperClassOfANameTwoPackagesHoldIsTheOneNamed) {
  const std::string design = "t\n-  pack a\n\n" + kRule + "C_Base\n\n" + kRule +
                             "C_Kid\n   extends C_Base\n\n-  pack shop\n\n" + kRule +
                             "C_Kid\n   extends C_Base\n\n" + kRule + "C_Base\n\n";
  tarvo_test::ScratchDir dir;
  tarvo_test::WriteFile(dir.path() / "d.jyn", design);
  ChildResult run = tarvo_test::RunTarvo(dir.path(), {"--compilable", "d"});
  ASSERT_EQ(run.exit_code(), 0) << run.err;
  const std::string shop = ShopFile(dir.path());
  EXPECT_NE(shop.find("class Kid : Base"), std::string::npos) << shop;
  const std::string a = tarvo_test::ReadFile(dir.path() / "xxfs/oo/csharp/a.cs");
  EXPECT_NE(a.find("class Kid : Base"), std::string::npos) << a;
}

TEST(Compilable, HelpNamesTheWord) {
  tarvo_test::ScratchDir dir;
  ChildResult run = tarvo_test::RunTarvo(dir.path(), {"--help"});
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_NE(run.out.find("--compilable"), std::string::npos);
}

// A type that is nowhere: refused before anything is removed under
// --compilable, written as the design spells it (with a warning) in the
// notation's output.
struct Unknown {
  const char* name;
  std::string design;
  const char* err;  // the line on standard error, behind "d.jyn:"
};

std::vector<Unknown> unknowns() {
  return {
      // A member's or a parameter's type is refused where it stands.
      {"member_type", "t\n-  pack shop\n\n" + kRule + "C_A\n   x  p Nowhere\n\n",
       "5:9: error: User: unknown type 'Nowhere'\n"},
      {"parameter_type",
       "t\n-  pack shop\n\n" + kRule + "C_A\n   f  m (\n      1, Nowhere n\n      )\n\n",
       "6:10: error: User: unknown type 'Nowhere'\n"},
      {"parameter_type_behind_two_blanks",
       "t\n-  pack shop\n\n" + kRule +
           "C_A\n   f  m void(\n      1, int32 a\n      2,  Elsewhere b\n      )\n\n",
       "7:11: error: User: unknown type 'Elsewhere'\n"},
      {"array_of_it", "t\n-  pack shop\n\n" + kRule + "C_A\n   x  p shop.C_Gone[1..]\n\n",
       "5:9: error: User: unknown type 'shop.C_Gone'\n"},
      // Of several, the one that stands first in the design, also where
      // a later class names it too and an interface names another.
      {"the_first_of_several",
       "t\n-  pack shop\n\n" + kRule + "C_A\n   a  p int32\n   b  m Gone(\n      1, Lost l\n"
           "      )\n\n" + kRule + "C_B\n   c  p Lost\n\n" + kRule + "I_C\n   d  p Missing\n\n\n",
       "6:9: error: User: unknown type 'Gone'\n"},
      {"the_first_in_a_later_class",
       "t\n-  pack shop\n\n" + kRule + "C_A\n   a  p int32\n\n" + kRule +
           "C_B\n   c  p string\n   d  m void(\n      3, Lost l\n      )\n\n" + kRule +
           "C_C\n   e  p Lost\n\n",
       "10:10: error: User: unknown type 'Lost'\n"},
      {"super_class", "t\n-  pack shop\n\n" + kRule + "C_A\n   extends C_Gone\n\n",
       "4:33: warning: class A extends \"C_Gone\", which is neither a class of the design nor "
       "among its classes not specified here\nd.jyn:4:33: error: User: unknown type 'shop.C_Gone'\n"},
      {"interface_of_an_interface",
       "t\n-  pack shop\n\n" + kRule + "I_A\n   extends I_Gone\n   x  p int32\n\n\n",
       "4:33: error: User: unknown type 'shop.I_Gone'\n"},
  };
}

class UnknownType : public ::testing::TestWithParam<Unknown> {};

// The run of `c` under --compilable: exit 1 with its one error line and
// the fatal block, the tree of an earlier run as it was.
void ExpectRefusedBeforeAnythingIsRemoved(const Unknown& c) {
  tarvo_test::ScratchDir dir;
  tarvo_test::WriteFile(dir.path() / "d.jyn", c.design);
  tarvo_test::WriteFile(dir.path() / "xxfs/oo/earlier.txt", "kept");
  ChildResult run = tarvo_test::RunTarvo(dir.path(), {"--compilable", "d"});
  EXPECT_EQ(run.exit_code(), 1);
  EXPECT_EQ(run.err, std::string("d.jyn:") + c.err);
  EXPECT_NE(run.out.find("fatal error"), std::string::npos) << run.out;
  EXPECT_EQ(tarvo_test::ReadFile(dir.path() / "xxfs/oo/earlier.txt"), "kept");
  EXPECT_FALSE(fs::exists(dir.path() / "xxfs/oo/csharp"));
}

TEST_P(UnknownType, IsRefusedUnderCompilableBeforeAnythingIsRemoved) {
  ExpectRefusedBeforeAnythingIsRemoved(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Types, UnknownType, ::testing::ValuesIn(unknowns()),
                         [](const auto& info) { return std::string(info.param.name); });

// Members that C# cannot hold as the design has them: refused under
// --compilable at the member's own line before anything is removed, never
// one of them dropped.  The notation writes them as it always has.
std::vector<Unknown> clashes() {
  const std::string head = "t\n-  pack shop\n\n" + kRule;
  const std::string named = kRule + "I_Named\n   name  p string\n\n\n";
  return {
      {"a_property_named_like_its_class", head + "C_Money\n   amount  p decimal\n   Money  p decimal\n\n",
       "6:4: error: User: the member 'Money' of class Money has its class's name, which C# "
       "refuses for a member: rename the member or the class\n"},
      {"an_interface_member_named_like_the_class", head + "C_name\n   offers I_Named\n\n" + named,
       "8:4: error: User: the member 'name' of class name from interface Named has its class's "
       "name, which C# refuses for a member: rename the member or the class\n"},
      {"two_methods_of_one_name", head + "C_Bag\n   add  m void(\n      1, string s\n      )\n"
       "   count  p int32\n   add  m void(\n      1, int32 n\n      )\n\n",
       "9:4: error: User: class Bag has two members named 'add' that C# cannot hold as one: a "
       "method void(string) (line 5), and here a method void(int) (line 9); rename one or make "
       "them the same\n"},
      {"two_properties_of_one_name", head + "C_Bag\n   count  p int32\n   count  p int64\n\n",
       "6:4: error: User: class Bag has two members named 'count' that C# cannot hold as one: a "
       "property of type int (line 5), and here a property of type long (line 6); rename one or "
       "make them the same\n"},
      {"a_method_and_an_offered_property", head + "C_P\n   offers I_Named\n   name  m string\n\n" + named,
       "9:4: error: User: class P has two members named 'name' that C# cannot hold as one: a "
       "method string() (line 6), and here a property of type string of interface shop.Named "
       "(line 9); rename one or make them the same\n"},
      {"a_method_and_an_inherited_property",
       head + "C_Base\n   offers I_Named\n\n" + kRule + "C_Kid\n   extends C_Base\n   name  m string\n\n" + named,
       "9:4: error: User: class Kid has two members named 'name' that C# cannot hold as one: a "
       "property of type string of interface shop.Named, which class Base writes (line 12), and "
       "here a method string() (line 9); rename one or make them the same\n"},
      // An ancestor's own member that an offered interface names again
      // in another form: the class would hide the one it inherits.
      {"an_inherited_own_property_and_an_offered_one",
       head + "C_Base\n   name  p int32\n\n" + kRule +
           "C_Kid\n   extends C_Base\n   offers I_Named\n\n" + named,
       "12:4: error: User: class Kid has two members named 'name' that C# cannot hold as one: a "
       "property of type int of class Base (line 5), and here a property of type string of "
       "interface shop.Named (line 12); rename one or make them the same\n"},
      {"an_inherited_own_method_and_an_own_property",
       head + "C_Base\n   total  m decimal\n\n" + kRule +
           "C_Kid\n   extends C_Base\n   total  p decimal\n\n",
       "9:4: error: User: class Kid has two members named 'total' that C# cannot hold as one: a "
       "method decimal() of class Base (line 5), and here a property of type decimal (line 9); "
       "rename one or make them the same\n"},
      // An interface that declares again, in another form, a member of
      // the one it extends.
      {"an_extended_interface_member_in_another_form",
       head + "I_Tagged\n   extends I_Named\n   name  p int32\n\n\n" + named,
       "6:4: error: User: interface Tagged has two members named 'name' that C# cannot hold as "
       "one: a property of type string of interface shop.Named (line 10), and here a property of "
       "type int (line 6); rename one or make them the same\n"},
      {"two_members_of_an_interface", head + "I_Named\n   name  p string\n   name  p int32\n\n\n",
       "6:4: error: User: interface Named has two members named 'name' that C# cannot hold as "
       "one: a property of type string (line 5), and here a property of type int (line 6); "
       "rename one or make them the same\n"},
  };
}

class MemberClash : public ::testing::TestWithParam<Unknown> {};

TEST_P(MemberClash, IsRefusedAtTheMembersLineBeforeAnythingIsRemoved) {
  const Unknown& c = GetParam();
  ExpectRefusedBeforeAnythingIsRemoved(c);
  // The notation's output is written as before.
  tarvo_test::ScratchDir plain;
  tarvo_test::WriteFile(plain.path() / "d.jyn", c.design);
  EXPECT_EQ(tarvo_test::RunTarvo(plain.path(), {"d"}).exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(Members, MemberClash, ::testing::ValuesIn(clashes()),
                         [](const auto& info) { return std::string(info.param.name); });

// A class of an XML package whose super class stands in another XML
// package: its schema would have to derive from a type of another schema,
// which the serializer does not write.  Refused at the class's entry
// before anything is removed; the notation writes it as it always has.
TEST(XmlContract, ASuperClassOfAnotherXmlPackageIsRefusedAtTheClass) {
  const Unknown c{"base_of_another_schema",
                  "t\n-  pack,XML p\n\n" + kRule + "C_Vehicle\n   wheels  p int32\n\n"
                  "-  pack,XML q\n\n" + kRule + "C_Truck\n   extends C_Vehicle\n"
                  "   load  p float64\n\n",
                  "9:33: error: User: Truck extends q.C_Vehicle of the XML package 'p', whose "
                  "schema is another: a class of an XML package may extend a class of its own "
                  "package or of a package without a schema\n"};
  ExpectRefusedBeforeAnythingIsRemoved(c);
  tarvo_test::ScratchDir plain;
  tarvo_test::WriteFile(plain.path() / "d.jyn", c.design);
  EXPECT_EQ(tarvo_test::RunTarvo(plain.path(), {"d"}).exit_code(), 0);
}

// A design written with CR LF line ends, or CR alone, is refused at the
// same place.
TEST(MemberClash, IsPlacedInADesignOfCarriageReturns) {
  for (const std::string end : {"\r\n", "\r"}) {
    tarvo_test::ScratchDir dir;
    tarvo_test::WriteFile(dir.path() / "d.jyn", "t" + end + "-  pack shop" + end + end + kRule +
                                                    "C_Bag" + end + "   count  p int32" + end +
                                                    "   count  p int64" + end + end);
    ChildResult run = tarvo_test::RunTarvo(dir.path(), {"--compilable", "d"});
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_EQ(run.err.substr(0, 30), "d.jyn:6:4: error: User: class ") << end.size();
  }
}

// A class or interface defined twice in one package: which definition a
// writer takes would be chance, so --compilable refuses the design before
// anything is removed, naming both entries; the notation's output goes on
// with a warning, its standard output as it always was.
TEST(TypeDefinedTwice, IsRefusedUnderCompilableBeforeAnythingIsRemoved) {
  const struct {
    const char* kind;
    std::string design;
    const char* err;
  } cases[] = {
      {"class",
       "t\n-  pack billing\n\n" + kRule + "C_Invoice\n   offers I_billing.Payable\n"
           "   amount  p float64\n\n" + kRule + "C_Invoice\n   number  p string\n\n" + kRule +
           "I_Payable\n   pay  m int32\n\n\n",
       "d.jyn:8:33: error: class C_Invoice is defined twice in package billing: here and at "
       "line 4, column 33; give one of them another name, or join their items\n"},
      {"interface",
       "t\n-  pack billing\n\n" + kRule + "I_Payable\n   pay  m int32\n\n\n" + kRule +
           "I_Payable\n   due  m int32\n\n\n",
       "d.jyn:8:33: error: interface I_Payable is defined twice in package billing: here and at "
       "line 4, column 33; give one of them another name, or join their items\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    tarvo_test::ScratchDir dir;
    tarvo_test::WriteFile(dir.path() / "d.jyn", c.design);
    tarvo_test::WriteFile(dir.path() / "xxfs/oo/earlier.txt", "kept");
    ChildResult run = tarvo_test::RunTarvo(dir.path(), {"--compilable", "d"});
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_NE(run.out.find("User: " + std::string(c.kind)), std::string::npos) << run.out;
    EXPECT_EQ(tarvo_test::ReadFile(dir.path() / "xxfs/oo/earlier.txt"), "kept");
    EXPECT_FALSE(fs::exists(dir.path() / "xxfs/oo/csharp"));

    // A code root holding a file of the user's is refused whatever the
    // design; the plain run gets a root of its own.
    fs::remove(dir.path() / "xxfs/oo/earlier.txt");
    ChildResult plain = tarvo_test::RunTarvo(dir.path(), {"d"});
    EXPECT_EQ(plain.exit_code(), 0);
    EXPECT_NE(plain.err.find(": warning: " + std::string(c.kind)), std::string::npos)
        << plain.err;
    EXPECT_NE(plain.out.find("\nMehrfach definiert: + "), std::string::npos);
    EXPECT_EQ(plain.out.find("warning"), std::string::npos);
  }
}

TEST(UnknownTypeInTheNotation, IsWrittenAsSpelledWithOneWarningPerName) {
  tarvo_test::ScratchDir dir;
  tarvo_test::WriteFile(dir.path() / "d.jyn", "t\n-  pack shop\n\n" + kRule +
                                                  "C_A\n   first  p Nowhere\n   second  p Nowhere\n\n" +
                                                  kRule + "C_B\n   third  m Elsewhere\n\n");
  ChildResult run = tarvo_test::RunTarvo(dir.path(), {"d"});
  EXPECT_EQ(run.exit_code(), 0);
  // Newest class first, as the model holds them.
  EXPECT_EQ(run.err,
            "d.jyn:8:33: warning: unknown type 'Elsewhere': written as the design spells it\n"
            "d.jyn:4:33: warning: unknown type 'Nowhere': written as the design spells it\n");
  EXPECT_NE(ShopFile(dir.path()).find("private Nowhere _second ;"), std::string::npos);
}

TEST(KnownTypes, BuiltInDesignAndListedTypesAreNoneUnknown) {
  tarvo_test::ScratchDir dir;
  tarvo_test::WriteFile(
      dir.path() / "d.jyn",
      "t\n-  Classes not specified here:\n   {\n   lib.people.Customer\n   }\n\n"
      "-  pack shop\n\n" + kRule + "C_A\n   aa  p int32\n   bb  p Customer\n"
      "   cc  p lib.people.Customer\n   dd  p shop.C_B[1..]\n   ee  p DateTime\n"
      "   ff  m void(\n      2, C_B other\n      )\n\n" +
      kRule + "C_B\n   gg  p string\n\n");
  ChildResult run = tarvo_test::RunTarvo(dir.path(), {"--compilable", "d"});
  EXPECT_EQ(run.exit_code(), 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string cs = ShopFile(dir.path());
  for (const char* text : {"public global::lib.people.Customer bb",
                           "public global::lib.people.Customer cc", "public B[] dd",
                           "public global::System.DateTime ee",
                           "public void ff(out B other)"}) {
    EXPECT_NE(cs.find(text), std::string::npos) << text << "\n" << cs;
  }
  EXPECT_EQ(cs.find("void _ff"), std::string::npos) << "no field for a void method";
}

// A class writes one member of a name and one constructor of a signature,
// however many its own list and the interfaces it offers repeat: also
// past the first few dozen names, and in the class after it.
TEST(Compilable, AClassWritesEachMemberOnceHoweverManyRepeatIt) {
  std::string members;
  for (int i = 0; i < 70; ++i) members += "   m" + std::to_string(i) + "  p int32\n";
  const std::string ctor = "   constructor  c (\n      1, int32 m0\n      )\n";
  const std::string design = "t\n-  pack shop\n\n" + kRule + "C_Wide\n   offers I_One\n" +
                             "   offers I_Two\n" + members + ctor + "\n" + kRule +
                             "C_Next\n   offers I_One\n   m0  p int32\n\n" + kRule + "I_One\n" +
                             ctor + members + "\n\n" + kRule + "I_Two\n" + ctor + members + "\n\n";
  tarvo_test::ScratchDir dir;
  tarvo_test::WriteFile(dir.path() / "d.jyn", design);
  ChildResult run = tarvo_test::RunTarvo(dir.path(), {"--compilable", "d"});
  ASSERT_EQ(run.exit_code(), 0) << run.err;
  const std::string cs = ShopFile(dir.path());
  auto count = [&cs](const std::string& pattern) {
    const std::regex re(pattern);
    return std::distance(std::sregex_iterator(cs.begin(), cs.end(), re), std::sregex_iterator());
  };
  // Each class's field and property of every name once: two classes.
  for (int i = 0; i < 70; ++i) {
    const std::string m = "m" + std::to_string(i);
    EXPECT_EQ(count(" int +_" + m + " *;"), 2) << m << "\n" << cs;
    EXPECT_EQ(count("public int " + m + "\r?\n"), 2) << m;  // a Windows line ends in "\r\n"
  }
  EXPECT_EQ(count("public Wide\\(int m0\\)"), 1) << cs;
  EXPECT_EQ(count("public Next\\(int m0\\)"), 1) << cs;
}

}  // namespace
