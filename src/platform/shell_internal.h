// shell_internal: what the three parts of the command interpreter share:
// line parsing (shell_parse.cc), the tools carried out in this process
// (shell_tools.cc), and the carrying out of a line with its redirections
// and child processes (shell_start.cc).  Private to src/platform/.
#ifndef TARVO_PLATFORM_SHELL_INTERNAL_H_
#define TARVO_PLATFORM_SHELL_INTERNAL_H_

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/host.h"

namespace tarvo_shell {

// ------------------------------------------------------------ the line
struct Word {
  std::string text;
  std::vector<bool> wild;  // per character: an unquoted '*'
  bool quoted = false;     // some part of it was quoted
};

struct Redirection {
  int fd;         // 0, 1 or 2
  char how;       // '>' write, 'A' append, '<' read, '&' copy of dup_of
  int dup_of;
  Word target;
};

struct Line {
  std::vector<Word> words;
  std::vector<Redirection> redirections;
};

// Splits a line into words and redirections (the grammar of shell.h).
Line parse(const char* text);
// Expands a word with wildcards in its last part; other words, and words
// that match nothing, are kept as written.
void expand(const Word& w, std::vector<Word>* out);

// ------------------------------------------------------------ console
// The console writer handed down by shell_set_console (descriptor 1 until
// then), and its flush, due before anything else writes to the console.
void console_out(const char* text, size_t n);
void flush_console();

// ------------------------------------------------------------ output ends
// Where one standard stream of a command goes.
struct End {
  enum Kind { kInherit, kConsoleOut, kConsoleErr, kFile } kind;
  int fd;
};

struct Io {
  End in{End::kInherit, -1};
  End out{End::kConsoleOut, -1};
  End err{End::kConsoleErr, -1};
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
  void printf_to(const End& end, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if ((size_t)n >= sizeof buf) n = (int)sizeof buf - 1;
    write_to(end, buf, (size_t)n);
  }
  ~Io() {
    for (int fd : opened) fs_close(fd);
  }
};

// ------------------------------------------------------------ the tools
using Args = std::vector<Word>;
using Tool = void (*)(const Args& args, Io* io);
// The tool this module carries out for a command word (letter case aside),
// or null for an outside program.
Tool find_tool(const char* word);

}  // namespace tarvo_shell

#endif  // TARVO_PLATFORM_SHELL_INTERNAL_H_
