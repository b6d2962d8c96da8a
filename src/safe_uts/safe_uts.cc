// The utility object itself: construction, destruction, the text and
// number operations and the byte dump.  Files are in files.cc, commands and
// folders in commands.cc.
#include "safe_uts/safe_uts.h"

#include <cerrno>
#include <cstring>

#include "exec_ut/exec_ut.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/shell.h"
#include "safe_uts/internal.h"

namespace safe_uts_internal {

void copy_path(char* out, const char* path) {
  SAFE_NEED(path != nullptr);
  size_t n = strlen(path);
  if (n > kMaxPath) {
    exut.dump_text("path", path);
    exut.append_msg("System: path longer than %zu characters", kMaxPath);
    TARVO_RAISE(kUnit);
  }
  memcpy(out, path, n + 1);
  exut.replace_char(out, '\\', '/');
}

const char* current_folder() {
  static char cwd[4096];
  if (!fs_getcwd(cwd, sizeof cwd)) strcpy(cwd, "?");
  return cwd;
}

}  // namespace safe_uts_internal

using namespace safe_uts_internal;

int show_commands_flag = 0;

// Constructed right after exut (priority 101) and destroyed right before it.
safe_uts safe_ut __attribute__((init_priority(102)));

namespace {
const char kHint[] =
    "MS Explorer may be in a folder already deleted,\n"
    "or you may not have enough permissions (see the ACL above),\n"
    "or the file may be locked by another application, e.g. Adobe Reader";
}  // namespace

safe_uts::safe_uts() : hint_text_(kHint) {
  // The tools of the command interpreter write their standard output
  // through the one console writer.  POSIX has no drive letters, so the
  // scratch drive letter stays none.
  shell_set_console(con_write, con_flush);
}

safe_uts::~safe_uts() {
  ++nesting_;
  if (errno != 0) {
    exut.dump_long("errno", errno);
    errno = 0;
  }
  if (nesting_ > 1) {
    con_printf("\nError in ~safe_uts(), exit\n");
    con_flush();
    // Calling exit() from inside the exit handlers is undefined.
    platform_exit_now(1);
  }
  --nesting_;
  try {
    // The scratch base goes only when this run made it: a folder of that
    // name that was there before is someone else's.
    const char* base = exut.scratch_base();
    if (base[0] != 0) {
      std::string own = own_path(base);
      if (platform_is_scratch(own.c_str(), ScratchKind::kFolder)) {
        ok_remove(base);
        platform_unregister_scratch(own.c_str());
      }
    }
    errno = 0;
    gather_captures();
  } catch (char*) {
    // The fatal block is printed; a destructor cannot pass the raise on.
    con_flush();
    platform_exit_now(1);
  }
}

// ---------------------------------------------------------------- text

const char* safe_uts::ok_find(const char* pattern, const char* text) {
  if (*pattern == 0) return text;
  return strstr(text, pattern);
}

const char* safe_uts::ok_in(char c, const char* text) {
  SAFE_NEED(text != nullptr);
  return strchr(text, c);
}

const char* safe_uts::ok_last(const char* text, char c) {
  SAFE_NEED(text != nullptr);
  const char* at = strrchr(text, c);  // the terminator itself for c == 0
  return at != nullptr ? at : text;
}

const char* safe_uts::ok_after_last(const char* text, const char* pattern) {
  SAFE_NEED(text != nullptr && pattern != nullptr);
  size_t n = strlen(pattern);
  if (n == 0) return text;
  const char* after = text;
  for (const char* at = strstr(text, pattern); at != nullptr; at = strstr(at + 1, pattern)) {
    after = at + n;
  }
  return after;
}

char safe_uts::ok_upper(char c) {
  unsigned char u = (unsigned char)c;
  if (u >= 'a' && u <= 'z') return (char)(u - 'a' + 'A');
  switch (u) {  // the German letters of code page 437
    case 0x94: return (char)0x99;  // ö
    case 0x84: return (char)0x8E;  // ä
    case 0x81: return (char)0x9A;  // ü
    default: return c;
  }
}

const char* safe_uts::ok_getenv(const char* name) {
  static const char kEmpty[] = "";
  if (name == nullptr) {
    exut.ErrNo(509, kUnit, __LINE__);
    return kEmpty;
  }
  for (const char* p = name; *p != 0; ++p) {
    if (!is_name_char((unsigned char)*p)) {
      snprintf(exut.command(), exec_ut::kCommandSize, "name = (%s)\n", name);
      exut.report_error(exut.command());
      TARVO_RAISE(kUnit);
    }
  }
  const char* value = platform_getenv(name);
  return value != nullptr ? value : kEmpty;
}

