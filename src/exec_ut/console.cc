// The one console writer.  See exec_ut.h for the buffering policy.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "platform/host.h"

// Plain static storage: usable during static initialisation and from the
// signal path.
char con_detail::buffer[con_detail::kBufferSize];
volatile size_t con_detail::used = 0;
std::string* con_detail::capture = nullptr;

namespace {
// The signal path writes buffer_[start_..used_) with write(2).
using con_detail::kBufferSize;
// Into a pipe a flush writes in pieces no larger than the pipe's atomic
// write size, and notes after each piece how far it got: a signal that
// interrupts a flush blocked on a slow reader then writes the rest once,
// instead of writing again what already went out.  A file or a terminal
// never blocks that way, so it takes the whole buffer in one call.
constexpr size_t kPipePiece = 4096;
char (&buffer_)[kBufferSize] = con_detail::buffer;
volatile size_t& used_ = con_detail::used;
volatile size_t start_ = 0;  // bytes of buffer_ already written; 0 between flushes
std::string*& capture_ = con_detail::capture;
std::string* err_capture_ = nullptr;
// While quiet, the capture is this sink, which nothing ever fills: the
// writer's fast path then never takes a byte, and the slow path drops it.
std::string quiet_sink_;
int terminal_ = -1;  // unknown until first asked
size_t piece_ = 0;   // unknown until the first flush

size_t piece() {
  if (piece_ == 0) piece_ = platform_is_pipe(1) ? kPipePiece : kBufferSize;
  return piece_;
}

// The first refusal of descriptor 1 (a closed pipe, a full disk): from then
// on output is dropped rather than retried, the run goes on to finish its
// output tree, and the driver and the exit path turn it into exit code 1.
volatile int failed_errno_ = 0;

void write_out(const char* data, size_t n) {
  if (failed_errno_ != 0) return;
  if (!platform_write_fd(1, data, n)) failed_errno_ = errno != 0 ? errno : EIO;
}

// Outside the signal path: a write that the host's cache advice follows.
// Bytes that the host could not store count as a failed write.
constinit StreamAdvice stdout_advice_(1);
void write_out_advised(const char* data, size_t n) {
  write_out(data, n);
  int error = 0;
  if (failed_errno_ == 0 && !stdout_advice_.written(n, &error)) failed_errno_ = error;
}
}  // namespace

bool con_failed() { return failed_errno_ != 0; }
int con_error() { return failed_errno_; }

bool con_is_terminal() {
  if (terminal_ < 0) terminal_ = platform_isatty(1) ? 1 : 0;
  return terminal_ == 1;
}

void con_flush() {
  const size_t most = piece();
  while (start_ < used_) {
    size_t n = used_ - start_;
    if (n > most) n = most;
    write_out_advised(buffer_ + start_, n);
    start_ = start_ + n;
  }
  // In this order: between the two stores the signal path finds nothing
  // left to write.
  used_ = 0;
  start_ = 0;
}

void con_flush_from_signal() {
  size_t from = start_;
  size_t to = used_;
  if (to > kBufferSize) to = kBufferSize;
  if (from < to) write_out(buffer_ + from, to - from);
  used_ = 0;
  start_ = 0;
}

void con_detail::write_slow(const char* text, size_t n) {
  if (capture_ == &quiet_sink_) return;
  if (capture_ != nullptr) {
    capture_->append(text, n);
    return;
  }
  if (used_ + n > kBufferSize) {
    con_flush();
    if (n > kBufferSize) {
      write_out_advised(text, n);
      return;
    }
  }
  memcpy(buffer_ + used_, text, n);
  std::atomic_signal_fence(std::memory_order_release);
  used_ = used_ + n;  // published only once the bytes are in place
}

