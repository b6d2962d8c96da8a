// cash: reads one design file in the JYN notation into the model.
//
// The whole file is taken into one text first (through a read buffer with a
// leading line end) and the entries are then found and read in place.  An
// entry may be far longer than a read buffer's window (a class with
// thousands of members), and the readers walk it with plain pointers; with
// the whole text at hand they never meet a refill, and every scan stops at
// the end of the text.
#include <cstring>
#include <string>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "notation/design_text.h"
#include "notation/text_scan.h"
#include "rbuffer/rBuffer.h"
#include "safe_uts/safe_uts.h"

using jyn_scan::begins;
using jyn_scan::is_white;
using jyn_scan::past_white;
using jyn_scan::to_char;
using jyn_scan::to_white;

namespace {

constexpr const char* kUnit = "JYN";
constexpr const char* kMarker = "\n-  ";
constexpr long kMarkerLength = 4;
// Zero bytes kept behind the valid text: the terminator and room for the
// comparisons of the readers, which stop at the first of them.
constexpr size_t kTail = 16;

// The file's text behind a leading "\n", ending with a line end, kTail zeros.
void load_text(const char* path, DesignText& text) {
  rBuffer B(path, "\n");
  // The leading line end, the file, a line end that may be added, the tail.
  text.reserve((size_t)safe_ut.ok_file_len(B.name()) + 2 + kTail);
  for (;;) {
    if (B.e > B.a) text.append(B.z + B.a, B.z + B.e);
    B.a = B.s = B.e;
    if (B.ateof) break;
    int32_t before = B.e;
    B.refill(-1);
    if (!B.ateof && B.e == B.a && B.e == before) TARVO_RAISE(kUnit);
  }
  B.close();
  text.append(kTail, '\0');
}

// Start of the next "\n-  " at or after `from` with at least one character
// behind it, or null.  Mirrors the read buffer's search with skip 1.
char* find_marker(char* begin, char* end, long from) {
  if (from < 0) from = 0;
  for (char* p = begin + from; p + kMarkerLength < end; ++p) {
    p = static_cast<char*>(std::memchr(p, '\n', end - p));
    if (!p || p + kMarkerLength >= end) return nullptr;
    if (p[1] == '-' && p[2] == ' ' && p[3] == ' ') return p;
  }
  return nullptr;
}

// Keeps the design text reachable for the readers while `cash` runs and
// forgets it however `cash` ends.
struct TextScope {
  TextScope(char*& b, char*& e, DesignText& t) : begin(b), end(e) {
    begin = t.data();
    end = t.data() + (t.size() - kTail);
  }
  ~TextScope() { begin = end = nullptr; }
  char*& begin;
  char*& end;
};

}  // namespace

void JYN::cash(const char* path) {
  exut.trace_entry("JYN.cash(");
  TARVO_CHECKPOINT();
  if (!path || safe_ut.ok_is_a(path) == 'n') {
    exut.append_msg("System: no such file: %s", jyn_scan::or_null(path));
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

  DesignText text;
  load_text(path, text);
  design_place_.open(path, text.data(), text.size() - kTail);
  TextScope scope(text_begin_, text_end_, text);
  // Once reading ends, however it ends, no raise is a reading error.
  struct PlaceScope {
    design_place& place;
    ~PlaceScope() { place.end_reading(); }
  } place_scope{design_place_};
  char* const z = text_begin_;
  char* const end = text_end_;
  const char* pack = nullptr;
  TARVO_CHECKPOINT();

  long a = 0;
  for (;;) {
    // Every search for an entry is a call, the last one that finds none
    // included, as for the read buffer's own search.
    ++call_nr;
    char* marker = find_marker(z, end, a + 1);
    if (!marker) break;
    a = marker - z;
    char* p = marker + kMarkerLength;
    char* const entry = p;
    mark(entry);
    exut.dump_text("c", p);

    if (begins(p, "---")) {
      p = past_white(to_white(p, end), end);
      mark(p);
      char* r;
      if (begins(p, "C_")) {
        r = spec_Class(p, pack);
      } else if (begins(p, "I_")) {
        r = spec_Interface(p, pack);
      } else {
        exut.dump_text("B.z + B.a", marker);
        TARVO_RAISE(kUnit);
      }
      // The type reader stopped at the '-' of the next entry line: search
      // again from the line end in front of it.
      a = (r < end && *r == '-') ? (r - z) - 2 : r - z;
    } else if (begins(p, "pack")) {
      const char* entry = p;
      p = past_white(to_white(p, end), end);
      char* q = to_white(p, end);
      char* name;
      store(&name, p, static_cast<int32_t>(q - p));
      pack = name;
      if (begins(entry, "pack,XML")) xml_packages.push_back(name);
      exut.dump_text("pack", pack);
    } else if (begins(p, "Classes not specified here:")) {
      p = to_char(p, end, '{');
      if (p >= end) TARVO_RAISE(kUnit);  // no list follows
      p = past_white(p + 1, end);
      while (p < end && *p != '}') {
        if (*p == '|') {
          p = past_white(p + 1, end);
        } else {
          mark(p);
          char* q = to_white(p, end);
          char kept = *q;
          *q = 0;
          char* dot = std::strrchr(p, '.');
          if (!dot) {
            exut.append_msg("System: Class or Interface has no namespace: %s", p);
            TARVO_RAISE(kUnit);
          }
          *dot = '~';
          std::string content = std::string("- C_") + (dot + 1);
          to_classes(p, content.c_str());
          external_names.StrIns('e', p);
          external_names.StrIns('e', dot + 1);
          *q = kept;
          p = past_white(to_char(p, end, '\n'), end);
        }
        a = p - z;
      }
      if (p >= end) {  // the list has no closing brace
        mark(entry);
        TARVO_RAISE(kUnit);
      }
    } else if (begins(p, "Implement in ")) {
      // Accepted and not used.
      p = past_white(p + 12, end);
    } else if (begins(p, "codeRoot")) {
      p = past_white(p + 8, end);
      char* q = to_white(p, end);
      // An empty root would hand the folder-emptying step an empty path.
      if (q == p) {
        exut.append_msg("User: \"codeRoot\" names no folder");
        TARVO_RAISE(kUnit);
      }
      char* root;
      store(&root, p, static_cast<int32_t>(q - p));
      codeRoot = root;
    } else if (begins(p, "use ")) {
      p = past_white(p + 4, end);
      char* q = to_white(p, end);
      if (q < end) *q = '\n';
      a = (q - z) - 1;
    } else {
      exut.dump_text("B.z + B.a", marker);
      TARVO_RAISE(kUnit);
    }
    // Every entry moves the search on, and leaves the text behind it done.
    if (a < marker - z) a = marker - z;
    text.done_before(static_cast<size_t>(a));
  }
  TARVO_CHECKPOINT();
  link_classes();
  TARVO_CHECKPOINT();
}
