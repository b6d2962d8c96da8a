// Lines about places in the design on standard error, as compilers write
// them: "<design>:<line>:<column>: error: ..." beside the fatal block of a
// refused design, and "...: warning: ..." for designs that read but not as
// their writer meant.  Standard output never shows them.
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"

namespace {

using tarvo_test::kRule;

// The error line's text for an entry of no known kind.
std::string Entries(const std::string& word) {
  return "unknown entry \"" + word +
         "\": expected pack, pack,XML, a rule of hyphens with C_ or I_, codeRoot, use, "
         "Implement in, or Classes not specified here:\n";
}

// One parameter of the refused and trapped suites. The instantiations turn name into the test's
// own name, so each name must be a valid gtest name part (letters, digits, underscores) and must
// be unique within its list.
struct Case {
  const char* name;
  std::string design;
  // Compared byte for byte with everything the run wrote to standard error. An empty string
  // demands silence, and several lines are joined in the order the run must write them.
  std::string err;  // the whole of standard error
};

// The case's design as d.jyn, run; checks standard error whole.
tarvo_test::ChildResult RunCase(const Case& c, const tarvo_test::ScratchDir& scratch) {
  // The design is always stored as d.jyn and the run is given the word "d".
  // MissingDesignHasNoPlaceToName shows the run appends ".jyn" to such a word, so every expected
  // place begins "d.jyn:".
  tarvo_test::WriteFile(scratch.path() / "d.jyn", c.design);
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "d");
  // EXPECT rather than ASSERT keeps going on a mismatch, so the caller still checks the exit code
  // and standard output on the returned result. tarvo_test::Tail of standard output is added to
  // the failure message to show what the run printed beside the differing text.
  EXPECT_EQ(run.err, c.err) << tarvo_test::Tail(run.out, 1500);
  return run;
}

// ------------------------------------------------------------------ errors

