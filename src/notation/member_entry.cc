// Member entries: name, kind letter, type, parameter lines, initial value.
#include <cstring>

#include "exec_ut/exec_ut.h"
#include "notation/JYN.h"
#include "notation/member_kinds.h"
#include "notation/text_scan.h"
#include "safe_uts/safe_uts.h"

using jyn_scan::begins;
using jyn_scan::is_white;
using jyn_scan::past_white;
using jyn_scan::step;
using jyn_scan::to_char;
using jyn_scan::to_white;

constexpr const char* kUnit = unit_name::kJyn;

// Reads one member entry for spec_Method: name, kind letter and type, then the
// parameter list and the value where they follow; each step answers the next.
class JYN::MemberReader {
 public:
  MemberReader(JYN& model, MemberRecord* me, char* end)
      : model_(model), me_(me), end_(end) {}
  char* read(char* p, char* begin);

 private:
  char* name(char* p);
  void kind(const char* p);
  char* type(char* p);
  char* past_member_gap(char* q);
  char* parameters(char* q);
  char* parameter(char* p);
  char* value(char* q);
  void refuse_kind(const char* p);
  void explain_open_list(char* place, const char* tail);
  void warn_type(const char* t);

  JYN& model_;
  MemberRecord* const me_;
  char* const end_;
  char* member_ = nullptr;  // where the member's name begins
  ParameterEntry* last_ = nullptr;  // the parameter read last, or null
};

char* JYN::MemberReader::read(char* p, char* begin) {
  // The caller may start inside the name; the name begins its word.
  while (p > begin && safe_uts::is_name_char(static_cast<unsigned char>(p[-1]))) --p;
  member_ = p;
  model_.mark(member_);
  exut.dump_text("c+4-4", p);
  p = name(p);
  kind(p);
  char* q = model_.warn_stray_close(past_member_gap(type(p)), end_, me_->name());
  exut.dump_text("e+2-2", q);
  if (q < end_ && *q == '(') q = parameters(q);
  exut.dump_text("e+5-5", q);
  if (q < end_ && *q == '=') q = value(q);
  return q;
}

// The name, cut out and kept; answers the first character behind the white
// space after it.  A name that ends the text is followed by the stop marks
// and the zero byte behind them: the kind letter read there is that zero.
char* JYN::MemberReader::name(char* p) {
  char* q = to_white(p, end_);
  *q = 0;
  me_->set_name(model_.keep_shared_name(p, strlen(p)));
  return jyn_scan::past_white_and_marks(step(q, end_), end_);
}

// The kind letter: method, static method, property or constructor.
void JYN::MemberReader::kind(const char* p) {
  me_->Art = *p;
  model_.note_member(me_, member_);
  const MemberKind* k = member_kind(me_->Art);
  if (p >= end_ || k == nullptr || !k->read) {
    refuse_kind(p);
    TARVO_RAISE(kUnit);
  }
}

// The type, two characters behind the kind letter; answers its end.
char* JYN::MemberReader::type(char* p) {
  char* t = (p + 2 <= end_) ? p + 2 : end_;
  char* q = to_white(t, end_);
  if (q > t && q[-1] == '(') --q;  // the type may open the parameter list
  char kept = *q;
  *q = 0;
  // Type texts repeat from member to member: one copy serves them all.
  if (*t) me_->set_returns(model_.keep_shared(t, strlen(t)));
  exut.dump_text("me->returns", me_->returns());
  // A property without a type has its line on standard output; the traps
  // of a type are told on standard error.
  warn_type(t);
  *q = kept;
  return q;
}

// Stops at the end of the last line before an empty line, or at the first
// character that is not white space.
char* JYN::MemberReader::past_member_gap(char* q) {
  while (q < end_ && is_white(*q) && !begins(q, "\n\n")) ++q;
  return q;
}

