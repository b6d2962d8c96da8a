// Commands and folders: the command runner with its capture files, folder
// making, removal and renewal, scratch numbers, the message box, and the
// gathering of captured output at exit.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "platform/chars.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/shell.h"
#include "safe_uts/internal.h"
#include "safe_uts/safe_uts.h"

using namespace safe_uts_internal;

namespace {

bool exists(const char* path) {
  FsStat st;
  int saved = errno;
  bool found = fs_lstat(path, &st) == 0;
  errno = saved;
  return found;
}

using chars::is_command_space;

// Removes the capture files of this run's earlier commands; files of the
// same shape that the run did not make (a user's, another run's) stay.
void remove_own_captures() {
  const char* own[64];
  int n = platform_scratch_paths(ScratchKind::kCapture, own, 64);
  for (int i = n - 1; i >= 0; --i) {
    std::string path = own[i];
    if (fs_unlink(path.c_str()) == 0 || fs_missing(errno)) platform_unregister_scratch(path.c_str());
  }
  errno = 0;
}

}  // namespace

namespace safe_uts_internal {

std::string own_path(const char* name) {
  if (name[0] == '/') return name;
  return std::string(current_folder()) + "/" + name;
}

void forget_own(const char* name) { platform_unregister_scratch(own_path(name).c_str()); }

void close_own(int fd, const char* name) {
  if (fs_close(fd) != 0) {
    int err = errno;
    exut.append_msg("System: cannot close %s (errno %i)", name, err);
    errno = err;
    TARVO_RAISE(kUnit);
  }
}

int create_own_file(const char* stem, ScratchKind kind, std::string* name) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *name = std::string(stem) + std::to_string(platform_unique_number());
    const std::string full = own_path(name->c_str());
    int fd = platform_make_scratch(full.c_str(), kind, [name] {
      return fs_open(name->c_str(), FsMode::kCreateNew, FsKind::kBytes);
    });
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;  // else someone else's: never opened
  }
  errno = EEXIST;
  return -1;
}

}  // namespace safe_uts_internal

std::string safe_uts::ok_quote(const char* text) { return shell_quote(text ? text : ""); }

namespace {

// A command that is no command: null, or the text a failed formatting left.
void refuse_non_command(const char* command, const char* cwd) {
  exut.dump_text("cwd", cwd);
  if (command == nullptr || exec_ut::starts_with(command, "cannot ")) {
    exut.dump_text("comm", command);
    TARVO_RAISE(kUnit);
  }
}

// Commands that talk to the console themselves and run as given.
bool runs_on_console(const std::string& given) {
  return given == "cls" || exec_ut::starts_with_nocase(given.c_str(), "dir ");
}

// An editor is started only on an existing, non-empty file.
bool editor_without_file(const std::string& given) {
  size_t notepad = given.find("notepad");
  if (notepad == std::string::npos) return false;
  size_t at = notepad + 7;
  while (at < given.size() && is_command_space(given[at])) ++at;
  std::string file = given.substr(at);
  FsStat st;
  return file.empty() || fs_stat(file.c_str(), &st) != 0 || st.kind != FsEntry::kFile ||
         st.size == 0;
}

// The capture file is made here, exclusively and under a name of this
// run's own, so that the redirection of the command never writes into a
// file (or through a link) that was there before.
std::string make_capture_file() {
  std::string capture;
  int fd = create_own_file("xNUL_", ScratchKind::kCapture, &capture);
  if (fd < 0) {
    int err = errno;
    exut.append_msg("System: cannot create the capture file %s (errno %i)", capture.c_str(), err);
    errno = err;
    TARVO_RAISE(kUnit);
  }
  close_own(fd, capture.c_str());
  return capture;
}

// The line that runs: the command less its leading '?' (keep the output,
// told through `keep_output`) and '-', its output sent to the capture file,
// and its standard input from the null device unless the command wires its
// own streams.
std::string command_line(const std::string& given, const std::string& capture,
                         bool own_redirection, bool* keep_output) {
  size_t from = 0;
  *keep_output = given[from] == '?';
  if (*keep_output) ++from;
  if (given[from] == '-') ++from;
  std::string line = given.substr(from) + (own_redirection ? " 2> " : " 2>&1 1> ") + capture;
  if (!own_redirection && shell_find_unquoted(line.c_str(), '<', false) < 0 &&
      shell_find_unquoted(line.c_str(), '|', false) < 0) {
    line += " < NUL";
  }
  return line;
}

// A '<' behind the last '|' ends the line.
void cut_input_behind_pipe(std::string& line) {
  long bar = shell_find_unquoted(line.c_str(), '|', true);
  if (bar < 0) return;
  long lt = shell_find_unquoted(line.c_str() + bar, '<', false);
  if (lt >= 0) line.erase((size_t)(bar + lt));
}

// The program word of the caller's command.
std::string first_word(const std::string& given) {
  size_t end = 0;
  while (end < given.size() && !is_command_space(given[end])) ++end;
  return given.substr(0, end);
}

}  // namespace

