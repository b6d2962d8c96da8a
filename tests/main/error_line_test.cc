// Every failing run says why in one line on standard error, whatever
// becomes of standard output: here standard output goes to a file, as a
// user's log or a build tool keeps it, and each failing path of the
// program is run in every profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ChildResult;
using tarvo_test::ScratchDir;

const std::string kUsage =
    "\n\n    Syntax:  tarvo   f\n\n             f.jyn must be the path to a file containing JYN -\n"
    "             default code root is ./xxfs/oo\n\n    Effect:  Create C# code for the design "
    "found in f.jyn (= JYN Notation).\n\n\n";

struct Case {
  const char* name;
  std::vector<std::string> words;
  std::string line;           // the one line on standard error
  bool usage = false;         // the run answers with the usage text
  const char* fault = "";     // TARVO_FS_FAIL for the fault program, or none
};

const Case kCases[] = {
    {"missing_design", {"nosuch"}, "tarvo: error: no such file: nosuch.jyn"},
    {"design_is_a_folder", {"folder"}, "tarvo: error: folder.jyn is not a regular file"},
    {"root_is_current_folder",
     {"-o", ".", "shop"},
     "tarvo: error: code root . is the current folder; emptying it would remove the design or the "
     "folder tarvo runs in: name a folder of its own"},
    {"no_design", {}, "tarvo: error: no design named: 'tarvo f' reads the design f.jyn", true},
    {"question_mark",
     {"?x"},
     "tarvo: error: a design word beginning with '?' only asks for the usage text: no design was "
     "read",
     true},
    {"unknown_option",
     {"-x", "shop"},
     "tarvo: error: unknown option '-x'; 'tarvo --help' lists the options"},
    {"root_below_a_file",
     {"-o", "afile/sub", "shop"},
     "tarvo: error: cannot write into the folder afile: Not a directory"},
    {"root_is_a_dash",
     {"-o", "-", "shop"},
     "tarvo: error: code root - is standard output to many programs, never an output folder "
     "here: write ./- for a folder of that name"},
    {"root_too_long",
     {"-o", std::string(600, 'r'), "shop"},
     "tarvo: error: the path \"" + std::string(60, 'r') +
         "...\" is too long: at most 499 characters are taken"},
    {"disk_full",
     {"shop"},
     "tarvo: error: cannot write ./xxfs/shop/csharp/billing.cs: No space left on device",
     false,
     "write:1:28"},
    {"disk_full_at_close",
     {"shop"},
     "tarvo: error: cannot write ./xxfs/shop/csharp/billing.cs: No space left on device",
     false,
     "write:2:28"},
    {"no_room_for_a_folder",
     {"shop"},
     "tarvo: error: cannot create the folder ./xxfs/shop (errno 28: No space left on device)",
     false,
     "mkdir:2:28"},
};

// The profiles: the notation's, the quiet run and the compilable output.
const std::vector<std::string> kProfiles[] = {{}, {"-q"}, {"--compilable"}};

// A case is named by its name in test names and messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ErrorLine : public ::testing::TestWithParam<Case> {};

TEST_P(ErrorLine, IsOneLineOnStandardErrorInEveryProfile) {
  const Case& c = GetParam();
  for (const std::vector<std::string>& profile : kProfiles) {
    const bool quiet = !profile.empty() && profile[0] == "-q";
    SCOPED_TRACE(profile.empty() ? "notation" : profile[0]);
    ScratchDir dir;
    tarvo_test::WriteFile(dir.path() / "shop.jyn",
                          tarvo_test::ReadFile(std::string(TARVO_SOURCE_DIR) +
                                               "/examples/shop.jyn"));
    fs::create_directories(dir.path() / "folder.jyn");
    tarvo_test::WriteFile(dir.path() / "afile", "a file\n");
    std::vector<std::string> words = profile;
    words.insert(words.end(), c.words.begin(), c.words.end());
    tarvo_test::RunOptions run{.env = {"TRACE_DIR=" + dir.file("trace")}, .out_to_file = true};
    std::string program = tarvo_test::BuiltTarvo();
    if (c.fault[0] != 0) {
      program = TARVO_FAULT_EXE;
      run.env.push_back(std::string("TARVO_FS_FAIL=") + c.fault);
    }
    ChildResult r = tarvo_test::RunTarvo(dir.path(), words, {.program = program, .run = run});
    EXPECT_EQ(1, r.exit_code()) << r.err;
    // A quiet run shows the usage text on standard error, behind the line.
    const std::string usage_on_err = c.usage && quiet ? kUsage : "";
    EXPECT_EQ(c.line + "\n" + usage_on_err, r.err);
    if (quiet) {
      EXPECT_EQ("", r.out);
    } else if (c.usage) {
      EXPECT_EQ(kUsage, r.out);
    } else if (c.words.empty() || c.words[0][0] != '-' || c.words[0] == "-o") {
      // A run that began ends with the fatal block on standard output.
      EXPECT_NE(std::string::npos, r.out.find("\n\nfatal error ")) << tarvo_test::Tail(r.out);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FailingRuns, ErrorLine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
