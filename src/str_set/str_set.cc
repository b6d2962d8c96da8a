#include "str_set/str_set.h"

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "exec_ut/exec_ut.h"
#include "safe_uts/safe_uts.h"

constexpr const char* kUnit = unit_name::kStrSet;

// The terminator of a copy that exactly fills a block falls into the slack;
// the link lets destruction walk back from the current block.
struct str_set::Block {
  char text[kBlockSize];
  char slack[kSlack];
  Block* prev;
};

// A set's first block comes from the heap, since most sets stay small.  A
// set that grows takes its further blocks from large regions of the
// host's pages, a few dozen blocks each, which fill without a page fault
// per page.  A region opens with a head that links the set's regions for
// destruction; its blocks follow at the records' alignment.
struct str_set::Region {
  Region* prev;
};

namespace {
constexpr size_t kRegionBytes = size_t{4} << 20;
constexpr size_t kRegionHead = alignof(std::max_align_t);
}  // namespace

str_set::Block* str_set::new_block() {
  static_assert(sizeof(Region) <= kRegionHead);
  static_assert(sizeof(Block) % alignof(std::max_align_t) == 0,
                "every block of a region starts aligned for any record");
  constexpr size_t kPerRegion = (kRegionBytes - kRegionHead) / sizeof(Block);
  Block* fresh;
  if (block_ == nullptr) {
    fresh = new Block;
  } else {
    if (region_ == nullptr || region_used_ == kPerRegion) {
      auto* r = static_cast<Region*>(safe_uts::alloc_pages(kRegionBytes));
      if (r == nullptr) throw std::bad_alloc();
      r->prev = region_;
      region_ = r;
      region_used_ = 0;
    }
    char* at = reinterpret_cast<char*>(region_) + kRegionHead + region_used_++ * sizeof(Block);
    fresh = new (at) Block;
  }
  fresh->prev = block_;
  block_ = fresh;
  next_free_ = fresh->text;
  block_end_ = fresh->text + kBlockSize;
  return fresh;
}

// Stands directly before the user area of a raw record, `self` last, so
// that a write just before the area or just behind it (into the trailer)
// is found by the next check.  The first field pads the header to a size
// that keeps the user area aligned for any type.
struct str_set::RecordHead {
  void* unused;
  RecordHead* prev;
  char* trailer;  // where the copy of the user address behind the area lies
  char* self;     // the user address
};

namespace {

char shared_empty[1] = {0};

unsigned char hash_of(const char* text) {
  return static_cast<unsigned char>(text[0]);
}

// Dumps go to the console writer when aimed at standard output, so that they
// stay in order with everything else the program prints.
void stream_printf(FILE* stream, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void stream_printf(FILE* stream, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  if (stream == nullptr || stream == stdout) {
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, fmt, again);
    va_end(again);
    if (n > 0) {
      char* line = static_cast<char*>(malloc(n + 1));
      if (line == nullptr) throw std::bad_alloc();
      vsnprintf(line, n + 1, fmt, args);
      con_write(line, n);
      free(line);
    }
  } else {
    vfprintf(stream, fmt, args);
  }
  va_end(args);
}

StrSetElement* new_element() {
  auto* el = static_cast<StrSetElement*>(calloc(1, sizeof(StrSetElement)));
  if (el == nullptr) throw std::bad_alloc();
  return el;
}

// A relation node leaves the list it belongs to, or the list of relations
// naming its element, through the link that points at it.
void unlink_from_list(StrSetRelation* r) {
  *r->link = r->next;
  if (r->next != nullptr) r->next->link = r->link;
}
void unlink_from_named(StrSetRelation* r) {
  *r->in_link = r->in_next;
  if (r->in_next != nullptr) r->in_next->in_link = r->in_link;
}

constexpr size_t kRecordAlign = alignof(std::max_align_t);
static_assert(sizeof(void*) * 4 % alignof(std::max_align_t) == 0,
              "the record header keeps the user area aligned");

}  // namespace

char* str_set::empty_text() { return shared_empty; }

str_set::str_set(const char* name) : name_(name) {
  if (name == nullptr) TARVO_RAISE(kUnit);
  cursor_ = nullptr;
  resume_chain_ = 256;
  memset(chains_, 0, sizeof chains_);
  elements_ = nullptr;
  card_ = 0;
  longest_ = 0;
  operations_ = 0;
  misses_ = 0;
  name_length_ = static_cast<int32_t>(strlen(name));
  self_ = this;
  attrs_ = nullptr;
  records_ = nullptr;
  block_ = nullptr;
  region_ = nullptr;
  region_used_ = 0;
  new_block();
}