void safe_uts::ok_system(const char* command) {
  const char* cwd = current_folder();
  refuse_non_command(command, cwd);
  // The caller's text usually sits in exut.command(), which the steps
  // below reuse.
  std::string given = command;

  remove_own_captures();

  // Only what stands outside quotes counts: a '>' in a quoted path is no
  // redirection of the caller's.
  bool own_redirection = shell_find_unquoted(given.c_str(), '>', false) >= 0;

  con_printf("\nsystem: %s\n", given.c_str());
  if (runs_on_console(given)) {
    shell_run(given.c_str());
    errno = 0;
    return;
  }
  if (given.empty()) TARVO_RAISE(kUnit);
  if (editor_without_file(given)) {
    errno = 0;
    return;
  }
  std::string capture = make_capture_file();
  bool keep_output = false;
  std::string line = command_line(given, capture, own_redirection, &keep_output);
  if (show_commands_flag && line.find("DONE") == std::string::npos) {
    exut.dump_text("( char * ) getcwd( 0, 400 )", cwd);
    con_printf("\nsystem: %s\n", line.c_str());
  }
  check_program(line.c_str());
  cut_input_behind_pipe(line);
  run_line(line, given);
  show_errors(capture, keep_output);
}

void safe_uts::run_line(const std::string& line, const std::string& given) {
  con_flush();
  exut.dump_text("cm+11-11", line.c_str());
  errno = 0;
  shell_run(line.c_str());
  if (errno == 0) return;
  // No process could be made at all.
  int err = errno;
  con_printf("\nexit.errno = %i", err);
  con_printf("\nError: %s", strerror(err));
  std::string word = first_word(given);
  // The line did not run: going on would report its work as done, and
  // leaving through the search-path exit would skip the fatal block.
  ok_on_path(word.c_str(), 0, 0);
  errno = err;
  exut.append_msg("System: cannot run %s (errno %i)", word.c_str(), err);
  TARVO_RAISE(kUnit);
}

// The lines of the captured output that tell of an error go to the console.
void safe_uts::show_errors(const std::string& capture, bool keep_output) {
  char grep[128];
  snprintf(grep, sizeof grep, "grep error \"%s\"", capture.c_str());
  shell_run(grep);
  if (keep_output && exists(capture.c_str())) {
    fs_read_all(capture.c_str(), FsKind::kBytes, &captured_);
  }
  errno = 0;
}

void safe_uts::check_program(const char* line) {
  size_t end = 0;
  while (line[end] != 0 && !is_command_space(line[end])) ++end;
  std::string word(line, end);
  std::string exe = word;
  if (exe.size() < 4 || exe.compare(exe.size() - 4, 4, ".exe") != 0) exe += ".exe";
  static const char* const kInterpreter[] = {"mkdir.", "xcopy.", "copy.", "type.",
                                             "del.",   "cmd.",   "cls."};
  for (const char* w : kInterpreter) {
    if (exec_ut::starts_with_nocase(exe.c_str(), w)) return;
  }
  // The interpreter's own tools are found by definition.
  if (shell_is_builtin(word.c_str())) return;
  char full[4096];
  // Programs on this host have no extension: the bare name comes first.
  std::string base = exe.substr(0, exe.size() - 4);
  const std::string candidates[] = {word, exe, base + ".bat", base + ".cmd"};
  for (const std::string& c : candidates) {
    if (shell_find(c.c_str(), false, full, sizeof full)) {
      if (show_commands_flag) con_printf("\nexe/bat/cmd %s = %s\n", c.c_str(), full);
      return;
    }
  }
  if (word.find('.') == std::string::npos) {
    const char* path = platform_getenv("PATH");
    con_printf("\nexe/bat/cmd %s not found on PATH = %s\n", word.c_str(), path ? path : "");
  }
}

