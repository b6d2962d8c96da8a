#include "exec_ut/exec_ut.h"
#include "exec_ut/refusals.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/chars.h"
#include "platform/host.h"

constexpr const char* kUnit = unit_name::kExecUt;

int32_t call_nr = 0;
const char* last_checkpoint_text = "";
int32_t FROM_PROC = 2147483647;
int32_t SHOW_AT = 2147483647;
char* message_pointer = nullptr;

// Constructed before every other static object of the program and
// destroyed after them (safe_ut uses priority 102).
exec_ut exut __attribute__((init_priority(101)))("app");

namespace {

const char* const kOwnNames[] = {
    "syserror", "no_space", "not_found", "exists", "stack_too_deep",
    "no_check_method", "no_trace_method", "infinite_loop",
    "cannot_create_trace_file", "NULL_pointer", "not_a_path",
    "such_access_to_file_not_allowed", "invalid_file_descriptor",
    "cannot_remove_current_dir", "directory_full", "seek_failure",
    "hard_IO_failure", "sharing_violation", "lock_violation", "disk_full",
    "end_of_file", "unspecified_exception", "unspecified_file_exception",
    "unspecified_archive_exception", "archive_is_read_only",
    "archive_is_write_only", "end_of_archive", "archive_bad_index",
    "archive_bad_schema", "archive_not_for_such_data", "memory_exception",
    "unsupported_exception", "OLE_exception", "user_exception",
    "resource_allocation_failure", "cannot_create_exception",
    "corrupted_data", "deleted_again", "still_allocated_items",
    "invalid_parameter", "no_out_method", "path_to_ordinary_file",
    "too_many_error_files", "not_yet_created", "storage_corrupted",
    "abnormal_termination", "floating_point_error", "illegal_instruction",
    "segmentation_violation", "Ctrl_C_pressed", "unknown_signal"};
static_assert(sizeof kOwnNames / sizeof kOwnNames[0] == 51);

// Integer value of an environment variable; `fallback` when unset.  Values
// beyond the 32-bit range are held at its ends rather than wrapped, so that
// a huge SHOW_AT cannot turn into a negative one.
int32_t env_number(const char* name, int32_t fallback) {
  const char* v = platform_getenv(name);
  if (v == nullptr) return fallback;
  long long n = strtoll(v, nullptr, 10);
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return (int32_t)n;
}

// Byte dumps start at a call number taken from the environment.
void read_dump_start() {
  SHOW_AT = env_number("SHOW_AT", 2147483647);
  if (SHOW_AT <= 0) SHOW_AT = 1;
  FROM_PROC = env_number("FROM_PROC", 2147483647);
  if (SHOW_AT < FROM_PROC) FROM_PROC = SHOW_AT - 200;
}

// Trace folder: TRACE_DIR when set, else the per-user temporary folder.
void choose_trace_folder(char* folder, size_t size) {
  const char* dir = platform_getenv("TRACE_DIR");
  if (dir != nullptr && strlen(dir) < 500) {
    snprintf(folder, size, "%s", dir);
    if (platform_path_kind(folder) != PathKind::kFolder) {
      errno = 0;
      if (!platform_make_dirs(folder)) snprintf(folder, size, "%s", ".");
    }
  } else {
    snprintf(folder, size, "%s", platform_temp_dir());
  }
}

// The error-file ring: find the first free number, deleting the files
// fifty numbers ahead so that the ring never fills up.
void make_room_in_error_ring(const char* folder, const char* app_short) {
  char path[700];
  snprintf(path, sizeof path, "%s%s_1.err", folder, app_short);
  for (int n = 100;;) {
    errno = 0;
    const PathKind kind = platform_path_kind(path);
    if (kind == PathKind::kMissing) break;
    if (n >= 220 || kind == PathKind::kFailed) {
      con_printf("\nerror: Too many files in TRACE_DIR, cannot create %s", path);
      con_flush();
      exit(1);
    }
    char old[700];
    snprintf(old, sizeof old, "%s%s_%d.err", folder, app_short, (n - 50) % 100);
    platform_unlink(old);
    errno = 0;
    ++n;
    snprintf(path, sizeof path, "%s%s_%d.err", folder, app_short, n % 100);
  }
}

}  // namespace

