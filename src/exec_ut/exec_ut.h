// exec_ut: execution control for the whole program.
//
// Purpose.  One process-wide object, `exut`, through which every failed
// check ends the run (`throw_error`), every trace and dump is written, and
// every byte of console output passes (the con_* writer below).  There is
// no other error channel: an operation that returns has succeeded.
//
// Ownership and lifetime.  `exut` is a static object defined in exec_ut.cc
// and constructed before any other object of the program (the utility
// object `safe_ut` is constructed after it, in the same translation unit
// order, and destroyed before it).  After its destructor has run, every
// guarded operation prints "\nerror: No exut !!  <line> <unit>" and leaves
// the process with exit code 1.
//
// Raising.  A failing check optionally sets errno to one of the program's
// codes (500..550), optionally appends one message with `append_msg`
// ("System: ..." or "User: ..."), optionally dumps values, and then calls
//   exut.throw_error(__LINE__, "unit");
// which prints the fatal-error block and throws the error text (a char*).
// The driver holds the only handler.
//
// Input places.  While a design is read, or a type of it is checked, the
// model tells `exut` where in the design it is (an `input_place`).  A raise
// then also writes one line "<design>:<line>:<column>: error: <message>" to
// standard error, the form that editors and build tools jump to; standard
// output is the same with or without it.  A raise that names no place
// writes "tarvo: error: <text>" there instead, so that every failing run
// says why on standard error whatever becomes of standard output.
//
// Console output.  All output of the program goes through con_write /
// con_printf / con_flush.  The writer keeps its own buffer over file
// descriptor 1: when standard output is a terminal it is flushed at every
// checkpoint line (as users watching a run expect); when it is a file or a
// pipe it is flushed only when full, before a child process runs, before the
// fatal-error block, in the signal path and at exit.  Nothing is lost or
// reordered either way, because nothing else writes to descriptor 1.
#ifndef TARVO_EXEC_UT_EXEC_UT_H_
#define TARVO_EXEC_UT_EXEC_UT_H_

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/chars.h"

// ---------------------------------------------------------------- console
// The one writer of console output.  `con_printf` formats like printf.
// con_write and con_puts are inline: the traces call them millions of times
// with texts whose lengths the compiler knows.
inline void con_write(const char* text, size_t n);
inline void con_puts(const char* text);  // without a line end of its own
void con_write_long(long value);  // as "%ld" prints it
void con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void con_flush();
// True when descriptor 1 is a terminal (decides the flushing policy).
bool con_is_terminal();
// Async-signal-safe: writes what is buffered with write(2).  Only the
// signal path calls this.
void con_flush_from_signal();
// True once descriptor 1 refused a write (a closed pipe, a full disk); the
// refused and all later output is dropped, and con_error() tells the errno
// of the refusal.  A run whose standard output was not written whole never
// ends with exit code 0.
bool con_failed();
int con_error();
// Test seam: while a sink is set, console output is appended to it instead
// of being written to descriptor 1.  Pass nullptr to write to the console
// again.
void con_set_capture(std::string* sink);
// A quiet console drops everything meant for descriptor 1 unformatted;
// standard error is written as before.
void con_set_quiet(bool quiet);
bool con_quiet();

// Standard error: the lines about places in the user's input (errors and
// warnings in the compiler convention), nothing else.  Unbuffered, as
// standard error is; when standard output is a terminal it is flushed
// first, so that a person watching sees both in the order they were made.
void con_err_write(const char* text, size_t n);
void con_err_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// printf-formatted text of any length, as con_printf would write it.
std::string con_vformat(const char* fmt, va_list ap);
// Test seam as con_set_capture, for standard error.
void con_set_err_capture(std::string* sink);