// The parameter list from its '(', one parameter a line, to its ')';
// answers the character behind the ')'.
char* JYN::MemberReader::parameters(char* q) {
  char* p = past_white(q + 1, end_);
  last_ = nullptr;
  for (;;) {
    if (p >= end_) {  // the list is still open at the end
      explain_open_list(member_, "");
      TARVO_RAISE(kUnit);
    }
    if (*p == ')') break;
    p = parameter(p);
  }
  return p + 1;
}

// One parameter line "d, type name" with the direction d of 1, 2 or 3;
// answers the start of the next line.
char* JYN::MemberReader::parameter(char* p) {
  model_.mark(p);
  model_.count_param(me_);
  char* line_end = to_char(p, end_, '\n');
  if (line_end >= end_) TARVO_RAISE(kUnit);
  ParameterEntry* entry = model_.make(model_.parameter_pool_);
  // Parameter lines such as "1, string name" repeat across a design.
  const char* text = model_.keep_shared(p, strnlen(p, static_cast<size_t>(line_end - p)));
  entry->set_text(text);
  me_->link_param(last_, entry);
  last_ = entry;
  // A line of fewer than three characters has no direction code.
  if (line_end - p < 3 || !(begins(text, "1,") || begins(text, "2,") || begins(text, "3,"))) {
    if (p[-1] == '\n' && begins(p, "-  ")) explain_open_list(p, " before the next entry");
    exut.append_msg("System: is this an in, out, or inout parameter? : %s", text);
    TARVO_RAISE(kUnit);
  }
  if (!std::strchr(text + 3, ' ')) {
    exut.append_msg("System: no name for parameter: %s", text);
    TARVO_RAISE(kUnit);
  }
  // The writers take the declaration from the fourth character on.
  if (!jyn_scan::is_blank(text[2])) {
    model_.design_place_.warn(model_.offset_of(p + 2),
                              design_notes::kNoBlankBehindDirection,
                              // the direction, the line, and what is written
                              text, text, text + 3);
  }
  return past_white(line_end, end_);
}

// The initial value behind '=': one word.
char* JYN::MemberReader::value(char* q) {
  char* p = past_white(q + 1, end_);
  q = to_white(p, end_);
  char* value;
  model_.store(&value, p, static_cast<int32_t>(q - p));
  me_->set_value(model_.make(model_.parameter_pool_), value);
  return q;
}

char* JYN::spec_Method(char* p, MemberRecord* me) {
  exut.trace_entry("JYN.spec_Method(");
  char* q = MemberReader(*this, me, text_end_for(p)).read(p, text_begin_for(p));
  TARVO_CHECKPOINT();
  return q;
}

void JYN::MemberReader::refuse_kind(const char* p) {
  exut.dump_long("*c", static_cast<unsigned char>(*p));
  const char* line = member_;
  while (line > model_.text_begin_ && line[-1] != '\n') --line;
  design_place& place = model_.design_place_;
  if (*member_ == ')') {
    place.explain(
        design_notes::kStrayClose);
  } else if (line == member_ && std::strcmp(me_->name(), "-") == 0) {  // "-  " cut
    place.explain(design_notes::kEntryAsMember);
  } else if (begins(past_white(const_cast<char*>(line), member_), "//")) {
    place.explain(design_notes::kCommentAsMember);
  } else if (p >= end_ || *p == '\n' || *p == 0) {
    place.explain(design_notes::kKindLetter, me_->name(), "the end of the line");
  } else {
    const char* e = to_white(const_cast<char*>(p), end_);
    place.explain(design_notes::kKindLetter, me_->name(),
                  ("\"" + std::string(p, e - p) + "\"").c_str());
  }
}

// Marks `place` and explains that the member's list has no ')'.
void JYN::MemberReader::explain_open_list(char* place, const char* tail) {
  model_.mark(place);
  long line = 0;
  long column = 0;
  model_.design_place_.line_column(model_.offset_of(member_), line, column);
  model_.design_place_.explain(design_notes::kListOpen, me_->name(), line, tail);
}

