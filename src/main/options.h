// options: the command line of tarvo.
//
// Contract.  `read_command_line` looks at every word behind the program's
// path once and answers what the run is to do; it prints nothing and
// changes no process-wide state, so that the driver decides what reaches
// the console.  Words that begin with '-' are options until a "--"; short
// options may run together in one word as getopt takes them ("-qo gen",
// "-qogen"); an unknown one, or an option that lacks its value, makes the action
// kRefused with `problem` telling why.  The first other word is the design
// word, less its prefixes ("showComm.", "traceMe.", "testMe.", tested in
// that order, each once); every word behind it is kept in `extra_words`.
#ifndef TARVO_MAIN_OPTIONS_H_
#define TARVO_MAIN_OPTIONS_H_

#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"

namespace tarvo_cli {

enum class Action {
  kRun,      // read the design and write the tree
  kUsage,    // no design word, or one beginning with '?': the short text, exit 1
  kHelp,     // -h, --help: the full text, exit 0
  kVersion,  // --version, exit 0
  kRefused,  // an unknown option or one without its value, exit 1
};

struct CommandLine {
  Action action = Action::kUsage;
  std::string design;        // the design word less its prefixes
  bool has_design = false;
  bool show_commands = false;  // "showComm." or "traceMe."
  bool quiet = false;          // -q, --quiet
  bool compilable = false;     // --compilable
  // --diagnostics=gnu|msbuild: the form of the lines on standard error
  DiagnosticForm diagnostics = DiagnosticForm::kGnu;
  std::string out_dir;         // -o, --out; empty when not given
  bool has_out_dir = false;
  std::vector<std::string> extra_words;
  std::string problem;         // for kRefused: "unknown option '-x'", ...
};

CommandLine read_command_line(int argc, const char* const* argv);

// The texts the driver prints for the actions.
extern const char kUsageText[];
extern const char kHelpText[];
// "tarvo <version>" and, when built from a git checkout, " (commit <id>)".
std::string version_line();

}  // namespace tarvo_cli

#endif  // TARVO_MAIN_OPTIONS_H_