void con_write_long(long value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  // In unsigned arithmetic the most negative value has a magnitude too.
  unsigned long mag = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
  do {
    *--p = (char)('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (value < 0) *--p = '-';
  con_write(p, (size_t)(end - p));
}

namespace {

// Whether every conversion of `fmt` is one that write_simple prints
// itself: %s, %d, %i and %%, without flags, widths or precisions.
bool is_simple_format(const char* fmt) {
  for (const char* p = std::strchr(fmt, '%'); p != nullptr; p = std::strchr(p + 2, '%')) {
    const char c = p[1];
    if (c != 's' && c != 'd' && c != 'i' && c != '%') return false;
  }
  return true;
}

// Prints a simple format piece by piece, as vsnprintf would print it (a
// null text shows as "(null)"), without formatting it into a buffer first.
void write_simple(const char* fmt, va_list ap) {
  const char* p = fmt;
  for (const char* q = std::strchr(p, '%'); q != nullptr; q = std::strchr(p, '%')) {
    con_write(p, (size_t)(q - p));
    switch (q[1]) {
      case 's': {
        const char* text = va_arg(ap, const char*);
        con_puts(chars::or_null(text));
        break;
      }
      case '%':
        con_write("%", 1);
        break;
      default:  // 'd' and 'i'
        con_write_long(va_arg(ap, int));
        break;
    }
    p = q + 2;
  }
  con_puts(p);
}

}  // namespace

void con_printf(const char* fmt, ...) {
  if (capture_ == &quiet_sink_) return;
  if (is_simple_format(fmt)) {
    va_list ap;
    va_start(ap, fmt);
    write_simple(fmt, ap);
    va_end(ap);
    return;
  }
  char small[1024];
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  if ((size_t)n < sizeof small) {
    con_write(small, (size_t)n);
  } else {
    std::string big((size_t)n + 1, '\0');
    vsnprintf(big.data(), big.size(), fmt, ap2);
    con_write(big.data(), (size_t)n);
  }
  va_end(ap2);
}

std::string con_vformat(const char* fmt, va_list ap) {
  va_list ap2;
  va_copy(ap2, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  std::string text;
  if (n > 0) {
    text.resize((size_t)n + 1);
    vsnprintf(text.data(), text.size(), fmt, ap2);
    text.resize((size_t)n);
  }
  va_end(ap2);
  return text;
}

void con_err_write(const char* text, size_t n) {
  if (err_capture_ != nullptr) {
    err_capture_->append(text, n);
    return;
  }
  // A line about the input is no failure of the run: errno stays as the
  // code around it left it, whatever the write does.
  int saved = errno;
  if (capture_ == nullptr && con_is_terminal()) con_flush();
  platform_write_fd(2, text, n);
  errno = saved;
}

void con_err_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = con_vformat(fmt, ap);
  va_end(ap);
  con_err_write(text.data(), text.size());
}

void con_set_err_capture(std::string* sink) { err_capture_ = sink; }

namespace {
DiagnosticForm diagnostic_form_ = DiagnosticForm::kGnu;
}  // namespace

void con_set_diagnostic_form(DiagnosticForm form) { diagnostic_form_ = form; }
DiagnosticForm con_diagnostic_form() { return diagnostic_form_; }

const char* con_run_error_lead() {
  return diagnostic_form_ == DiagnosticForm::kMsbuild ? "tarvo : error TARVO0001: "
                                                      : "tarvo: error: ";
}

std::string con_diagnostic_line(bool error, int code, const input_position* at,
                                const std::string& text) {
  const char* severity = error ? "error" : "warning";
  std::string line;
  if (diagnostic_form_ == DiagnosticForm::kMsbuild) {
    if (at == nullptr) {
      line = "tarvo : ";
    } else if (at->line <= 0) {
      line = at->file + " : ";
    } else {
      line = at->file + "(" + std::to_string(at->line) + "," + std::to_string(at->column) + "): ";
    }
    char number[16];
    snprintf(number, sizeof number, "%04d", code);
    line += std::string(severity) + " TARVO" + number + ": ";
  } else if (at == nullptr) {
    line = std::string("tarvo: ") + severity + ": ";
  } else if (at->line <= 0) {
    line = at->file + ": " + severity + ": ";
  } else {
    line = at->file + ":" + std::to_string(at->line) + ":" + std::to_string(at->column) + ": " +
           severity + ": ";
  }
  line += text;
  line += '\n';
  return line;
}

void con_diagnostic(bool error, int code, const input_position* at, const std::string& text) {
  const std::string line = con_diagnostic_line(error, code, at, text);
  con_err_write(line.data(), line.size());
}

void con_set_quiet(bool quiet) {
  if (quiet) con_flush();
  capture_ = quiet ? &quiet_sink_ : nullptr;
}

bool con_quiet() { return capture_ == &quiet_sink_; }

void con_set_capture(std::string* sink) {
  if (sink != nullptr) con_flush();
  capture_ = sink;
}