// The form of the lines on standard error.  kGnu, the default, is the
// compilers' ("d.jyn:3:5: error: <text>", "tarvo: error: <text>");
// kMsbuild is the form MSBuild and Visual Studio put into their error list
// ("d.jyn(3,5): error TARVO1001: <text>", "tarvo : error TARVO0001:
// <text>"), each kind of line with a code of its own.
enum class DiagnosticForm { kGnu, kMsbuild };
void con_set_diagnostic_form(DiagnosticForm form);
DiagnosticForm con_diagnostic_form();
// Codes of the lines that name no kind of their own (the design's kinds
// are numbered in notation/design_place.h).
namespace diagnostic_code {
inline constexpr int kRunError = 1;      // an error of the run, no place in a design
inline constexpr int kRunWarning = 2;    // a warning about the command line
inline constexpr int kDesignError = 1000;    // an error at a place, in the raise's words
inline constexpr int kDesignWarning = 2000;  // a warning without a kind of its own
}  // namespace diagnostic_code
// A place in the user's input: its file, and its line and column from 1
// (line 0: the file as a whole).
struct input_position {
  std::string file;
  long line = 0;
  long column = 0;
};
// Writes one line on standard error in the chosen form: an error or a
// warning with its code and text, about `at` or, when null, about the run
// ("tarvo").  Line ends inside the text are the caller's to avoid.
void con_diagnostic(bool error, int code, const input_position* at, const std::string& text);
// The line con_diagnostic writes, line end included, for a caller that
// writes it later.
std::string con_diagnostic_line(bool error, int code, const input_position* at,
                                const std::string& text);
// The beginning of a run's error line in the chosen form, "tarvo: error: "
// or "tarvo : error TARVO0001: ": fixed text, for the signal path.
const char* con_run_error_lead();

// The writer's buffer, for the inline part of con_write only.
namespace con_detail {
constexpr size_t kBufferSize = size_t{1} << 18;
extern char buffer[kBufferSize];
// Bytes in `buffer`; the signal path writes buffer[..used), so a new
// count is stored only once the bytes are in place.
extern volatile size_t used;
extern std::string* capture;
// Everything but a plain copy into the buffer.
void write_slow(const char* text, size_t n);
// Where n bytes can be put into the buffer directly, or null (the buffer
// is too full, or output is captured); `commit` then publishes what was
// put there, up to `end`.
inline char* room(size_t n) {
  const size_t u = used;
  return capture == nullptr && n <= kBufferSize - u ? buffer + u : nullptr;
}
inline void commit(const char* end) {
  std::atomic_signal_fence(std::memory_order_release);
  used = static_cast<size_t>(end - buffer);
}
}  // namespace con_detail

inline void con_write(const char* text, size_t n) {
  const size_t u = con_detail::used;
  if (con_detail::capture == nullptr && n <= con_detail::kBufferSize - u) {
    std::memcpy(con_detail::buffer + u, text, n);
    std::atomic_signal_fence(std::memory_order_release);
    con_detail::used = u + n;
    return;
  }
  con_detail::write_slow(text, n);
}

inline void con_puts(const char* text) { con_write(text, std::strlen(text)); }

// ---------------------------------------------------------------- globals
// Process-wide call counter; the driver sets it to 2.  Traces print while it
// is not negative.
extern int32_t call_nr;
// Printed in the fatal-error block.
extern const char* last_checkpoint_text;
// Byte dumps are written only while FROM_PROC < call_nr.
extern int32_t FROM_PROC;
extern int32_t SHOW_AT;

class standard;
class refusal_list;

// Where in the user's input a raise of `unit` concerns: sets `where` and
// answers true, or answers false when no place is known or the raise is
// not about the input.
class input_place {
 public:
  virtual ~input_place() = default;
  virtual bool where(const char* unit, input_position& where) const = 0;
  // What is wrong at the place, in words of the input's own, when the
  // place knows it better than the raise's message; empty otherwise.
  virtual std::string explanation() const { return std::string(); }
  // The code of the explanation's kind (diagnostic_code::kDesignError for
  // the raise's own message).
  virtual int explanation_code() const { return diagnostic_code::kDesignError; }
};

