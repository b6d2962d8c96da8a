// cash: reads one design file in the JYN notation into the model.
//
// The design is read through a read buffer with a leading line end, which
// holds the whole file: an entry may be far longer than a sliding window (a
// class with thousands of members), and the readers walk it with plain
// pointers, so they never meet a refill, and every scan stops at the end of
// the text.  Each entry is found with the buffer's search, which leaves its
// stop mark (a line end) behind the text; the readers see it there.  A list
// of classes not specified here puts its own stop mark, "}\n", there before
// it is scanned; the searches after it put back only their first
// character, so the list's line end stays behind theirs, and the dumps of
// texts that reach the end show both.
#include <cstring>
#include <string>
#include <string_view>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "notation/text_scan.h"
#include "platform/chars.h"
#include "rbuffer/rBuffer.h"
#include "safe_uts/safe_uts.h"

using jyn_scan::begins;
using jyn_scan::past_white;
using jyn_scan::to_char;
using jyn_scan::to_white;

namespace {

constexpr const char* kUnit = unit_name::kJyn;
constexpr const char* kMarker = "\n-  ";
constexpr long kMarkerLength = 4;
// Characters that follow each entry marker in the window.
constexpr int32_t kEntryRoom = 8000;

// Keeps the design text reachable for the readers while `cash` runs and
// forgets it however `cash` ends.
struct TextScope {
  TextScope(char*& b, char*& e, const rBuffer& B) : begin(b), end(e) {
    begin = B.z;
    end = B.z + B.e;
  }
  ~TextScope() { begin = end = nullptr; }
  char*& begin;
  char*& end;
};

// A design is a plain file whose name ends in ".jyn".
void check_design_path(const char* path) {
  if (!path || safe_ut.ok_is_a(path) == 'n') {
    exut.append_msg("System: no such file: %s", chars::or_null(path));
    TARVO_RAISE(kUnit);
  }
  // Asked before the file is opened: opening a FIFO would wait for a
  // writer, and a device such as /dev/zero never ends.
  if (!safe_ut.ok_is_regular(path)) {
    exut.append_msg("User: %s is not a regular file", path);
    TARVO_RAISE(kUnit);
  }
  size_t path_length = std::strlen(path);
  if (path_length < 4 || std::strcmp(path + path_length - 4, ".jyn") != 0) {
    exut.append_msg("System: is not a *.jyn file: %s", path);
    TARVO_RAISE(kUnit);
  }
}

// A design whose lines end in carriage returns alone (as old Mac editors
// write them) holds no line feed but the one the read buffer puts behind
// its last line: its carriage returns are its line ends.  A design with any
// other line feed is read as it stands.  `text` begins with the line end
// put in front of the file.
void read_returns_as_line_ends(char* text, const char* end) {
  if (end - text < 3 || std::memchr(text + 1, '\n', end - text - 2) != nullptr) return;
  for (char* p = text; (p = static_cast<char*>(std::memchr(p, '\r', end - p))) != nullptr; ++p) {
    *p = '\n';
  }
}

}  // namespace

// Reads the entries of one design text in turn.  An entry's kind is known by
// the prefix its text begins with; `kKinds` holds the prefixes in the order
// they are tried ("pack" before a longer word that begins with it).  `a_` is
// the read buffer's position: the next search for an entry begins behind it.
class JYN::EntryReader {
 public:
  EntryReader(JYN& model, rBuffer& B)
      : model_(model), B_(B), z_(B.z), end_(B.z + B.e), a_(B.a) {}
  void read_all();

 private:
  // Reads one entry: `entry` is its text, `rest` what follows its kind's prefix.
  using Read = void (EntryReader::*)(char* entry, char* rest);
  struct Kind {
    std::string_view prefix;
    Read read;
  };
  static constexpr std::string_view kTypeRule = "---";
  static constexpr std::string_view kPackage = "pack";
  static constexpr std::string_view kXmlPackage = "pack,XML";
  static constexpr std::string_view kNotSpecified = "Classes not specified here:";
  static constexpr std::string_view kImplementIn = "Implement in ";
  static constexpr std::string_view kCodeRoot = "codeRoot";
  static constexpr std::string_view kUse = "use ";
  static const Kind kKinds[];