const char* safe_uts::ok_on_path(const char* name, int must, long size) {
  SAFE_NEED(name != nullptr);
  bool found = shell_find(name, false, found_, sizeof found_);
  errno = 0;
  if (!found) {
    found_[0] = 0;
    con_printf("\nError: Not on PATH: %s\n", name);
    if (must == 1) {
      con_flush();
      exit(1);
    }
    return found_;
  }
  if (size != 0 && ok_file_len(found_) != size) {
    con_printf("zError: wrong version: %s\n", found_);
    if (must == 1) {
      con_flush();
      exit(1);
    }
    TARVO_RAISE(kUnit);
  }
  return found_;
}

void safe_uts::ok_mkdir(const char* path) {
  SAFE_NEED(path != nullptr);
  if (*path == 0) return;
  char copy[kPathBuffer];
  expand_path(copy, path);
  make_folders(copy, path, true);
}

namespace {

// The first check of ok_mkdir: how a path must begin.  Absolute paths
// begin with '/' on this host.
void check_beginning(const char* copy) {
  unsigned char c0 = (unsigned char)copy[0], c1 = (unsigned char)copy[1];
  if (c0 == '.' || c0 == ':' || c0 == '/' || safe_uts::is_name_char(c0) ||
      (c0 != 0 && safe_uts::is_name_char(c1))) {
    return;
  }
  exut.dump_text("pa", copy);
  exut.explain("cannot make the folder \"%s\": a folder's path must begin with a letter, a "
               "digit, '.', '/' or ':'%s",
               copy, c0 == '-' ? " (an output folder is a folder, never standard output)" : "");
  TARVO_RAISE(kUnit);
}

// The folder at the separator `i` of a path is a drive's root, which is
// never made; a ':' before a separator anywhere else is refused.
bool drive_root_at(const char* copy, size_t i, const char* given) {
  if (copy[i - 1] != ':') return false;
  if (i != 2) {
    exut.dump_text("pf", given);
    TARVO_RAISE(kUnit);
  }
  return true;
}

}  // namespace

void safe_uts::check_folder_path(const char* path, bool last_too) {
  SAFE_NEED(path != nullptr);
  std::string folder = path;
  if (!last_too) {
    const size_t slash = folder.find_last_of("/\\");
    folder.resize(slash == std::string::npos ? 0 : slash);
  }
  if (folder.empty()) return;
  char copy[kPathBuffer];
  expand_path(copy, folder.c_str());
  // The code root's name the guard has accepted; only its own name is
  // checked below it.
  if (!in_code_root(copy)) check_beginning(copy);
  size_t n = strlen(copy);
  copy[n] = '/';
  copy[n + 1] = 0;
  for (size_t i = 1; copy[i] != 0; ++i) {
    if (copy[i] == '/') drive_root_at(copy, i, folder.c_str());
  }
}

void safe_uts::make_folders(char* copy, const char* given, bool check_name) {
  if (check_name && !in_code_root(copy)) check_beginning(copy);
  if (ok_exists(copy)) {
    check_writable(copy);
    errno = 0;
    return;
  }
  size_t n = strlen(copy);
  copy[n] = '/';
  copy[n + 1] = 0;
  // Below the held code root the folders are made from its handle; the
  // folders above it are not looked at again, so that nothing is made
  // outside the root when its path has come to name something else.
  const size_t held = fs_held_prefix(copy);
  for (size_t i = held > 0 ? held : 1; copy[i] != 0; ++i) {
    if (copy[i] != '/') continue;
    if (drive_root_at(copy, i, given)) continue;  // a drive root is never made
    copy[i] = 0;
    if (!ok_exists(copy)) make_one_folder(copy);
    copy[i] = '/';
  }
  errno = 0;
}

