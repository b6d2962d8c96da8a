/*
 * Runs one command line of a small shell. parse splits the text into words, keeping quoting and
 * marking each unquoted '*', and into redirections; apply opens the redirection targets into an Io
 * that says where each standard stream goes; expand replaces wildcard words with matching folder
 * names. shell_run then hands the first word to a built-in tool or to run_program, which finds the
 * program and starts it with the Io's descriptors. Console output passes through an optional hook
 * set by shell_set_console, and each write to standard error, and each child start, flushes that
 * hook first so the outputs keep their order.
 */
#include "platform/shell.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <string>
#include <vector>

#include "platform/chars.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/shell_host.h"

namespace {

// ------------------------------------------------------------ console hook
void (*console_write)(const char*, size_t) = nullptr;
// Called before each write to descriptor 2 and before a child starts, so that text still held by
// the hook comes out first.
void (*console_flush)() = nullptr;

// Without a hook, text goes straight to descriptor 1.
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

// ------------------------------------------------------------ words
struct Word {
  std::string text;
  // Kept the same length as text by every code path that builds a Word, so wild[i] belongs to
  // text[i].
  std::vector<bool> wild;  // per character: an unquoted '*'
  // A quoted word is never taken for an rm option, and spawn gives a quoted word that starts with
  // '-' a "./" in front.
  bool quoted = false;     // some part of it was quoted
};

struct Redirection {
  int fd;         // 0, 1 or 2
  char how;       // '>' write, 'A' append, '<' read, '&' copy of dup_of
  // Read only when how is '&'; parse zero-initialises the Redirection, so it is 0 otherwise.
  int dup_of;
  Word target;
};

struct Line {
  std::vector<Word> words;
  std::vector<Redirection> redirections;
};

using chars::is_command_space;

// Reads one word from *p; stops at an unquoted blank, '<' or '>'.
Word read_word(const char*& p) {
  Word w;
  // A quote with no matching close is kept as an ordinary character; a closed quote may hold
  // blanks, '<' and '>'. Example: a"b c"d gives one word "ab cd" with quoted set.
  while (*p != 0 && !is_command_space(*p) && *p != '<' && *p != '>') {
    char c = *p;
    if (c == '\'' || c == '"') {
      const char* close = strchr(p + 1, c);
      if (close != nullptr) {
        for (const char* q = p + 1; q < close; ++q) {
          w.text.push_back(*q);
          w.wild.push_back(false);
        }
        w.quoted = true;
        p = close + 1;
        continue;
      }
    }
    w.text.push_back(c);
    w.wild.push_back(c == '*');
    ++p;
  }
  return w;
}

// Recognises a redirection operator at p; fills r and advances p.
bool read_redirection(const char*& p, Redirection* r) {
  const char* q = p;
  int fd = -1;
  // A digit names the stream only at the start of a token and directly before the operator. In
  // "a2>b" the word is "a2" and the redirection is of stream 1; "3>x" gives the word "3" and a
  // redirection of stream 1.
  if (*q >= '0' && *q <= '2' && (q[1] == '>' || q[1] == '<')) {
    fd = *q - '0';
    ++q;
  }
  if (*q == '<') {
    r->fd = fd < 0 ? 0 : fd;
    r->how = '<';
    ++q;
  } else if (*q == '>') {
    r->fd = fd < 0 ? 1 : fd;
    r->how = '>';
    ++q;
    if (*q == '>') {
      r->how = 'A';
      ++q;
    } else if (*q == '&' && q[1] >= '0' && q[1] <= '2') {
      r->how = '&';
      r->dup_of = q[1] - '0';
      p = q + 2;
      return true;
    }
  } else {
    return false;
  }
  while (is_command_space(*q)) ++q;
  r->target = read_word(q);
  p = q;
  return true;
}

Line parse(const char* text) {
  Line line;
  const char* p = text;
  for (;;) {
    while (is_command_space(*p)) ++p;
    if (*p == 0) break;
    Redirection r{};
    // Redirections may stand anywhere among the words; they are collected apart and keep their
    // order.
    if (read_redirection(p, &r)) {
      line.redirections.push_back(r);
      continue;
    }
    line.words.push_back(read_word(p));
  }
  return line;
}

// ------------------------------------------------------------ wildcards
bool match(const std::string& name, const Word& w, size_t wi, size_t ni) {
  // Backtracking: an unquoted '*' tries every split of the rest of the name, the empty one
  // included. Example: "*.cs" against "a.cs" fails for k=0 and matches ".cs" at k=1.
  while (wi < w.text.size()) {
    if (w.wild[wi]) {
      for (size_t k = ni; k <= name.size(); ++k) {
        if (match(name, w, wi + 1, k)) return true;
      }
      return false;
    }
    if (ni >= name.size() || name[ni] != w.text[wi]) return false;
    ++wi;
    ++ni;
  }
  // The whole name must be used up, so "a*" does not match inside "ba".
  return ni == name.size();
}

// Expands a word with wildcards in its last part; other words, and words
// that match nothing, are kept as written.
void expand(const Word& w, std::vector<Word>* out) {
  size_t first_wild = w.text.size();
  for (size_t i = 0; i < w.text.size(); ++i) {
    if (w.wild[i]) {
      first_wild = i;
      break;
    }
  }
  if (first_wild == w.text.size() || w.text.find('/', first_wild) != std::string::npos) {
    out->push_back(w);
    return;
  }
  size_t slash = w.text.rfind('/', first_wild);
  // A slash at position 0 lists the root: "/x*" lists "/" and keeps the prefix "/".
  std::string folder = slash == std::string::npos ? "." : w.text.substr(0, slash == 0 ? 1 : slash);
  std::string prefix = slash == std::string::npos ? "" : w.text.substr(0, slash + 1);
  Word pattern;
  size_t from = slash == std::string::npos ? 0 : slash + 1;
  pattern.text = w.text.substr(from);
  pattern.wild.assign(w.wild.begin() + (long)from, w.wild.end());
  std::vector<std::string> names;
  // The listing must not change the errno that the caller sees.
  int saved = errno;
  fs_list(folder.c_str(), &names);
  errno = saved;
  size_t before = out->size();
  for (const std::string& name : names) {
    if (!match(name, pattern, 0, 0)) continue;
    Word m;
    m.text = prefix + name;
    m.wild.assign(m.text.size(), false);
    m.quoted = true;  // a name from the folder is never an option
    out->push_back(m);
  }
  // When nothing matches, the original word, with its wildcard marks, goes on as the argument.
  if (out->size() == before) out->push_back(w);
}

// ------------------------------------------------------------ output ends
// Where one standard stream of a command goes.
struct End {
  // kInherit is the default for input only; write_to drops text sent to it, and spawn passes -1
  // for it.
  enum Kind { kInherit, kConsoleOut, kConsoleErr, kFile } kind;
  int fd;
};

struct Io {
  End in{End::kInherit, -1};
  End out{End::kConsoleOut, -1};
  End err{End::kConsoleErr, -1};
  // Descriptors opened by apply, closed when the Io ends. A "&" copy shares the descriptor and
  // adds no entry, so each descriptor is closed once.
  std::vector<int> opened;