namespace {

// How a path's '%' is read.
enum class Percent {
  kLetters,   // expand_env: "%NAME" and "%NAME%", the letters only
  kComplete,  // expand_root: only a complete "%NAME%"
  kKept,      // never: the text is taken as it is
};

bool is_reference_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Copies `source` into `target` (kMaxPath + 1 bytes) with its references
// expanded as `percent` reads them.
void expand(char* target, const char* source, Percent percent) {
  errno = 0;
  size_t k = 0;
  // A result of kMaxPath characters or more is refused; the check also runs
  // before each character, so that the target's 501 bytes never overflow.
  auto refuse_full = [&](int line) {
    if (k < kMaxPath) return;
    target[k] = 0;
    exut.dump_long("k", (long)k);
    exut.dump_text("one", source);
    exut.dump_text("two", target);
    exut.explain("the path \"%.60s...\" is too long: at most %zu characters are taken", source,
                 (size_t)kMaxPath - 1);
    exut.throw_error(line, kUnit);
  };
  auto put = [&](char c) {
    refuse_full(__LINE__);
    target[k++] = c;
  };
  auto put_value = [&](const char* name, size_t n) {
    char copy[kMaxPath + 1];
    memcpy(copy, name, n);
    copy[n] = 0;
    for (const char* v = safe_ut.ok_getenv(copy); *v != 0; ++v) put(*v);
  };
  const char* p = source;
  while (*p != 0) {
    if (*p != '%' || percent == Percent::kKept) {
      put(*p++);
      continue;
    }
    ++p;
    if (percent == Percent::kComplete) {
      size_t n = 0;
      while (is_reference_char(p[n])) ++n;
      if (n == 0 || p[n] != '%' || n > kMaxPath) {
        put('%');  // begins no reference: an ordinary character
        continue;
      }
      put_value(p, n);
      p += n + 1;
      continue;
    }
    size_t run = 0;
    while (p[run] != 0 && safe_uts::is_name_char((unsigned char)p[run])) ++run;
    if (run > kMaxPath) {
      exut.dump_text("one", source);
      TARVO_RAISE(kUnit);
    }
    size_t letters = 0;
    while (letters < run && ((p[letters] >= 'a' && p[letters] <= 'z') ||
                             (p[letters] >= 'A' && p[letters] <= 'Z'))) {
      ++letters;
    }
    if (letters == 0) {
      // "%1x" gives "x": the '%' and the character after it are left out.
      // A '%' at the very end is left out alone.
      if (*p != 0) ++p;
      continue;
    }
    put_value(p, letters);
    p += letters;
    if (*p == '%') ++p;
  }
  refuse_full(__LINE__);
  target[k] = 0;
  errno = 0;
}

}  // namespace

void safe_uts::expand_env(char* target, const char* source) {
  expand(target, source, Percent::kLetters);
}

std::string safe_uts::expand_root(const char* text) {
  SAFE_NEED(text != nullptr);
  char root[kMaxPath + 1];
  expand(root, text, Percent::kComplete);
  exut.replace_char(root, '\\', '/');
  return root;
}

void safe_uts::set_code_root(const char* expanded) { code_root_ = expanded ? expanded : ""; }

bool safe_uts::in_code_root(const char* path) const {
  const size_t n = code_root_.size();
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = path[i] == '\\' ? '/' : path[i];
    if (c != code_root_[i]) return false;
  }
  return path[n] == 0 || path[n] == '/' || path[n] == '\\' || code_root_.back() == '/';
}

void safe_uts::expand_path(char* target, const char* source) {
  expand(target, source, in_code_root(source) ? Percent::kKept : Percent::kLetters);
  exut.replace_char(target, '\\', '/');
}

int32_t safe_uts::ok_long(const char* text, const char* file, int line) {
  SAFE_NEED(text != nullptr);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\n' || *p == '\r') return 0;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  while (*p == '0') ++p;
  if (*p < '0' || *p > '9') return 0;
  size_t digits = 0;
  while (p[digits] >= '0' && p[digits] <= '9') ++digits;
  if (digits > 10) {
    exut.dump_text("str", text);
    exut.dump_long("2147483647", 2147483647L);
    exut.dump_text("File", file);
    exut.dump_long("Line", line);
    TARVO_RAISE(kUnit);
  }
  uint32_t value = 0;
  for (size_t i = 0; i < digits; ++i) value = value * 10u + (uint32_t)(p[i] - '0');
  // Ten-digit values above the bound wrap, as callers have always seen.
  return negative ? (int32_t)(0u - value) : (int32_t)value;
}

// ---------------------------------------------------------------- dump

void safe_uts::show_bytes(const char* caption, const void* bytes, unsigned count) {
  SAFE_NEED(caption != nullptr && bytes != nullptr);
  if (count == 0) count = 11;
  if (count > 3000) count = 3000;
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  if (caption[0] == '?') {
    con_puts("\n?");
    for (unsigned i = 0; i < count; ++i) con_printf("/%u", (unsigned)b[i]);
    con_puts("\n|");
  }
  char copy[3001];
  for (unsigned i = 0; i < count; ++i) copy[i] = b[i] == 0 ? '?' : (char)b[i];
  copy[count] = 0;
  con_printf("\n%s = ...[%s]... call_nr %i\n", caption, copy, (int)call_nr);
  con_flush();
  ++show_calls_;
  if ((show_calls_ - 1) % 32 == 0) {
    FILE* f = ok_new_file("x_show");
    char text[64];
    int n = snprintf(text, sizeof text, "showStr %ld", show_calls_);
    ok_fwrite(f, text, n);
    ok_fclose(f, __FILE__, __LINE__);
  }
}
