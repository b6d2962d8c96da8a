/*
 * Parses the command line into a CommandLine value and holds the texts the driver prints for help,
 * usage and version. read_command_line walks the words once: a word of run-together short options
 * goes to take_short_options, any other option word to take_option, the first remaining word to
 * take_design_word and each later one to extra_words. The option readers answer how many words
 * they consumed, so the walk skips an option's value word. The walk stops at the first refusal,
 * and only after it is the action settled between kUsage and kRun.
 */
#include "main/options.h"

#include <cstring>

#include "main/build_commit.h"

#ifndef TARVO_VERSION
// A build that defines no version makes version_line report "unknown".
#define TARVO_VERSION "unknown"
#endif

namespace tarvo_cli {

const char kUsageText[] =
    "\n\n    Syntax:  tarvo   f\n\n"
    "             f.jyn must be the path to a file containing JYN -\n"
    "             default code root is ./xxfs/oo\n\n"
    "    Effect:  Create C# code for the design found in f.jyn (= JYN Notation).\n\n\n";

const char kHelpText[] =
    "Usage: tarvo [options] [--] [showComm.|traceMe.|testMe.]f[.jyn]\n"
    "\n"
    "Reads the design f.jyn, written in the JYN notation, empties the code root\n"
    "and writes under it one C# file per package (csharp/<package path>.cs) and\n"
    "one XML Schema file per package marked pack,XML (<package>.xsd).\n"
    "\n"
    "Options:\n"
    "  -o, --out DIR  write into DIR instead of the design's codeRoot (default\n"
    "                 ./xxfs/oo); DIR, like codeRoot, is relative to the current\n"
    "                 folder, and the same guards and the same lock apply to it\n"
    "  -q, --quiet    write nothing on standard output; errors still reach\n"
    "                 standard error\n"
    "      --compilable\n"
    "                 write C# that a C# 7 compiler accepts and XML Schemas that\n"
    "                 a validator accepts instead of the notation's own templates\n"
    "                 (the same files, the same checks)\n"
    "      --diagnostics=FORM\n"
    "                 the form of the lines on standard error: gnu (the default,\n"
    "                 file:line:column: error: text) or msbuild (file(line,column):\n"
    "                 error TARVO1001: text, as MSBuild and Visual Studio list them)\n"
    "  -h, --help     print this text and exit 0\n"
    "      --version  print the version (and the commit built from) and exit 0\n"
    "  --             end the options: the next word is the design even when it\n"
    "                 begins with '-'\n"
    "Options may stand before or behind the design word, and short ones may run\n"
    "together (-qo DIR, -qoDIR).  Words behind the design are ignored, with a\n"
    "warning on standard error.\n"
    "\n"
    "Prefixes of the design word:\n"
    "  showComm.  also show each folder made, file opened and command run, and\n"
    "             end with an exit line\n"
    "  traceMe.   the same as showComm.\n"
    "  testMe.    accepted, no other effect\n"
    "  ?          a design word beginning with '?' (or none at all) prints the\n"
    "             short usage text and exits 1\n"
    "\n"
    "Output:\n"
    "  standard output  the run's trace: progress lines, entry traces (-> ...),\n"
    "                   checkpoint lines (Line n), the lines of the optional\n"
    "                   program pretty, and on an error the fatal-error block\n"
    "  standard error   <design>:<line>:<column>: error: and warning: lines about\n"
    "                   places in the design, and every other error of a failing\n"
    "                   run as one line \"tarvo: error: <message>\"\n"
    "\n"
    "Exit codes:\n"
    "  0  the design was read and every output file written; or --help, --version\n"
    "  1  the usage text, an unknown option, or any error\n"
    "\n"
    "Environment:\n"
    "  TRACE_DIR        the trace folder (default: a private folder tarvo-<user>\n"
    "                   in the temporary folder)\n"
    "  SHOW_AT, FROM_PROC  call numbers from which byte dumps are written\n"
    "  TARVO_LOCK_WAIT  seconds a run waits for another run on the same code root\n"
    "                   (default 600)\n"
    "  PATH             where the optional pretty-printer pretty is looked for\n";

std::string version_line() {
  std::string line = std::string("tarvo ") + TARVO_VERSION;
  // An empty build commit leaves only "tarvo " and the version, with no commit part.
  if (kBuildCommit[0] != 0) line += std::string(" (commit ") + kBuildCommit + ")";
  return line;
}

namespace {

bool begins(const std::string& word, const char* prefix) {
  // Compares the first strlen(prefix) characters, so a word shorter than the prefix never matches.
  return word.compare(0, std::strlen(prefix), prefix) == 0;
}

// The design word less its prefixes; "showComm." and "traceMe." switch the
// showing of commands on.  Each prefix is looked for once, in this order.
void take_design_word(std::string word, CommandLine& line) {
  static const struct {
    const char* prefix;
    bool shows;
  } kPrefixes[] = {{"showComm.", true}, {"traceMe.", true}, {"testMe.", false}};
  // Example: "traceMe.showComm.shop" loses only "traceMe.", because "showComm." was tested first
  // and is not tested again, so the design is "showComm.shop" with commands shown.
  for (const auto& p : kPrefixes) {
    if (!begins(word, p.prefix)) continue;
    word.erase(0, std::strlen(p.prefix));
    if (p.shows) line.show_commands = true;
  }
  line.design = word;
  // Set even for an empty word, so every later word goes to extra_words.
  line.has_design = true;
}

void refuse(CommandLine& line, const std::string& problem) {
  line.action = Action::kRefused;
  line.problem = problem;
}

// The value of an option that takes one: what stands behind its '=', or
// else the next word (none when there is none).  Answers how many words
// the option took.
int option_value(const std::string& word, int rest, const char* const* next, std::string& value) {
  // Examples: "--out=gen" takes 1 word with value "gen"; "--out gen" takes 2; "--out" as the last
  // word, or "--out=", takes 1 with an empty value.
  const size_t equals = word.find('=');
  if (equals != std::string::npos) {
    value = word.substr(equals + 1);
    return 1;
  }
  value = rest > 0 ? next[0] : "";
  return rest > 0 ? 2 : 1;
}

// One option word, with the words behind it for a value; answers how many
// words it took.  Refuses the line when the option is unknown or lacks its
// value.
int take_option(const std::string& word, int rest, const char* const* next, CommandLine& line) {
  std::string value;
  // Whichever of help and version comes first wins: "--version --help" stays kVersion.
  if (word == "-h" || word == "--help") {
    if (line.action != Action::kVersion) line.action = Action::kHelp;
  } else if (word == "--version") {
    if (line.action != Action::kHelp) line.action = Action::kVersion;
  } else if (word == "-q" || word == "--quiet") {
    line.quiet = true;
  } else if (word == "--compilable") {
    line.compilable = true;
  } else if (word == "--diagnostics" || begins(word, "--diagnostics=")) {
    const int taken = option_value(word, rest, next, value);
    if (value == "msbuild") {
      line.diagnostics = DiagnosticForm::kMsbuild;
    } else if (value == "gnu") {
      line.diagnostics = DiagnosticForm::kGnu;
    } else if (value.empty() && word.find('=') == std::string::npos) {
      refuse(line, "option '--diagnostics' needs a form, gnu or msbuild");
    } else {
      refuse(line, "option '--diagnostics' takes gnu or msbuild, not '" + value + "'");
    }
    // Answers the words taken even on a refusal; the walk stops anyway.
    return taken;
  } else if (word == "-o" || word == "--out" || begins(word, "--out=")) {
    const int taken = option_value(word, rest, next, value);
    if (value.empty()) {
      // For "--out=" the text names "--out"; for "-o" or "--out" find answers npos and the whole
      // word is named.
      refuse(line, "option '" + word.substr(0, word.find('=')) + "' needs a folder");
      return taken;
    }
    line.out_dir = value;
    line.has_out_dir = true;
    return taken;
  } else {
    // Also reached by "-" alone and by any two-character word such as "-x", which the walk sends
    // here rather than to the short-option reader.
    refuse(line, "unknown option '" + word + "'");
  }
  return 1;
}

// A word of short options run together, as getopt reads it: "-qh" is "-q
// -h", and "-o" takes the rest of the word for its folder ("-qogen"), or
// the next word when the rest is empty ("-qo gen").
int take_short_options(const std::string& word, int rest, const char* const* next,
                       CommandLine& line) {
  // Each letter becomes its own "-x" option with no words behind it, so only 'o' can take a value;
  // "-qh" is read as -q then -h.
  for (size_t at = 1; at < word.size() && line.action != Action::kRefused; ++at) {
    const std::string option = std::string("-") + word[at];
    if (option != "-o") {
      take_option(option, 0, next, line);
      continue;
    }
    // "-qogen": the rest "gen" is passed as a one-word list so option_value takes it, and the
    // answer is 1 because no later word was used.
    if (at + 1 < word.size()) {
      const std::string dir = word.substr(at + 1);
      const char* value[] = {dir.c_str()};
      take_option(option, 1, value, line);
      return 1;
    }
    // "-qo gen": 'o' is the last letter, so the next word is its folder and the answer 2 skips it;
    // with no next word the empty value is refused.
    return take_option(option, rest, next, line);
  }
  return 1;
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv) {
  CommandLine line;
  bool options_end = false;
  for (int i = 1; i < argc && line.action != Action::kRefused;) {
    // A null entry is read as an empty word, which then counts as the design or an extra word.
    const std::string word = argv[i] != nullptr ? argv[i] : "";
    if (!options_end && word == "--") {
      options_end = true;
      ++i;
    } else if (!options_end && word.size() > 2 && word[0] == '-' && word[1] != '-') {
      i += take_short_options(word, argc - i - 1, argv + i + 1, line);
    } else if (!options_end && !word.empty() && word[0] == '-') {
      i += take_option(word, argc - i - 1, argv + i + 1, line);
    } else if (!line.has_design) {
      take_design_word(word, line);
      ++i;
    } else {
      line.extra_words.push_back(word);
      ++i;
    }
  }
  // A refusal, help or version stands even without a design word.
  if (line.action == Action::kRefused || line.action == Action::kHelp ||
      line.action == Action::kVersion) {
    return line;
  }
  // Prefixes are already stripped, so "showComm.?x" leaves the design "?x" and gives kUsage, as do
  // no design and "?shop"; anything else gives kRun.
  line.action = (!line.has_design || begins(line.design, "?")) ? Action::kUsage : Action::kRun;
  return line;
}

}  // namespace tarvo_cli