class exec_ut {
 public:
  // Sizes of the text areas, as the error convention fixes them.
  static constexpr int kPrefixSize = 13;      // "\n\nerror --> " + '\0'
  static constexpr int kMessageSize = 5988;   // behind the prefix
  static constexpr int kCommandSize = 6000;
  static constexpr int kDumpSize = 6000;

  explicit exec_ut(const char* app_name);
  ~exec_ut();
  exec_ut(const exec_ut&) = delete;
  exec_ut& operator=(const exec_ut&) = delete;

  // ---- raising
  // Prints the fatal-error block (not in a quiet run) and one line on
  // standard error: the input place's, when one is known, else "tarvo:
  // error: <text>"; then throws the error text.  Never returns.
  [[noreturn]] void throw_error(int line, const char* file);
  // For a handler of an exception that is not a raise (memory that ran
  // out, a refusal of the C++ library): appends its message, "System: out
  // of memory" or "System: unexpected exception: <what>", and sets errno
  // to match, so that the raise that follows reports it.  Answers false,
  // changing nothing, when the exception being handled is a raise, whose
  // block is out already, or when none is.
  bool note_current_exception();
  // While a list of refusals is set, a raise is noted in it and the run
  // goes on with the list's next item (see refusals.h).  Not owned.
  void set_refusals(refusal_list* list) { refusals_ = list; }
  refusal_list* refusals() const { return refusals_; }
  // The next raise writes `lines` on standard error instead of its own
  // line: the lines of a list of refusals, its own among them.
  void set_raise_lines(std::string lines) {
    raise_lines_ = std::move(lines);
    raise_lines_set_ = true;
  }
  // The source of input places; null for none.  Not owned.
  void set_input_place(const input_place* place) { input_place_ = place; }
  const input_place* current_input_place() const { return input_place_; }
  // The English text of the line on standard error for the next raise,
  // where the raise's own message (the fatal block's, which stays as it
  // is) says less or nothing: a full disk with the file, a path too long.
  // The raise forgets it.
  void explain(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Appends printf-formatted text at the end of the message buffer; text
  // that would not fit is cut so that the buffer stays terminated.
  void append_msg(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The error prefix followed directly by the message buffer.
  const char* error_text() const { return text_; }
  char* message() { return text_ + kPrefixSize - 1; }
  const char* message() const { return text_ + kPrefixSize - 1; }
  void clear_message() { message()[0] = 0; }
  char* command() { return command_; }
  // Text of an error code (see the table in exec_ut.cc).  Valid until the
  // next call.
  const char* errno_text(int code);
  // Prints "\nERROR: %s\n" to the output stream and to the error stream
  // (both are standard output, so the line appears twice).
  void report_error(const char* text);

  // ---- traces and dumps (guarded by the alive flag)
  // A quiet run does none of the trace's work: entry traces, checkpoints
  // and dumps return at once, the console drops what else is meant for
  // standard output, and an error is only its line on standard error.
  void set_quiet(bool quiet);
  bool quiet() const { return quiet_; }
  // trace_entry is inline: with a literal name it costs a few stores.
  void trace_entry(const char* name);      // "\n-> %s"
  void checkpoint(int line);               // "\nLine %i", flushes
  // A checkpoint whose whole text, "\nLine " and the line, was made where
  // it stands (TARVO_CHECKPOINT): no number is formatted at run time.
  template <size_t N>
  void checkpoint_text(const char (&text)[N]) {
    if (call_nr < 0 || quiet_) return;
    con_write(text, N - 1);
    if (con_is_terminal()) con_flush();
  }
  void trace_text(const char* text);
  // dump_text is inline: its captions are literals, whose lengths the
  // compiler knows, and a run dumps millions of texts.
  void dump_text(const char* caption, const char* text);
  // dump_text for a caller that knows both lengths: `n` is the text's
  // length cut at kDumpedText (the dump shows no more, and marks a text
  // that long as cut).
  static constexpr size_t kDumpedText = 200;
  void dump_text(const char* caption, size_t caption_length, const char* text, size_t n);
  void dump_long(const char* caption, long value);
  void dump_pointer(const char* caption, const void* p);
  void dump_bytes(const char* caption, const void* bytes, long count);
  void show_object(const char* caption, standard* object);
  void ErrNo(int code, const char* file, int line);

  // ---- text operations owned by the execution-control object
  static int starts_with(const char* text, const char* prefix);
  static int starts_with_nocase(const char* text, const char* prefix);
  int replace_char(char* text, char from, char to);

  // ---- state
  bool alive() const { return alive_ == 0; }
  // Prints the "No exut" line and exits 1 when the object is destroyed.
  void guard(int line, const char* unit) const;
  const char* scratch_base() const { return scratch_base_; }
  const char* trace_folder() const { return trace_folder_; }
  bool trace_on() const { return trace_switch_; }

  // Test seam: reruns the trace set-up (environment, folder, error-file
  // ring) as construction does.  Returns normally or exits as construction
  // would.
  void setup_traces(const char* app_name);

 private:
  // The input place's line for a raise of `unit` on standard error; empty
  // when no place is known.
  std::string input_place_line(const char* unit, const char* message) const;
  // The line on standard error for a raise at `line` of `unit`: at its
  // place in the input; else the run's error line (con_diagnostic_line)
  // with the explanation, else the message less its kind, else where the
  // check failed and the text of `err`.
  std::string error_line(int line, const char* unit, const char* message, int err);
  // The dumps' paths off the common one: traces off, a null text, the
  // object gone, or the writer's buffer too full for a copy in place.
  void dump_text_rare(const char* caption, const char* text);
  void dump_text_rare(const char* caption, size_t c, const char* text, size_t n);

  // Raising fields, in their documented order.  text_ holds the prefix and,
  // directly behind its last visible character, the message buffer: the
  // prefix's terminator is the buffer's first character.
  char* message_pointer_;
  char text_[kPrefixSize - 1 + kMessageSize];
  char command_[kCommandSize];
  // Volatile: the destructor's store must stay, although the compiler may
  // otherwise drop stores to an object whose lifetime is ending; the guard
  // reads the flag after that.
  volatile int alive_ = 1;
  char errno_area_[104];
  const input_place* input_place_ = nullptr;
  // See explain(); fixed storage, since memory may be what ran out.
  char cause_[1024] = {};
  refusal_list* refusals_ = nullptr;
  std::string raise_lines_;
  bool raise_lines_set_ = false;
  // Memory held from the start and given back by the first raise, so that
  // a raise because memory ran out still has room to print its block and
  // to end the run (volatile: the allocation must not be optimised away).
  static constexpr size_t kReserveSize = size_t{64} << 10;
  void* volatile reserve_ = nullptr;

  // Tracing fields.
  bool trace_switch_ = false;
  bool quiet_ = false;
  char dump_[kDumpSize];
  char scratch_base_[600];
  char trace_folder_[600];
};

extern exec_ut exut;

inline void exec_ut::trace_entry(const char* name) {
  if (call_nr < 0 || quiet_) return;
  con_write("\n-> ", 4);
  con_puts(chars::or_null(name));
}

inline void exec_ut::dump_text(const char* caption, const char* text) {
  if (!trace_switch_ || caption == nullptr || text == nullptr) {
    // A quiet run dumps nothing: only a dump after the object is gone
    // still needs the guard's exit.
    if (trace_switch_ || alive_ != 0) dump_text_rare(caption, text);
    return;
  }
  dump_text(caption, std::strlen(caption), text, strnlen(text, kDumpedText));
}

inline void exec_ut::dump_text(const char* caption, size_t c, const char* text, size_t n) {
  if (alive_ != 0) {
    dump_text_rare(caption, c, text, n);
    return;
  }
  if (!trace_switch_) return;
  // Put together in place: the member reader dumps three times a member.
  char* out = con_detail::room(c + n + 11);
  if (out == nullptr) {
    dump_text_rare(caption, c, text, n);
    return;
  }
  *out++ = '\n';
  std::memcpy(out, caption, c);
  out += c;
  std::memcpy(out, " = [", 4);
  out += 4;
  std::memcpy(out, text, n);
  out += n;
  if (n == kDumpedText) {
    std::memcpy(out, " ... \n", 6);
    out += 6;
  } else {
    std::memcpy(out, "]\n", 2);
    out += 2;
  }
  con_detail::commit(out);
}

// The message buffer, reachable as a global as the convention asks.
extern char* message_pointer;

// ---------------------------------------------------------------- standard
// Common base of str_set, Btree and rBuffer: a status code and text, and
// three virtual operations whose defaults raise (out 540, trace 506,
// check 505).
class standard {
 public:
  standard();
  virtual ~standard();
  virtual void out(const void* a, const void* b);
  virtual void trace(const char* caption, FILE* stream);
  virtual void check();

  int status_code() const { return status_code_; }
  const char* status_text() const { return status_text_; }
  void set_status(int code, const char* text) {
    status_code_ = code;
    status_text_ = text;
  }

 private:
  int status_code_;
  const char* status_text_;
};

// ---------------------------------------------------------------- signals
// Installs the one handler for SIGABRT, SIGFPE, SIGILL, SIGSEGV and
// SIGTERM (in that order).  Returns 0 when every previous disposition was
// the default, else the 1-based index of the first one that was not.
//
// Besides, SIGPIPE and SIGXFSZ are ignored (a closed pipe or a file-size
// limit makes a failed write, see con_failed and the checked writes), the
// other faults of the program (SIGBUS, SIGSYS, SIGTRAP) get the same
// handler, and every other signal whose default action ends the process
// (hang-up, interrupt, quit, the user, timer and real-time signals, the
// CPU-time limit, ...), unless it was ignored when the program started,
// removes the run's scratch and capture files and then ends the process by
// the same signal with its default action, as a shell expects of an
// interrupted program.  std::terminate, the last resort for an exception
// that cannot reach the driver, ends the run with the block and exit code
// 1 too.
//
// On a signal the handler ignores further signals of that kind (the other
// handled signals are held while it runs, so they never start a second
// block), sets errno to the code of the signal (545..549, 550 for any
// other), and ends the run as a raise would: it writes the fatal-error
// block and the error line with write(2), removes the run's scratch files,
// and leaves with _exit(1).  It does nothing else in the signal context.
int signals_install();
void signals(int sig);

// ------------------------------------------------------------ unit names
// The unit name that a raise, a checked close or a signal block gives, one
// for each unit, spelled only here.  A source file binds its unit's name
// once, as `kUnit`, and raises with TARVO_RAISE(kUnit); a unit that must
// tell raises of other units apart (the design place) compares with these.
namespace unit_name {
inline constexpr char kExecUt[] = "exec_ut";
inline constexpr char kStandard[] = "standard";
inline constexpr char kSafeUts[] = "safe_uts";
inline constexpr char kRbuffer[] = "rbuffer";
inline constexpr char kStrSet[] = "str_set";
inline constexpr char kBtree[] = "btree";
inline constexpr char kJyn[] = "JYN";
inline constexpr char kGenerators[] = "generators";
inline constexpr char kMain[] = "main";
}  // namespace unit_name

// ---------------------------------------------------------------- macros
// The unit name of the raising source is passed explicitly by each unit.
#define TARVO_RAISE(unit) exut.throw_error(__LINE__, (unit))
#define TARVO_LINE_TEXT_(line) #line
#define TARVO_LINE_TEXT(line) TARVO_LINE_TEXT_(line)
#define TARVO_CHECKPOINT() exut.checkpoint_text("\nLine " TARVO_LINE_TEXT(__LINE__))

#endif  // TARVO_EXEC_UT_EXEC_UT_H_
