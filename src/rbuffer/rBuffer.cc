#include "rbuffer/rBuffer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "exec_ut/exec_ut.h"
#include "safe_uts/safe_uts.h"

constexpr const char* kUnit = unit_name::kRbuffer;

// Written behind the valid text by every refill: the line end in it stops
// scanners that look for a line end beyond the text.
static const char kEndText[] = " \n EOF = {[(.)]}/\\-_' \" ";

// Behind a whole file's text: its terminator, a stop mark and the zero
// bytes that end the comparisons of readers at the end of the text.
constexpr size_t kWholeTail = 300;
constexpr size_t kZerosBehind = 16;

rBuffer::rBuffer(const char* path, const char* prefix, Consume consume,
                 Extent extent) {
  exut.trace_entry("rBuffer.rBuffer");
  z = nullptr;
  fd = 0;
  try {
    open(path, prefix, consume, extent);
  } catch (...) {
    // The destructor does not run for an object whose construction failed.
    if (fd > 0) safe_ut.ok_close(fd, kUnit, __LINE__);
    free_window();
    throw;
  }
}

rBuffer::~rBuffer() {
  // A buffer closed while a raise unwinds writes no trace: the fatal block
  // stays the last thing before the error line.
  if (std::uncaught_exceptions() == 0) exut.trace_entry("rBuffer.~rBuffer");
  close();
}

void rBuffer::close() {
  errno = 0;
  // fd is -1 once the end check closed the file, 0 for standard input,
  // which is never closed.
  if (fd > 0) safe_ut.ok_close(fd, kUnit, __LINE__);
  free_window();
}

void rBuffer::free_window() {
  safe_uts::free_pages(block_, block_size_);
  block_ = nullptr;
  block_size_ = 0;
  released_ = 0;
  z = nullptr;
  allocation_mark_ = nullptr;
}

// Room for `text_room` characters of valid text behind z (at least the
// sliding window's allocation); the look-behind and the text up to e move
// into the new memory.
void rBuffer::allocate_window(size_t text_room) {
  size_t bytes = kLookBehind + text_room + kWholeTail;
  if (bytes < static_cast<size_t>(kAllocation)) bytes = kAllocation;
  // Zeroed, so that the look-behind of a young window holds no
  // indeterminate bytes for a dump to read.
  char* block = static_cast<char*>(safe_uts::alloc_pages(bytes));
  if (block == nullptr) throw std::bad_alloc();
  if (block_ != nullptr) {
    memcpy(block, block_, static_cast<size_t>(kLookBehind + e));
    safe_uts::free_pages(block_, block_size_);
  }
  block_ = block;
  block_size_ = bytes;
  released_ = 0;
  z = block_ + kLookBehind;
  allocation_mark_ = z;
  text_room_ = static_cast<int32_t>(bytes - kLookBehind - kWholeTail);
  if (text_room_ > kMaxText && extent_ == kSliding) text_room_ = kMaxText;
}

void rBuffer::open(const char* path, const char* prefix, Consume consume,
                   Extent extent) {
  exut.trace_entry("rBuffer.open");
  if (++safe_ut.rbuffer_openings % 10 == 0) con_puts(".");
  if (show_commands_flag) {
    con_printf("\nopen rB %s", path != nullptr ? path : "( null )");
  }
  reset_for_open(extent);
  consume_ = consume;
  if (prefix != nullptr) {
    size_t n = strlen(prefix);
    if (n >= static_cast<size_t>(kMaxText)) TARVO_RAISE(kUnit);
    memcpy(z, prefix, n);
    e = static_cast<int32_t>(n);
  }
  if (path == nullptr) TARVO_RAISE(kUnit);
  safe_ut.expand_env(name_, path);
  open_named_file();

  int32_t got = read_block();
  a = s = 0;
  e += got;
  end_check();
  z[e] = 0;
  z[e + 1] = 0;
  // A fresh window has no guard position, so that the tenth search from
  // the start raises, as for every other position.
  guard_position_ = kNoGuard;
  guard_count_ = 0;
  look_behind_ = -kLookBehind;
  TARVO_CHECKPOINT();
  if (extent_ == kWholeFile) read_whole_file();
}