void JYN::MemberReader::warn_type(const char* t) {
  design_place& place = model_.design_place_;
  if (member_body(me_->Art) == MemberBody::kProperty && !*t) {
    con_printf("\nspec Error: Property %s does not have a return type", me_->name());
    place.warn(model_.offset_of(member_),
               design_notes::kPropertyWithoutType,
               me_->name());
  }
  const char* close = std::strchr(t, ')');
  if (close != nullptr && std::strchr(t, '(') == nullptr) {
    place.warn(model_.offset_of(close),
               design_notes::kStrayCloseInType,
               // written as it is, with the ')'
               t);
  }
  const char* open = std::strchr(t, '[');
  if (open != nullptr && std::strchr(open, ']') == nullptr) {
    place.warn(model_.offset_of(open),
               design_notes::kUnclosedBracket, t);
  }
}

void JYN::count_param(MemberRecord* me) {
  if (me->param_count == MemberRecord::kMaxParams) {
    exut.append_msg("User: the member %s has more than %d parameters", me->name(),
                    static_cast<int>(MemberRecord::kMaxParams));
    TARVO_RAISE(kUnit);
  }
  me->param_count += 1;
}

long JYN::member_place(long entry_at, const MemberRecord* list, const MemberRecord* me) const {
  if (entry_at == design_place::kNone || me == nullptr || me->name() == nullptr) {
    return design_place::kNone;
  }
  // Members of the same name and kind before it in the file: the list
  // holds them behind it, newest first.
  int earlier = 0;
  bool in_list = false;
  for (const MemberRecord* m = list; m != nullptr; m = m->next()) {
    if (m == me) {
      in_list = true;
    } else if (in_list && m->Art == me->Art && std::strcmp(m->name(), me->name()) == 0) {
      ++earlier;
    }
  }
  if (!in_list) return design_place::kNone;
  // The text as the reader had it: behind one line end, CR LF as a line end.
  std::string text = "\n";
  int fd = safe_ut.ok_open(design_place_.path().c_str(), 'R', 'B');
  if (fd < 0) return design_place::kNone;
  char buffer[1 << 16];
  for (int n; (n = safe_ut.ok_read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  safe_ut.ok_close(fd, __FILE__, __LINE__);
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[kept++] = text[i];
  }
  text.resize(kept);
  // A design of carriage returns alone has them as its line ends.
  if (text.find('\n', 1) == std::string::npos) {
    for (char& c : text) c = c == '\r' ? '\n' : c;
  }
  // The entry's lines up to the next entry: a member line begins, behind
  // blanks (and a '|'), with the name, then blanks and the kind letter.
  const std::string_view name = me->name();
  const auto blank = [&text](size_t i) { return i < text.size() && is_white(text[i]) && text[i] != '\n'; };
  for (size_t line_end = text.find('\n', static_cast<size_t>(entry_at));
       line_end != std::string::npos && line_end + 1 < text.size();
       line_end = text.find('\n', line_end + 1)) {
    size_t p = line_end + 1;
    if (text.compare(p, 3, "-  ") == 0) break;
    while (blank(p) || (p < text.size() && text[p] == '|')) ++p;
    if (text.compare(p, name.size(), name) != 0 || !blank(p + name.size())) continue;
    size_t q = p + name.size();
    while (blank(q)) ++q;
    if (q < text.size() && text[q] == me->Art && (q + 1 == text.size() || is_white(text[q + 1]) ||
                                                  text[q + 1] == '(')) {
      if (earlier-- == 0) return static_cast<long>(p);
    }
  }
  return design_place::kNone;
}

// A ')' where the member's parameter list, value or next line would stand:
// the member has no list for it to close, and the entry ends at its line.
char* JYN::warn_stray_close(char* q, const char* end, const char* member) {
  if (q < end && *q == ')') {
    design_place_.warn(offset_of(q), design_notes::kStrayCloseBehindMember, member);
  }
  return q;
}
