// str_set: stable copies of texts in an arena, and a set of strings.
//
// Purpose.  `store` copies a text into large arena blocks and hands out a
// pointer to the copy that stays valid until the set is destroyed; readers use
// it to keep words taken from the read buffer, whose storage is reused.  Beside
// the arena the object holds a set of string elements hashed by their first
// byte (read as unsigned) into 256 chains, with attributes, iteration and
// relations between elements.
//
// Ownership and lifetime.  The set owns its arena blocks, its elements and its
// attribute set; all are freed at destruction and never before.  Storing costs
// one copy and no allocation per text (one allocation per 120000-byte block).
// The object must not be copied: every arena operation checks that the object
// still lives at the address it was constructed at.
//
// Errors.  Every failed check raises through exut (unit "str_set").
#ifndef TARVO_STR_SET_STR_SET_H_
#define TARVO_STR_SET_STR_SET_H_

#include <cstdint>
#include <cstdio>

#include "exec_ut/exec_ut.h"

struct StrSetRelation;

// One element of the set; allocated singly and zeroed.
struct StrSetElement {
  char* text;             // the copy in the arena
  char* attr;             // attribute text; the shared empty string unless set
  int32_t len;            // length of `text`
  StrSetElement* next;    // next element of the same chain
  int32_t nr;             // number of a numbered entry (unused here)
  int32_t id;             // selects elements for rm_see; the set writes only 0
  int32_t visited;        // mark of the closure walk
  int32_t x1;             // shown by the dump; the set writes only 0
  StrSetRelation** see;   // 8 relation lists, allocated on first use
};

// One node of a relation list.
struct StrSetRelation {
  StrSetElement* to;
  StrSetRelation* next;
};

class str_set : public standard {
 public:
  static constexpr int32_t kBlockSize = 120000;  // text bytes per block
  static constexpr int32_t kSlack = 4;           // behind the text bytes
  static constexpr int kRelationKinds = 8;
  static constexpr int32_t L_res = 2000;         // most results of a query

  // A null name raises.  The design model passes the empty name.
  explicit str_set(const char* name = "");
  ~str_set() override;
  str_set(const str_set&) = delete;
  str_set& operator=(const str_set&) = delete;

  // ---- arena
  // Stable copy of a zero-terminated text.  A null text raises.
  char* store(const char* text);
  // Writes the copy's address to *out and returns the text's length.
  int32_t store(char** out, const char* text);
  // Copies exactly n bytes (zero bytes too), terminates the copy, writes its
  // address to *out and returns n.  n <= 0 gives the one shared empty string
  // and 0, copying nothing.  A text of kBlockSize bytes or more that does not
  // fit the current block raises after its dumps.
  int32_t store(char** out, const void* bytes, int32_t n);

  // The one shared empty string handed out for empty texts.
  static char* empty_text();

  // ---- elements (hash: the text's first byte, read as unsigned)
  // Always creates a new element (duplicates allowed); a null attribute
  // counts as the shared empty string.
  StrSetElement* insert(const char* text, const char* attr = nullptr);
  // First element whose text equals `text`; null when none.
  StrSetElement* find(const char* text);
  StrSetElement* find_or_insert(const char* text);
  // As above; `text` must be neither null nor empty.  A given attribute that
  // differs from the element's is copied into the attribute set and becomes
  // the element's attribute.
  StrSetElement* find_or_insert(const char* text, const char* attr);
  // First element agreeing with `text` in its first n bytes; with n == 0 the
  // first element whose whole text is a prefix of `text`.  n < 0 raises.
  StrSetElement* find_prefix(const char* text, int32_t n);
  // Unlinks and frees the first element equal to `text`; 1 when removed.
  int remove(const char* text);
  // Iteration: by first byte, then chain order.  Null after the last.
  StrSetElement* first();
  StrSetElement* next();
  // Counts the elements of all chains (and keeps the count).
  int32_t card();

  // ---- relations; kinds 0..7, an odd kind is the inverse of the even one
  // below it.  Adding an odd kind k from x to y first adds k-1 from y to x.
  void see(StrSetElement* from, int kind, StrSetElement* to);
  void see(const char* from, int kind, const char* to);  // find or insert
  // Direct relations of kind k of one element, each once, into res
  // (room for L_res entries).  Returns the count; more raises.
  int32_t see_direct(StrSetElement* from, int kind, StrSetElement** res);
  // Every element reachable from `from` through lists of kind k, depth
  // first, into res (room for L_res entries).  Returns the count; more
  // raises.
  int32_t see_closure(StrSetElement* from, int kind, StrSetElement** res);
  // Frees every element whose id lies in [low, high]; returns how many.
  int32_t rm_see(int32_t low, int32_t high, int trace_flag);

  // The dump: one line per non-empty chain and one per element.
  void trace(const char* caption, FILE* stream) override;

  const char* name() const { return name_; }
  // The attribute set, or null before its first need.
  str_set* attribute_set() const { return attrs_; }

 private:
  struct Block;
  void check_self(int line);
  void remove_element(StrSetElement* el);
  void free_element(StrSetElement* el);
  void add_relation(StrSetElement* from, int kind, StrSetElement* to);
  int32_t closure_walk(StrSetElement* from, int kind, StrSetElement** res,
                       int32_t n);

  Block* block_;                 // current arena block
  StrSetElement* cursor_;        // iteration position
  int resume_chain_;             // where `next` goes on without a cursor
  StrSetElement* chains_[256];
  StrSetElement** elements_;     // snapshot array (not built here)
  int32_t card_;
  int32_t longest_;              // greatest text length inserted + 1
  int32_t operations_;
  int32_t misses_;
  int32_t name_length_;
  const char* name_;
  char* block_end_;
  char* next_free_;
  const str_set* self_;
  str_set* attrs_;
  void* records_;                // raw records are not offered; stays null
};

#endif  // TARVO_STR_SET_STR_SET_H_