// The blocks behind the first, each read by a refill, up to the end.
void rBuffer::read_whole_file() {
  while (!ateof) {
    int32_t before = e;
    refill(-1);
    if (!ateof && e == before) TARVO_RAISE(kUnit);
  }
  memset(z + e, 0, kZerosBehind);
}

// A window with nothing in it and no file: the state of every opening.
void rBuffer::reset_for_open(Extent extent) {
  finds = 0;
  end_text_ = kEndText;
  snprintf(name_, sizeof name_, "%s", "is not yet open");
  dumping_ = false;
  conversion_ = false;
  ateof = 0;
  at_end_ = false;
  pending_cr_ = false;
  origin_ = 0;
  opened_size_ = -1;

  if (fd >= 1) safe_ut.ok_close(fd, kUnit, __LINE__);
  fd = 0;
  a = s = e = 0;
  extent_ = extent;
  block_end_ = kMaxText;
  if (z == nullptr) {
    allocate_window(kMaxText);
  } else {
    text_room_ = extent_ == kSliding
                     ? kMaxText
                     : static_cast<int32_t>(block_size_ - kLookBehind - kWholeTail);
  }
}

// The file named by `name_`, or standard input for "stdin".
void rBuffer::open_named_file() {
  bool is_stdin = strcmp(name_, "stdin") == 0;
  if (!is_stdin && safe_ut.ok_is_a(name_) != 'f') {
    con_printf("\nError: not a file: %s\n", name_);
    safe_ut.ok_done(1);
  }
  if (!is_stdin) {
    fd = safe_ut.ok_open(name_, 'R', 't');
    if (fd == -1) raise_open_failure();
    opened_size_ = safe_ut.ok_file_len(fd);
  }
  if (extent_ == kWholeFile && opened_size_ > 0) {
    // The text, the line end the end check may add, and one character
    // more, whose read finds the end of the file.
    const int64_t room = e + opened_size_ + 2;
    if (room > INT32_MAX - static_cast<int64_t>(kWholeTail + kMaxText)) {
      exut.append_msg("User: %s is too large to be read whole (%lld bytes)", name_,
                      static_cast<long long>(opened_size_));
      TARVO_RAISE(kUnit);
    }
    if (room > text_room_) allocate_window(static_cast<size_t>(room));
  }
}

// Decides only whether the failure is reported: a name part longer than 8
// characters or an extension longer than 3 raises without the report.
void rBuffer::raise_open_failure() {
  a = e = s = 0;
  fd = 0;
  int count = 0;
  for (size_t i = strlen(name_); i-- > 0;) {
    char c = name_[i];
    if (c == '\\' || c == '/') {
      count = 0;
    } else if (c == '.') {
      if (count > 3) {
        exut.dump_text("file", name_);
        TARVO_RAISE(kUnit);
      }
      count = 0;
    } else if (++count > 8) {
      TARVO_RAISE(kUnit);
    }
  }
  snprintf(exut.command(), exec_ut::kCommandSize, "error: cannot open %s\n",
           name_);
  exut.report_error(exut.command());
  TARVO_RAISE(kUnit);
}

// Reads at most kMaxText - e characters to z[e].  Reads again after a short
// read, so that the end of the file is known from a read that answers 0
// (pipes and terminals deliver in pieces).  A read that fills the window
// exactly may also have reached the end of a plain file; its position
// tells, so that the end is seen now and not only by one more refill.
int32_t rBuffer::read_block() {
  int32_t want = read_limit() - e;
  int32_t got = 0;
  if (fd == 0 && pending_cr_) {
    z[e] = '\r';
    got = 1;
    pending_cr_ = false;
  }
  while (got < want) {
    int n = safe_ut.ok_read(fd, z + e + got, want - got);
    if (n < 0) {
      exut.dump_long("gel", n);
      exut.dump_long("e", e);
      exut.dump_long("r", want);
      TARVO_RAISE(kUnit);
    }
    if (n == 0) {
      at_end_ = true;
      break;
    }
    got += n;
  }
  if (!at_end_ && safe_ut.ok_at_end(fd)) at_end_ = true;
  // Files are opened in text kind, which turns CR LF into LF; standard
  // input is not opened here, so its text is translated in the window.
  if (fd == 0) got = translate_crlf(z + e, got);
  return got;
}