// ------------------------------------------------------------------ object

exec_ut::exec_ut(const char* app_name) {
  memset(text_, 0, sizeof text_);
  memcpy(text_, "\n\nerror --> ", 12);
  message_pointer_ = message();
  message_pointer = message_pointer_;
  command_[0] = 0;
  errno_area_[0] = 0;
  dump_[0] = 0;
  scratch_base_[0] = 0;
  trace_folder_[0] = 0;
  reserve_ = std::malloc(kReserveSize);
  setup_traces(app_name);
}

void exec_ut::setup_traces(const char* app_name) {
  read_dump_start();

  // The application name is briefly kept in the command buffer.
  const char* app = (app_name != nullptr && *app_name) ? app_name : "app";
  snprintf(command_, 6, "%s", app);
  char* dot = strchr(command_, '.');
  if (dot != nullptr) *dot = 0;
  if (command_[0] == 0) strcpy(command_, "app");
  char app_short[8];
  strcpy(app_short, command_);

  choose_trace_folder(trace_folder_, sizeof trace_folder_);
  errno = 0;
  char folder[610];
  if (trace_folder_[0] != 0) {
    snprintf(folder, sizeof folder, "%s/", trace_folder_);
  } else {
    folder[0] = 0;
  }
  // Named for this run alone (never another's, so never removed at exit).
  // TRACE_DIR is taken under 500 characters and a temporary folder's name is
  // shorter: the bound below keeps the whole name within the buffer.
  snprintf(scratch_base_, sizeof scratch_base_, "%.550s%s_%ld", folder, app_short,
           platform_unique_number());
  make_room_in_error_ring(folder, app_short);

  // Output, error and trace streams are all standard output; the request
  // TRACE_TO_STDOUT=1 therefore changes nothing.
  trace_switch_ = true;
  errno = 0;
  alive_ = 0;
}

exec_ut::~exec_ut() {
  if (alive_ != 0) {
    con_printf("\nerror: No exut !!  %i %s", __LINE__, kUnit);
    con_flush();
    platform_exit_now(1);
  }
  std::free(reserve_);
  reserve_ = nullptr;
  // Scratch files of trees the run never destroyed go with the process.
  platform_remove_scratch_files();
  con_flush();
  alive_ = 1;
  // Output written after the driver returned (the gathering's line) may
  // have been refused too; the run then did not write its whole standard
  // output and cannot end with exit code 0.
  if (con_failed()) platform_exit_now(1);
}

void exec_ut::guard(int line, const char* unit) const {
  if (alive_ != 0) {
    con_printf("\nerror: No exut !!  %i %s", line, unit);
    con_flush();
    // The object is gone only while the exit handlers run, and calling
    // exit() again from inside them is undefined.
    platform_exit_now(1);
  }
}

// ----------------------------------------------------------------- raising

void exec_ut::append_msg(const char* fmt, ...) {
  char* m = message();
  size_t used = strlen(m);
  if (used + 1 >= (size_t)kMessageSize) return;
  va_list ap;
  va_start(ap, fmt);
  // vsnprintf cuts what does not fit and always terminates.
  vsnprintf(m + used, kMessageSize - used, fmt, ap);
  va_end(ap);
}

