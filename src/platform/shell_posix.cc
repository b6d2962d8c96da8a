// The POSIX side of the command interpreter: see shell_host.h.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "platform/shell_host.h"

extern char** environ;

const char* shell_host_null_device() { return "/dev/null"; }

char shell_host_path_list_separator() { return ':'; }

bool shell_host_absolute_folder(const std::string& folder) {
  return !folder.empty() && folder[0] == '/';
}

bool shell_host_names_folder(const std::string& name) {
  return name.find('/') != std::string::npos;
}

// Programs on this host have no extension: the name is the file.
std::vector<std::string> shell_host_program_files(const std::string& name) { return {name}; }

bool shell_host_can_run(const char* path) { return access(path, X_OK) == 0; }

bool shell_host_same_as_fd(const char* path, int fd) {
  char self[64];
  snprintf(self, sizeof self, "/dev/fd/%d", fd);
  return fs_same_file(path, self);
}

std::string shell_host_rights(const char* path, const FsStat& st) {
  char owner[64] = "?", group[64] = "?";
  char buf[4096];
  struct passwd pw, *pwp = nullptr;
  if (getpwuid_r(st.uid, &pw, buf, sizeof buf, &pwp) == 0 && pwp != nullptr) {
    snprintf(owner, sizeof owner, "%s", pw.pw_name);
  }
  struct group gr, *grp = nullptr;
  if (getgrgid_r(st.gid, &gr, buf, sizeof buf, &grp) == 0 && grp != nullptr) {
    snprintf(group, sizeof group, "%s", gr.gr_name);
  }
  char bits[10];
  static const char kLetters[] = "rwxrwxrwx";
  for (int b = 0; b < 9; ++b) bits[b] = (st.mode & (0400u >> b)) ? kLetters[b] : '-';
  bits[9] = 0;
  const char type = st.kind == FsEntry::kFolder ? 'd' : st.kind == FsEntry::kLink ? 'l' : '-';
  char line[512];
  snprintf(line, sizeof line, "%s owner %s(%u) group %s(%u) %c%s %04o", path, owner, st.uid, group,
           st.gid, type, bits, st.mode);
  return line;
}

int shell_host_start(const char* program, const std::vector<std::string>& args, const int fds[3],
                     std::string* problem) {
  std::vector<std::string> texts = args;
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);

  // Every source of the child's 0, 1 and 2 is a descriptor above 2, so the
  // three copies cannot overwrite each other whatever their order.
  int sources[3];
  for (int i = 0; i < 3; ++i) sources[i] = fds[i] >= 0 ? fcntl(fds[i], F_DUPFD_CLOEXEC, 3) : -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; ++i) {
    if (sources[i] >= 0) posix_spawn_file_actions_adddup2(&actions, sources[i], i);
  }
  // The program ignores SIGPIPE and SIGXFSZ for itself; a child starts
  // with the defaults, as any program expects (an ignored signal stays
  // ignored across exec, a handled one does not).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t dfl;
  sigemptyset(&dfl);
  sigaddset(&dfl, SIGPIPE);
  sigaddset(&dfl, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &dfl);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program, &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  for (int s : sources) {
    if (s >= 0) close(s);
  }
  if (rc != 0) {
    if (rc == ENOMEM || rc == EAGAIN) {
      errno = rc;
      return -1;
    }
    *problem = strerror(rc);
    errno = 0;
    return 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  errno = 0;
  return 0;
}

void shell_host_wait_key() {
  char c;
  while (read(0, &c, 1) < 0 && errno == EINTR) {
  }
}
