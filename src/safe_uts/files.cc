// Guarded streams and descriptors: kinds and lengths of files, opening,
// closing, reading and writing, and fixed-size records.
#include <cerrno>
#include <cstring>

#include "exec_ut/exec_ut.h"
#include "platform/chars.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/shell.h"
#include "safe_uts/internal.h"
#include "safe_uts/safe_uts.h"

using namespace safe_uts_internal;

namespace {

// Returns true when tail ends text, so an empty tail always matches; the length test comes first,
// so a text shorter than tail returns false before the pointer text + a - b could fall in front of
// text, e.g. "a.pdf" against ".pdf" gives a=5, b=4 and compares from "a.pdf"+1.
bool ends_with(const char* text, const char* tail) {
  size_t a = strlen(text), b = strlen(tail);
  return a >= b && strcmp(text + a - b, tail) == 0;
}

// Runs one of the interpreter's own tools on a path, the path quoted so
// that nothing in it is read as part of the command.
void run_tool_on(const char* tool, const char* path) {
  std::string line = std::string(tool) + " " + safe_uts::ok_quote(path);
  shell_run(line.c_str());
}

}  // namespace

// Classifies a path as 'd' (folder), 'f' (file) or 'n' (nothing there). Only a failing stat that
// does not mean "missing" raises, after the ACL and the working folder are printed; every return
// leaves errno at 0.
char safe_uts::ok_is_a(const char* path) {
  char copy[kPathBuffer];
  copy_path(copy, path);
  size_t n = strlen(copy);
  while (n > 0 && copy[n - 1] == '/') copy[--n] = 0;
  if (n == 0) return 'd';  // the current folder or the root
  // Names starting with ':' or a blank are reported missing without asking the file system.
  if (copy[0] == ':' || copy[0] == ' ') return 'n';
  errno = 0;
  FsStat st;
  if (fs_stat(copy, &st) != 0) {
    // The error is kept at once, because the printing and the tool run below may overwrite errno.
    int err = errno;
    if (fs_missing(err)) {
      errno = 0;
      return 'n';
    }
    // A .pdf that cannot be looked at for a reason other than absence still counts as a file, so
    // no report is made for it.
    if (ends_with(copy, ".pdf")) {
      errno = 0;
      return 'f';
    }
    con_printf("\nACL at %s:\n", copy);
    snprintf(exut.command(), exec_ut::kCommandSize, "cacls %s", ok_quote(copy).c_str());
    ok_system(exut.command());
    const char* cwd = current_folder();
    con_printf("stat( %s ) does not return a result (errno %i):\ncurrDir = %s\n%s", copy, err,
               cwd, hint_text_);
    exut.append_msg("System: stat( %s ) does not return a result (errno %i):\ncurrDir = %s\n%s",
                    copy, err, cwd, hint_text_);
    explain_failure("cannot look at", copy, err);
    // errno is put back before raising so the handler sees stat's own error, not one left by the
    // diagnostics.
    errno = err;
    TARVO_RAISE(kUnit);
  }
  errno = 0;
  // Any kind other than kFolder is answered with 'f'.
  return st.kind == FsEntry::kFolder ? 'd' : 'f';
}

// Never raises: a failing stat simply gives false, and errno is cleared either way.
bool safe_uts::ok_is_regular(const char* path) {
  char copy[kPathBuffer];
  copy_path(copy, path);
  FsStat st;
  bool regular = fs_stat(copy, &st) == 0 && st.kind == FsEntry::kFile;
  errno = 0;
  return regular;
}

// Returns 1 or 0; an empty path counts as existing without any stat. Only a stat error other than
// "missing" is reported and raised.
int safe_uts::ok_exists(const char* path) {
  SAFE_NEED(path != nullptr);
  if (*path == 0) return 1;
  char copy[kPathBuffer];
  copy_path(copy, path);
  errno = 0;
  FsStat st;
  if (fs_stat(copy, &st) == 0) return 1;
  if (fs_missing(errno)) {
    errno = 0;
    return 0;
  }
  snprintf(exut.command(), exec_ut::kCommandSize, "errno %i: file( %s )", errno, path);
  int err = errno;
  exut.report_error(exut.command());
  errno = err;
  TARVO_RAISE(kUnit);
}

