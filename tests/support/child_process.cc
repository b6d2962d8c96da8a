/*
 * Forks children to run test code or external programs with standard output on a pipe, then
 * gathers what they wrote and how they ended. RunChild is the shared core. It flushes stdio,
 * forks, arms an alarm in the child and lets an optional parent callback read while the child
 * runs. It then drains the pipe and reaps the child. RunProgram adds unlinked files for standard
 * error and optionally standard output, points standard input at /dev/null and execs, then fails
 * the current gtest test when the error text carries sanitizer output. StartProgram forks without
 * waiting, and the polling helpers let a test wait for a child to reach a given state.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "support/files.h"

namespace tarvo_test {

bool ChildResult::exited() const { return WIFEXITED(status); }
// When the status is not of the matching kind, exit_code falls back to -1 and term_signal to 0.
int ChildResult::exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
int ChildResult::term_signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

namespace {

constexpr unsigned kChildSeconds = 60;

void ReadAllFrom(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // n == 0 is end of file, reached once every write end is closed; a read error other than EINTR
    // also stops the loop.
    if (n <= 0) break;
    out.append(buf, (size_t)n);
  }
}

ChildResult RunChild(const std::function<void()>& body, const ParentSide& parent,
                     unsigned seconds) {
  ChildResult result;
  // Whatever the test's own streams hold must not be written twice.
  fflush(nullptr);
  int fds[2];
  if (pipe(fds) != 0) {
    result.status = -1;
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The child's standard output becomes the pipe's write end, and both original ends are closed
    // so that only descriptor 1 keeps the pipe open.
    dup2(fds[1], 1);
    close(fds[1]);
    // The alarm outlives an exec: a program that hangs ends by its default
    // action too.
    alarm(seconds);
    body();
    // _exit skips the atexit handlers and stdio flushing inherited from the test process.
    _exit(0);
  }
  // The parent must drop its write end, or ReadAllFrom would never see end of file.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    result.status = -1;
    return result;
  }
  // The callback reads first; ReadAllFrom then collects whatever it left, up to end of file, and
  // only after that is the child reaped.
  if (parent) parent(pid, fds[0], result.out);
  ReadAllFrom(fds[0], result.out);
  close(fds[0]);
  WaitForChild(pid, &result.status);
  return result;
}

// A file of its own under the scratch root, already unlinked: it goes
// away with its last descriptor.  -1 when none could be made.
int AnonymousFile() {
  std::string templ = (ScratchRoot() / "tarvo-run-XXXXXX").string();
  int fd = mkostemp(templ.data(), O_CLOEXEC);
  if (fd >= 0) unlink(templ.c_str());
  return fd;
}

std::string ContentsOf(int fd) {
  std::string s;
  // The child wrote through the shared offset, so the file is rewound first; a -1 descriptor or a
  // failed lseek yields an empty string.
  if (fd >= 0 && lseek(fd, 0, SEEK_SET) == 0) ReadAllFrom(fd, s);
  return s;
}

// The child's side of running a program: folder, environment, exec.
[[noreturn]] void ExecIn(const std::vector<std::string>& argv, const std::string& dir,
                         const std::vector<std::string>& env,
                         const std::function<void()>& before_exec) {
  // Exit 126 marks a failed setup step in the child and 127 a failed execv.
  if (chdir(dir.c_str()) != 0) _exit(126);
  for (const std::string& e : env) {
    size_t eq = e.find('=');
    std::string name = e.substr(0, eq);
    // No '=', or nothing after it, unsets: "HOME=" unsets HOME, while "A=1" sets A to 1.
    if (eq == std::string::npos || eq + 1 == e.size()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), e.c_str() + eq + 1, 1);
    }
  }
  if (before_exec) before_exec();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // execv takes argv[0] as a path with no PATH search and returns only on failure.
  execv(args[0], args.data());
  _exit(127);
}

// Standard input from /dev/null: a program that waits for a key must not
// wait for the test's terminal.
void InputFromNull() {
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // A descriptor made by dup2 does not carry O_CLOEXEC, so descriptor 0 survives the exec while
  // `in` itself closes there.
  if (in < 0 || dup2(in, 0) < 0) _exit(126);
}

}  // namespace

ChildResult RunInChild(const std::function<void()>& body, const ParentSide& parent) {
  return RunChild(body, parent, kChildSeconds);
}

ChildResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                       const RunOptions& options) {
  // Both files are opened before the fork so that the parent keeps descriptors to read after the
  // child has ended.
  const int err_fd = AnonymousFile();
  const int out_fd = options.out_to_file ? AnonymousFile() : -1;
  ChildResult r = RunChild(
      [&] {
        if (err_fd < 0 || dup2(err_fd, 2) < 0) _exit(126);
        if (options.out_to_file && (out_fd < 0 || dup2(out_fd, 1) < 0)) _exit(126);
        InputFromNull();
        ExecIn(argv, dir, options.env, options.before_exec);
      },
      options.while_running, options.seconds);
  r.err = ContentsOf(err_fd);
  if (options.out_to_file) r.out = ContentsOf(out_fd);
  if (err_fd >= 0) close(err_fd);
  if (out_fd >= 0) close(out_fd);
  // A sanitizer report marks the current test failed, but the result is still returned to the
  // caller.
  if (r.err.find("Sanitizer") != std::string::npos ||
      r.err.find("runtime error:") != std::string::npos) {
    ADD_FAILURE() << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ":\n" << r.err;
  }
  return r;
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& dir,
                   const std::vector<std::string>& env, const std::string& out_path) {
  fflush(nullptr);
  pid_t pid = fork();
  // In the parent this returns the child's id, or -1 when fork failed.
  if (pid != 0) return pid;
  int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Standard output and standard error share one descriptor, so their text interleaves in
  // out_path.
  if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
  InputFromNull();
  ExecIn(argv, dir, env, nullptr);
}

pid_t WaitForChild(pid_t pid, int* status) {
  pid_t got;
  while ((got = waitpid(pid, status, 0)) < 0 && errno == EINTR) {
  }
  return got;
}

bool WaitForSignalMask(pid_t pid, const char* mask, int sig) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  std::string key = std::string(mask) + ":";
  // Up to 10000 tries one millisecond apart: about ten seconds, plus the time spent reading.
  for (int i = 0; i < 10000; ++i) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, key.size(), key) != 0) continue;
      // The mask is hexadecimal and signal n is bit n-1, so signal 2 is bit 1.
      unsigned long long bits = strtoull(line.c_str() + key.size(), nullptr, 16);
      if (bits & (1ULL << (sig - 1))) return true;
    }
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
  }
  return false;
}

bool WaitForBlockedWrite(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  const std::string write_call = std::to_string(SYS_write) + " ";
  for (int i = 0; i < 10000; ++i) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return true;
    // The line starts with the syscall number and a space; the space keeps number 1 from matching
    // 10.
    if (line.compare(0, write_call.size(), write_call) == 0) return true;
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
  }
  return false;
}

bool ReadUntil(int fd, std::string& out, const std::function<bool()>& done, int seconds) {
  const time_t end = time(nullptr) + seconds;
  char buf[65536];
  // Each poll waits up to 5 ms, so done() is checked again at least that often; a failed read is
  // skipped and the loop goes on.
  while (time(nullptr) < end) {
    if (done()) return true;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) out.append(buf, (size_t)n);
      // At end of file, one last call to done() decides the answer.
      if (n == 0) return done();
    }
  }
  return false;
}

}  // namespace tarvo_test
