// The tools the command interpreter carries out in this process (the
// shapes of shell.h), listed once in the table below.
#include <cerrno>
#include <cstring>
#include <strings.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/shell.h"
#include "platform/shell_host.h"
#include "platform/shell_internal.h"

namespace tarvo_shell {

namespace {

using Args = std::vector<Word>;

// Takes the option letters of one word "-rf"; an unknown letter is
// reported and the known ones still count.
void rm_options(const std::string& word, bool& recursive, bool& force, Io* io) {
  // Letters are still taken after an unknown one. "-rx" turns on recursive removal and reports the
  // whole word "-rx".
  bool known = true;
  for (size_t k = 1; k < word.size(); ++k) {
    char c = word[k];
    if (c == 'r' || c == 'R') {
      recursive = true;
    } else if (c == 'f') {
      force = true;
    } else {
      known = false;
    }
  }
  if (!known) io->printf_to(io->err, "rm: invalid option -- '%s'\n", word.c_str());
}

// Removes one operand of rm; what fails is reported on the error stream.
void rm_one(const char* path, bool recursive, bool force, Io* io) {
  if (fs_is_dot_or_root(path)) {
    io->printf_to(io->err, "rm: refusing to remove '%s'\n", path);
    return;
  }
  FsStat st;
  // lstat examines a link itself, so a link to a folder is unlinked like a file. With -f, only the
  // report for a path that does not exist is silenced; other failures are still shown.
  if (fs_lstat(path, &st) != 0) {
    if (!(force && fs_missing(errno))) {
      io->printf_to(io->err, "rm: cannot remove '%s': %s\n", path, strerror(errno));
    }
    return;
  }
  if (st.kind == FsEntry::kFolder && !recursive) {
    io->printf_to(io->err, "rm: cannot remove '%s': Is a directory\n", path);
    return;
  }
  if ((st.kind == FsEntry::kFolder ? fs_remove_tree(path) : fs_unlink(path)) != 0) {
    io->printf_to(io->err, "rm: cannot remove '%s': %s\n", path, strerror(errno));
  }
}

void tool_rm(const Args& args, Io* io) {
  bool recursive = false, force = false, options = true;
  for (size_t i = 1; i < args.size(); ++i) {
    const Word& w = args[i];
    // A quoted word is never an option. Once a first path has been taken, every later word is a
    // path too, so "rm a -f" tries to remove a file named -f. A lone "-" is also a path.
    if (options && !w.quoted && w.text == "--") {
      options = false;
      continue;
    }
    if (options && !w.quoted && w.text.size() > 1 && w.text[0] == '-') {
      rm_options(w.text, recursive, force, io);
      continue;
    }
    options = false;
    rm_one(w.text.c_str(), recursive, force, io);
  }
  // The tool's failures were already reported on the error stream, so errno is cleared here.
  errno = 0;
}

// Makes a folder with its missing parents; 0 or an errno value.
int make_folder(const std::string& path) {
  std::string p = path;
  // Each prefix ending before a '/' is made in turn, and then the whole path: "a/b/c" makes a, a/b
  // and a/b/c. Starting at 1 keeps a leading '/' from producing an empty part.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    std::string part = p.substr(0, i);
    FsStat st;
    if (fs_stat(part.c_str(), &st) == 0) {
      if (st.kind != FsEntry::kFolder) return ENOTDIR;
      continue;
    }
    // A part that exists by the time fs_mkdir runs counts as made.
    if (fs_mkdir(part.c_str()) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

void tool_mkdir(const Args& args, Io* io) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& path = args[i].text;
    FsStat st;
    if (fs_stat(path.c_str(), &st) == 0) {
      io->printf_to(io->err, "A subdirectory or file %s already exists.\n", path.c_str());
      continue;
    }
    int e = make_folder(path);
    if (e != 0) io->printf_to(io->err, "mkdir %s: %s\n", path.c_str(), strerror(e));
  }
  errno = 0;
}

void tool_del(const Args& args, Io* io) {
  for (size_t i = 1; i < args.size(); ++i) {
    const char* path = args[i].text.c_str();
    FsStat st;
    // lstat makes a link be deleted itself rather than its target. A pattern that matched nothing
    // arrives here as written and is reported as not found.
    if (fs_lstat(path, &st) != 0) {
      io->printf_to(io->err, "Could Not Find %s\n", path);
    } else if (st.kind == FsEntry::kFolder) {
      io->printf_to(io->err, "%s is a folder, not deleted\n", path);
    } else if (fs_unlink(path) != 0) {
      io->printf_to(io->err, "%s: %s\n", path, strerror(errno));
    }
  }
  errno = 0;
}

void list_folder(const char* folder, Io* io) {
  std::vector<std::string> names;
  if (fs_list(folder, &names) != 0) {
    io->printf_to(io->err, "dir %s: %s\n", folder, strerror(errno));
    return;
  }
  io->printf_to(io->out, "\n Directory of %s\n\n", folder);
  for (const std::string& name : names) {
    std::string full = std::string(folder) + "/" + name;
    FsStat st;
    if (fs_lstat(full.c_str(), &st) != 0) continue;
    if (st.kind == FsEntry::kFolder) {
      io->printf_to(io->out, "%-14s %s\n", "<DIR>", name.c_str());
    } else if (st.kind == FsEntry::kLink) {
      io->printf_to(io->out, "%-14s %s\n", "<LINK>", name.c_str());
    } else {
      // The size is right-aligned in 14 columns, so it lines up with the <DIR> and <LINK> markers.
      io->printf_to(io->out, "%14lld %s\n", st.size, name.c_str());
    }
  }
  io->printf_to(io->out, "%15lu entries\n", (unsigned long)names.size());
}

void tool_dir(const Args& args, Io* io) {
  // Without operands the current folder is listed. A line that holds only switches lists nothing.
  if (args.size() < 2) list_folder(".", io);
  for (size_t i = 1; i < args.size(); ++i) {
    // Switches of the original host ("/w", "/s") are not paths here.
    if (!args[i].quoted && args[i].text.size() == 2 && args[i].text[0] == '/') continue;
    list_folder(args[i].text.c_str(), io);
  }
  errno = 0;
}

void tool_cls(const Args&, Io* io) {
  if (io->out.kind == End::kConsoleOut && platform_isatty(1)) {
    // The seven bytes are the ANSI sequences for cursor home and erase display. They are sent only
    // when output is not redirected and descriptor 1 is a terminal.
    io->write_to(io->out, "\033[H\033[2J", 7);
  }
}

// Copies a file to the given end; false (errno set) when it cannot be read.
bool copy_file(const char* path, Io* io, const End& to) {
  int fd = fs_open(path, FsMode::kRead, FsKind::kBytes);
  if (fd < 0) return false;
  char buf[8192];
  for (;;) {
    long n = fs_read(fd, buf, sizeof buf);
    // End of file and a read error both end the copy, and the file still counts as copied.
    if (n <= 0) break;
    io->write_to(to, buf, (size_t)n);
  }
  fs_close(fd);
  return true;
}

bool same_as_file_end(const char* path, const End& end) {
  return end.kind == End::kFile && shell_host_same_as_fd(path, end.fd);
}

void tool_cat(const Args& args, Io* io) {
  for (size_t i = 1; i < args.size(); ++i) {
    const char* path = args[i].text.c_str();
    if (same_as_file_end(path, io->out)) continue;  // never read what is written
    if (!copy_file(path, io, io->out)) {
      io->printf_to(io->err, "cat: %s: %s\n", path, strerror(errno));
    }
  }
  errno = 0;
}

void grep_one(const char* text, const char* path, bool name_lines, Io* io) {
  std::string all;
  if (!fs_read_all(path, FsKind::kBytes, &all)) {
    io->printf_to(io->err, "grep: %s: %s\n", path, strerror(errno));
    return;
  }
  size_t start = 0;
  while (start < all.size()) {
    // Lines are split at '\n'. A last line without a line end is still searched and is printed
    // with one added. The match is plain text, and letter case matters.
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (line.find(text) != std::string::npos) {
      if (name_lines) io->printf_to(io->out, "%s:", path);
      line.push_back('\n');
      io->write_to(io->out, line.data(), line.size());
    }
    start = end + 1;
  }
}

void tool_grep(const Args& args, Io* io) {
  if (args.size() < 2) {
    io->printf_to(io->err, "grep: no text to search for\n");
    return;
  }
  // The first operand is the text and the rest are files. With more than one file, each shown line
  // gets a "path:" prefix; with no file, nothing is searched.
  size_t files = args.size() - 2;
  for (size_t i = 2; i < args.size(); ++i) {
    grep_one(args[1].text.c_str(), args[i].text.c_str(), files > 1, io);
  }
  errno = 0;
}

void tool_cacls(const Args& args, Io* io) {
  for (size_t i = 1; i < args.size(); ++i) {
    const char* path = args[i].text.c_str();
    FsStat st;
    if (fs_lstat(path, &st) != 0) {
      io->printf_to(io->err, "cacls %s: %s\n", path, strerror(errno));
      continue;
    }
    io->printf_to(io->out, "%s\n", shell_host_rights(path, st).c_str());
  }
  errno = 0;
}

void tool_can_stat(const Args& args, Io* io) {
  for (size_t i = 1; i < args.size(); ++i) {
    FsStat st;
    if (fs_stat(args[i].text.c_str(), &st) != 0) {
      io->printf_to(io->err, "can_stat %s: %s\n", args[i].text.c_str(), strerror(errno));
    }
  }
  errno = 0;
}

// A message box has no stream; its text goes to the real standard error
// whatever the line redirects.
void tool_message_script(const Args& args, Io* io) {
  const char* path = args[0].text.c_str();
  std::string all;
  if (!fs_read_all(path, FsKind::kText, &all)) {
    // A script that cannot be read gets the same message as a program not found on PATH.
    io->printf_to(io->err, "'%s' is not recognized as a program on PATH\n", path);
    errno = 0;
    return;
  }
  size_t at = 0;
  // For msgBox "Hi" the text runs from the first '"' after the word to the last '"' before the
  // line end, giving Hi and a line end. An occurrence without two quotes writes nothing. The
  // search resumes past the six letters of msgBox.
  while ((at = all.find("msgBox", at)) != std::string::npos) {
    size_t open = all.find('"', at);
    size_t eol = all.find('\n', at);
    size_t close = all.rfind('"', eol == std::string::npos ? std::string::npos : eol);
    if (open != std::string::npos && close != std::string::npos && close > open) {
      std::string text = all.substr(open + 1, close - open - 1) + "\n";
      // Console output is flushed first, so this text appears after what the tools already wrote.
      flush_console();
      platform_write_fd(2, text.data(), text.size());
    }
    at += 6;
  }
  errno = 0;
}

bool ends_with_nocase(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The tools by their command words; a word ending in ".vbs" is a
// message-box script.
struct NamedTool {
  const char* word;
  Tool run;
};
const NamedTool kTools[] = {
    {"rm", tool_rm},     {"mkdir", tool_mkdir}, {"md", tool_mkdir},       {"del", tool_del},
    {"erase", tool_del}, {"dir", tool_dir},     {"cls", tool_cls},        {"cat", tool_cat},
    {"grep", tool_grep}, {"cacls", tool_cacls}, {"can_stat", tool_can_stat}};

}  // namespace

Tool find_tool(const char* word) {
  for (const NamedTool& t : kTools) {
    if (strcasecmp(word, t.word) == 0) return t.run;
  }
  // The table is searched first, so only a word not in it can be a script. Any word ending in
  // .vbs, in any letter case, is one, and shell_is_builtin is therefore true for it too.
  return ends_with_nocase(word, ".vbs") ? tool_message_script : nullptr;
}

}  // namespace tarvo_shell

bool shell_is_builtin(const char* word) { return tarvo_shell::find_tool(word) != nullptr; }