  static bool begins_with(const char* p, std::string_view prefix) {
    return std::strncmp(p, prefix.data(), prefix.size()) == 0;
  }
  int32_t word_length(const char* p) const {
    return static_cast<int32_t>(to_white(const_cast<char*>(p), end_) - p);
  }

  void read_entry(char* marker);
  [[noreturn]] void refuse_entry(const char* word, const design_note& note);
  [[noreturn]] void refuse_type_word(char* entry, char* p);
  char* explain_if_end(char* p, const design_note& note);
  void type_entry(char* entry, char* rest);
  void package_line(char* entry, char* rest);
  void not_specified_list(char* entry, char* rest);
  void not_specified_item(char* p);
  void implement_in(char* entry, char* rest);
  void code_root(char* entry, char* rest);
  void use_line(char* entry, char* rest);

  JYN& model_;
  rBuffer& B_;                  // holds the whole design: z never moves
  char* const z_;
  char* const end_;
  char* marker_ = nullptr;      // the marker of the entry being read
  const char* pack_ = nullptr;  // the current package
  int32_t& a_;
};

const JYN::EntryReader::Kind JYN::EntryReader::kKinds[] = {
    {kTypeRule, &EntryReader::type_entry},
    {kPackage, &EntryReader::package_line},
    {kNotSpecified, &EntryReader::not_specified_list},
    {kImplementIn, &EntryReader::implement_in},
    {kCodeRoot, &EntryReader::code_root},
    {kUse, &EntryReader::use_line},
};

void JYN::EntryReader::read_all() {
  for (;;) {
    char* marker = B_.find(1, kMarker);
    if (!marker) return;
    B_.ensure(kEntryRoom);
    read_entry(marker);
    // Every entry moves the search on: never search again from behind the
    // marker just read.
    if (a_ < marker - z_) a_ = static_cast<int32_t>(marker - z_);
    B_.release_before(a_);
  }
}

void JYN::EntryReader::read_entry(char* marker) {
  marker_ = marker;
  char* entry = marker + kMarkerLength;
  model_.mark(entry);
  exut.dump_text("c", entry);
  for (const Kind& kind : kKinds) {
    if (begins_with(entry, kind.prefix)) {
      (this->*kind.read)(entry, entry + kind.prefix.size());
      return;
    }
  }
  refuse_entry(entry, design_notes::kUnknownEntry);
}

// An entry of no known kind, or a type entry word of neither kind.
void JYN::EntryReader::refuse_entry(const char* word, const design_note& note) {
  exut.dump_text("B.z + B.a", marker_);
  model_.design_place_.explain(note, static_cast<int>(word_length(word)), word);
  TARVO_RAISE(kUnit);
}

// The rule of hyphens, then the entry word of a class or an interface.
void JYN::EntryReader::type_entry(char* entry, char*) {
  char* p = past_white(to_white(entry, end_), end_);
  model_.mark(p);
  char* r = nullptr;
  if (begins(p, "C_")) {
    r = model_.spec_Class(p, pack_);
  } else if (begins(p, "I_")) {
    r = model_.spec_Interface(p, pack_);
  } else {
    refuse_type_word(entry, p);
  }
  // The type reader stopped at the '-' of the next entry line: search again
  // from the line end in front of it.
  a_ = static_cast<int32_t>((r < end_ && *r == '-') ? (r - z_) - 2 : r - z_);
}

// "pack name" or "pack,XML name": the package of the type entries behind
// it.  The first word may be longer ("package").
void JYN::EntryReader::package_line(char* entry, char*) {
  char* p = past_white(to_white(entry, end_), end_);
  char* name;
  model_.store(&name, p, word_length(p));
  pack_ = name;
  if (begins_with(entry, kXmlPackage)) model_.xml_packages.push_back(name);
  exut.dump_text("pack", pack_);
}

