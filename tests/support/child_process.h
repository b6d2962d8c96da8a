// child_process: runs a piece of a test, or a program, in a child process
// and hands back how it ended and what it wrote.
//
// Tests of code that ends the process (raises seen by the driver, signals,
// the "No exut" guard, exit at start) cannot run in the test process
// itself.  A child's descriptor 1 is a pipe read by the parent.  A program
// started by RunProgram has its standard error kept apart (and a
// sanitizer's report in it fails the calling test); a piece run by
// RunInChild keeps the test's own descriptor 2.  A child that hangs ends
// by SIGALRM after a minute instead of hanging the test run.
#ifndef TARVO_TESTS_SUPPORT_CHILD_PROCESS_H_
#define TARVO_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvo_test {

struct ChildResult {
  int status = 0;       // as waitpid reports it
  std::string out;      // everything the child wrote to standard output
  std::string err;      // its standard error (RunProgram only)
  bool exited() const;
  int exit_code() const;     // -1 unless exited()
  int term_signal() const;   // 0 unless ended by a signal
};

// Runs in the parent with the child's id while the child runs, before the
// parent reads the rest of the child's standard output; it may read part
// of it itself from `out_fd`, appending what it reads to `out`.
using ParentSide = std::function<void(pid_t pid, int out_fd, std::string& out)>;

// Runs `body` in a forked child; when it returns the child leaves with
// _exit(0).
ChildResult RunInChild(const std::function<void()>& body, const ParentSide& parent = nullptr);

struct RunOptions {
  // "NAME=value" set, "NAME=" alone unsets NAME, in the child.
  std::vector<std::string> env{};
  // Runs in the child after its folder, streams and environment are set,
  // just before the program starts.
  std::function<void()> before_exec{};
  // See ParentSide.
  ParentSide while_running{};
  // Standard output a regular file instead of a pipe (what it holds is
  // still handed back in `out`).
  bool out_to_file = false;
  // A run that takes longer has hung.
  unsigned seconds = 60;
};

// Runs a program (argv[0] a path, not looked up) in `dir` with standard
// input from /dev/null.
ChildResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                       const RunOptions& options = {});

// Starts a program like RunProgram without waiting for it; its standard
// output and error go to the file `out_path`.  Answers the child's id, or
// -1 when no process could be made.  Reap it with WaitForChild.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& dir,
                   const std::vector<std::string>& env, const std::string& out_path);
// Waits for the child `pid` (or, with -1, for any child) to end; answers
// its id and stores its status as waitpid reports it.
pid_t WaitForChild(pid_t pid, int* status);

// Waits (up to a few seconds) until the process shows `sig` in the given
// mask line of /proc/<pid>/status ("SigCgt", "SigIgn").  False on timeout.
bool WaitForSignalMask(pid_t pid, const char* mask, int sig);

// Waits (up to a few seconds) until the process sits in a write(2) call,
// as /proc/<pid>/syscall shows: a write to a full pipe then waits there
// with nothing of it written yet.  True at once where that file cannot be
// read (the host does not show it); false on timeout.
bool WaitForBlockedWrite(pid_t pid);

// Reads from `fd` (a child's standard output), appending to `out`, until
// `done` says so, the pipe ends or `seconds` have passed; true when done.
bool ReadUntil(int fd, std::string& out, const std::function<bool()>& done, int seconds = 30);

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_CHILD_PROCESS_H_
