// --diagnostics=msbuild: every line on standard error in the form MSBuild
// puts into its error list, with the code of its kind; the default form
// (and --diagnostics=gnu) is the compilers'.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"

namespace {

using tarvo_test::ChildResult;
using tarvo_test::ScratchDir;

using tarvo_test::kRule;

// One run of the program: the design is written as d.jyn only when given, the words are passed in
// a scratch folder, and both the exit code and the whole of standard error must match.
struct Case {
  const char* name;
  // An empty design writes no file, so cases such as missing_design or unknown_option run against
  // a folder with no d.jyn in it.
  std::string design;              // d.jyn, or none
  std::vector<std::string> words;  // behind the program's path
  int exit_code;
  // Compared byte for byte, so every final newline and the closing count line of several refusals
  // belong in it.
  std::string err;                 // standard error, whole
};

// In msbuild form a line with a position reads "d.jyn(2,4): error TARVO1001: text", and the same
// warning in gnu form reads "d.jyn:2:1: warning: text". A line with no file reads "tarvo : error
// TARVO0001: text". The two cases where no valid form follows --diagnostics expect "tarvo: error:"
// instead. The form word may come before or after the design, or as the next word after
// --diagnostics.
const Case kCases[] = {
    {"unknown_entry",
     "t\n-  pakc p\n",
     {"--diagnostics=msbuild", "d"},
     1,
     "d.jyn(2,4): error TARVO1001: unknown entry \"pakc\": expected pack, pack,XML, a rule of "
     "hyphens with C_ or I_, codeRoot, use, Implement in, or Classes not specified here:\n"},
    {"refusal_in_the_raise_s_words",
     "t\n-  pack p\n\n" + kRule + "C_A\n   f  m void(\n      4, int32 b\n   )\n\n",
     {"-q", "d", "--diagnostics=msbuild"},
     1,
     "d.jyn(6,7): error TARVO1000: System: is this an in, out, or inout parameter? : 4, int32 b\n"},
    {"several_refusals_each_in_the_form",
     "t\n-  pack p\n\n" + kRule + "C_A\n   count  t int32\n\n" + kRule +
         "C_B\n   count  t int32\n\n",
     {"--diagnostics=msbuild", "-q", "d"},
     1,
     "d.jyn(5,4): error TARVO1010: the static member \"count\" (kind t) cannot be written: the "
     "writers take methods (m), properties (p) and constructors (c)\n"
     "d.jyn(8,4): error TARVO1010: the static member \"count\" (kind t) cannot be written: the "
     "writers take methods (m), properties (p) and constructors (c)\n"
     "tarvo: 2 errors; nothing was removed or written\n"},
    {"warning_and_success",
     "t\n- --- x\n-  pack p\n\n" + kRule + "C_A\n\n",
     {"--diagnostics=msbuild", "-q", "d"},
     0,
     "d.jyn(2,1): warning TARVO2010: this line looks like an entry but is read as free text: an "
     "entry begins with a hyphen and two blanks (\"-  \")\n"},
    {"same_warning_gnu",
     "t\n- --- x\n-  pack p\n\n" + kRule + "C_A\n\n",
     {"--diagnostics=gnu", "-q", "d"},
     0,
     "d.jyn:2:1: warning: this line looks like an entry but is read as free text: an entry "
     "begins with a hyphen and two blanks (\"-  \")\n"},
    {"missing_design",
     "",
     {"--diagnostics=msbuild", "missing"},
     1,
     "tarvo : error TARVO0001: no such file: missing.jyn\n"},
    {"unknown_option",
     "",
     {"--diagnostics=msbuild", "-x", "d"},
     1,
     "tarvo : error TARVO0001: unknown option '-x'; 'tarvo --help' lists the options\n"},
    {"words_behind_the_design",
     "t\n-  pack p\n\n" + kRule + "C_A\n\n",
     {"--diagnostics=msbuild", "-q", "d", "x"},
     0,
     "tarvo : warning TARVO0002: words behind the design are ignored: 'x'\n"},
    {"form_as_the_next_word",
     "",
     {"--diagnostics", "msbuild", "missing"},
     1,
     "tarvo : error TARVO0001: no such file: missing.jyn\n"},
    {"form_missing",
     "",
     {"d", "--diagnostics"},
     1,
     "tarvo: error: option '--diagnostics' needs a form, gnu or msbuild; 'tarvo --help' lists "
     "the options\n"},
    {"unknown_form",
     "",
     {"--diagnostics=vs", "d"},
     1,
     "tarvo: error: option '--diagnostics' takes gnu or msbuild, not 'vs'; 'tarvo --help' "
     "lists the options\n"},
};

// gtest prints a Case parameter through this, so a failing case shows its name rather than its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Diagnostics : public ::testing::TestWithParam<Case> {};

TEST_P(Diagnostics, LinesOnStandardErrorTakeTheChosenForm) {
  const Case& c = GetParam();
  ScratchDir dir;
  if (!c.design.empty()) tarvo_test::WriteFile(dir.path() / "d.jyn", c.design);
  // TRACE_DIR points at a path inside the case's own scratch folder.
  ChildResult r = tarvo_test::RunTarvo(
      dir.path(), c.words,
      {.program = tarvo_test::BuiltTarvo(), .run = {.env = {"TRACE_DIR=" + dir.file("trace")}}});
  // Standard error is shown when the exit code differs, since it usually tells why.
  EXPECT_EQ(c.exit_code, r.exit_code()) << r.err;
  EXPECT_EQ(c.err, r.err);
}

// Each case is named after Case::name, so the names must stay unique and be made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Forms, Diagnostics, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