std::vector<Case> refused() {
  // Each design here must make the run exit 1. Reading errors name the line and column where the
  // text goes wrong, and refusals decided from the model name the class's entry at column 33,
  // where the C_ or I_ word follows kRule. The last case has no place in the design, so its line
  // starts with "tarvo:". In the long-name case, "C_" plus 300 x's is 302 characters; with package
  // "p" and one separator that makes 304. In class_twice_in_one_schema the defined-twice warning
  // comes before the refusal on standard error.
  return {
      {"entry_of_no_known_kind", "t\n-  pack p\n-  ++ x\n", "d.jyn:3:4: error: " + Entries("++")},
      {"misspelt_entry_word", "t\n-  pakc other\n", "d.jyn:2:4: error: " + Entries("pakc")},
      {"type_word_neither_class_nor_interface", "t\n-  pack p\n\n" + kRule + "X_A\n",
       "d.jyn:4:33: error: expected C_ (a class) or I_ (an interface) at the start of \"X_A\"\n"},
      {"list_item_without_namespace",
       "t\n-  Classes not specified here:\n   {\n   a.b.Fine\n   Tools\n   }\n",
       "d.jyn:5:4: error: System: Class or Interface has no namespace: Tools\n"},
      {"list_without_closing_brace",
       "t\n-  pack p\n\n-  Classes not specified here:\n   {\n   a.Tools\n",
       "d.jyn:4:4: error: the list of classes not specified here has no closing '}'\n"},
      {"list_without_opening_brace", "t\n\n-  Classes not specified here:\n",
       "d.jyn:3:4: error: expected a '{' below \"Classes not specified here:\" to open its "
       "list\n"},
      {"code_root_without_folder", "t\n-  codeRoot\n",
       "d.jyn:2:4: error: User: \"codeRoot\" names no folder\n"},
      {"member_kind_letter", "t\n-  pack p\n\n" + kRule + "C_A\n   ok  p int32\n   name  x string\n\n",
       "d.jyn:6:4: error: expected a kind letter m, p, c or t after the member name \"name\", "
       "found \"x\"\n"},
      {"member_kind_letter_missing", "t\n-  pack p\n\n" + kRule + "C_A\n   name\n",
       "d.jyn:5:4: error: expected a kind letter m, p, c or t after the member name \"name\", "
       "found the end of the line\n"},
      {"parameter_without_direction",
       "t\n-  pack p\n\n" + kRule + "C_A\n   f  m void(\n      1, int32 a\n      4, int32 b\n   )\n\n",
       "d.jyn:7:7: error: System: is this an in, out, or inout parameter? : 4, int32 b\n"},
      {"parameter_without_name",
       "t\n-  pack p\n\n" + kRule + "C_A\n   f  m void(\n      1, count\n   )\n\n",
       "d.jyn:6:7: error: System: no name for parameter: 1, count\n"},
      {"parameter_list_open_at_the_end",
       "t\n-  pack p\n\n" + kRule + "C_A\n   xx  p int32\n   ff  m void(\n      1, int32 a\n",
       "d.jyn:6:4: error: a ')' is missing: the parameter list of \"ff\" that begins at line 6 "
       "is not closed\n"},
      // The next entry's line is read as a parameter line.
      {"parameter_list_open_at_the_next_entry",
       "t\n-  pack p\n\n" + kRule + "C_A\n   f  m void(\n      1, int32 a\n\n" + kRule + "C_B\n\n",
       "d.jyn:8:1: error: a ')' is missing: the parameter list of \"f\" that begins at line 5 "
       "is not closed before the next entry\n"},
      // One empty line does not end an interface: the next entry's line is
      // read as its member.
      {"interface_closed_by_one_empty_line",
       "t\n-  pack p\n\n" + kRule + "I_X\n   f  m void\n\n" + kRule + "C_A\n\n",
       "d.jyn:7:1: error: an entry where a member was expected: one empty line does not end "
       "an interface, two do\n"},
      {"comment_directly_behind_an_interface_member",
       "t\n-  pack p\n\n" + kRule + "I_X\n   f  m void\n   // end of X\n\n\n",
       "d.jyn:6:7: error: a comment line directly below an interface member is read as a "
       "member here; put an empty line before it\n"},
      {"type_name_longer_than_the_index_takes",
       "t\n-  pack p\n\n" + kRule + "C_" + std::string(300, 'x') + "\n\n",
       "d.jyn:4:33: error: the type name \"C_" + std::string(38, 'x') + "...\" is too long: "
       "with its package it has 304 characters, and at most 252 are taken\n"},
      // Line ends written as CR LF count as one.
      {"design_with_cr_lf_line_ends", "t\r\n-  pack p\r\n\r\n-  ++ x\r\n",
       "d.jyn:4:4: error: " + Entries("++")},
      // Refusals decided from the model name the class's entry.
      {"super_classes_in_a_circle",
       "t\n-  pack p\n\n" + kRule + "C_A\n   extends C_B\n\n" + kRule + "C_B\n   extends C_A\n\n",
       "d.jyn:7:33: error: User: the super classes of class p.B run in a circle: it "
       "extends itself through \"p.C_A\"\n"},
      // Two classes of one name in two schemas: the later entry, naming the
      // other's place and package.
      {"class_in_two_schemas",
       "t\n-  pack,XML a\n\n" + kRule + "C_Same\n\n-  pack,XML b\n\n" + kRule + "C_Same\n\n",
       "d.jyn:8:33: error: class Same of package b has the name of class Same of package a at "
       "line 4, column 33, a complex type of the schema of a; class names must differ across "
       "all packages marked pack,XML\n"},
      {"class_twice_in_one_schema",
       "t\n-  pack,XML a\n\n" + kRule + "C_Same\n\n" + kRule + "C_Same\n\n",
       "d.jyn:6:33: warning: class C_Same is defined twice in package a: here and at line 4, "
       "column 33; only this later definition is written, and the items of the earlier one "
       "are left out\n"
       "d.jyn:6:33: error: class Same is defined twice in package a, here and at line 4, "
       "column 33, and the schema of a holds one complex type of a name\n"},
      {"one_class_in_two_schemas",
       "t\n-  pack,XML a\n-  pack,XML a.b\n\n" + kRule + "C_X\n\n",
       "d.jyn:5:33: error: class X of package a.b would be a complex type twice, in the schema "
       "of a.b and in that of a: its package is marked pack,XML twice, or lies inside another "
       "package marked so\n"},
      {"type_word_glued_to_the_rule",
       "t\n-  pack p\n\n-  -----C_Book\n   extends C_Base\n\n" + kRule + "C_Base\n\n",
       "d.jyn:4:9: error: expected a blank between the rule of hyphens and \"C_Book\"\n"},
      {"offered_interface_missing",
       "t\n-  pack shop\n\n" + kRule + "C_A\n   offers I_Gone\n\n",
       "d.jyn:4:33: error: System: m,I_, no spec for: shop.Gone\n"},
      {"stray_closing_parenthesis",
       "t\n-  pack p\n\n" + kRule + "C_A\n   f  m void(\n      1, int32 a\n   )\n   )\n\n",
       "d.jyn:8:4: error: a ')' that closes no parameter list: a list opens with a '(' behind "
       "the member's type\n"},
      {"schema_offer_without_package",
       "t\n-  pack,XML shop\n\n" + kRule + "C_A\n   offers I_Named\n\n" + kRule +
           "I_Named\n   name  p string\n\n\n",
       "d.jyn:4:33: error: a class of a package marked for XML offers \"Named\" without its "
       "package: write offers I_<package>.Named\n"},
      {"static_member_in_interface",
       "t\n-  pack shop\n\n" + kRule + "C_A\n\n" + kRule + "I_B\n   count  t int32\n\n\n",
       "d.jyn:7:4: error: the static member \"count\" (kind t) cannot be written: the writers "
       "take methods (m), properties (p) and constructors (c)\n"},
      {"static_member_in_class",
       "t\n-  pack shop\n\n" + kRule + "C_A\n   name  p string\n   count  t int32\n\n",
       "d.jyn:6:4: error: the static member \"count\" (kind t) cannot be written: the writers "
       "take methods (m), properties (p) and constructors (c)\n"},
      {"constructor_not_named_constructor",
       "t\n-  pack shop\n\n" + kRule + "C_A\n   build  c\n\n",
       "d.jyn:5:4: error: a constructor (kind c) must be named \"constructor\", not \"build\"\n"},
      {"class_before_any_pack", "t\n\n" + kRule + "C_A\n   name  p string\n\n",
       "d.jyn:3:33: error: class A comes before any pack line: every class and interface "
       "belongs to the package named by a \"-  pack\" line above it\n"},
      // Places that are not in the design: the run's own line, no place.
      {"code_root_above_the_current_folder", "t\n-  codeRoot ..\n-  pack p\n\n" + kRule + "C_A\n\n",
       "tarvo: error: code root .. holds the current folder; emptying it would remove the design "
       "or the folder tarvo runs in: name a folder of its own\n"},
  };
}