// On success the stream is recorded by note_open, so later write and close failures can name the
// file through name_of.
FILE* safe_uts::ok_fopen(const char* name, const char* mode) {
  SAFE_NEED(mode != nullptr && name != nullptr && *name != 0);
  char copy[kPathBuffer];
  copy_path(copy, name);
  FILE* f = fs_fopen(copy, mode);
  if (f != nullptr) {
    note_open(f, copy);
    errno = 0;
    return f;
  }
  // The search starts after the first character, so "/x" yields no folder and no retry, while
  // "/a/b" retries after looking at "/a".
  const char* slash = strrchr(copy + 1, '/');
  if (slash != nullptr) {
    // The folder is looked at once (a sleeping network share wakes up),
    // then the open is tried again.
    std::string folder(copy, (size_t)(slash - copy));
    run_tool_on("can_stat", folder.c_str());
    f = fs_fopen(copy, mode);
    if (f != nullptr) {
      note_open(f, copy);
      errno = 0;
      return f;
    }
  }
  // From here the open has failed twice; the cases are told apart in order: a folder, a wildcard,
  // then a full report with the ACL.
  exut.dump_text("fN", name);
  // errno is kept here because ok_is_a clears it on success.
  int kept = errno;
  errno = 0;
  if (ok_is_a(name) == 'd') {
    exut.append_msg("User: Cannot open dir %s as a file.", copy);
    TARVO_RAISE(kUnit);
  }
  if (strchr(copy, '*') != nullptr) {
    exut.append_msg("User: Not a path: %s", copy);
    TARVO_RAISE(kUnit);
  }
  con_printf("\nACL at %s:\n", copy);
  // Without a slash the file would sit in the current folder, so "." is the folder looked at.
  std::string folder = slash != nullptr ? std::string(copy, (size_t)(slash - copy)) : ".";
  exut.dump_long("( safe_ut.ok_is_a( xx ) == 'd' )", ok_is_a(folder.c_str()) == 'd');
  run_tool_on("cacls", copy);
  con_printf("\n|\nend of ACL at %s", copy);
  con_flush();
  errno = kept;
  const char* cwd = current_folder();
  // errno is set again after current_folder so the message and explanation carry the open's error.
  errno = kept;
  exut.append_msg("User: f = %p: cannot fopen %s %s (errno = %i)\ncurrDir = %s\n%s",
                  (void*)nullptr, mode, copy, kept, cwd, hint_text_);
  // Only the first mode letter decides the wording: "r" or "r+" reads, anything else such as "w"
  // or "a" counts as writing.
  explain_failure(mode[0] == 'r' ? "cannot open for reading" : "cannot open for writing", copy,
                  kept);
  TARVO_RAISE(kUnit);
}

// The name is expanded, the file created or truncated with "w+", and flushed at once so a write
// failure shows here rather than at the first real write; f is already set when the flush raises.
void safe_uts::ok_create(FILE*& f, const char* name) {
  char expanded[kMaxPath + 1];
  expand_path(expanded, name);
  f = ok_fopen(expanded, "w+");
  errno = 0;
  if (fs_fflush(f) != 0 || errno != 0) {
    // A failing flush that left errno at 0 gets EIO, so the explanation still has a reason.
    if (errno == 0) errno = EIO;
    explain_failure("cannot write", expanded, errno);
    TARVO_RAISE(kUnit);
  }
}

void safe_uts::check_file_name(const char* name) {
  SAFE_NEED(name != nullptr && *name != 0);
  // A name is refused when it holds chars::kNullText anywhere or has more than kMaxPath
  // characters; the length message shows only the first 60.
  if (strstr(name, chars::kNullText) != nullptr || strlen(name) > kMaxPath) {
    exut.dump_text("x", name);
    if (strlen(name) > kMaxPath) {
      exut.explain("the path \"%.60s...\" is too long: it has %zu characters, and at most %zu "
                   "are taken",
                   name, strlen(name), (size_t)kMaxPath);
    } else {
      exut.explain("the path \"%s\" holds the text %s, which names no file", name,
                   chars::kNullText);
    }
    TARVO_RAISE(kUnit);
  }
  char expanded[kMaxPath + 1];
  expand_path(expanded, name);
}

