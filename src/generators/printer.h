// printer: the writers' templates with named slots.
//
// Purpose.  A template is the text of one piece of output as it will stand
// in the file, with `$name$` where a value goes ("$$" is one dollar sign):
//
//   static const Template kField("\n   private $type$ _$name$ ;");
//   print(f, kField, {{"type", type, width}, {"name", me->name()}});
//
// A template is cut into literal runs and slots once, when it is made; a
// print copies the runs and the values into one reused buffer and hands it
// to the file's output (see "Output files" below).  Nothing is formatted
// with printf and nothing is allocated once the buffer has grown.
//
// Values.  A value is a text (a null text is written "(null)", as printf
// writes it), optionally padded with blanks on the right to a width (a
// longer text is written in full), or a whole number written in decimal.
// Every slot of the template needs a value and every value given needs a
// slot: a missing or a surplus value, and a template whose slot is not
// closed, end the run through exut.throw_error with the unit "generators"
// when the template is printed.
//
// Profiles.  A template may carry a second text, that of the compilable
// output profile (C# a compiler accepts, schemas a validator accepts); the
// profile is the output's (`Output`, below), chosen once per run, and every
// print of a template with two texts takes that profile's.  Both
// texts take the same values: "$!name$" names a value that a text accepts
// and does not write.
//
// Ownership and lifetime.  A template keeps a pointer into the text it was
// made from, which must outlive it (a string literal does).  Values are
// read during the call only.
#ifndef TARVO_GENERATORS_PRINTER_H_
#define TARVO_GENERATORS_PRINTER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chars.h"

namespace tarvo_gen {

enum class Profile : uint8_t {
  kNotation,    // the notation's own templates, byte for byte
  kCompilable,  // what a C# 7 compiler and an XML Schema 1.0 validator accept
};
// Text composed for one profile: its bytes, and which of a template's two
// texts a print into it takes.
class Composed {
 public:
  explicit Composed(Profile profile = Profile::kNotation) : profile_(profile) {}
  Profile profile() const { return profile_; }
  std::string& bytes() { return bytes_; }
  const std::string& bytes() const { return bytes_; }
  operator std::string_view() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }
  void clear() { bytes_.clear(); }
  Composed& operator+=(std::string_view text) {
    bytes_ += text;
    return *this;
  }

 private:
  Profile profile_;
  std::string bytes_;
};

// One value for the slot `name`, written without its dollar signs.  The
// name is a string literal: a template knows the names of its last print
// by where they are kept.
class Slot {
 public:
  template <size_t N>
  Slot(const char (&name)[N], const char* text, size_t width = 0)
      : name_(name, N - 1), text_(chars::or_null(text)), width_(width) {}
  template <size_t N>
  Slot(const char (&name)[N], std::string_view text, size_t width = 0)
      : name_(name, N - 1), text_(text), width_(width) {}
  template <size_t N>
  Slot(const char (&name)[N], const std::string& text, size_t width = 0)
      : name_(name, N - 1), text_(text), width_(width) {}
  template <size_t N>
  Slot(const char (&name)[N], int number) : name_(name, N - 1) {
    set_number(number);
  }
  // A value is read where it was made: its text may be held inside it.
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  std::string_view name() const { return name_; }
  // The value's text, written padded with blanks on the right to width().
  std::string_view text() const { return text_; }
  size_t width() const { return width_; }
  // Bytes the value takes, padding included.
  size_t size() const { return text_.size() < width_ ? width_ : text_.size(); }

 private:
  void set_number(int number);

  std::string_view name_;
  std::string_view text_;  // for a number: its digits in digits_
  size_t width_ = 0;
  char digits_[12];
};

class Template {
 public:
  // Cuts `text` into literal runs and slots; a fault in it is kept and
  // raised when the template is printed.
  explicit Template(const char* text) : Template(text, nullptr) {}
  // `compilable` (when not null) is the text of the compilable profile.
  Template(const char* text, const char* compilable);
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  // Appends the template's text of `profile` with its slots filled to `out`.
  void append_to(std::string& out, Profile profile,
                 std::initializer_list<Slot> slots) const {
    forms_[profile == Profile::kCompilable ? 1 : 0].append_to(out, slots);
  }
  // Appends the text of `out`'s profile.
  void append_to(Composed& out, std::initializer_list<Slot> slots) const {
    append_to(out.bytes(), out.profile(), slots);
  }