namespace {

// One line, as tools that read these lines expect: line ends inside the
// message become blanks, trailing ones go.
std::string one_line(const char* message) {
  std::string text;
  for (const char* c = message; *c; ++c) {
    if (*c != '\n') {
      text += *c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The message of a quiet run's error line: without the "System: " or
// "User: " in front, which tells the reader of the fatal block little.
const char* without_kind(const char* message) {
  for (const char* kind : {"System: ", "User: "}) {
    if (exec_ut::starts_with(message, kind)) return message + strlen(kind);
  }
  return message;
}

// "(errno 28)" in a message becomes "(errno 28: No space left on device)":
// the number alone tells a reader of the line little.
std::string with_errno_texts(std::string text) {
  static const char kErrno[] = "(errno ";
  for (size_t at = text.find(kErrno); at != std::string::npos; at = text.find(kErrno, at + 1)) {
    size_t end = at + sizeof kErrno - 1;
    size_t digits = end;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == end || digits - end > 5 || digits >= text.size() || text[digits] != ')') continue;
    const int code = std::stoi(text.substr(end, digits - end));
    if (code < 1 || code > 499) continue;
    text.insert(digits, std::string(": ") + strerror(code));
  }
  return text;
}

}  // namespace

std::string exec_ut::input_place_line(const char* unit, const char* message) const {
  input_position where;
  if (input_place_ == nullptr || !input_place_->where(unit, where)) return std::string();
  std::string why = input_place_->explanation();
  std::string text = one_line(why.empty() ? message : why.c_str());
  return con_diagnostic_line(
      true, why.empty() ? diagnostic_code::kDesignError : input_place_->explanation_code(), &where,
      text);
}

void exec_ut::explain(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(cause_, sizeof cause_, fmt, ap);
  va_end(ap);
}

std::string exec_ut::error_line(int line, const char* unit, const char* message, int err) {
  const std::string place = input_place_line(unit, message[0] != 0 ? message : "faulty code");
  if (!place.empty()) return place;
  std::string text;
  if (cause_[0] != 0) {
    text = one_line(cause_);
  } else if (message[0] != 0) {
    text = with_errno_texts(one_line(without_kind(message)));
  } else {
    // A check that gave no message: where it failed, and the host's word
    // for what failed, is all there is to tell.
    text = "unexpected failure in " + std::string(unit) + " line " + std::to_string(line);
    if (err != 0) text += std::string(": ") + errno_text(err);
  }
  return con_diagnostic_line(true, diagnostic_code::kRunError, nullptr, text);
}

void exec_ut::set_quiet(bool quiet) {
  quiet_ = quiet;
  trace_switch_ = !quiet;
  con_set_quiet(quiet);
}

void exec_ut::throw_error(int line, const char* file) {
  char* m = message();
  const bool told = m[0] != 0;
  if (!told) strcpy(m, "faulty code");
  int err = errno;
  if (refusals_ != nullptr) {
    // Noted, and the checks go on; the list raises the first at its end.
    std::string text = error_line(line, file, told ? m : "", err);
    cause_[0] = 0;
    refusals_->note(line, file, err, std::move(text));
  }
  // A raise ends the run: the reserve is not needed any more, and the
  // block, the unwinding and the exit path may need its room.
  std::free(reserve_);
  reserve_ = nullptr;
  if (!quiet_) {
    con_flush();
    con_printf("\n\nfatal error %i.%s, call_nr = %u, errno = %i, %s\n[\n\n%s\n\n]",
               line, file, (unsigned)call_nr, err,
               chars::or_null(last_checkpoint_text), m);
    con_flush();
  }
  // Every failing run says why on standard error, whatever standard output
  // holds: at its place in the design, or in one line of its own; a list
  // of refusals has its lines ready.
  if (raise_lines_set_) {
    con_err_write(raise_lines_.data(), raise_lines_.size());
    raise_lines_set_ = false;
  } else {
    const std::string text = error_line(line, file, told ? m : "", err);
    con_err_write(text.data(), text.size());
  }
  cause_[0] = 0;
  last_checkpoint_text = "exec_ut :: throw_error";
  m[0] = 0;
  // The caller's code stays readable after the raise, whatever the
  // printing did to errno.
  errno = err;
  throw text_;
}

bool exec_ut::note_current_exception() {
  if (!std::current_exception()) return false;
  try {
    throw;
  } catch (char*) {
    return false;
  } catch (const std::bad_alloc&) {
    append_msg("System: out of memory");
    errno = ENOMEM;
  } catch (const std::exception& e) {
    append_msg("System: unexpected exception: %s", e.what());
    errno = 521;  // unspecified_exception
  } catch (...) {
    append_msg("System: unexpected exception");
    errno = 521;
  }
  return true;
}

const char* exec_ut::errno_text(int code) {
  if (alive_ != 0) return "";
  if (code == 0) return "ok";
  if (code >= 500 && code <= 550) return kOwnNames[code - 500];
  if ((code >= 1 && code <= 499) || code > 16000) return strerror(code);
  snprintf(errno_area_, sizeof errno_area_, "unspecified errno: %i", code);
  return errno_area_;
}

void exec_ut::report_error(const char* text) {
  // The output stream and the error stream are both standard output.
  con_printf("\nERROR: %s\n", text);
  con_printf("\nERROR: %s\n", text);
}

// ------------------------------------------------------------------ traces

// Traces, checkpoints and dumps are most of a run's output: they go to the
// writer piece by piece, never through a second formatting pass.
void exec_ut::checkpoint(int line) {
  if (call_nr < 0 || quiet_) return;
  con_write("\nLine ", 6);
  con_write_long(line);
  if (con_is_terminal()) con_flush();
}

void exec_ut::trace_text(const char* text) {
  guard(__LINE__, kUnit);
  if (trace_switch_ && text != nullptr) con_puts(text);
}

void exec_ut::dump_text_rare(const char* caption, const char* text) {
  if (!trace_switch_) {
    guard(__LINE__, kUnit);
    return;
  }
  if (text == nullptr) text = "( null )";
  if (caption == nullptr) caption = "";
  dump_text(caption, strlen(caption), text, strnlen(text, kDumpedText));
}

void exec_ut::dump_text_rare(const char* caption, size_t c, const char* text, size_t n) {
  guard(__LINE__, kUnit);
  if (!trace_switch_) return;
  con_write("\n", 1);
  con_write(caption, c);
  con_write(" = [", 4);
  con_write(text, n);
  if (n == kDumpedText) {
    con_write(" ... \n", 6);
  } else {
    con_write("]\n", 2);
  }
}

void exec_ut::dump_long(const char* caption, long value) {
  guard(__LINE__, kUnit);
  if (!trace_switch_) return;
  con_write("\n", 1);
  con_puts(caption ? caption : "");
  con_write(" = ", 3);
  // Negating in unsigned arithmetic keeps the most negative value defined.
  unsigned long mag = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
  if (mag < 256) {
    unsigned char c = (unsigned char)mag;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      const char prefix[] = {'\'', (char)c, '\'', ' ', '=', ' '};
      con_write(prefix, sizeof prefix);
    }
  }
  con_write_long(value);
}

void exec_ut::dump_pointer(const char* caption, const void* p) {
  if (alive_ != 0 || !trace_switch_) return;
  snprintf(dump_, sizeof dump_, "\n%s = %p", caption ? caption : "", p);
  con_printf("%s", dump_);
}

void exec_ut::dump_bytes(const char* caption, const void* bytes, long count) {
  guard(__LINE__, kUnit);
  if (!trace_switch_ || !(FROM_PROC < call_nr)) return;
  char shown[231];
  long n = count < 0 ? 0 : (count > 230 ? 230 : count);
  const char* b = static_cast<const char*>(bytes);
  if (b == nullptr) n = 0;
  for (long i = 0; i < n; ++i) shown[i] = b[i] == 0 ? '?' : b[i];
  shown[n] = 0;
  snprintf(command_, sizeof command_, "%s = ...[%s]...\n", caption ? caption : "", shown);
  trace_text(command_);
}

void exec_ut::show_object(const char* caption, standard* object) {
  guard(__LINE__, kUnit);
  if (object != nullptr) object->trace(caption, stdout);
}

void exec_ut::ErrNo(int code, const char* file, int line) {
  guard(__LINE__, kUnit);
  errno = code;
  if (code != 0) {
    con_printf("\nErrNo( %18s ) at %6i.%s\n", errno_text(code), line, file);
    errno = code;
  }
}

// --------------------------------------------------------- text operations

int exec_ut::starts_with(const char* text, const char* prefix) {
  while (*prefix) {
    if (*text++ != *prefix++) return 0;
  }
  return 1;
}

int exec_ut::starts_with_nocase(const char* text, const char* prefix) {
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; };
  while (*prefix) {
    if (up(*text++) != up(*prefix++)) return 0;
  }
  return 1;
}

int exec_ut::replace_char(char* text, char from, char to) {
  errno = 0;
  if (text == nullptr) {
    errno = 509;
    TARVO_RAISE(kUnit);
  }
  int n = 0;
  for (; *text; ++text) {
    if (*text == from) {
      *text = to;
      ++n;
    }
  }
  return n;
}