int32_t rBuffer::translate_crlf(char* text, int32_t n) {
  int32_t j = 0;
  for (int32_t i = 0; i < n; i++) {
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') continue;
    text[j++] = text[i];
  }
  // A CR that ends the block may pair with the first character of the
  // next one: it waits for that read.
  if (!at_end_ && j > 0 && text[j - 1] == '\r') {
    j--;
    pending_cr_ = true;
  }
  return j;
}

void rBuffer::end_check() {
  ateof = at_end_ ? 1 : 0;
  if (!ateof) return;
  if (fd != 0) {
    safe_ut.ok_close(fd, kUnit, __LINE__);
    fd = -1;
  }
  // A scratch file is consumed by reading it.
  if (consume_ == kConsumeScratch && strncmp(name_, "rm_", 3) == 0) safe_ut.ok_remove(name_);
  errno = 0;
  if (e == 0 || z[e - 1] != '\n') z[e++] = '\n';
}

int32_t rBuffer::read_limit() const {
  if (extent_ == kSliding) return kMaxText;
  return block_end_ < text_room_ ? block_end_ : text_room_;
}

// A file that grew after it was measured reaches the end of the room.
void rBuffer::make_room_for_block() {
  if (read_limit() - e >= 1) return;
  int64_t room = 2 * static_cast<int64_t>(text_room_);
  if (room < static_cast<int64_t>(e) + kMaxText) room = static_cast<int64_t>(e) + kMaxText;
  const int64_t most = INT32_MAX - static_cast<int64_t>(kWholeTail + kMaxText);
  if (room > most) room = most;
  if (room <= e) {
    exut.append_msg("User: %s is too large to be read whole", name_);
    TARVO_RAISE(kUnit);
  }
  allocate_window(static_cast<size_t>(room));
}

char* rBuffer::refill(int32_t n) {
  exut.trace_entry("rBuffer.refill");
  if (ateof) return z + a;
  if (extent_ == kWholeFile) {
    read_next_block();
  } else {
    slide_and_read(n);
  }
  return z + a;
}

// A whole file: the next block behind the text; nothing is dropped.
void rBuffer::read_next_block() {
  if (a < look_behind_ || e < a) TARVO_RAISE(kUnit);
  block_end_ = e + kMaxText;
  make_room_for_block();
  const int32_t from = e;
  e += read_block();
  guard_position_ = kNoGuard;
  end_check();
  if (conversion_) convert(from, e);
  z[e] = 0;
  z[e + 1] = 0;
}

// A sliding window: reads when fewer than `n` characters follow `a`
// (-1 wishes for kWish in the window), dropping the text before `a`.
void rBuffer::slide_and_read(int32_t n) {
  if (n == -1) n = kWish - (e - a);
  if (n < e - a) return;
  check_window_before_slide();
  if (a > 0) drop_passed_text();
  if (kMaxText - e < 1) {
    exut.dump_long("a", a);
    exut.dump_long("e", e);
    exut.dump_long("ateof", ateof);
    TARVO_RAISE(kUnit);
  }
  e += read_block();
  guard_position_ = kNoGuard;
  end_check();
  if (conversion_) convert(a, e);
  close_window_text();
}

// Positions a sliding window can hold, and room to read into.
void rBuffer::check_window_before_slide() {
  if (a < -100 || e < a) {
    snprintf(exut.command(), exec_ut::kCommandSize, "a,s,e,f = %i, %i, %i, %s",
             a, s, e, name_);
    exut.report_error(exut.command());
    TARVO_RAISE(kUnit);
  }
  if (a <= 0 && e >= kMaxText) {
    dump_window(__LINE__);
    TARVO_RAISE(kUnit);
  }
}

// The text from a on moves to index 0 and the 1000 characters before a
// into the look-behind.
void rBuffer::drop_passed_text() {
  memmove(z + look_behind_, z + look_behind_ + a, e - a - look_behind_);
  origin_ += a;
  s -= a;
  if (s < 0) s = 0;
  e -= a;
  a = 0;
}