  void write_to(const End& end, const char* text, size_t n) {
    switch (end.kind) {
      case End::kConsoleOut:
        console_out(text, n);
        break;
      case End::kConsoleErr:
        flush_console();
        platform_write_fd(2, text, n);
        break;
      case End::kFile:
        fs_write(end.fd, text, (long)n);
        break;
      case End::kInherit:
        break;
    }
  }
  // The format indices are 3 and 4 because the implicit this is argument 1. Text longer than 2047
  // bytes is cut.
  void printf_to(const End& end, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the length it would have written; clamp it to what the buffer holds.
    if ((size_t)n >= sizeof buf) n = (int)sizeof buf - 1;
    write_to(end, buf, (size_t)n);
  }
  ~Io() {
    for (int fd : opened) fs_close(fd);
  }
};

// Any number other than 0 or 1 maps to the error end; read_redirection produces only 0 to 2.
End* end_of(Io* io, int fd) { return fd == 0 ? &io->in : fd == 1 ? &io->out : &io->err; }

// Applies the redirections left to right.  False when a target cannot be
// opened; the command is then not carried out (as the original host does).
bool apply(const Line& line, Io* io) {
  // Order matters: ">out 2>&1" sends both streams to out, while "2>&1 >out" leaves errors on the
  // console, since the copy takes the end as it stands then.
  for (const Redirection& r : line.redirections) {
    End* end = end_of(io, r.fd);
    if (r.how == '&') {
      *end = *end_of(io, r.dup_of);
      continue;
    }
    const char* target = r.target.text.c_str();
    // "NUL", in any letter case, opens the host's null device on every host.
    if (strcasecmp(target, "NUL") == 0) target = shell_host_null_device();
    // An empty target, as in a line ending in ">" or in '>""', is refused with the host's message.
    if (*target == 0) {
      io->printf_to(io->err, "The syntax of the command is incorrect.\n");
      return false;
    }
    int fd = fs_open(target, r.how == '<' ? 'r' : r.how == 'A' ? 'A' : 'w', 'B');
    if (fd < 0) {
      io->printf_to(io->err, "%s: %s\n", r.target.text.c_str(), strerror(errno));
      // Later redirections are not tried; targets already opened are closed by ~Io.
      return false;
    }
    io->opened.push_back(fd);
    *end = End{End::kFile, fd};
  }
  return true;
}

// ------------------------------------------------------------ the tools
using Args = std::vector<Word>;

void tool_rm(const Args& args, Io* io) {
  // Option parsing stops at "--" or at the first operand; any "-x" after that is a path.
  bool recursive = false, force = false, options = true;
  for (size_t i = 1; i < args.size(); ++i) {
    const Word& w = args[i];
    if (options && !w.quoted && w.text == "--") {
      options = false;
      continue;
    }
    // A lone "-" is a path. In a word with unknown letters the known letters still take effect,
    // and the word is not removed.
    if (options && !w.quoted && w.text.size() > 1 && w.text[0] == '-') {
      bool known = true;
      for (size_t k = 1; k < w.text.size(); ++k) {
        char c = w.text[k];
        if (c == 'r' || c == 'R') {
          recursive = true;
        } else if (c == 'f') {
          force = true;
        } else {
          known = false;
        }
      }
      if (!known) io->printf_to(io->err, "rm: invalid option -- '%s'\n", w.text.c_str());
      continue;
    }
    options = false;
    const char* path = w.text.c_str();
    if (fs_is_dot_or_root(path)) {
      io->printf_to(io->err, "rm: refusing to remove '%s'\n", path);
      continue;
    }
    FsStat st;
    // lstat, so a link is removed itself and never followed into its folder.
    if (fs_lstat(path, &st) != 0) {
      // -f hides only the errors of a path that does not exist.
      if (!(force && fs_missing(errno))) {
        io->printf_to(io->err, "rm: cannot remove '%s': %s\n", path, strerror(errno));
      }
      continue;
    }
    if (st.kind == 'd' && !recursive) {
      io->printf_to(io->err, "rm: cannot remove '%s': Is a directory\n", path);
      continue;
    }
    if ((st.kind == 'd' ? fs_remove_tree(path) : fs_unlink(path)) != 0) {
      io->printf_to(io->err, "rm: cannot remove '%s': %s\n", path, strerror(errno));
    }
  }
  // Errors were reported as text; errno is cleared so that shell_run sees success.
  errno = 0;
}

// Makes a folder with its missing parents; 0 or an errno value.
int make_folder(const std::string& path) {
  std::string p = path;
  // Tries each prefix that ends before a '/', then the whole path. Example: "a/b/c" tries "a",
  // "a/b", "a/b/c". Starting at 1 skips the lone "/" of an absolute path.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    std::string part = p.substr(0, i);
    FsStat st;
    if (fs_stat(part.c_str(), &st) == 0) {
      if (st.kind != 'd') return ENOTDIR;
      continue;
    }
    // A folder that appears between the check and the call does not count as an error.
    if (fs_mkdir(part.c_str()) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

void tool_mkdir(const Args& args, Io* io) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& path = args[i].text;
    FsStat st;
    // An existing path is reported and left alone; its parents are not touched.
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
    // A folder is refused; a link is deleted itself.
    if (fs_lstat(path, &st) != 0) {
      io->printf_to(io->err, "Could Not Find %s\n", path);
    } else if (st.kind == 'd') {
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
    // The total printed after the list counts every name fs_list returned, including any whose
    // lstat failed and was not printed.
    std::string full = std::string(folder) + "/" + name;
    FsStat st;
    if (fs_lstat(full.c_str(), &st) != 0) continue;
    if (st.kind == 'd') {
      io->printf_to(io->out, "%-14s %s\n", "<DIR>", name.c_str());
    } else if (st.kind == 'l') {
      io->printf_to(io->out, "%-14s %s\n", "<LINK>", name.c_str());
    } else {
      io->printf_to(io->out, "%14lld %s\n", st.size, name.c_str());
    }
  }
  io->printf_to(io->out, "%15lu entries\n", (unsigned long)names.size());
}

void tool_dir(const Args& args, Io* io) {
  if (args.size() < 2) list_folder(".", io);
  for (size_t i = 1; i < args.size(); ++i) {
    // Switches of the original host ("/w", "/s") are not paths here.
    if (!args[i].quoted && args[i].text.size() == 2 && args[i].text[0] == '/') continue;
    list_folder(args[i].text.c_str(), io);
  }
  errno = 0;
}

void tool_cls(Io* io) {
  if (io->out.kind == End::kConsoleOut && platform_isatty(1)) {
    // Home the cursor and clear the screen. Output that is redirected, or that goes to something
    // other than a terminal, receives nothing.
    io->write_to(io->out, "\033[H\033[2J", 7);
  }
}

// Copies a file to the given end; false (errno set) when it cannot be read.
bool copy_file(const char* path, Io* io, const End& to) {
  int fd = fs_open(path, 'r', 'B');
  if (fd < 0) return false;
  char buf[8192];
  for (;;) {
    long n = fs_read(fd, buf, sizeof buf);
    // Stops at the end or at a read error; a partly copied file still counts as read.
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
    // Example: "cat a b >> a" skips a, which would otherwise go on reading its own appended
    // output.
    if (same_as_file_end(path, io->out)) continue;  // never read what is written
    if (!copy_file(path, io, io->out)) {
      io->printf_to(io->err, "cat: %s: %s\n", path, strerror(errno));
    }
  }
  errno = 0;
}

void grep_one(const char* text, const char* path, bool name_lines, Io* io) {
  std::string all;
  if (!fs_read_all(path, 'B', &all)) {
    io->printf_to(io->err, "grep: %s: %s\n", path, strerror(errno));
    return;
  }
  size_t start = 0;
  while (start < all.size()) {
    // Lines are split on '\n' only, so a '\r' stays in the line. A last line with no newline gets
    // one, and an empty search text matches every line.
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
  // File names go in front of matching lines only when more than one file is searched; with no
  // file given, nothing is read.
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
  // A script that cannot be read is reported as an unknown program.
  if (!fs_read_all(path, 't', &all)) {
    io->printf_to(io->err, "'%s' is not recognized as a program on PATH\n", path);
    errno = 0;
    return;
  }
  size_t at = 0;
  while ((at = all.find("msgBox", at)) != std::string::npos) {
    size_t open = all.find('"', at);
    size_t eol = all.find('\n', at);
    // The text runs from the first quote after msgBox to the last quote on that line, or in the
    // whole text when there is no newline. Example: msgBox "Hi", "T" gives Hi", "T.
    size_t close = all.rfind('"', eol == std::string::npos ? std::string::npos : eol);
    if (open != std::string::npos && close != std::string::npos && close > open) {
      std::string text = all.substr(open + 1, close - open - 1) + "\n";
      flush_console();
      platform_write_fd(2, text.data(), text.size());
    }
    // Step past the six letters of "msgBox", so the search moves on to later calls.
    at += 6;
  }
  errno = 0;
}

bool ends_with_nocase(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Declared here for run_program; it is defined in the anonymous namespace at the end.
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
  // Descriptors for standard input, output and error in that order: 1 and 2 for the console ends,
  // the opened file for a redirection, -1 for an inherited end.
  const int fds[3] = {source(io->in), source(io->out), source(io->err)};
  flush_console();
  std::string problem;
  int rc = shell_host_start(program, texts, fds, &problem);
  // A problem is reported only when the start returned 0.
  if (rc == 0 && !problem.empty()) {
    io->printf_to(io->err, "%s: %s\n", args[0].text.c_str(), problem.c_str());
  }
  return rc;
}

int run_program(const Args& args, Io* io) {
  const std::string& name = args[0].text;
  char path[4096];
  bool found = false;
  // A name with a folder part is run as given, after checking only that it can be run. Otherwise
  // each of the host's file names for it is looked up on PATH, and the first one found wins.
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
    // An unknown program is reported and the line still returns 0.
    return 0;
  }
  return spawn(path, args, io);
}

}  // namespace

// ------------------------------------------------------------ public
std::string shell_quote(const char* text) {
  std::string q = "'";
  for (const char* p = text; *p != 0; ++p) {
    if (*p == '\'') {
      // Example: it's becomes 'it'"'"'s'.
      q += "'\"'\"'";  // close, a double-quoted quote, open again
    } else {
      q.push_back(*p);
    }
  }
  q.push_back('\'');
  return q;
}

bool shell_quote_to(char* out, size_t capacity, const char* text) {
  std::string q = shell_quote(text);
  // The check leaves room for the terminator; on failure out holds an empty string when it has any
  // room.
  if (q.size() >= capacity) {
    if (capacity > 0) out[0] = 0;
    return false;
  }
  memcpy(out, q.c_str(), q.size() + 1);
  return true;
}

long shell_find_unquoted(const char* line, char c, bool last) {
  long found = -1;
  for (const char* p = line; *p != 0; ++p) {
    // Quoted spans are skipped; a quote with no close counts as an ordinary character. Example: in
    // a ">" > b, a search for '>' returns 6, the unquoted one.
    if (*p == '\'' || *p == '"') {
      const char* close = strchr(p + 1, *p);
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    if (*p == c) {
      found = (long)(p - line);
      if (!last) break;
    }
  }
  return found;
}

// Null pointers bring back direct writes to descriptor 1 and drop the flush.
void shell_set_console(void (*write)(const char*, size_t), void (*flush)()) {
  console_write = write;
  console_flush = flush;
}

bool shell_is_builtin(const char* word) {
  static const char* const kWords[] = {"rm",  "mkdir", "md",   "del",   "erase",   "dir",
                                       "cls", "cat",   "grep", "cacls", "can_stat"};
  for (const char* w : kWords) {
    if (strcasecmp(word, w) == 0) return true;
  }
  // Any word ending in .vbs, in any letter case, is run here as a message script.
  return ends_with_nocase(word, ".vbs");
}

int shell_run(const char* text) {
  int saved = errno;
  Line line = parse(text);
  Io io;
  // When a redirection fails, no command runs, and the line still returns 0.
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
    // Only the arguments change, never the command word or the redirection targets. The change
    // comes before expansion, so "src\*.cs" is expanded in "src/".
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
  std::string first = args[0].text;
  // Dispatch ignores letter case, so "RM" runs rm. The cast keeps tolower defined for bytes above
  // 127.
  for (char& c : first) c = (char)tolower((unsigned char)c);
  int rc = 0;
  if (first == "rm") {
    tool_rm(args, &io);
  } else if (first == "mkdir" || first == "md") {
    tool_mkdir(args, &io);
  } else if (first == "del" || first == "erase") {
    tool_del(args, &io);
  } else if (first == "dir") {
    tool_dir(args, &io);
  } else if (first == "cls") {
    tool_cls(&io);
  } else if (first == "cat") {
    tool_cat(args, &io);
  } else if (first == "grep") {
    tool_grep(args, &io);
  } else if (first == "cacls") {
    tool_cacls(args, &io);
  } else if (first == "can_stat") {
    tool_can_stat(args, &io);
  } else if (ends_with_nocase(first, ".vbs")) {
    tool_message_script(args, &io);
  } else {
    rc = run_program(args, &io);
  }
  // A built-in, or a child that returns 0, leaves errno at 0.
  if (rc == 0) errno = 0;
  return rc;
}

bool shell_find(const char* name, bool executable, char* out, size_t capacity) {
  return find_file(name, executable, true, out, capacity);
}

namespace {
bool find_file(const char* name, bool executable, bool with_cwd, char* out, size_t capacity) {
  if (name == nullptr || *name == 0) return false;
  int saved = errno;
  auto usable = [&](const std::string& path) {
    FsStat st;
    if (fs_stat(path.c_str(), &st) != 0 || st.kind != 'f') return false;
    return !executable || shell_host_can_run(path.c_str());
  };
  std::string found;
  char cwd[4096];
  // Only shell_find searches the current folder first; run_program passes false.
  if (with_cwd && fs_getcwd(cwd, sizeof cwd) && usable(std::string(cwd) + "/" + name)) {
    found = std::string(cwd) + "/" + name;
  }
  const char* path = platform_getenv("PATH");
  // A name that has a folder part is never searched on PATH.
  if (found.empty() && path != nullptr && !shell_host_names_folder(name)) {
    const char* p = path;
    for (;;) {
      // The list separator depends on the host.
      const char* colon = strchr(p, shell_host_path_list_separator());
      size_t len = colon ? (size_t)(colon - p) : strlen(p);
      // An empty entry of PATH means the current folder.
      std::string candidate = len == 0 ? std::string(".") : std::string(p, len);
      candidate.push_back('/');
      candidate.append(name);
      if (usable(candidate)) {
        found = candidate;
        break;
      }
      if (colon == nullptr) break;
      p = colon + 1;
    }
  }
  errno = saved;
  // A path found but too long for out counts as not found; errno is as before the call in every
  // case.
  if (found.empty() || found.size() >= capacity) return false;
  memcpy(out, found.c_str(), found.size() + 1);
  return true;
}
}  // namespace

void shell_wait_key() {
  // Waits only when standard input is a terminal; otherwise it returns at once.
  if (!platform_isatty(0)) return;
  flush_console();
  shell_host_wait_key();
}
