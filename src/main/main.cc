// tarvo: turns a design in the JYN notation into C# and XML Schema files.
//
// The driver: prepares the diagnostics, reads the one command-line word,
// runs the design model and turns the outcome into the exit code.  Every
// failure anywhere in the program arrives here as a thrown char*; this is
// the only handler.  An exception of another kind (memory that ran out)
// is turned into a raise here, so that none leaves main.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "safe_uts/safe_uts.h"

constexpr const char* kUnit = unit_name::kMain;

#ifndef TARVO_VERSION
#define TARVO_VERSION "unknown"
#endif

static const char kUsage[] =
    "\n\n    Syntax:  tarvo   f\n\n"
    "             f.JYN must be the path to a file containing JYN -\n"
    "             default code root is ./xxfs/oo\n\n"
    "    Effect:  Create C# code for the design found in f.JYN (= JYN Notation).\n\n"
    "    --compilable  write C# that a C# 7 compiler accepts and XML Schemas\n"
    "                  that a validator accepts, instead of the notation's\n"
    "                  own templates\n\n\n";

// The one design model.  It is made once and never destroyed: the run ends
// with it alive, and it stays reachable from here until the process is
// gone (volatile, so that the store is kept and leak checkers see it).
static JYN* volatile the_model = nullptr;

static bool ends_with_jyn(const std::string& word) {
  static const std::string kExtension = ".jyn";
  return word.size() > kExtension.size() &&
         word.compare(word.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

// Reads the design and writes the output tree.
static void run_design(const char* path, bool compilable) {
  // Settings that could refuse the run later are checked before anything
  // is read, removed or written.
  safe_ut.ok_lock_wait();
  the_model = new JYN();
  the_model->compilable_output = compilable;
  the_model->generate(path);
}

// Takes "--compilable" out of the command line, wherever it stands; true
// when it was there.
static bool take_compilable(int& argc, char** argv) {
  bool found = false;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && strcmp(argv[i], "--compilable") == 0) {
      found = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return found;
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

// The command-line word less its prefixes; "showComm." and "traceMe."
// switch the showing of commands on.
static std::string design_word(int argc, char** argv) {
  show_commands_flag = 0;
  std::string word = argc >= 2 ? argv[1] : "";
  if (argc >= 2) {
    if (word.compare(0, 9, "showComm.") == 0) {
      show_commands_flag = 1;
      word.erase(0, 9);
    }
    if (word.compare(0, 8, "traceMe.") == 0) {
      show_commands_flag = 1;
      word.erase(0, 8);
    }
    if (word.compare(0, 7, "testMe.") == 0) word.erase(0, 7);
  }
  return word;
}

// The two words every command-line user tries first answer and succeed;
// true when `first` was one of them.
static bool answered_first_try(const std::string& first) {
  if (first != "--help" && first != "--version") return false;
  if (first == "--help") {
    con_printf("%s", kUsage);
  } else {
    con_printf("tarvo %s\n", TARVO_VERSION);
  }
  con_flush();
  return true;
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
    const bool compilable = take_compilable(argc, argv);
    std::string word = design_word(argc, argv);
    if (answered_first_try(argc >= 2 ? argv[1] : "")) return 0;
    // The usage asked for with '?' or by giving no word stays a failure.
    if (argc < 2 || word[0] == '?') {
      con_printf("%s", kUsage);
      con_flush();
      return 1;
    }
    // The word names the design without its extension; a word that already
    // ends in ".jyn" (as a shell completes a file name) names it with it.
    std::string path = word;
    if (!ends_with_jyn(word)) path += ".jyn";
    run_design(path.c_str(), compilable);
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