// Every element goes, so nothing needs unlinking from lists that stay: each
// element and each relation is visited once.
str_set::~str_set() {
  for (StrSetElement*& head : chains_) {
    while (head != nullptr) {
      StrSetElement* el = head;
      head = el->next;
      free_relations_of(el);
      free(el);
    }
  }
  // Only the first block is the heap's; the others go with their regions.
  while (block_ != nullptr && block_->prev != nullptr) block_ = block_->prev;
  delete block_;
  while (region_ != nullptr) {
    Region* prev = region_->prev;
    safe_uts::free_pages(region_, kRegionBytes);
    region_ = prev;
  }
  delete attrs_;
}

// A copied or overwritten object would hand out pointers into another
// object's arena; refuse before touching it.
void str_set::check_self(int line) {
  if (self_ != this) exut.throw_error(line, kUnit);
}

// ---------------------------------------------------------------- arena

int32_t str_set::store(char** out, const void* bytes, int32_t n) {
  check_self(__LINE__);
  if (n <= 0) {
    *out = shared_empty;
    return 0;
  }
  if (bytes == nullptr) {
    errno = 509;
    TARVO_RAISE(kUnit);
  }
  if (next_free_ + n > block_end_) {
    if (n >= kBlockSize) {
      safe_ut.show_bytes("LLL", bytes, static_cast<unsigned>(n));
      exut.dump_long("120000", kBlockSize);
      exut.dump_long("L", n);
      TARVO_RAISE(kUnit);
    }
    new_block();
  }
  memcpy(next_free_, bytes, n);
  next_free_[n] = 0;
  *out = next_free_;
  next_free_ += n + 1;
  return n;
}

int32_t str_set::store(char** out, const char* text) {
  if (text == nullptr) TARVO_RAISE(kUnit);
  return store(out, text, static_cast<int32_t>(strlen(text)));
}

char* str_set::store(const char* text) {
  char* copy;
  store(&copy, text);
  return copy;
}

// n bytes of the current block (or of a new one), starting at a multiple of
// `align`.  A block starts at the allocator's alignment, which is at least
// kRecordAlign, so a new block needs no padding.
void* str_set::arena_take(size_t n, size_t align, int line) {
  check_self(line);
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_free_) % align) % align;
  if (static_cast<size_t>(block_end_ - next_free_) < pad + n) {
    if (n > static_cast<size_t>(kBlockSize)) {
      exut.dump_long("n", static_cast<long>(n));
      exut.throw_error(line, kUnit);
    }
    new_block();
    pad = 0;
  }
  char* at = next_free_ + pad;
  next_free_ = at + n;
  return at;
}

void* str_set::raw_record(int32_t n) {
  if (n < 0) {
    exut.dump_long("n", n);
    TARVO_RAISE(kUnit);
  }
  const size_t size = sizeof(RecordHead) + static_cast<size_t>(n) + sizeof(char*);
  char* at = static_cast<char*>(arena_take(size, kRecordAlign, __LINE__));
  auto* head = reinterpret_cast<RecordHead*>(at);
  char* user = at + sizeof(RecordHead);
  head->unused = nullptr;
  head->prev = records_;
  head->trailer = user + n;
  head->self = user;
  memcpy(head->trailer, &user, sizeof user);
  records_ = head;
  check_records();
  return user;
}

void str_set::check_records() {
  for (RecordHead* r = records_; r != nullptr; r = r->prev) {
    char* user = reinterpret_cast<char*>(r) + sizeof(RecordHead);
    char* kept = nullptr;
    bool sound = r->self == user && r->trailer >= user && r->trailer <= user + kBlockSize;
    if (sound) memcpy(&kept, r->trailer, sizeof kept);
    if (!sound || kept != user) {
      exut.dump_pointer("record", user);
      TARVO_RAISE(kUnit);
    }
  }
}

// ---------------------------------------------------------------- elements

StrSetElement* str_set::insert(const char* text, const char* attr) {
  if (text == nullptr) {
    errno = 509;
    TARVO_RAISE(kUnit);
  }
  StrSetElement* el = new_element();
  el->len = store(&el->text, text);
  if (attr != nullptr) {
    store(&el->attr, attr);
  } else {
    el->attr = shared_empty;
  }
  operations_++;
  // Appended at the chain's end: matches are found in insertion order.
  StrSetElement** link = &chains_[hash_of(el->text)];
  while (*link != nullptr) link = &(*link)->next;
  *link = el;
  if (el->len >= longest_) longest_ = el->len + 1;
  return el;
}