// An existing folder must be writable: a probe file shows it.  The probe is
// made exclusively under a name of the run's own, so that a file or link
// "_" of the user's is never opened or removed.
void safe_uts::check_writable(const char* folder) {
  std::string probe;
  int fd = create_own_file((std::string(folder) + "/_").c_str(), ScratchKind::kFile, &probe);
  if (fd < 0) {
    int err = errno;
    exut.dump_text("fN", probe.c_str());
    exut.append_msg("User: cannot write into the folder %s: cannot create %s (errno %i)\n%s",
                    folder, probe.c_str(), err, hint_text_);
    explain_failure("cannot write into the folder", folder, err);
    errno = err;
    TARVO_RAISE(kUnit);
  }
  close_own(fd, probe.c_str());
  if (fs_unlink(probe.c_str()) != 0 && !fs_missing(errno)) {
    // A probe that stays would be taken for a file of the folder's own.
    exut.append_msg("System: cannot delete %s (errno %i)", probe.c_str(), errno);
    TARVO_RAISE(kUnit);
  }
  forget_own(probe.c_str());
}

// One missing folder whose parent exists.
void safe_uts::make_one_folder(const char* folder) {
  if (show_commands_flag) con_printf("\nmkdir %s", folder);
  // The run's scratch base is its own only when this run made it (a mkdir
  // fails on anything already there): only then is it removed at exit.
  if (strcmp(folder, exut.scratch_base()) == 0) {
    platform_make_scratch(own_path(folder).c_str(), ScratchKind::kFolder,
                          [folder] { return fs_mkdir(folder); });
  } else {
    fs_mkdir(folder);
  }
  const int made_errno = errno;
  errno = 0;
  if (ok_is_a(folder) != 'd') {
    exut.dump_text("cwd", current_folder());
    snprintf(exut.command(), exec_ut::kCommandSize, "cannot create dir( %s )\n", folder);
    exut.report_error(exut.command());
    explain_failure("cannot make the folder", folder, made_errno);
    TARVO_RAISE(kUnit);
  }
}

void safe_uts::ok_remove(const char* path) {
  SAFE_NEED(path != nullptr && *path != 0);
  char copy[kPathBuffer];
  expand_path(copy, path);
  if (fs_is_dot_or_root(copy)) {
    // Its removal would fail and the fallback below would then empty the
    // current folder, a parent, or the whole file system.
    exut.dump_text("path", copy);
    TARVO_RAISE(kUnit);
  }
  errno = 0;
  FsStat st;
  // A link is removed as a link, never followed.
  if (fs_lstat(copy, &st) != 0) {
    if (fs_missing(errno)) {
      errno = 0;
      return;
    }
    exut.dump_text("path", copy);
    TARVO_RAISE(kUnit);
  }
  if (st.kind == FsEntry::kFolder) {
    std::string quoted = ok_quote(copy);
    snprintf(exut.command(), exec_ut::kCommandSize, "rm -rf %s 2>&1 > NUL", quoted.c_str());
    ok_system(exut.command());
    if (ok_exists(copy)) {
      con_printf("\nW a r n i n g :  Cannot delete folder %s\n", copy);
      snprintf(exut.command(), exec_ut::kCommandSize, "-rm -rf %s/* 2>&1 > NUL", quoted.c_str());
      ok_system(exut.command());
      snprintf(exut.command(), exec_ut::kCommandSize, "dir %s", quoted.c_str());
      ok_system(exut.command());
    }
    errno = 0;
    return;
  }
  if (fs_unlink(copy) != 0 && !fs_missing(errno)) {
    // A file that stays would be reported as removed.
    exut.append_msg("System: cannot delete %s (errno %i)", copy, errno);
    TARVO_RAISE(kUnit);
  }
  errno = 0;
}

void safe_uts::ok_new_dir(const char* path) {
  SAFE_NEED(path != nullptr);
  if (*path == 0) return;
  char copy[kPathBuffer];
  copy_path(copy, path);
  if (fs_is_dot_or_root(copy)) {
    exut.dump_text("path", path);
    TARVO_RAISE(kUnit);
  }
  ok_remove(path);
  ok_mkdir(path);
}