  // The names of the slots of the notation's text, each once, in order of
  // appearance.
  const std::vector<std::string_view>& slot_names() const { return forms_[0].names; }

 private:
  struct Piece {
    std::string_view literal;  // written as it is
    int32_t slot;              // index into names_ written behind it, or -1
  };

  // The names of the last print's values, by where they are kept, and
  // the slot each filled: a call site names its values with the same
  // literals in the same order every time.
  struct LastMatch {
    size_t count = 0;  // values; SIZE_MAX after a refusal
    const char* names[16];
    uint8_t slots[16];
  };

  // One text cut into its pieces.
  struct Form {
    explicit Form(const char* text);
    // The value of each slot name: values[i] for names[i].
    void match(std::initializer_list<Slot> slots, const Slot** values) const;
    bool matches_last(std::initializer_list<Slot> slots, const Slot** values) const;
    void match_anew(std::initializer_list<Slot> slots, const Slot** values) const;
    size_t slot_named(std::string_view name, size_t hint) const;
    // Steps of cutting the text: the slot of a name, the sizes and uses.
    int32_t slot_for(std::string_view name);
    void count_uses();
    void append_to(std::string& out, std::initializer_list<Slot> slots) const;

    const char* source;
    mutable LastMatch last;
    std::vector<Piece> pieces;
    size_t literal_size = 0;  // bytes of all literal runs
    uint8_t uses[16] = {};    // how often each slot is written
    std::vector<std::string_view> names;
    bool broken = false;  // a '$' opens a slot that is never closed
  };
  Form forms_[2];
};

// Output files.  A file is written in many thousands of small prints, and
// a guarded write of safe_ut costs more than the print itself.  What is
// printed to a file is therefore gathered and written through the guarded
// write in pieces of at least kGatheredWrite bytes; what is left is written
// when another file is printed to, when the file is closed with
// `close_file`, and by `write_gathered`.  A write that fails raises there.
// A print to no file is refused at once, as the guarded write refuses it.
constexpr size_t kGatheredWrite = size_t{1} << 17;

// What one run writes: the profile every print takes, the bytes gathered
// for the file printed to last, and the writers' scratch texts.  Made once
// per run (the `Writer` holds it); what is gathered and not yet written
// when it goes (a raise) is dropped.
class Output {
 public:
  // The writers' scratch texts, one for each use, kept from one use to the
  // next so that their memory is reused.
  enum Scratch : uint8_t {
    kClassBlock,       // a class's base list and opening, and its end
    kInterfaceBlock,   // an interface's base and opening
    kHookParameters,   // a member's partial method: its parameters
    kHookArguments,    // and the arguments of its call
    kAttributes,       // a property's serializer attributes
    kStandIn,          // a property's serializer stand-in
    kClassAttributes,  // a class head's attributes
    kSchemaBlock,      // a class's complex type from its contract
    kOccurs,           // an element's occurrence attributes
    kNoFile,           // a block composed for no file
    kScratchCount
  };

  explicit Output(Profile profile = Profile::kNotation);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Profile profile() const { return gathered_.profile(); }

  // Prints `tmpl` with its slots filled to `f`.
  void print(FILE* f, const Template& tmpl, std::initializer_list<Slot> slots);
  // Prints `text` (a block composed beforehand) to `f`.
  void write_block(FILE* f, std::string_view text);
  // Writes what is gathered for the file printed to last.
  void write_gathered();
  // Writes what is gathered for `f`, then closes it with safe_ut's guarded
  // close; `file` and `line` name the caller for its messages.
  void close_file(FILE*& f, const char* file, int line);

  // Where a writer composes a block for `f` in place: the bytes gathered
  // for `f` themselves, so that nothing is copied, or for no file a
  // scratch text, refused by `composed` when anything went into it.  Each
  // `compose_for` is followed by `composed`, with no print in between.
  Composed& compose_for(FILE* f);
  void composed(FILE* f, Composed& block);

  // The scratch text of `use`, emptied, composed in this output's profile.
  Composed& scratch(Scratch use) {
    Composed& text = scratch_[use];
    text.clear();
    return text;
  }

 private:
  // The text gathered for `f`; what was gathered for another file is
  // written first.
  std::string& gathered_for(FILE* f);
  void write_when_large();

  FILE* file_ = nullptr;
  Composed gathered_;
  std::vector<Composed> scratch_;
};

}  // namespace tarvo_gen

#endif  // TARVO_GENERATORS_PRINTER_H_