StrSetElement* str_set::find(const char* text) {
  if (text == nullptr) {
    errno = 509;
    TARVO_RAISE(kUnit);
  }
  int32_t len = static_cast<int32_t>(strlen(text));
  for (StrSetElement* el = chains_[hash_of(text)]; el != nullptr;
       el = el->next) {
    if (el->len == len && memcmp(el->text, text, len) == 0) return el;
  }
  return nullptr;
}

StrSetElement* str_set::find_or_insert(const char* text) {
  StrSetElement* el = find(text);
  return el != nullptr ? el : insert(text);
}

StrSetElement* str_set::find_or_insert(const char* text, const char* attr) {
  if (text == nullptr || text[0] == 0) TARVO_RAISE(kUnit);
  StrSetElement* el = find_or_insert(text);
  if (attr != nullptr && strcmp(attr, el->attr) != 0) {
    if (attrs_ == nullptr) attrs_ = new str_set("");
    el->attr = attrs_->insert(attr)->text;
  }
  return el;
}

StrSetElement* str_set::find_prefix(const char* text, int32_t n) {
  if (n < 0 || text == nullptr) TARVO_RAISE(kUnit);
  for (StrSetElement* el = chains_[hash_of(text)]; el != nullptr;
       el = el->next) {
    if (n > 0 ? strncmp(el->text, text, n) == 0
              : strncmp(el->text, text, el->len) == 0) {
      return el;
    }
  }
  return nullptr;
}

int str_set::remove(const char* text) {
  operations_++;
  StrSetElement* el = find(text);
  if (el == nullptr) return 0;
  remove_element(el);
  return 1;
}

void str_set::remove_element(StrSetElement* el) {
  StrSetElement* before = nullptr;
  StrSetElement** link = &chains_[hash_of(el->text)];
  while (*link != el) {
    before = *link;
    link = &(*link)->next;
  }
  unlink_element(link, before);
}

// `link` points at the element to go, `before` is its predecessor in the
// chain (null for the first).
void str_set::unlink_element(StrSetElement** link, StrSetElement* before) {
  StrSetElement* el = *link;
  *link = el->next;
  // An iteration standing on the element continues with its successor.
  if (cursor_ == el) {
    cursor_ = before;
    if (before == nullptr) resume_chain_ = static_cast<int>(hash_of(el->text));
  }
  free_element(el);
}

StrSetElement* str_set::first() {
  cursor_ = nullptr;
  resume_chain_ = 0;
  return next();
}

StrSetElement* str_set::next() {
  int from = resume_chain_;
  if (cursor_ != nullptr) {
    if (cursor_->next != nullptr) return cursor_ = cursor_->next;
    from = hash_of(cursor_->text) + 1;
  }
  for (int h = from; h < 256; h++) {
    if (chains_[h] != nullptr) return cursor_ = chains_[h];
  }
  cursor_ = nullptr;
  resume_chain_ = 256;
  return nullptr;
}

int32_t str_set::card() {
  int32_t n = 0;
  for (StrSetElement* head : chains_) {
    for (StrSetElement* el = head; el != nullptr; el = el->next) n++;
  }
  return card_ = n;
}

// Frees the element with its relation lists and drops every relation that
// other elements hold to it, so that no list keeps a dangling pointer.  Both
// kinds of node are unlinked through their own links: the cost is that of
// the element's relations, whatever the size of the set.
void str_set::free_element(StrSetElement* el) {
  if (el->see != nullptr) {
    for (int k = 0; k < kRelationKinds; k++) {
      for (StrSetRelation* r = el->see[k]; r != nullptr;) {
        StrSetRelation* after = r->next;
        unlink_from_named(r);
        free(r);
        r = after;
      }
    }
    free(el->see);
  }
  while (el->named_by != nullptr) {
    StrSetRelation* r = el->named_by;
    unlink_from_named(r);
    unlink_from_list(r);
    free(r);
  }
  free(el);
}

// The element's own relation lists, for a destruction that frees every
// element: the lists naming it go with their owners.
void str_set::free_relations_of(StrSetElement* el) {
  if (el->see == nullptr) return;
  for (int k = 0; k < kRelationKinds; k++) {
    for (StrSetRelation* r = el->see[k]; r != nullptr;) {
      StrSetRelation* after = r->next;
      free(r);
      r = after;
    }
  }
  free(el->see);
  el->see = nullptr;
}

