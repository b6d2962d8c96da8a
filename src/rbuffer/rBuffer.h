// rBuffer: reads one text file front to back through a single large window.
//
// Purpose.  Callers do not read lines: they search forward for a marker with
// `find`, then work with plain character pointers inside the window (they may
// write zero bytes into it) and tell the buffer where they stopped by setting
// `a`.  The window keeps the text from `a` onwards plus up to 1000 characters
// of passed text before index 0 (the look-behind), and is refilled from the
// file whenever a search needs more.
//
// Positions.  All positions are indices relative to `z`.  The valid text is
// z[a] .. z[e-1]; z[e] is a zero byte after opening and after every refill,
// and a search leaves the first character of its pattern there as a stop
// mark.  Invariant: -1000 <= a <= e <= kMaxText (one more when the end check
// appends the final line end to a window that is already full).
//
// Ownership and lifetime.  The object owns its window (one allocation, made
// at the first opening and reused by reopenings) and its file descriptor.
// Pointers computed from `z` stay valid only until the next refill, because
// a refill moves the text down to index 0.  Destruction closes a file that is
// still open and frees the window.
//
// Text.  The file is opened in text kind: a CR LF pair reads as one LF, so a
// design written with CR LF line ends reads exactly like one written with LF.
// The text always ends with a line end: one is appended when the file's last
// line has none.  A file whose path, as given, begins with "rm_" is a
// scratch file that is consumed by reading it: it is deleted once read to
// its end, unless the opening keeps it (kKeepFile: a file of the user's,
// such as a design, is never deleted whatever its name).  A file is opened
// once, without waiting (a FIFO or a device in its place is refused), and
// measured on that descriptor.
//
// Whole file.  Opened with kWholeFile, the window grows to hold the whole
// file and refills keep every character read: the opening reads block after
// block (each one a refill) until the end, so that positions and pointers
// stay valid for as long as the object lives.  A reader whose entries may be
// longer than a window works this way; it may give the memory of the text it
// has passed back with `release_before`.
//
// Errors.  Every failed check raises through exut (unit "rbuffer").  A path
// that names no plain file (and is not "stdin") ends the program with
// "\nError: not a file: %s\n" and exit code 1.
#ifndef TARVO_RBUFFER_RBUFFER_H_
#define TARVO_RBUFFER_RBUFFER_H_

#include <cstdint>
#include <cstdio>

#include "exec_ut/exec_ut.h"

class rBuffer : public standard {
 public:
  // Most characters of valid text in the window.
  static constexpr int32_t kMaxText = 184320;
  // Passed text kept in front of index 0 by a refill.
  static constexpr int32_t kLookBehind = 1000;
  // The one allocation: two times 184352, plus 300.
  static constexpr int32_t kAllocation = 369004;
  // Room behind `z` for operations that build text in the window.
  static constexpr int32_t kCapacity = 367872;
  // The default wish of `refill(-1)` and of `advance`.
  static constexpr int32_t kWish = 61440;
  // Passed text goes back to the host in steps of this many bytes at least.
  static constexpr size_t kReleaseStep = 8u << 20;
  // Characters that `find` makes sure follow a hit.
  static constexpr int32_t kAfterHit = 8000;
  // Repeats of a search position that the loop guard lets pass: nine
  // searches in a row may start at one position, the tenth raises.
  static constexpr int32_t kGuardRepeats = 8;
  static constexpr int32_t kNoGuard = INT32_MIN;

  // Whether a file named "rm_..." is deleted once read to its end.
  enum Consume { kConsumeScratch, kKeepFile };
  // Whether refills drop passed text or keep the whole file.
  enum Extent { kSliding, kWholeFile };

  // Constructs and opens in one step.  `prefix` (may be null) is copied to
  // the start of the window before the file's text; the notation reader
  // passes "\n".  `path` "stdin" reads standard input.  A null path raises.
  explicit rBuffer(const char* path, const char* prefix = nullptr,
                   Consume consume = kConsumeScratch, Extent extent = kSliding);
  ~rBuffer() override;
  rBuffer(const rBuffer&) = delete;
  rBuffer& operator=(const rBuffer&) = delete;

  // Opens `path` (again), reusing the window.  See the constructor.
  void open(const char* path, const char* prefix = nullptr,
            Consume consume = kConsumeScratch, Extent extent = kSliding);

  // Reads more of the file when the window holds fewer than `n` characters
  // from `a` on; -1 wishes for kWish characters in the window.  Drops the
  // text before `a` (keeping a look-behind of 1000).  Returns z + a.
  // For a whole file, reads the next block of up to kMaxText characters
  // behind the text, whatever the wish, and drops nothing.
  char* refill(int32_t n);

  // Consumes z[a] .. z[s-1] (writing it to `out` when given), sets a := s,
  // and refills with the wish kWish unless the file is at its end.
  // Returns z + a.
  char* advance(FILE* out = nullptr);

  // Makes at least `n` characters (or the rest of the file) follow `a`.
  // At the end of the file there is nothing more to read.
  void ensure(int32_t n) {
    if (!ateof && e <= a + n) refill(-1);
  }