// Behind a sliding window's new text: the end text, its first byte a zero.
void rBuffer::close_window_text() {
  if (e < 0 || e < a) {
    exut.dump_long("a", a);
    exut.dump_long("s", s);
    exut.dump_long("e", e);
    TARVO_RAISE(kUnit);
  }
  memcpy(z + e, end_text_, sizeof kEndText);
  if (z != allocation_mark_) TARVO_RAISE(kUnit);
  z[e] = 0;
}

// Code page 437 umlauts to their Latin-1 codes.
void rBuffer::convert(int32_t from, int32_t to) {
  for (int32_t i = from; i < to; i++) {
    switch (static_cast<unsigned char>(z[i])) {
      case 0x81: z[i] = static_cast<char>(0xFC); break;
      case 0x84: z[i] = static_cast<char>(0xE4); break;
      case 0x8E: z[i] = static_cast<char>(0xC4); break;
      case 0x94: z[i] = static_cast<char>(0xF6); break;
      case 0x99: z[i] = static_cast<char>(0xD6); break;
      case 0x9A: z[i] = static_cast<char>(0xDC); break;
      default: break;
    }
  }
}

// Large steps at boundaries of large pages: a step costs a call to the
// host, and the pages of a large window are large ones.
void rBuffer::release(int32_t position) {
  if (extent_ != kWholeFile || block_ == nullptr) return;
  constexpr uintptr_t kLargePage = 2u << 20;
  if (position > e) position = e;
  const size_t offset = static_cast<size_t>(position);  // from z less the look-behind
  if (offset < released_ + kReleaseStep) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block_);
  const uintptr_t to = (start + offset) / kLargePage * kLargePage;
  const uintptr_t from = start + released_;
  if (to <= from) return;
  safe_uts::discard_pages(block_ + released_, to - from);
  released_ = to - start;
}

char* rBuffer::advance(FILE* out) {
  exut.trace_entry("rBuffer.advance");
  if (s < a) TARVO_RAISE(kUnit);
  if (out != nullptr && a < s) safe_ut.ok_fwrite(out, z + a, s - a);
  a = s;
  if (!ateof) refill(kWish);
  return z + a;
}

int rBuffer::loop_guard(const char* pattern, int line) {
  if (a == e && ateof) return 1;
  if (a != guard_position_) {
    guard_count_ = 0;
    guard_position_ = a;
    if (a < look_behind_) {
      dump_window(line);
      exut.dump_long("a", a);
      exut.dump_long("-1000", look_behind_);
      TARVO_RAISE(kUnit);
    }
    return 0;
  }
  if (++guard_count_ > kGuardRepeats) {
    exut.dump_text("z[a..]", z + a);
    exut.append_msg(
        "System: error: Infinite loop: rBuffer, line %i: ateof = %i, "
        "suche [%s]\nf = %s",
        line, ateof, pattern, name_);
    TARVO_RAISE(kUnit);
  }
  return 0;
}

void rBuffer::put_stop_mark(const char* mark) {
  const size_t n = strlen(mark);
  static_assert(kLongestMark < kZerosBehind, "a zero byte stays behind the longest mark");
  if (z == nullptr || n > kLongestMark) TARVO_RAISE(kUnit);
  memcpy(z + e, mark, n);
}

char* rBuffer::find(int32_t skip, const char* pattern, FILE* out) {
  exut.trace_entry("rBuffer.find");
  call_nr++;
  char* hit = search(skip, pattern, out);
  TARVO_CHECKPOINT();
  return hit;
}

char* rBuffer::search(int32_t skip, const char* pattern, FILE* out) {
  if (pattern == nullptr || pattern[0] == 0 || skip < 0) TARVO_RAISE(kUnit);
  if (loop_guard(pattern, __LINE__)) return nullptr;
  finds++;
  if (e <= a) {
    if (ateof) {
      a = e;
      return nullptr;
    }
    con_printf("\nWARN: e-a = %i, ateof = %i", e - a, ateof);
  }
  s = a + skip;
  if (!scan_for(pattern, static_cast<int32_t>(strlen(pattern)), out)) return nullptr;
  return take_hit(out);
}