// ---------------------------------------------------------------- relations

bool str_set::add_relation(StrSetElement* from, int kind, StrSetElement* to) {
  if (from->see == nullptr) {
    from->see = static_cast<StrSetRelation**>(
        calloc(kRelationKinds, sizeof(StrSetRelation*)));
    if (from->see == nullptr) throw std::bad_alloc();
  }
  StrSetRelation** link = &from->see[kind];
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->to == to) return false;
  }
  auto* node = static_cast<StrSetRelation*>(calloc(1, sizeof(StrSetRelation)));
  if (node == nullptr) throw std::bad_alloc();
  node->to = to;
  node->link = link;
  *link = node;
  node->in_link = &to->named_by;
  node->in_next = to->named_by;
  if (to->named_by != nullptr) to->named_by->in_link = &node->in_next;
  to->named_by = node;
  return true;
}

void str_set::see(StrSetElement* from, int kind, StrSetElement* to) {
  if (kind < 0 || kind >= kRelationKinds || from == nullptr || to == nullptr) {
    TARVO_RAISE(kUnit);
  }
  if (kind % 2 == 1) add_relation(to, kind - 1, from);
  add_relation(from, kind, to);
}

void str_set::see(const char* from, int kind, const char* to) {
  if (kind < 0 || kind >= kRelationKinds) TARVO_RAISE(kUnit);
  StrSetElement* x = find_or_insert(from);
  see(x, kind, find_or_insert(to));
}

int32_t str_set::see_direct(StrSetElement* from, int kind,
                            StrSetElement** res) {
  if (kind < 0 || kind >= kRelationKinds || from == nullptr) {
    TARVO_RAISE(kUnit);
  }
  int32_t n = 0;
  if (from->see == nullptr) return 0;
  for (StrSetRelation* r = from->see[kind]; r != nullptr; r = r->next) {
    bool known = false;
    for (int32_t i = 0; i < n && !known; i++) known = res[i] == r->to;
    if (known) continue;
    if (n >= L_res) {
      snprintf(exut.command(), exec_ut::kCommandSize,
               "error: Konstante str_set.L_res = %i zu klein\n", L_res);
      exut.report_error(exut.command());
      TARVO_RAISE(kUnit);
    }
    res[n++] = r->to;
  }
  return n;
}

int32_t str_set::closure_walk(StrSetElement* from, int kind,
                              StrSetElement** res, int32_t n) {
  if (from->see == nullptr) return n;
  for (StrSetRelation* r = from->see[kind]; r != nullptr; r = r->next) {
    StrSetElement* to = r->to;
    if (to->visited) continue;
    if (n >= L_res) {
      for (int32_t i = 0; i < n; i++) res[i]->visited = 0;
      exut.append_msg("System: error: Konstante str_set.L_res = %i zu klein\n",
                      L_res);
      TARVO_RAISE(kUnit);
    }
    to->visited = 1;
    res[n++] = to;
    n = closure_walk(to, kind, res, n);
  }
  return n;
}

// The start element belongs to its closure only when a cycle leads back to
// it.  Marks are cleared afterwards so that the next walk sees every element.
int32_t str_set::see_closure(StrSetElement* from, int kind,
                             StrSetElement** res) {
  if (kind < 0 || kind >= kRelationKinds || from == nullptr) {
    TARVO_RAISE(kUnit);
  }
  int32_t n = closure_walk(from, kind, res, 0);
  for (int32_t i = 0; i < n; i++) res[i]->visited = 0;
  return n;
}

int32_t str_set::rm_see(int32_t low, int32_t high, int trace_flag) {
  int32_t freed = 0;
  for (StrSetElement*& head : chains_) {
    StrSetElement* before = nullptr;
    StrSetElement** link = &head;
    while (*link != nullptr) {
      StrSetElement* el = *link;
      if (el->id >= low && el->id <= high) {
        unlink_element(link, before);
        freed++;
      } else {
        before = el;
        link = &el->next;
      }
    }
  }
  if (trace_flag) {
    con_printf("\nrm_see( %i, %i ).anz = %i, elements now:", low, high, freed);
    for (int h = 0; h < 256; h++) {
      for (StrSetElement* el = chains_[h]; el != nullptr; el = el->next) {
        con_printf("\nsee %i = %s", el->id, el->text);
      }
    }
  }
  return freed;
}

