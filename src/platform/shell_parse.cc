// The command interpreter's line parsing: words, quotes, redirections
// and wildcards (the grammar of shell.h), and the one quoting function.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/chars.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "platform/shell_internal.h"

namespace tarvo_shell {

namespace {

using chars::is_command_space;

// Reads one word from *p; stops at an unquoted blank, '<' or '>'.
Word read_word(const char*& p) {
  // Each character gets its own wild flag, so text and wild always have the same length; expand
  // and match index both with one counter.
  Word w;
  while (*p != 0 && !is_command_space(*p) && *p != '<' && *p != '>') {
    char c = *p;
    // A quote counts only when its partner comes later in the line. abc"d e"f gives the one word
    // abcd ef, marked quoted, while a lone " stays an ordinary character. Characters inside quotes
    // are never wild.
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
  // A digit names a stream only when it is 0..2 and sits directly before the operator. This test
  // runs only at the start of a word, so in a2>x the 2 stays in the word a2 and the '>' redirects
  // standard output.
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

}  // namespace

Line parse(const char* text) {
  Line line;
  const char* p = text;
  for (;;) {
    while (is_command_space(*p)) ++p;
    if (*p == 0) break;
    // A redirection is tried before a word at every word start, so "> out" and ">out" both work
    // and may stand anywhere in the line.
    Redirection r{};
    if (read_redirection(p, &r)) {
      line.redirections.push_back(r);
      continue;
    }
    line.words.push_back(read_word(p));
  }
  return line;
}

// ------------------------------------------------------------ wildcards
namespace {
bool match(const std::string& name, const Word& w, size_t wi, size_t ni) {
  while (wi < w.text.size()) {
    if (w.wild[wi]) {
      // A wild '*' tries every split point k, from taking nothing to taking the rest of the name.
      // For "a*c" against "abc", k=1 fails and k=2 succeeds. Names beginning with '.' get no
      // special treatment.
      for (size_t k = ni; k <= name.size(); ++k) {
        if (match(name, w, wi + 1, k)) return true;
      }
      return false;
    }
    if (ni >= name.size() || name[ni] != w.text[wi]) return false;
    ++wi;
    ++ni;
  }
  return ni == name.size();
}

}  // namespace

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
  std::string folder = slash == std::string::npos ? "." : w.text.substr(0, slash == 0 ? 1 : slash);
  std::string prefix = slash == std::string::npos ? "" : w.text.substr(0, slash + 1);
  Word pattern;
  size_t from = slash == std::string::npos ? 0 : slash + 1;
  pattern.text = w.text.substr(from);
  pattern.wild.assign(w.wild.begin() + (long)from, w.wild.end());
  std::vector<std::string> names;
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
  if (out->size() == before) out->push_back(w);
}

}  // namespace tarvo_shell

// ------------------------------------------------------------ quoting
std::string shell_quote(const char* text) {
  std::string q = "'";
  for (const char* p = text; *p != 0; ++p) {
    if (*p == '\'') {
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