// The name is checked before creating, so a refused name creates nothing.
FILE* safe_uts::ok_new_file(const char* name) {
  check_file_name(name);
  FILE* f = nullptr;
  ok_create(f, name);
  errno = 0;
  if (show_commands_flag) con_printf("\nfileno = %i for %s\n", fs_fileno(f), name);
  return f;
}

// Backslashes become slashes in the caller's buffer; then every folder before the last slash is
// made through ok_mkdir, e.g. "out\sub\a.txt" becomes "out/sub/a.txt" and ok_mkdir gets "out/sub".
FILE* safe_uts::ok_create_path(char* path) {
  SAFE_NEED(path != nullptr && *path != 0);
  // The caller's own string is rewritten: it names the file afterwards.
  if (strchr(path, '\\') != nullptr) exut.replace_char(path, '\\', '/');
  // SAFE_NEED guarantees a non-empty string, so strlen(path) - 1 is a valid index.
  char last = path[strlen(path) - 1];
  if (last == '/' || last == '\\' || last == ':') {
    exut.dump_text("x", path);
    TARVO_RAISE(kUnit);
  }
  const char* slash = strrchr(path, '/');
  if (slash != nullptr) {
    std::string folder(path, (size_t)(slash - path));
    ok_mkdir(folder.c_str());
  }
  return ok_new_file(path);
}

// file and line name the caller, as ok_file_len passes __FILE__ and __LINE__. The flush runs
// before anything is forgotten, so its explanation can still name the file.
void safe_uts::ok_fclose(FILE*& f, const char* file, int line) {
  if (f == nullptr) {
    exut.append_msg("System: cannot close file %p in line %i of %s", (void*)f, line, file);
    TARVO_RAISE(kUnit);
  }
  errno = 0;
  if (fs_fflush(f) != 0 || errno != 0) {
    if (errno == 0) errno = EIO;
    exut.append_msg("System: ?zerror: Disk full ??\n");
    explain_failure("cannot write", name_of(f), errno);
    TARVO_RAISE(kUnit);
  }
  // A write error may show only when the file is closed (a full disk, a
  // network file system); the file is then not whole.
  const std::string name = forget_open(f);
  if (fs_fclose(f) != 0) {
    // The caller's pointer is cleared on the failing path too, so it is not closed a second time.
    f = nullptr;
    int err = errno != 0 ? errno : EIO;
    exut.append_msg("System: cannot close file in line %i of %s (errno %i)", line, file, err);
    explain_failure("cannot write", name, err);
    errno = err;
    TARVO_RAISE(kUnit);
  }
  f = nullptr;
  errno = 0;
}

namespace {

// ok_open's mode and kind letters as the platform layer's modes and kinds;
// false for a letter that names none.
bool mode_of(char letter, FsMode* mode) {
  switch (letter) {
    case 'r': *mode = FsMode::kRead; return true;
    case 'a': *mode = FsMode::kReadAppend; return true;
    case 'u': *mode = FsMode::kUpdate; return true;
    case 'c': *mode = FsMode::kCreate; return true;
    case 'C': *mode = FsMode::kCreateNew; return true;
    default: return false;
  }
}

// 't' gives text mode and 'B' bytes; any other letter, lowercase 'b' included, is refused.
bool kind_of(char letter, FsKind* kind) {
  if (letter != 'B' && letter != 't') return false;
  *kind = letter == 't' ? FsKind::kText : FsKind::kBytes;
  return true;
}

}  // namespace