// A '{', then one item a line, each perhaps behind a '|', then a '}'.
void JYN::EntryReader::not_specified_list(char* entry, char* rest) {
  B_.put_stop_mark("}\n");
  char* p = explain_if_end(to_char(rest, end_, '{'), design_notes::kListNotOpened);
  if (p >= end_) TARVO_RAISE(kUnit);  // no list follows
  p = past_white(p + 1, end_);
  while (p < end_ && *p != '}') {
    if (*p == '|') {
      p = past_white(p + 1, end_);
    } else {
      not_specified_item(p);
      p = past_white(to_char(p, end_, '\n'), end_);
    }
    a_ = static_cast<int32_t>(p - z_);
  }
  if (explain_if_end(p, design_notes::kListNotClosed) >= end_) {  // no closing brace
    model_.mark(entry);
    TARVO_RAISE(kUnit);
  }
}

// One item "a.b.Type": the type index gets "a.b~Type", the external names
// both "a.b~Type" and "Type".  The last '.' stays a '~'.
void JYN::EntryReader::not_specified_item(char* p) {
  model_.mark(p);
  char* q = to_white(p, end_);
  char kept = *q;
  *q = 0;
  char* dot = std::strrchr(p, '.');
  if (!dot) {
    exut.append_msg("System: Class or Interface has no namespace: %s", p);
    TARVO_RAISE(kUnit);
  }
  *dot = '~';
  std::string content = std::string("- C_") + (dot + 1);
  model_.to_classes(p, content.c_str());
  model_.external_names.StrIns('e', p);
  model_.external_names.StrIns('e', dot + 1);
  *q = kept;
}

// Accepted and not used.
void JYN::EntryReader::implement_in(char*, char*) {}

void JYN::EntryReader::code_root(char*, char* rest) {
  char* p = past_white(rest, end_);
  int32_t length = word_length(p);
  // An empty root would hand the folder-emptying step an empty path.
  if (length == 0) {
    exut.append_msg("User: \"codeRoot\" names no folder");
    TARVO_RAISE(kUnit);
  }
  char* root;
  model_.store(&root, p, length);
  if (!model_.code_root_given) model_.codeRoot = root;
}

// The namespace is not used.  A line end put behind it lets the next search
// find an entry on the very next line.
void JYN::EntryReader::use_line(char*, char* rest) {
  char* p = past_white(rest, end_);
  char* q = to_white(p, end_);
  if (q < end_) *q = '\n';
  a_ = static_cast<int32_t>((q - z_) - 1);
}

void JYN::cash(const char* path) {
  exut.trace_entry("JYN.cash(");
  TARVO_CHECKPOINT();
  check_design_path(path);

  // The design is the user's, whatever its name: never consumed.  It is
  // opened once and measured on that descriptor, so that a file put in its
  // place by name afterwards is never opened, waited for or measured.  The
  // buffer stays open until the classes are linked.
  rBuffer B(path, "\n", rBuffer::kKeepFile, rBuffer::kWholeFile);
  read_returns_as_line_ends(B.z, B.z + B.e);
  design_place_.open(path, B.z, static_cast<size_t>(B.e));
  TextScope scope(text_begin_, text_end_, B);
  // Once reading ends, however it ends, no raise is a reading error.
  struct PlaceScope {
    design_place& place;
    ~PlaceScope() { place.end_reading(); }
  } place_scope{design_place_};
  TARVO_CHECKPOINT();

  EntryReader(*this, B).read_all();
  TARVO_CHECKPOINT();
  link_classes();
  TARVO_CHECKPOINT();
}

// `p`; a `p` at the end of the text is explained by `note` first.
char* JYN::EntryReader::explain_if_end(char* p, const design_note& note) {
  if (p >= end_) model_.design_place_.explain(note);
  return p;
}

// A type word of neither kind.  "-  -----C_Book" glues the type word to the
// rule, and the word looked at is then the next line's: the refusal names
// the glued word.
void JYN::EntryReader::refuse_type_word(char* entry, char* p) {
  char* glued = entry;
  while (glued < p && *glued == '-') ++glued;
  if (glued < p && (begins(glued, "C_") || begins(glued, "I_"))) {
    model_.mark(glued);
    refuse_entry(glued, design_notes::kGluedRule);
  }
  refuse_entry(p, design_notes::kNotAType);
}