unsigned safe_uts::ok_scratch_number(const char* base) {
  SAFE_NEED(base != nullptr);
  ok_mkdir(base);
  char path[kPathBuffer + 16];
  do {
    ++scratch_counter_;
    snprintf(path, sizeof path, "%s/%u", base, scratch_counter_);
  } while (ok_exists(path));
  return scratch_counter_;
}

void safe_uts::ok_spill_name(const char* folder, char* out, size_t size) {
  SAFE_NEED(folder != nullptr && out != nullptr);
  ok_mkdir(folder);
  do {
    snprintf(out, size, "%s/%ld", folder, platform_unique_number());
  } while (ok_exists(out));
}

void safe_uts::ok_reclaim_leftovers() {
  if (!platform_hold_run_lock()) return;
  // Capture files before lock files: a capture file is judged by its run's
  // lock file.
  platform_reclaim_leftovers(".", "xNUL_");
  platform_reclaim_leftovers(platform_temp_dir(), "");
  platform_reclaim_leftovers(platform_temp_dir(), "run-");
}

void safe_uts::ok_msg_box(const char* text) {
  if (text == nullptr || *text == 0) return;
  while (is_command_space(*text)) ++text;
  size_t n = strcspn(text, "\r\n");
  FILE* f = ok_new_file("doo.vbs");
  std::string script = "\nmsgBox \"" + std::string(text, n) + "\"";
  ok_fwrite(f, script.data(), (long)script.size());
  ok_fclose(f, __FILE__, __LINE__);
  ok_system("doo.vbs");
  fs_unlink("doo.vbs");
  errno = 0;
}

void safe_uts::ok_done(int code) {
  con_flush();
  char text[64];
  snprintf(text, sizeof text, "DONE, exit with rc = %i", code);
  ok_msg_box(text);
  con_flush();
  exit(code);
}

void safe_uts::gather_captures() {
  // Only this run's own capture files are gathered, and only into an
  // "xNUL" that this run creates: an existing "xNUL" (the user's, or that
  // of an earlier or neighbouring run) is never opened.  When one exists,
  // the capture files that hold output stay under their own names instead.
  const char* own[64];
  int n = platform_scratch_paths(ScratchKind::kCapture, own, 64);
  std::vector<std::string> paths(own, own + n);
  std::vector<std::string> full;
  long total = 0;
  for (const std::string& path : paths) {
    FsStat st;
    if (fs_lstat(path.c_str(), &st) == 0 && st.kind == FsEntry::kFile && st.size > 0) {
      full.push_back(path);
      total += (long)st.size;
      continue;
    }
    // Empty capture files carry nothing: none of them stays behind.
    if (fs_unlink(path.c_str()) == 0 || fs_missing(errno)) {
      platform_unregister_scratch(path.c_str());
    }
  }
  errno = 0;
  if (full.empty()) return;
  // Until it is whole, "xNUL" is a scratch file of the run like any other.
  const std::string gathered = own_path("xNUL");
  int fd = platform_make_scratch(gathered.c_str(), ScratchKind::kFile, [] {
    return fs_open("xNUL", FsMode::kCreateNew, FsKind::kBytes);
  });
  if (fd < 0) {
    for (const std::string& path : full) {
      platform_unregister_scratch(path.c_str());
      con_printf("\n%s = %ld\n\n", path.c_str(), ok_file_len(path.c_str()));
    }
    errno = 0;
    return;
  }
  for (const std::string& path : full) {
    std::string text;
    fs_read_all(path.c_str(), FsKind::kBytes, &text);
    if (fs_write(fd, text.data(), (long)text.size()) != (long)text.size()) {
      int err = errno;
      fs_close(fd);
      exut.append_msg("System: cannot write xNUL (errno %i)", err);
      errno = err;
      TARVO_RAISE(kUnit);
    }
  }
  close_own(fd, "xNUL");
  platform_unregister_scratch(gathered.c_str());
  con_printf("\nxNUL = %u\n\n", (unsigned)total);
  for (const std::string& path : full) {
    if (fs_unlink(path.c_str()) == 0 || fs_missing(errno)) {
      platform_unregister_scratch(path.c_str());
    }
  }
  errno = 0;
}