// The fixture adds nothing to TestWithParam: each instance gets one Case from refused().
class RefusedDesign : public ::testing::TestWithParam<Case> {};

// Checks that the refusal reaches standard error only. Standard output must still hold the fatal
// block, end with the exact closing text and contain no "d.jyn:" place, which RunCase's comparison
// alone would not catch.
TEST_P(RefusedDesign, NamesTheFailingPlaceOnStandardError) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::ChildResult run = RunCase(GetParam(), scratch);
  EXPECT_EQ(run.exit_code(), 1);
  // Standard output is as it always was: the block, then the error line.
  EXPECT_NE(run.out.find("\n\nfatal error "), std::string::npos);
  // The tail is compared byte for byte, including the blanks behind "error -->" and the final
  // newline. If standard output is shorter than the tail, the unsigned subtraction below wraps
  // around and substr throws std::out_of_range, which gtest records as a failure of this test.
  const std::string tail = "\n\n]\n\nerror -->        \n";
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  // The places must not leak into standard output, which RunCase's comparison of standard error
  // does not cover.
  EXPECT_EQ(run.out.find("d.jyn:"), std::string::npos);
}

// The lambda gives the case's name as the suffix. For example, the first case runs as
// Lines/RefusedDesign.NamesTheFailingPlaceOnStandardError/entry_of_no_known_kind.
INSTANTIATE_TEST_SUITE_P(Lines, RefusedDesign, ::testing::ValuesIn(refused()),
                         [](const auto& info) { return info.param.name; });

// With no file behind the word there is no line or column to give. Standard output keeps its
// "System:" message, and standard error gets a single line prefixed "tarvo:", as in the code-root
// case of refused().
TEST(RefusedDesignFile, MissingDesignHasNoPlaceToName) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "missing");
  EXPECT_EQ(run.exit_code(), 1);
  // The word "missing" is looked for as "missing.jyn"; both streams name it with the suffix added.
  EXPECT_NE(run.out.find("System: no such file: missing.jyn"), std::string::npos);
  EXPECT_EQ(run.err, "tarvo: error: no such file: missing.jyn\n");
}

