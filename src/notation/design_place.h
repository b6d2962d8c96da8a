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
// Ownership and lifetime.  `open` keeps the design's path as given and, of
// the text as it was loaded (before the reader changed anything in it), only
// where its line ends and zero bytes stood, in memory bounded by the lines,
// never by the bytes: at most two bytes a line end (and never more than a
// bit a byte), sixteen bytes for every 64 KB of text, and sixteen bytes for
// every line that holds zero bytes, however many.  A gigabyte of zero bytes
// costs a quarter of a megabyte.  Both live as long as the object (the
// model's), so that a refusal decided after reading can still name the line
// of a class entry.  The text itself stays the reader's; the object looks at
// it only while `open` to `end_reading`.
//
// Which raises name the place: every raise while the design is read (the
// place is the entry, item, member or parameter line being read); after
// that, only refusals of the model's own units (notation and generators)
// while a type is being checked, not, for instance, a failed write.
#ifndef TARVO_NOTATION_DESIGN_PLACE_H_
#define TARVO_NOTATION_DESIGN_PLACE_H_

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "safe_uts/safe_uts.h"

// A kind of line about a design: its code, which never changes (MSBuild's
// form shows it as TARVO<code>; the README lists them), and the printf
// format of its text.  Errors are numbered from 1001, warnings from 2001;
// a line without a kind of its own has 1000 or 2000.
struct design_note {
  int code;
  const char* format;
};

// What the error lines say is wrong, where the raise's own message (the
// fatal block's) does not say it (`explain`), and what the warnings say
// (`warn`).
namespace design_notes {
inline constexpr design_note kUnknownEntry{
    1001, "unknown entry \"%.*s\": expected pack, pack,XML, a rule of hyphens with C_ or I_, "
          "codeRoot, use, Implement in, or Classes not specified here:"};
inline constexpr design_note kNotAType{
    1002, "expected C_ (a class) or I_ (an interface) at the start of \"%.*s\""};
inline constexpr design_note kGluedRule{
    1016, "expected a blank between the rule of hyphens and \"%.*s\""};
inline constexpr design_note kListNotOpened{
    1003, "expected a '{' below \"Classes not specified here:\" to open its list"};
inline constexpr design_note kListNotClosed{
    1004, "the list of classes not specified here has no closing '}'"};
inline constexpr design_note kKindLetter{
    1005, "expected a kind letter m, p, c or t after the member name \"%s\", found %s"};
inline constexpr design_note kEntryAsMember{
    1006, "an entry where a member was expected: one empty line does not end an interface, "
          "two do"};
inline constexpr design_note kCommentAsMember{
    1007, "a comment line directly below an interface member is read as a member here; "
          "put an empty line before it"};
inline constexpr design_note kListOpen{
    1008, "a ')' is missing: the parameter list of \"%s\" that begins at line %ld is not "
          "closed%s"};
inline constexpr design_note kLongName{
    1009, "the type name \"%.40s...\" is too long: with its package it has %zu characters, "
          "and at most %zu are taken"};
inline constexpr design_note kStaticMember{
    1010, "the static member \"%s\" (kind t) cannot be written: the writers take methods "
          "(m), properties (p) and constructors (c)"};
inline constexpr design_note kConstructorName{
    1011, "a constructor (kind c) must be named \"constructor\", not \"%s\""};
inline constexpr design_note kBeforeAnyPack{
    1012, "%s %s comes before any pack line: every class and interface belongs to the "
          "package named by a \"-  pack\" line above it"};
inline constexpr design_note kSchemaOffer{
    1013, "a class of a package marked for XML offers \"%s\" without its package: write "
          "offers I_<package>.%s"};
inline constexpr design_note kClassTwice{
    1014, "class %s of package %s has the name of class %s of package %s at line %ld, "
          "column %ld, a complex type of the schema of %s; class names must differ "
          "across all packages marked pack,XML"};
inline constexpr design_note kClassInTwoSchemas{
    1017, "class %s of package %s would be a complex type twice, in the schema of "
          "%s and in that of %s: its package is marked pack,XML twice, or lies "
          "inside another package marked so"};
inline constexpr design_note kSchemaClassTwice{
    1018, "class %s is defined twice in package %s, here and at line %ld, column %ld, "
          "and the schema of %s holds one complex type of a name"};
inline constexpr design_note kTypeTwiceRefused{
    1019, "%s %s is defined twice in package %s: here and at line %ld, column "
          "%ld; give one of them another name, or join their items"};
inline constexpr design_note kStrayClose{
    1015, "a ')' that closes no parameter list: a list opens with a '(' behind the member's type"};
// Warnings.
inline constexpr design_note kEntryEndedByBlanks{
    2001, "blanks at the end of this line end the entry of %s %s; the lines below it are not read"};
inline constexpr design_note kExtendsOtherPackage{
    2002, "extends \"%s\" names a type of another package; extends takes a type of package %s, "
          "and the %s head will read \"%s\""};
inline constexpr design_note kExtendsWithoutPrefix{
    2003, "extends \"%s\" has no C_ or I_ in front; the %s head will read \"%s\""};
inline constexpr design_note kSuperNeverLinked{
    2004, "the super class named here is never linked: the name of package %s holds \"_\", and "
          "the link is looked for behind the first \"_\" of \"%s.%s\""};
inline constexpr design_note kExtendsUnknown{
    2005, "class %s extends \"%s\", which is neither a class of the design nor among its "
          "classes not specified here"};
inline constexpr design_note kNoBlankBehindDirection{
    2006, "no blank behind \"%.2s\" in the parameter \"%s\": it is written as \"%s\""};
inline constexpr design_note kPropertyWithoutType{
    2007, "the property \"%s\" has no type: expected a type behind the kind letter p"};
inline constexpr design_note kStrayCloseInType{
    2008, "the type \"%s\" holds a ')' that closes no parameter list, and is written with it"};
inline constexpr design_note kUnclosedBracket{
    2009, "\"%s\" opens a '[' that is not closed: write [1..] or [0..1]"};
inline constexpr design_note kLooksLikeEntry{
    2010, "this line looks like an entry but is read as free text: an entry begins with a "
          "hyphen and two blanks (\"-  \")"};
inline constexpr design_note kNoEntries{
    2011, "the design has no entries (lines that begin with a hyphen and two blanks, \"-  \"): "
          "nothing is written, and the code root is left as it is"};
inline constexpr design_note kUnknownType{2012, "unknown type '%s': written as the design spells it"};
inline constexpr design_note kNotForWindows{2013, "%s: the tree cannot be checked out on Windows"};
inline constexpr design_note kTypeTwice{
    2014, "%s %s is defined twice in package %s: here and at line %ld, column %ld; "
          "only this later definition is written, and the items of the earlier one "
          "are left out"};
inline constexpr design_note kStrayCloseBehindMember{
    2015, "a ')' that closes no parameter list: the member \"%s\" has none (a "
          "list opens with a '(' behind the type), and the entry ends at this line"};
// Every kind, for the tests and the README's table.
inline constexpr const design_note* kAll[] = {
    &kUnknownEntry, &kNotAType, &kListNotOpened, &kListNotClosed, &kKindLetter, &kEntryAsMember,
    &kCommentAsMember, &kListOpen, &kLongName, &kStaticMember, &kConstructorName, &kBeforeAnyPack,
    &kSchemaOffer, &kClassTwice, &kStrayClose, &kEntryEndedByBlanks, &kExtendsOtherPackage,
    &kExtendsWithoutPrefix, &kSuperNeverLinked, &kExtendsUnknown, &kNoBlankBehindDirection,
    &kPropertyWithoutType, &kStrayCloseInType, &kUnclosedBracket, &kLooksLikeEntry, &kNoEntries,
    &kUnknownType, &kNotForWindows, &kGluedRule, &kClassInTwoSchemas, &kSchemaClassTwice,
    &kTypeTwiceRefused, &kTypeTwice, &kStrayCloseBehindMember,
};
}  // namespace design_notes

