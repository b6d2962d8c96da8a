// tarvo: turns a design in the JYN notation into C# and XML Schema files.
//
// The driver: prepares the diagnostics, reads the command line, runs the
// design model and turns the outcome into the exit code.  Every failure
// anywhere in the program arrives here as a thrown char*; this is the only
// handler.  An exception of another kind (memory that ran out) is turned
// into a raise here, so that none leaves main.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "main/options.h"
#include "notation/JYN.h"
#include "safe_uts/safe_uts.h"

constexpr const char* kUnit = unit_name::kMain;

using tarvo_cli::Action;
using tarvo_cli::CommandLine;

// The one design model.  It is made once and never destroyed: the run ends
// with it alive, and it stays reachable from here until the process is
// gone (volatile, so that the store is kept and leak checkers see it).
static JYN* volatile the_model = nullptr;

static bool ends_with_jyn(const std::string& word) {
  static const std::string kExtension = ".jyn";
  return word.size() > kExtension.size() &&
         word.compare(word.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

// Reads the design and writes the output tree; `line.out_dir`, when given,
// is the code root whatever the design names.
static void run_design(const char* path, const CommandLine& line) {
  // Settings that could refuse the run later are checked before anything
  // is read, removed or written.
  safe_ut.ok_lock_wait();
  the_model = new JYN();
  the_model->compilable_output = line.compilable;
  if (line.has_out_dir) {
    static std::string root;  // lives as long as the model
    root = line.out_dir;
    the_model->codeRoot = root.c_str();
    the_model->code_root_given = true;
  }
  the_model->generate(path);
}

// The handler is installed inside the run's one handler, so that a refusal
// ends the run with the fatal block and exit code 1 like any other raise.
// A refusal names the signal by its own line in the fatal block, so that
// the report tells which disposition was not the default.
static void install_signal_handler() {
  static const int kRefusedLine[] = {81, 82, 83, 84, 85};  // in install order
  int refused = signals_install();
  if (refused != 0) exut.throw_error(kRefusedLine[refused - 1], kUnit);
}

// The actions that end before any design is read; answers the exit code,
// or -1 for a run.
static int answer_without_run(const CommandLine& line) {
  switch (line.action) {
    case Action::kHelp:
      con_printf("%s", tarvo_cli::kHelpText);
      break;
    case Action::kVersion:
      con_printf("%s\n", tarvo_cli::version_line().c_str());
      break;
    case Action::kUsage:
      // The usage text answers a mistake: standard error says which; a
      // quiet run, which writes nothing on standard output, shows the text
      // there too.
      con_diagnostic(true, diagnostic_code::kRunError, nullptr,
                     line.has_design ? "a design word beginning with '?' only asks for the usage "
                                       "text: no design was read"
                                     : "no design named: 'tarvo f' reads the design f.jyn");
      if (line.quiet) {
        con_err_printf("%s", tarvo_cli::kUsageText);
        return 1;
      }
      con_printf("%s", tarvo_cli::kUsageText);
      break;
    case Action::kRefused:
      con_diagnostic(true, diagnostic_code::kRunError, nullptr,
                     line.problem + "; 'tarvo --help' lists the options");
      return 1;
    case Action::kRun:
      return -1;
  }
  con_flush();
  return line.action == Action::kUsage ? 1 : 0;
}

// The notation's driver ignores words behind the design; a user is told.
static void warn_extra_words(const CommandLine& line) {
  if (line.extra_words.empty()) return;
  std::string words;
  for (const std::string& w : line.extra_words) words += " '" + w + "'";
  con_diagnostic(false, diagnostic_code::kRunWarning, nullptr,
                 "words behind the design are ignored:" + words);
}

// A run is complete only when it left no message and its whole standard
// output is written.
static void finish_run(const char* program) {
  if (exut.message()[0] != 0) throw (char*)"see messages";
  con_flush();
  if (show_commands_flag) con_printf("\nexit %s\n", program);
  con_flush();
  if (con_failed()) {
    errno = con_error();
    exut.append_msg("System: standard output could not be written (errno %i)", errno);
    TARVO_RAISE(kUnit);
  }
}

// The driver's line behind the block of the raise that ended the run.
static int end_raised_run() {
  // A raise has told the user already; only messages left without one
  // still need their line.
  if (exut.message()[0] != 0) {
    con_diagnostic(true, diagnostic_code::kRunError, nullptr, exut.message());
  }
  if (exut.quiet()) return 1;
  con_printf("%s       \n", exut.error_text());
  con_flush();
  return 1;
}

int main(int argc, char** argv) {
  errno = 0;
  call_nr = 2;
  const char* program = argc > 0 ? argv[0] : "tarvo";
  last_checkpoint_text = program;

  try {
    install_signal_handler();
    const CommandLine line = tarvo_cli::read_command_line(argc, argv);
    con_set_diagnostic_form(line.diagnostics);
    show_commands_flag = line.show_commands ? 1 : 0;
    int answered = answer_without_run(line);
    if (answered >= 0) return answered;
    warn_extra_words(line);
    if (line.quiet) exut.set_quiet(true);
    // The word names the design without its extension; a word that already
    // ends in ".jyn" (as a shell completes a file name) names it with it.
    std::string path = line.design;
    if (!ends_with_jyn(path)) path += ".jyn";
    run_design(path.c_str(), line);
    finish_run(program);
    return 0;
  } catch (char*) {
    return end_raised_run();
  } catch (...) {
    // Anything else that reached the driver (memory that ran out, a
    // refusal of the C++ library) ends the run through the error routine.
    try {
      exut.note_current_exception();
      TARVO_RAISE(kUnit);
    } catch (char*) {
      return end_raised_run();
    }
  }
}