// The place repeats the design's path as it was given, relative to the folder the run starts in,
// and not made absolute.
TEST(RefusedDesignFile, PlaceNamesTheDesignAsTheWordGaveIt) {
  tarvo_test::ScratchDir scratch;
  tarvo_test::WriteFile(scratch.path() / "sub/d.jyn", "t\n-  ++ x\n");
  EXPECT_EQ(tarvo_test::RunTarvoLogged(scratch.path(), "sub/d").err,
            "sub/d.jyn:2:4: error: " + Entries("++"));
  // With the "showComm." prefix and an explicit ".jyn", the place is the same as for "sub/d": the
  // prefix is not part of the path, and the suffix is not doubled.
  EXPECT_EQ(tarvo_test::RunTarvoLogged(scratch.path(), "showComm.sub/d.jyn").err,
            "sub/d.jyn:2:4: error: " + Entries("++"));
}

// ---------------------------------------------------------------- warnings

std::vector<Case> traps() {
  // Each design here must read with exit 0; its err lists the warnings in file order, and an empty
  // err demands a silent run. Columns follow the first offending character. "C_A  " on an entry
  // line starts at column 33, so its first trailing blank is at 36. "   extends C_B" is 14
  // characters, so its blank is at 15. The quoted heads show what the writer makes of a missing
  // prefix: "Base" loses two characters and reads "se", "Named" reads "med", and "1,int32" loses
  // the character behind "1," and is written "nt32".
  return {
      {"blanks_behind_the_class_name",
       "t\n-  pack p\n\n" + kRule + "C_A  \n   name  p string\n\n",
       "d.jyn:4:36: warning: blanks at the end of this line end the entry of class A; the "
       "lines below it are not read\n"},
      {"blanks_behind_the_extends_word",
       "t\n-  pack p\n\n" + kRule + "C_A\n   extends C_B \n   name  p string\n\n" + kRule +
           "C_B\n\n",
       "d.jyn:5:15: warning: blanks at the end of this line end the entry of class A; the "
       "lines below it are not read\n"},
      {"tab_behind_an_offers_word",
       "t\n-  pack p\n\n" + kRule + "C_A\n   offers I_X\t\n   name  p string\n\n" + kRule +
           "I_X\n\n\n",
       "d.jyn:5:14: warning: blanks at the end of this line end the entry of class A; the "
       "lines below it are not read\n"},
      {"blanks_behind_a_value",
       "t\n-  pack p\n\n" + kRule + "C_A\n   x  p int32 = 5  \n   name  p string\n\n",
       "d.jyn:5:18: warning: blanks at the end of this line end the entry of class A; the "
       "lines below it are not read\n"},
      {"blanks_behind_the_interface_name",
       "t\n-  pack p\n\n" + kRule + "I_A \n   name  p string\n\n\n",
       "d.jyn:4:36: warning: blanks at the end of this line end the entry of interface A; "
       "the lines below it are not read\n"},
      {"extends_a_class_of_another_package",
       "t\n-  pack a\n\n" + kRule + "C_A\n   extends b.C_Base\n\n-  pack b\n\n" + kRule +
           "C_Base\n\n",
       "d.jyn:5:12: warning: extends \"b.C_Base\" names a type of another package; extends "
       "takes a type of package a, and the class head will read \"C_Base\"\n"},
      {"extends_a_lone_point", "t\n-  pack a\n\n" + kRule + "C_A\n   extends .\n\n",
       "d.jyn:5:12: warning: extends \".\" names a type of another package; extends takes a "
       "type of package a, and the class head will read \"\"\n"},
      {"extends_without_its_prefix",
       "t\n-  pack a\n\n" + kRule + "C_A\n   extends Base\n\n" + kRule + "C_Base\n\n",
       "d.jyn:5:12: warning: extends \"Base\" has no C_ or I_ in front; the class head will "
       "read \"se\"\n"},
      {"interface_extends_without_its_prefix",
       "t\n-  pack a\n\n" + kRule + "I_A\n   extends Named\n\n\n",
       "d.jyn:5:12: warning: extends \"Named\" has no C_ or I_ in front; the interface head "
       "will read \"med\"\n"},
      {"parameter_without_blank_behind_its_direction",
       "t\n-  pack a\n\n" + kRule + "C_A\n   f  m void(\n      1,int32 count\n   )\n\n",
       "d.jyn:6:9: warning: no blank behind \"1,\" in the parameter \"1,int32 count\": it is "
       "written as \"nt32 count\"\n"},
      {"package_name_with_underscore",
       "t\n-  pack my_pack\n\n" + kRule + "C_A\n   extends C_Base\n\n" + kRule + "C_Base\n\n",
       "d.jyn:5:12: warning: the super class named here is never linked: the name of package "
       "my_pack holds \"_\", and the link is looked for behind the first \"_\" of "
       "\"my_pack.C_Base\"\n"},
      {"several_traps_in_file_order",
       "t\n-  pack a\n\n" + kRule + "C_A \n   x  p int32\n\n" + kRule +
           "C_B\n   f  m void(\n      2,int32 n\n   )\n\n",
       "d.jyn:4:36: warning: blanks at the end of this line end the entry of class A; the "
       "lines below it are not read\n"
       "d.jyn:9:9: warning: no blank behind \"2,\" in the parameter \"2,int32 n\": it is "
       "written as \"nt32 n\"\n"},
      {"extends_a_class_that_is_nowhere",
       "t\n-  pack a\n\n" + kRule + "C_A\n   extends C_Gone\n\n",
       "d.jyn:4:33: warning: class A extends \"C_Gone\", which is neither a class of the design "
       "nor among its classes not specified here\n"},
      {"entry_with_one_blank",
       "t\n-  pack p\n\n- ---------  C_A\n   name  p string\n\n" + kRule + "C_B\n\n",
       "d.jyn:4:1: warning: this line looks like an entry but is read as free text: an entry "
       "begins with a hyphen and two blanks (\"-  \")\n"},
      {"entry_with_one_blank_at_the_end", "t\n-  pack p\n\n" + kRule + "C_B\n\n- --- C_A\n",
       "d.jyn:6:1: warning: this line looks like an entry but is read as free text: an entry "
       "begins with a hyphen and two blanks (\"-  \")\n"},
      {"unclosed_occurrence", "t\n-  pack p\n\n" + kRule + "C_A\n   items  p int32[1..\n\n",
       "d.jyn:5:18: warning: \"int32[1..\" opens a '[' that is not closed: write [1..] or "
       "[0..1]\n"},
      {"property_without_type", "t\n-  pack p\n\n" + kRule + "C_A\n   name  p\n\n",
       "d.jyn:5:4: warning: the property \"name\" has no type: expected a type behind the kind "
       "letter p\n"},
      {"stray_closing_parenthesis_in_a_type",
       "t\n-  pack p\n\n" + kRule + "C_A\n   f  m int32)\n\n",
       "d.jyn:5:14: warning: the type \"int32)\" holds a ')' that closes no parameter list, and "
       "is written with it\n"
       "d.jyn:4:33: warning: unknown type 'int32)': written as the design spells it\n"},
      {"property_without_type_in_a_design_of_carriage_returns",
       "t\r-  pack p\r\r" + kRule + "C_A\r   name  p\r\r",
       "d.jyn:5:4: warning: the property \"name\" has no type: expected a type behind the kind "
       "letter p\n"},
      // A type defined twice: the run goes on as the notation has it.
      {"class_defined_twice",
       "t\n-  pack billing\n\n" + kRule + "C_Invoice\n   amount  p float64\n\n" + kRule +
           "C_Invoice\n   number  p string\n\n",
       "d.jyn:7:33: warning: class C_Invoice is defined twice in package billing: here and at "
       "line 4, column 33; only this later definition is written, and the items of the earlier "
       "one are left out\n"},
      {"interface_defined_twice",
       "t\n-  pack p\n\n" + kRule + "I_Pay\n   pay  m int32\n\n\n" + kRule + "I_Pay\n   due  m int32\n\n\n",
       "d.jyn:8:33: warning: interface I_Pay is defined twice in package p: here and at line 4, "
       "column 33; only this later definition is written, and the items of the earlier one are "
       "left out\n"},
      {"same_class_name_in_two_packages",
       "t\n-  pack a\n\n" + kRule + "C_A\n\n-  pack b\n\n" + kRule + "C_A\n\n", ""},
      {"stray_closing_parenthesis_behind_a_property",
       "t\n-  pack p\n\n" + kRule + "C_A\n   x  p string\n   )\n   y  p int32\n\n",
       "d.jyn:6:4: warning: a ')' that closes no parameter list: the member \"x\" has none (a "
       "list opens with a '(' behind the type), and the entry ends at this line\n"},
      {"stray_closing_parenthesis_at_the_line_start",
       "t\n-  pack p\n\n" + kRule + "C_A\n   x  p string\n)\n\n",
       "d.jyn:6:1: warning: a ')' that closes no parameter list: the member \"x\" has none (a "
       "list opens with a '(' behind the type), and the entry ends at this line\n"},
      {"no_entries_at_all", "A design\nwith text only\n",
       "d.jyn:1:1: warning: the design has no entries (lines that begin with a hyphen and two "
       "blanks, \"-  \"): nothing is written, and the code root is left as it is\n"},
      {"several_new_traps_in_file_order",
       "t\n-  pack p\n\n- --- C_X\n\n" + kRule + "C_A\n   n  p\n\n- --- C_Y\n",
       "d.jyn:4:1: warning: this line looks like an entry but is read as free text: an entry "
       "begins with a hyphen and two blanks (\"-  \")\n"
       "d.jyn:7:4: warning: the property \"n\" has no type: expected a type behind the kind "
       "letter p\n"
       "d.jyn:9:1: warning: this line looks like an entry but is read as free text: an entry "
       "begins with a hyphen and two blanks (\"-  \")\n"},
      // Read as the notation means them: no warning.
      {"extends_a_class_not_specified_here",
       "t\n-  Classes not specified here:\n   {\n   lib.Base\n   }\n-  pack a\n\n" + kRule +
           "C_A\n   extends C_Base\n\n",
       ""},
      {"extends_a_class_defined_later",
       "t\n-  pack a\n\n" + kRule + "C_A\n   extends C_B\n\n" + kRule + "C_B\n\n", ""},
      {"closed_occurrences", "t\n-  pack p\n\n" + kRule + "C_A\n   all  p int32[1..]\n   one  p int32[0..1]\n\n",
       ""},
      {"blanks_behind_the_class_name_before_an_empty_line",
       "t\n-  pack p\n\n" + kRule + "C_A  \n\n   free text\n", ""},
      {"blanks_behind_the_class_name_before_the_next_entry",
       "t\n-  pack p\n\n" + kRule + "C_A  \n" + kRule + "C_B\n\n", ""},
      {"line_of_blanks_behind_the_extends_line",
       "t\n-  pack p\n\n" + kRule + "C_A\n   extends C_B\n   \n   free text\n\n" + kRule + "C_B\n\n",
       ""},
      {"interface_extends_an_interface_in_a_package_with_underscore",
       "t\n-  pack my_pack\n\n" + kRule + "C_A\n   extends I_Base\n\n" + kRule + "I_Base\n\n\n", ""},
  };
}