// Returns a descriptor. A folder is refused first; the kind and mode letters are checked before
// any open, and a bad letter is dumped and raised.
int safe_uts::ok_open(const char* path, char mode, char kind) {
  SAFE_NEED(path != nullptr && *path != 0);
  if (ok_is_a(path) == 'd') {
    exut.append_msg("System: Cannot open dir %s as a file.\n", path);
    TARVO_RAISE(kUnit);
  }
  if (show_commands_flag) con_printf("\nopen for %c,%c: %s", mode, kind, path);
  FsKind how;
  if (!kind_of(kind, &how)) {
    exut.dump_long("kind", kind);
    TARVO_RAISE(kUnit);
  }
  // 'R' opens like 'r', but a failed open returns -1 with errno 0 instead of raising, e.g.
  // ok_open(p, 'R', 'B') on a missing file gives -1.
  bool tolerant = mode == 'R';
  FsMode m;
  if (!mode_of(tolerant ? 'r' : mode, &m)) {
    exut.dump_long("mode", mode);
    TARVO_RAISE(kUnit);
  }
  char copy[kPathBuffer];
  copy_path(copy, path);
  // Plain reading goes through fs_open_plain; every other mode passes the platform mode to
  // fs_open.
  int fd = m == FsMode::kRead ? fs_open_plain(copy, how) : fs_open(copy, m, how);
  if (fd >= 0) return fd;
  if (tolerant) {
    errno = 0;
    return -1;
  }
  int err = errno;
  // A permission error is reported as an attempt to open a folder as a file.
  if (err == EACCES || err == EPERM) {
    snprintf(exut.command(), exec_ut::kCommandSize, "\nerror: Cannot open dir %s as a file.\n",
             path);
    exut.report_error(exut.command());
    errno = err;
    TARVO_RAISE(kUnit);
  }
  exut.append_msg("System: currWorkDir = %s,\ncannot open( %s, %c, %c )", current_folder(), path,
                  mode, kind);
  explain_failure("cannot open", path, err);
  errno = err;
  TARVO_RAISE(kUnit);
}

// The caller must enter with errno 0, or the close raises before touching fd. -1 means nothing is
// open, and 0 and 1 are never closed.
void safe_uts::ok_close(int& fd, const char* file, int line) {
  if (errno != 0) {
    exut.append_msg("System: cannot close file %i in line %i of %s", fd, line, file);
    TARVO_RAISE(kUnit);
  }
  if (fd == -1) return;
  // A descriptor above 1000 is treated as a sign of files being created without end, and raises.
  if (fd > 1000) {
    exut.append_msg("System: cannot create %s -- do you create it recursively ???", file);
    TARVO_RAISE(kUnit);
  }
  if (fd <= 1) return;  // standard input and output stay open
  int closed = fs_close(fd);
  // fd is cleared before the result is checked, so even a failed close is not repeated.
  fd = -1;
  if (closed != 0) {
    // What was written may not have reached the disk: the run cannot go on
    // as if it had.
    int err = errno != 0 ? errno : EIO;
    con_printf("\nerror: errno = %i, cannot close file, disk full ???", err);
    exut.append_msg("System: cannot close file in line %i of %s (errno %i)", line, file, err);
    errno = err;
    TARVO_RAISE(kUnit);
  }
  errno = 0;
}

// The current position is kept, the end offset read as the length, and the position restored; any
// step failing raises, so on return the stream is where it was.
long safe_uts::ok_file_len(FILE* f) {
  SAFE_NEED(f != nullptr);
  long pos = fs_ftell(f);
  if (pos < 0 || fs_fseek(f, 0, SEEK_END) != 0) TARVO_RAISE(kUnit);
  long len = fs_ftell(f);
  if (len < 0 || fs_fseek(f, pos, SEEK_SET) != 0) TARVO_RAISE(kUnit);
  return len;
}

long safe_uts::ok_file_len(const char* name) {
  SAFE_NEED(name != nullptr);
  // A folder has no length here and gives -1 without being opened.
  if (ok_is_a(name) == 'd') return -1;
  // Read access is all that measuring needs, so read-only files measure too.
  FILE* f = ok_fopen(name, "r");
  long len = ok_file_len(f);
  ok_fclose(f, __FILE__, __LINE__);
  return len;
}

long safe_uts::ok_file_len(int fd) {
  long pos = fs_seek(fd, 0, SEEK_CUR);
  // errno is checked as well, so errno must be 0 on entry.
  if (errno != 0 || pos < 0) {
    snprintf(exut.command(), exec_ut::kCommandSize, "%li, %i = pos, f\n", pos, fd);
    int err = errno;
    exut.report_error(exut.command());
    errno = err;
    TARVO_RAISE(kUnit);
  }
  long len = fs_seek(fd, 0, SEEK_END);
  // The restore must land exactly on the old position, e.g. pos 120 needs fs_seek to return 120.
  if (len < 0 || fs_seek(fd, pos, SEEK_SET) != pos) TARVO_RAISE(kUnit);
  return len;
}