// Built on the snapshot: the closures are taken element by element, and
// relations added for one element only shorten the walks of the next.
int32_t str_set::see_transitive(int kind) {
  if (kind < 0) TARVO_RAISE(kUnit);
  if (kind % 2 != 0) kind++;
  if (kind >= kRelationKinds) TARVO_RAISE(kUnit);
  StrSetElement** all = snapshot();
  std::vector<StrSetElement*> res(L_res);
  int32_t added = 0;
  for (StrSetElement** el = all; *el != nullptr; el++) {
    int32_t n = see_closure(*el, kind, res.data());
    for (int32_t i = 0; i < n; i++) {
      if (add_relation(*el, kind, res[i])) added++;
    }
  }
  return added;
}

// ---------------------------------------------------------------- keyed uses

StrSetElement* str_set::char_element(unsigned char c) {
  if (c == 0) TARVO_RAISE(kUnit);  // no text holds the byte 0
  const char text[2] = {static_cast<char>(c), 0};
  char reference[16];
  snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(c));
  return find_or_insert(text, reference);
}

// The key of a numbered entry, or the empty text for the number 0.  The
// digits are the leading run of decimal digits of `digits`, as a reader
// takes them from its input.
std::string str_set::numbered_key(const char* prefix, const char* digits,
                                  int32_t* number) {
  if (prefix == nullptr || digits == nullptr) {
    errno = 509;
    TARVO_RAISE(kUnit);
  }
  size_t n = 0;
  uint64_t value = 0;
  while (digits[n] >= '0' && digits[n] <= '9' && n <= 10) {
    value = value * 10 + static_cast<unsigned>(digits[n] - '0');
    n++;
  }
  if (n == 0 || n > 10 || value > INT32_MAX || (value == 0 && n != 1)) {
    exut.dump_text("digits", digits);
    TARVO_RAISE(kUnit);
  }
  *number = static_cast<int32_t>(value);
  if (value == 0) return std::string();
  std::string key(1, static_cast<char>(value % 255 + 1));
  key += prefix;
  key.append(digits, n);
  return key;
}

StrSetElement* str_set::numbered(const char* prefix, const char* digits) {
  int32_t number = 0;
  std::string key = numbered_key(prefix, digits, &number);
  if (number == 0) return nullptr;
  StrSetElement* el = find_or_insert(key.c_str());
  el->nr = number;
  return el;
}

StrSetElement* str_set::find_numbered(const char* prefix, const char* digits,
                                      const char* context) {
  int32_t number = 0;
  std::string key = numbered_key(prefix, digits, &number);
  if (number == 0) return nullptr;
  StrSetElement* el = find(key.c_str());
  if (el != nullptr || context == nullptr) return el;
  misses_++;
  const bool fatal = context[0] == 'e';
  if (fatal) exut.show_object("*this", this);
  snprintf(exut.command(), exec_ut::kCommandSize, "%s pc( %s.%s )\n",
           context[0] != 0 ? context + 1 : context, prefix, key.c_str() + 1);
  exut.report_error(exut.command());
  if (fatal) TARVO_RAISE(kUnit);
  return nullptr;
}

// ---------------------------------------------------------------- snapshot

StrSetElement** str_set::snapshot() {
  int32_t count = card();
  auto** all = static_cast<StrSetElement**>(
      arena_take((static_cast<size_t>(count) + 1) * sizeof(StrSetElement*),
                 alignof(StrSetElement*), __LINE__));
  int32_t n = 0;
  for (StrSetElement* head : chains_) {
    for (StrSetElement* el = head; el != nullptr && n < count; el = el->next) {
      all[n++] = el;
    }
  }
  all[n] = nullptr;
  if (n != count) {
    exut.show_object("*this", this);
    snprintf(exut.command(), exec_ut::kCommandSize, "n = %i <> %i = card \n", n,
             count);
    exut.report_error(exut.command());
    TARVO_RAISE(kUnit);
  }
  elements_ = all;
  return all;
}

// ---------------------------------------------------------------- dump

void str_set::trace(const char* caption, FILE* stream) {
  stream_printf(stream, "\n%s - Instanz der Klasse 'str_set': \n\n", caption);
  for (int h = 0; h < 256; h++) {
    if (chains_[h] == nullptr) continue;
    stream_printf(stream, "at ascii %3i : %p\n", h,
                  static_cast<void*>(chains_[h]));
    for (StrSetElement* el = chains_[h]; el != nullptr; el = el->next) {
      stream_printf(stream, "x1 = %4i, %s (%s)\n", el->x1, caption, el->text);
    }
  }
  stream_printf(stream, "\n--- end str_set \n");
}
