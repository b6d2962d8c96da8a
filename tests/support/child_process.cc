#include "support/child_process.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace tarvo_test {

bool ChildResult::exited() const { return WIFEXITED(status); }
int ChildResult::exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
int ChildResult::term_signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

ChildResult RunInChild(const std::function<void()>& body, const ParentSide& parent) {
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
    dup2(fds[1], 1);
    close(fds[1]);
    // A child that hangs ends by the alarm's default action instead of
    // hanging the test run.
    alarm(60);
    body();
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    result.status = -1;
    return result;
  }
  if (parent) parent(pid, fds[0], result.out);
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buf, (size_t)n);
  }
  close(fds[0]);
  while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

namespace {

// The child's side of running a program: folder, environment, exec.
[[noreturn]] void ExecIn(const std::vector<std::string>& argv, const std::string& dir,
                         const std::vector<std::string>& env,
                         const std::function<void()>& before_exec) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  for (const std::string& e : env) {
    size_t eq = e.find('=');
    std::string name = e.substr(0, eq);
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
  execv(args[0], args.data());
  _exit(127);
}

}  // namespace

ChildResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& env,
                       const std::function<void()>& before_exec) {
  return RunInChild([&] { ExecIn(argv, dir, env, before_exec); });
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& dir,
                   const std::vector<std::string>& env, const std::string& out_path) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || dup2(in, 0) < 0) _exit(126);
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
  for (int i = 0; i < 10000; ++i) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, key.size(), key) != 0) continue;
      unsigned long long bits = strtoull(line.c_str() + key.size(), nullptr, 16);
      if (bits & (1ULL << (sig - 1))) return true;
    }
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
  }
  return false;
}

ScratchDir::ScratchDir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base != nullptr && *base ? base : "/tmp") + "/tarvo-test-XXXXXX";
  char* made = mkdtemp(templ.data());
  path_ = made != nullptr ? made : "";
}

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

ScratchDir::~ScratchDir() {
  if (!path_.empty()) nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

}  // namespace tarvo_test