// The fixture adds nothing to TestWithParam: each instance gets one Case from traps().
class TrappedDesign : public ::testing::TestWithParam<Case> {};

// A warning ends nothing: the run writes its files and exits 0, and standard
// output holds no part of it.
TEST_P(TrappedDesign, WarnsOnStandardErrorAndWritesAsBefore) {
  // RunCase has already compared standard error whole, so any warning listed in traps() that is
  // missing or extra fails there. Here only the outcome is checked: exit 0, and standard output
  // free of warnings and places.
  tarvo_test::ScratchDir scratch;
  tarvo_test::ChildResult run = RunCase(GetParam(), scratch);
  // A warning must not stop the run. A non-zero exit here means a trap has become a refusal, and
  // the tail of standard output shows where.
  EXPECT_EQ(run.exit_code(), 0) << tarvo_test::Tail(run.out, 1500);
  EXPECT_EQ(run.out.find("warning"), std::string::npos);
  // Places belong to standard error only, as in the refused cases.
  EXPECT_EQ(run.out.find("d.jyn:"), std::string::npos);
}

// As for RefusedDesign, each case's name becomes the suffix of
// Lines/TrappedDesign.WarnsOnStandardErrorAndWritesAsBefore.
INSTANTIATE_TEST_SUITE_P(Lines, TrappedDesign, ::testing::ValuesIn(traps()),
                         [](const auto& info) { return info.param.name; });

// The shipped example is copied from the folder named by TARVO_SOURCE_DIR into a fresh scratch
// folder, so the run writes its output there and not into the source tree. Standard error must
// stay empty, so any warning or error line that starts to fire on this sample fails here.
TEST(CleanDesign, SampleRunsWithNothingOnStandardError) {
  tarvo_test::ScratchDir scratch;
  std::filesystem::copy_file(std::filesystem::path(TARVO_SOURCE_DIR) / "examples/shop.jyn",
                     scratch.path() / "shop.jyn");
  // The word carries its own ".jyn" here, unlike the "d" of RunCase;
  // PlaceNamesTheDesignAsTheWordGaveIt shows the suffix is then not added twice.
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(scratch.path(), "shop.jyn");
  EXPECT_EQ(run.exit_code(), 0);
  // Exact emptiness, not merely the absence of "error", so warnings count too.
  EXPECT_EQ(run.err, "");
}

}  // namespace