// Where the line ends of a text stood, by offset from 1 (offset 0, the line
// end put in front of the file, is not one).  The text is cut into blocks of
// 64 KB; a block keeps its line ends' offsets in the block, two bytes each,
// or, when it holds more than 4096 of them, a bit for each of its bytes
// (8 KB): whichever is smaller.  Each block also keeps how many line ends
// lie before it and where its part begins.  Line ends are added rising.
class line_end_index {
 public:
  void clear();
  void add(uint64_t offset);
  // No more line ends: the index covers `size` bytes.
  void finish(uint64_t size);
  // How many line ends lie in [1, offset).
  uint64_t count_below(uint64_t offset) const;
  // The offset of line end number `i` (from 0); `i` below the count.
  uint64_t offset_of(uint64_t i) const;
  bool is_line_end(uint64_t offset) const {
    return count_below(offset + 1) != count_below(offset);
  }
  // Bytes held, for the tests of the bound.
  size_t bytes() const {
    return (before_.capacity() + part_at_.capacity()) * sizeof(uint64_t) +
           parts_.capacity() * sizeof(uint16_t) + pending_.capacity() * sizeof(uint16_t);
  }

 private:
  static constexpr unsigned kBlockShift = 16;
  static constexpr uint64_t kBlock = uint64_t{1} << kBlockShift;
  static constexpr uint64_t kBitWords = kBlock / 16;  // a block's bits, 16 a word
  void close_block();
  uint64_t in_block(uint64_t block) const { return before_[block + 1] - before_[block]; }
  bool is_bits(uint64_t block) const { return in_block(block) > kBitWords; }

  std::vector<uint64_t> before_{0};  // line ends before each block; the total behind the last
  std::vector<uint64_t> part_at_;    // where each block's part of parts_ begins
  std::vector<uint16_t> parts_;
  std::vector<uint16_t> pending_;    // the offsets of the block being added to
};

