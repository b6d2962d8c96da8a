// design_place: positions in a design file, for the lines on standard error
// that name them ("<design>:<line>:<column>: error: ..." and "...: warning:
// ...").
//
// Purpose.  The reader walks the design text with pointers and cuts words
// out of it by writing into it; a position is kept as a byte offset into
// that text and turned into a line and a column only when a line is
// written, so that reading a design costs no more than one store per entry
// or member.  The offsets are those of the reader's text (the file behind
// one leading line end, carriage-return line-feed pairs as one line end).
//
// Ownership and lifetime.  `open` keeps a copy of the text as it was loaded,
// before the reader changed anything in it, and the design's path as given;
// both live as long as the object (the model's), so that a refusal decided
// after reading can still name the line of a class entry.
//
// Which raises name the place: every raise while the design is read (the
// place is the entry, item, member or parameter line being read); after
// that, only refusals of the model's own units (notation and generators)
// while a type is being checked, not, for instance, a failed write.
#ifndef TARVO_NOTATION_DESIGN_PLACE_H_
#define TARVO_NOTATION_DESIGN_PLACE_H_

#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"

class design_place : public input_place {
 public:
  static constexpr long kNone = -1;

  design_place() = default;
  ~design_place() override;
  design_place(const design_place&) = delete;
  design_place& operator=(const design_place&) = delete;

  // Starts on a design: its path as the user named it and its text as
  // loaded (`size` bytes from `text`), and makes this the place that `exut`
  // reports.  No place is current afterwards.
  void open(const char* path, const char* text, size_t size);
  bool is_open() const { return !path_.empty(); }

  // The place the reader is at.  Called for every entry and member.
  void reading_at(long offset) {
    at_ = offset;
    reading_ = true;
  }
  // The place of a type that is being checked after reading.
  void checking_at(long offset) {
    at_ = offset;
    reading_ = false;
  }
  void forget() { at_ = kNone; }

  // input_place: "<design>:<line>:<column>" of the current place.
  bool where(const char* unit, std::string& where) const override;

  // Writes "<design>:<line>:<column>: warning: <text>" and a line end to
  // standard error; nothing when no design is open or `offset` lies outside.
  void warn(long offset, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  // Line and column (both from 1) of an offset of the text.
  void line_column(long offset, long& line, long& column) const;
  // The byte at `offset` as the file had it; 0 outside the text.
  char original(long offset) const {
    return offset >= 0 && offset < static_cast<long>(text_.size()) ? text_[offset] : 0;
  }

  // While alive, the place is the entry of the type being checked; the
  // place before is restored afterwards.
  class checking_scope {
   public:
    checking_scope(design_place& place, long entry_at)
        : place_(place), at_(place.at_), reading_(place.reading_) {
      place.checking_at(entry_at);
    }
    ~checking_scope() {
      place_.at_ = at_;
      place_.reading_ = reading_;
    }
    checking_scope(const checking_scope&) = delete;
    checking_scope& operator=(const checking_scope&) = delete;

   private:
    design_place& place_;
    long at_;
    bool reading_;
  };

 private:
  std::string path_;
  std::vector<char> text_;
  long at_ = kNone;
  bool reading_ = false;
  // The start of the line last asked for and its number: warnings come in
  // file order, so each one counts line ends only from the one before.
  mutable long cursor_at_ = 0;
  mutable long cursor_line_ = 1;
};

#endif  // TARVO_NOTATION_DESIGN_PLACE_H_
