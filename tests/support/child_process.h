// child_process: runs a piece of a test, or a program, in a child process
// and hands back how it ended and what it wrote to standard output.
//
// Tests of code that ends the process (raises seen by the driver, signals,
// the "No exut" guard, exit at start) cannot run in the test process itself.
// The child's descriptor 1 is a pipe read by the parent; descriptor 2 stays
// the test's own, so sanitizer reports remain visible.
#ifndef TARVO_TESTS_SUPPORT_CHILD_PROCESS_H_
#define TARVO_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvo_test {

struct ChildResult {
  int status = 0;       // as waitpid reports it
  std::string out;      // everything the child wrote to descriptor 1
  bool exited() const;
  int exit_code() const;     // -1 unless exited()
  int term_signal() const;   // 0 unless ended by a signal
};

// Runs `body` in a forked child; when it returns the child leaves with
// _exit(0).  `parent` (optional) runs in the parent with the child's id
// before the parent reads the rest of the child's output; it may read part
// of it itself from `out_fd`, appending what it reads to `out`.
using ParentSide = std::function<void(pid_t pid, int out_fd, std::string& out)>;
ChildResult RunInChild(const std::function<void()>& body, const ParentSide& parent = nullptr);

// Runs a program with the given arguments (argv[0] included) in `dir`,
// after setting each "NAME=value" of `env` ("NAME=" alone unsets NAME).
ChildResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& env = {},
                       const std::function<void()>& before_exec = nullptr);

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

// A fresh folder under the temporary folder, removed with its contents.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool PathExists(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_CHILD_PROCESS_H_