class design_place : public input_place {
 public:
  static constexpr long kNone = -1;

  design_place() = default;
  ~design_place() override;
  design_place(const design_place&) = delete;
  design_place& operator=(const design_place&) = delete;

  // Starts on a design: its path as the user named it and its text as
  // loaded (`size` bytes from `text`), and makes this the place that `exut`
  // reports.  No place is current afterwards.  The reader may then change
  // the text only as it does: zero bytes and line ends over white space,
  // other bytes over bytes that are not white space.
  void open(const char* path, const char* text, size_t size);
  bool is_open() const { return !path_.empty(); }
  // Whether the text had a line that begins an entry (the first line never
  // does).
  bool has_entries() const { return has_entries_; }
  const std::string& path() const { return path_; }
  // Reading is over: no place is current, and the text, which may go now,
  // is no longer looked at.
  // Also warns of the lines that look like entries and were passed over,
  // and of a design without any entry.
  void end_reading();

  // The place the reader is at.  Called for every entry and member.
  void reading_at(long offset) {
    at_ = offset;
    reading_ = true;
    if (offset > next_near_miss_) warn_near_misses(offset);
  }
  // The place of a type that is being checked after reading.
  void checking_at(long offset) {
    at_ = offset;
    reading_ = false;
  }
  void forget() { at_ = kNone; }

  // input_place: the design, line and column of the current place.
  bool where(const char* unit, input_position& where) const override;
  // What is wrong at the place, for the error line of the raise that
  // follows at once (the fatal block keeps the raise's own message): a
  // kind of design_notes and its values.
  // (The kind is taken by value: va_start may not name a reference.)
  void explain(design_note note, ...);
  std::string explanation() const override { return reason_; }
  int explanation_code() const override { return reason_code_; }

  // Writes "<design>:<line>:<column>: warning: <text>" (or MSBuild's form)
  // and a line end to standard error; nothing when no design is open or
  // `offset` lies outside.
  void warn(long offset, design_note note, ...);
  // Writes "<design>: warning: <text>" and a line end to standard error,
  // for what concerns the design as a whole; nothing when no design is open.
  void warn_design(design_note note, ...);

  // Line and column (both from 1) of an offset of the text.
  void line_column(long offset, long& line, long& column) const;
  // Whether the file had a line end at `offset`; false outside the text.
  bool was_line_end(long offset) const {
    return offset >= 0 && offset < size_ && line_ends_.is_line_end(static_cast<uint64_t>(offset));
  }
  // Bytes the index of line ends and zero bytes holds.
  size_t index_bytes() const {
    return line_ends_.bytes() + zeros_.capacity() * sizeof(zero_span) +
           near_misses_.capacity() * sizeof(long);
  }
  // Whether the file had white space other than a line end at `offset`;
  // false outside the text, and once reading is over.
  bool was_blank(long offset) const;

  // While alive, the place is the entry of the type being checked; the
  // place before is restored afterwards, and no explanation stays.
  class checking_scope {
   public:
    checking_scope(design_place& place, long entry_at)
        : place_(place), at_(place.at_), reading_(place.reading_) {
      place.checking_at(entry_at);
    }
    ~checking_scope() {
      place_.at_ = at_;
      place_.reading_ = reading_;
      place_.reason_.clear();
    }
    checking_scope(const checking_scope&) = delete;
    checking_scope& operator=(const checking_scope&) = delete;

   private:
    design_place& place_;
    long at_;
    bool reading_;
  };

 private:
  // From the first to the last zero byte the file had in one line.  A byte
  // in between that the reader made zero is taken for one of the file's:
  // such a byte is told from a blank only where a line ends early, and only
  // to point at the first blank of the line's end.
  struct zero_span {
    uint64_t first;
    uint64_t last;
  };
  void find_zeros(const char* text, size_t size);
  bool was_file_zero(long offset) const;

  std::string path_;
  long size_ = 0;
  line_end_index line_ends_;
  std::vector<zero_span> zeros_;  // rising
  const char* live_ = nullptr;    // the reader's text while it reads
  // Lines that begin "- -": an entry with one blank too few, which the
  // reader passes as free text.  Warned of once the reader is behind them.
  void warn_near_misses(long before);
  std::vector<long> near_misses_;
  size_t near_misses_warned_ = 0;
  long next_near_miss_ = kNoMore;
  // Beyond every offset; `long` is 32 bits on some hosts, so its own limit.
  static constexpr long kNoMore = std::numeric_limits<long>::max();
  bool has_entries_ = false;
  bool told_no_entries_ = false;
  std::string reason_;
  int reason_code_ = diagnostic_code::kDesignError;
  long at_ = kNone;
  bool reading_ = false;
};

#endif  // TARVO_NOTATION_DESIGN_PLACE_H_
