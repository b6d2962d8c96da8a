// The command interpreter's carrying out of a line: redirections, the
// tools of this process or a child process started from PATH, and the
// console writer they share.
#include "platform/shell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/shell_host.h"
#include "platform/shell_internal.h"

namespace tarvo_shell {

namespace {
void (*console_write)(const char*, size_t) = nullptr;
void (*console_flush)() = nullptr;
}  // namespace

void console_out(const char* text, size_t n) {
  if (console_write != nullptr) {
    console_write(text, n);
  } else {
    platform_write_fd(1, text, n);
  }
}

void flush_console() {
  if (console_flush != nullptr) console_flush();
}

namespace {

End* end_of(Io* io, int fd) { return fd == 0 ? &io->in : fd == 1 ? &io->out : &io->err; }

// Applies the redirections left to right.  False when a target cannot be
// opened; the command is then not carried out (as the original host does).
bool apply(const Line& line, Io* io) {
  for (const Redirection& r : line.redirections) {
    End* end = end_of(io, r.fd);
    if (r.how == '&') {
      *end = *end_of(io, r.dup_of);
      continue;
    }
    const char* target = r.target.text.c_str();
    if (strcasecmp(target, "NUL") == 0) target = shell_host_null_device();
    if (*target == 0) {
      io->printf_to(io->err, "The syntax of the command is incorrect.\n");
      return false;
    }
    const FsMode mode = r.how == '<'   ? FsMode::kRead
                        : r.how == 'A' ? FsMode::kWriteAppend
                                       : FsMode::kWrite;
    int fd = fs_open(target, mode, FsKind::kBytes);
    if (fd < 0) {
      io->printf_to(io->err, "%s: %s\n", r.target.text.c_str(), strerror(errno));
      return false;
    }
    io->opened.push_back(fd);
    *end = End{End::kFile, fd};
  }
  return true;
}

bool find_file(const char* name, bool executable, bool with_cwd, char* out, size_t capacity);

// ------------------------------------------------------------ children
// Starts a program with the words as its argument vector and waits for it.
int spawn(const char* program, const Args& args, Io* io) {
  std::vector<std::string> texts;
  texts.reserve(args.size());
  texts.emplace_back(args[0].text);
  for (size_t i = 1; i < args.size(); ++i) {
    const Word& w = args[i];
    // Outside text must not be taken for an option by the child.
    texts.emplace_back(w.quoted && !w.text.empty() && w.text[0] == '-' ? "./" + w.text : w.text);
  }
  auto source = [](const End& e) {
    switch (e.kind) {
      case End::kConsoleOut: return 1;
      case End::kConsoleErr: return 2;
      case End::kFile: return e.fd;
      default: return -1;
    }
  };
  const int fds[3] = {source(io->in), source(io->out), source(io->err)};
  flush_console();
  std::string problem;
  int rc = shell_host_start(program, texts, fds, &problem);
  if (rc == 0 && !problem.empty()) {
    io->printf_to(io->err, "%s: %s\n", args[0].text.c_str(), problem.c_str());
  }
  return rc;
}

int run_program(const Args& args, Io* io) {
  const std::string& name = args[0].text;
  char path[4096];
  bool found = false;
  if (shell_host_names_folder(name)) {
    found = shell_host_can_run(name.c_str());
    snprintf(path, sizeof path, "%s", name.c_str());
  } else {
    // Only PATH: a program is never picked up from the current folder.
    for (const std::string& file : shell_host_program_files(name)) {
      found = find_file(file.c_str(), true, false, path, sizeof path);
      if (found) break;
    }
  }
  if (!found) {
    io->printf_to(io->err, "'%s' is not recognized as a program on PATH\n", name.c_str());
    errno = 0;
    return 0;
  }
  return spawn(path, args, io);
}

bool find_file(const char* name, bool executable, bool with_cwd, char* out, size_t capacity) {
  if (name == nullptr || *name == 0) return false;
  int saved = errno;
  auto usable = [&](const std::string& path) {
    FsStat st;
    if (fs_stat(path.c_str(), &st) != 0 || st.kind != FsEntry::kFile) return false;
    return !executable || shell_host_can_run(path.c_str());
  };
  std::string found;
  char cwd[4096];
  if (with_cwd && fs_getcwd(cwd, sizeof cwd) && usable(std::string(cwd) + "/" + name)) {
    found = std::string(cwd) + "/" + name;
  }
  const char* path = platform_getenv("PATH");
  if (found.empty() && path != nullptr && !shell_host_names_folder(name)) {
    const char* p = path;
    for (;;) {
      const char* colon = strchr(p, shell_host_path_list_separator());
      size_t len = colon ? (size_t)(colon - p) : strlen(p);
      // Only absolute entries are searched: an empty entry (a leading,
      // trailing or doubled separator) or a relative one would name the
      // current folder or a folder below it, where whoever sent the design
      // may have put a program of the tool's name.
      std::string candidate(p, len);
      if (shell_host_absolute_folder(candidate)) {
        candidate.push_back('/');
        candidate.append(name);
        if (usable(candidate)) {
          found = candidate;
          break;
        }
      }
      if (colon == nullptr) break;
      p = colon + 1;
    }
  }
  errno = saved;
  if (found.empty() || found.size() >= capacity) return false;
  memcpy(out, found.c_str(), found.size() + 1);
  return true;
}

}  // namespace

}  // namespace tarvo_shell

using namespace tarvo_shell;

void shell_set_console(void (*write)(const char*, size_t), void (*flush)()) {
  console_write = write;
  console_flush = flush;
}

int shell_run(const char* text) {
  int saved = errno;
  Line line = parse(text);
  Io io;
  if (!apply(line, &io)) {
    errno = 0;
    return 0;
  }
  // The program writes paths with '/' or '\'; for the tools carried out
  // here both are the separator, as everywhere else in the program.
  // The pretty-printer is handed a path the program wrote, so it gets the
  // same conversion although it is an outside program.
  if (!line.words.empty() && (shell_is_builtin(line.words[0].text.c_str()) ||
                              strcasecmp(line.words[0].text.c_str(), "pretty") == 0)) {
    for (size_t i = 1; i < line.words.size(); ++i) {
      for (char& c : line.words[i].text) {
        if (c == '\\') c = '/';
      }
    }
  }
  Args args;
  for (const Word& w : line.words) expand(w, &args);
  errno = saved;
  if (args.empty()) return 0;
  int rc = 0;
  if (Tool tool = find_tool(args[0].text.c_str())) {
    tool(args, &io);
  } else {
    rc = run_program(args, &io);
  }
  if (rc == 0) errno = 0;
  return rc;
}

bool shell_find(const char* name, bool executable, char* out, size_t capacity) {
  return find_file(name, executable, true, out, capacity);
}

void shell_wait_key() {
  if (!platform_isatty(0)) return;
  flush_console();
  shell_host_wait_key();
}