long safe_uts::ok_tell(int fd) {
  long pos = fs_seek(fd, 0, SEEK_CUR);
  if (pos < 0) TARVO_RAISE(kUnit);
  return pos;
}

// Returns how many bytes were read, which may be fewer than count and 0 at the end; a count of 0
// returns 0 after a dump, a negative count raises.
int safe_uts::ok_read(int fd, void* buffer, int count) {
  if (fd < 0) {
    exut.dump_long("fd", fd);
    TARVO_RAISE(kUnit);
  }
  if (count <= 0) {
    exut.dump_long("anz", count);
    if (count < 0) TARVO_RAISE(kUnit);
    return 0;
  }
  long n = fs_read(fd, buffer, count);
  if (n < 0) {
    // A failing read is not a short read: nobody could tell it from the
    // end of the file.
    exut.append_msg("System: cannot read file %i (errno %i)", fd, errno);
    TARVO_RAISE(kUnit);
  }
  return (int)n;
}

void safe_uts::ok_fwrite(FILE* f, const void* buffer, long count) {
  SAFE_NEED(f != nullptr);
  if (count <= 0) return;
  size_t written = fs_fwrite(buffer, (size_t)count, f);
  if ((long)written < count) {
    int err = errno;
    exut.dump_bytes("WRITE", buffer, count);
    // The run waits for a key here, so a failing write stops until someone answers.
    ok_wait_key();
    snprintf(exut.command(), exec_ut::kCommandSize, "rc = %i <> %i = anz, f = %p \n",
             (int)written, (int)count, (void*)f);
    exut.report_error(exut.command());
    errno = err != 0 ? err : EIO;
    explain_failure("cannot write", name_of(f), errno);
    TARVO_RAISE(kUnit);
  }
}

// An old entry for the same pointer is dropped first, so each stream has at most one name, the
// newest.
void safe_uts::note_open(FILE* f, const char* name) {
  forget_open(f);
  open_files_.emplace_back(f, name);
}

// Removes and returns the first entry for f; an unknown stream gives an empty name.
std::string safe_uts::forget_open(FILE* f) {
  for (auto it = open_files_.begin(); it != open_files_.end(); ++it) {
    if (it->first != f) continue;
    std::string name = std::move(it->second);
    open_files_.erase(it);
    return name;
  }
  return std::string();
}

std::string safe_uts::name_of(FILE* f) const {
  for (const auto& [file, name] : open_files_) {
    if (file == f) return name;
  }
  return std::string();
}

// An empty name is worded as "a file", and err 0 as "the host gave no reason".
void safe_uts::explain_failure(const char* what, const std::string& name, int err) {
  exut.explain("%s %s: %s", what, name.empty() ? "a file" : name.c_str(),
               err != 0 ? strerror(err) : "the host gave no reason");
}

// Measures the file first and discards the updated length after the write.
void safe_uts::ok_write_record(int fd, long base, long n, int size, const void* from) {
  long len = ok_file_len(fd);
  ok_write_record(fd, base, n, size, from, len);
}

// Writes record n of size bytes at base + n * size; len must be the file's true length and grows
// with the write, e.g. size 100, n 3, len 150 gives at 300, 150 zero bytes, then len 400.
void safe_uts::ok_write_record(int fd, long base, long n, int size, const void* from,
                               long& len) {
  if (n < 0) {
    exut.dump_long("n", n);
    TARVO_RAISE(kUnit);
  }
  long at = base + n * (long)size;
  if (at > len) {
    // The seek must land on len, so a stale len raises before any zeros are written.
    if (fs_seek(fd, 0, SEEK_END) != len) TARVO_RAISE(kUnit);
    static const char kZeros[4096] = {0};
    long gap = at - len;
    while (gap > 0) {
      // The gap is filled in pieces of at most 4096 bytes from the one zero buffer.
      long chunk = gap < (long)sizeof kZeros ? gap : (long)sizeof kZeros;
      if (fs_write(fd, kZeros, chunk) != chunk) {
        exut.dump_long("f", fd);
        exut.dump_long("kL", gap);
        exut.dump_long("n", n);
        exut.dump_long("strlen", size);
        exut.dump_pointer("from", from);
        TARVO_RAISE(kUnit);
      }
      gap -= chunk;
    }
    // After filling, both the length and the position must equal at before the record is written.
    if (ok_file_len(fd) != at || ok_tell(fd) != at) TARVO_RAISE(kUnit);
  }
  long written = fs_write_at(fd, from, size, at);
  if (written < size) {
    int err = errno;
    con_printf("\nNo space left on devive (?) - check all your drives");
    snprintf(exut.command(), exec_ut::kCommandSize,
             "%i = errno, %i = geschr <> sL = %i, at = %u, f = %i\n", err, (int)written, size,
             (unsigned)at, fd);
    exut.report_error(exut.command());
    // A short write with errno 0 is taken as a full device.
    errno = err != 0 ? err : ENOSPC;
    explain_failure("cannot write", "a temporary file of the run", errno);
    TARVO_RAISE(kUnit);
  }
  // len only grows: rewriting a record inside the file leaves it unchanged.
  if (at + size > len) len = at + size;
}