bool rBuffer::scan_for(const char* pattern, int32_t n, FILE* out) {
  const char first = pattern[0];
  for (;;) {
    // A hit needs one character behind it.
    if (e <= s + n) {
      if (ateof) {
        write_out(out, e);
        return false;
      }
      read_on_for_search(n, out);
      continue;
    }
    // The stop mark at z[e] ends the scan without a bound check.
    z[e] = first;
    s = static_cast<int32_t>(
        static_cast<char*>(memchr(z + s, first, e - s + 1)) - z);
    if (e - s > n && memcmp(z + s, pattern, n) == 0) return true;
    if (s < e) {
      if (e <= s + n) {
        advance(out);
        if (e <= s + n) {
          write_out(out, e);
          s = a = e;
          return false;
        }
      }
      if (memcmp(z + s, pattern, n) == 0) return true;
      s++;
    } else {
      advance(out);
    }
  }
}

// A skip may reach behind the text read so far: consume what there is and
// search on from the same place in the text that follows.
void rBuffer::read_on_for_search(int32_t n, FILE* out) {
  int32_t beyond = s > e ? s - e : 0;
  s -= beyond;
  int32_t before = e - s;
  advance(out);
  s += beyond;
  // The refill may have met the end of the file: the search then answers
  // null.  A window that did not grow cannot make progress.
  if (e <= s + n && !ateof && e - s + beyond <= before) TARVO_RAISE(kUnit);
}

char* rBuffer::take_hit(FILE* out) {
  write_out(out, s);
  a = s;
  if (!ateof && e < a + kAfterHit) ensure(kAfterHit);
  if (ateof && e == a) return nullptr;
  if (e < a) TARVO_RAISE(kUnit);
  return z + a;
}

void rBuffer::write_out(FILE* out, int32_t to) {
  if (out != nullptr && a < to) safe_ut.ok_fwrite(out, z + a, to - a);
}

// ---------------------------------------------------------------- dump

void rBuffer::trace(const char* caption, FILE* stream) {
  char head[700];
  int n = snprintf(head, sizeof head,
                   "\n%s - Instanz der Klasse 'rBuffer': \n\n",
                   caption != nullptr ? caption : "( null )");
  if (n >= static_cast<int>(sizeof head)) n = sizeof head - 1;
  if (stream == nullptr || stream == stdout) {
    con_write(head, n);
  } else {
    fputs(head, stream);
  }
  dump_window(__LINE__);
}

void rBuffer::dump_window(int line) {
  view(line, 'a', s > a ? s - a + 20 : 80);
  if (a < s && s < e) view(line, 's', 10);
}

void rBuffer::view(int line, char letter, int32_t count) {
  if (dumping_ || z == nullptr) return;
  dumping_ = true;
  char head[700];
  snprintf(head, sizeof head,
           "\n\nrB at %d: a,s,e,eof = ( %d, %d, %d, %d ) of file( %s )\n%c:(",
           line, a, s, e, ateof, name_, letter);
  exut.trace_text(head);
  int32_t pos;
  if (letter == 'a') {
    pos = a;
  } else if (letter == 's') {
    pos = s;
  } else {
    dumping_ = false;
    TARVO_RAISE(kUnit);
  }
  if (pos < 0) {
    con_printf("\nrBuffer, Line %i: from < z", __LINE__);
    exut.dump_long("from-z", pos);
    exut.dump_long("a", a);
    exut.dump_long("e", e);
    exut.dump_long("s", s);
    dumping_ = false;
    TARVO_RAISE(kUnit);
  }
  if (pos < e) {
    // The valid text ends at e, where a stop mark may stand instead of a
    // terminator; the dump shows at most 200 characters anyway.
    // Only the look-behind that holds passed text is shown.
    int32_t from = pos - 4;
    int32_t kept = origin_ < kLookBehind ? static_cast<int32_t>(origin_)
                                         : kLookBehind;
    if (from < -kept) from = -kept;
    char text[201];
    int32_t len = e - from;
    if (len > 200) len = 200;
    memcpy(text, z + from, len);
    text[len] = 0;
    exut.dump_text("rB_from-4", text);
    safe_ut.ok_wait_key();
  }
  exut.trace_text(")\n");
  exut.dump_long("anz", count);
  dumping_ = false;
}