  // Moves `a` and `s` to the next occurrence of `pattern` at or after
  // a + skip and answers z + a; answers null when the rest of the file does
  // not hold it (then `a` stays where the window was last refilled).  The
  // text passed over is written to `out` when given.  A hit is followed by
  // at least kAfterHit characters or the rest of the file.  A hit never ends
  // at the very end of the text: one character must follow it.  Ten searches
  // in a row from the same `a` raise the infinite-loop error.
  char* find(int32_t skip, const char* pattern, FILE* out = nullptr);

  // Writes `mark` at z[e], behind the valid text, as the stop mark of a
  // caller's own scan.  A search puts its stop mark over z[e] only, so the
  // rest of a longer mark stays behind it until the next refill; a whole
  // file keeps zero bytes behind every mark.  At most kLongestMark
  // characters.
  static constexpr size_t kLongestMark = 8;
  void put_stop_mark(const char* mark);

  // The guard against searches that never advance.  Answers 1 when the
  // window is empty at the end of the file, 0 otherwise; raises on the
  // tenth search in a row from one position.  `line` is the caller's.
  int loop_guard(const char* pattern, int line);

  // For a whole file: nothing before `position`, less the look-behind, is
  // read again, so its memory may go back to the host (in large steps; the
  // bytes read as zeros afterwards).  Does nothing for a sliding window.
  void release_before(int32_t position) {
    if (position >= 0 && static_cast<size_t>(position) >= released_ + kReleaseStep) {
      release(position);
    }
  }

  // Closes the file and frees the window now rather than at destruction.
  // The object must not be searched again unless it is reopened.
  void close();

  // The dump: caption, then views of the text at `a` (and at `s`).
  void trace(const char* caption, FILE* stream) override;

  // Converts the umlauts of code page 437 in every refill from now on
  // (cleared by each opening).
  void set_conversion(bool on) { conversion_ = on; }
  bool conversion() const { return conversion_; }

  const char* name() const { return name_; }
  // The file's length when it was opened, measured on its descriptor
  // (however the name is used afterwards); -1 for standard input.
  int64_t opened_size() const { return opened_size_; }
  // Offset in the text read so far (prefix included) of z[0]: grows by `a`
  // at every refill that drops passed text.
  int64_t origin() const { return origin_; }

  // ---- fields the readers work with directly
  int32_t finds = 0;   // searches since the last opening
  int fd = 0;          // 0 standard input, -1 once closed at its end
  int32_t ateof = 0;   // read to its end (and closed)
  int32_t a = 0;       // first character not yet consumed
  int32_t e = 0;       // first index behind the valid text
  int32_t s = 0;       // search position; never below `a` while searching
  char* z = nullptr;   // the window: index 0 of all positions

 private:
  int32_t read_block();
  int32_t translate_crlf(char* text, int32_t n);
  void end_check();
  void convert(int32_t from, int32_t to);
  void view(int line, char letter, int32_t count);
  void dump_window(int line);
  [[noreturn]] void raise_open_failure();
  // Steps of `open`.
  void reset_for_open(Extent extent);
  void open_named_file();
  void read_whole_file();
  void release(int32_t position);
  // The window's memory: `text_room` characters of valid text behind z.
  void allocate_window(size_t text_room);
  void free_window();
  // A whole file's window that cannot take the next block grows.
  void make_room_for_block();
  // The characters the next read may fill: up to kMaxText, or up to the end
  // of the block that a whole file's refill reads.
  int32_t read_limit() const;
  // The two modes of `refill`: a whole file's next block, and a sliding
  // window's read after the passed text is dropped, with its steps.
  void read_next_block();
  void slide_and_read(int32_t n);
  void check_window_before_slide();
  void drop_passed_text();
  void close_window_text();
  // `find` without its trace and checkpoint.
  char* search(int32_t skip, const char* pattern, FILE* out);
  // Steps of `find`: the scan from `s` (true with `s` at the hit; false,
  // the text up to the end written to `out`, when the text ends first), a
  // read of more text when the pattern cannot fit behind `s`, and the
  // window's state on a hit.
  bool scan_for(const char* pattern, int32_t n, FILE* out);
  void read_on_for_search(int32_t n, FILE* out);
  char* take_hit(FILE* out);
  // Writes the text from `a` to `to` to `out` when there is one.
  void write_out(FILE* out, int32_t to);

  char name_[512];  // 500 characters and the terminator fit
  bool conversion_ = false;
  int32_t look_behind_ = -kLookBehind;
  char* allocation_mark_ = nullptr;
  char* block_ = nullptr;         // the allocation; z == block_ + 1000
  size_t block_size_ = 0;         // its bytes
  int32_t text_room_ = kMaxText;  // most valid text the window can hold
  int32_t block_end_ = kMaxText;  // where the read of the current block ends
  Extent extent_ = kSliding;
  size_t released_ = 0;           // bytes of the allocation given back
  bool dumping_ = false;
  int32_t guard_position_ = kNoGuard;
  int32_t guard_count_ = 0;
  const char* end_text_;
  bool at_end_ = false;           // the last read reached the end
  bool pending_cr_ = false;       // standard input: a CR ended the last block
  int64_t origin_ = 0;
  int64_t opened_size_ = -1;
  Consume consume_ = kConsumeScratch;
};

#endif  // TARVO_RBUFFER_RBUFFER_H_