// Reads record n at base + n * size. A short read is accepted only when nothing failed and the
// file reaches past at: size 100, length 250, n 2 reads 50 bytes and returns, while n 3 raises.
void safe_uts::ok_read_record(int fd, long base, long n, int size, void* into) {
  long at = base + n * (long)size;
  if (at < 0) {
    exut.dump_long("at", at);
    TARVO_RAISE(kUnit);
  }
  long got = fs_read_at(fd, into, size, at);
  if (got < size) {
    int err = errno;
    errno = 0;
    long len = ok_file_len(fd);
    if (got >= 0 && len > at) {
      errno = 0;
      return;  // the last record may be partial
    }
    exut.dump_long("f", fd);
    exut.dump_long("at", at);
    exut.dump_long("n", n);
    // With a positive size this dumps the number of whole records, e.g. 250 / 100 gives 2.
    exut.dump_long("safe_ut.ok_file_len( f )/strlen", size > 0 ? len / size : len);
    exut.dump_long("errno", err);
    errno = err;
    TARVO_RAISE(kUnit);
  }
}

const char* safe_uts::ok_temp_dir() { return platform_temp_dir(); }

// The spill file is created through ok_open with 'C' and 'B', which maps to kCreateNew in byte
// mode; a negative result raises.
int safe_uts::ok_open_spill(const char* path) {
  int fd = platform_make_scratch(path, ScratchKind::kFile,
                                 [this, path] { return ok_open(path, 'C', 'B'); });
  if (fd < 0) {
    // Kept, it would outlive the run: it is gone again.
    exut.append_msg("System: cannot keep the spill file %s as the run's own (errno %i)", path,
                    errno);
    TARVO_RAISE(kUnit);
  }
  return fd;
}

// Here 0 means no descriptor, unlike -1 in ok_close; the close result is not checked, and errno is
// cleared after removing the file so a failed unlink does not reach the caller.
void safe_uts::ok_drop_spill(int& fd, const char* path) {
  if (fd != 0) {
    fs_close(fd);
    fd = 0;
  }
  if (path != nullptr) {
    platform_unlink(path);
    platform_unregister_scratch(path);
    errno = 0;
  }
}

bool safe_uts::ok_at_end(int fd) { return fs_at_end(fd); }

// A folder that does not exist lists as empty and counts as success; errno is restored to its
// value on entry either way.
bool safe_uts::ok_folder_names(const char* dir, std::vector<std::string>* names) {
  int saved = errno;
  int listed = fs_list(dir, names);
  if (listed != 0 && fs_missing(errno)) names->clear(), listed = 0;
  errno = saved;
  return listed == 0;
}

// True when fs_relation returns 0; relation is filled by fs_relation.
bool safe_uts::ok_relation(const char* folder, const char* place, Relation* relation) {
  return fs_relation(folder, place, relation) == 0;
}

void safe_uts::ok_wait_key() { shell_wait_key(); }

void* safe_uts::alloc_pages(size_t bytes) { return platform_alloc_pages(bytes); }

void safe_uts::free_pages(void* p, size_t bytes) { platform_free_pages(p, bytes); }

void safe_uts::discard_pages(void* p, size_t bytes) { platform_discard_pages(p, bytes); }
