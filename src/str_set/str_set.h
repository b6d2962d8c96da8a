// str_set: stable copies of texts in an arena, and a set of strings.
//
// Purpose.  `store` copies a text into large arena blocks and hands out a
// pointer to the copy that stays valid until the set is destroyed; readers use
// it to keep words taken from the read buffer, whose storage is reused.  Beside
// the arena the object holds a set of string elements hashed by their first
// byte (read as unsigned) into 256 chains, with attributes, iteration and
// relations between elements.  Two keyed uses of the elements are offered:
// character elements (one byte, with its numeric character reference as
// attribute) and numbered entries (a number with a prefix).  The arena also
// hands out raw records of memory for other objects, and a snapshot of all
// elements as one array.
//
// Ownership and lifetime.  The set owns its arena blocks, its elements and its
// attribute set; all are freed at destruction and never before.  Storing costs
// one copy and no allocation per text (one allocation per 120000-byte block).
// Removing an element and destroying the set take time in proportion to the
// elements and relations concerned: each element knows the relations that
// name it.
// The object must not be copied: every arena operation checks that the object
// still lives at the address it was constructed at.
//
// Errors.  Every failed check raises through exut (unit "str_set").
#ifndef TARVO_STR_SET_STR_SET_H_
#define TARVO_STR_SET_STR_SET_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "exec_ut/exec_ut.h"

struct StrSetRelation;

// One element of the set; allocated singly and zeroed.
struct StrSetElement {
  char* text;             // the copy in the arena
  char* attr;             // attribute text; the shared empty string unless set
  int32_t len;            // length of `text`
  StrSetElement* next;    // next element of the same chain
  int32_t nr;             // the number of a numbered entry, else 0
  int32_t id;             // selects elements for rm_see; the set writes only 0
  int32_t visited;        // mark of the closure walk
  int32_t x1;             // shown by the dump; the set writes only 0
  StrSetRelation** see;   // 8 relation lists, allocated on first use
  StrSetRelation* named_by;  // the relations of other lists that name it
};

// One node of a relation list.  It also stands in the list of relations
// that name `to`, and knows the link that points at it in both lists, so
// that freeing either end unlinks it at once.
struct StrSetRelation {
  StrSetElement* to;
  StrSetRelation* next;
  StrSetRelation** link;     // the pointer that points at this node
  StrSetRelation* in_next;   // next node naming the same element
  StrSetRelation** in_link;  // the pointer in that list that points here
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

  // Kept for completeness: from here on, the product calls nothing (tests do).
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
  // Adds, for every element, a relation of kind k to each element of its
  // closure of kind k, so that the relation becomes transitive.  An odd
  // kind stands for the even kind above it (7 raises).  Answers how many
  // relations were added.
  int32_t see_transitive(int kind);

  // ---- keyed uses of the elements
  // The element of one byte c (not 0) whose attribute is "&#<c>;"; found or
  // inserted.
  StrSetElement* char_element(unsigned char c);
  // Numbered entries: `digits` is the number as read from the input (one
  // to ten decimal digits, at most 2147483647); the key is one byte of
  // (number % 255) + 1, the prefix and the digits as given, and the element
  // keeps the number in `nr`.  The number 0, accepted only as the digit
  // "0", yields no element (null); any other spelling of 0 raises.
  // Finds or inserts the entry.
  StrSetElement* numbered(const char* prefix, const char* digits);
  // Finds the entry, or null.  A miss with a context text counts in
  // `misses` and is reported as "%s pc( %s.%s )\n" (the context after its
  // first character, the prefix, the key after its first byte); when the
  // context begins with 'e' the set is shown first and the miss raises.
  StrSetElement* find_numbered(const char* prefix, const char* digits,
                               const char* context);
  int32_t misses() const { return misses_; }

  // ---- raw records: n bytes of arena memory for another object, aligned
  // for any type, with a header before and a trailer behind that the set
  // checks for every record after each allocation (a mismatch raises).
  // Live as long as the set.  n < 0, or a record that cannot fit an empty
  // block, raises.
  void* raw_record(int32_t n);
  // Checks every raw record handed out so far; raises on the first broken
  // one.
  void check_records();

  // ---- snapshot: an array of all elements in iteration order, laid into
  // the arena and ended by a null pointer; its count is card().  Valid
  // until the set changes.
  StrSetElement** snapshot();

  // The dump: one line per non-empty chain and one per element.
  void trace(const char* caption, FILE* stream) override;

  const char* name() const { return name_; }
  // The attribute set, or null before its first need.
  str_set* attribute_set() const { return attrs_; }

 private:
  struct Block;
  struct Region;
  struct RecordHead;
  Block* new_block();
  void check_self(int line);
  void* arena_take(size_t n, size_t align, int line);
  StrSetElement** chain_link(StrSetElement* el);
  void unlink_element(StrSetElement** link, StrSetElement* before);
  void remove_element(StrSetElement* el);
  void free_element(StrSetElement* el);
  static void free_relations_of(StrSetElement* el);
  std::string numbered_key(const char* prefix, const char* digits,
                           int32_t* number);
  bool add_relation(StrSetElement* from, int kind, StrSetElement* to);
  int32_t closure_walk(StrSetElement* from, int kind, StrSetElement** res,
                       int32_t n);

  Block* block_;                 // current arena block
  Region* region_;               // newest region of further blocks
  size_t region_used_;           // blocks handed out from region_
  StrSetElement* cursor_;        // iteration position
  int resume_chain_;             // where `next` goes on without a cursor
  StrSetElement* chains_[256];
  StrSetElement** elements_;     // the last snapshot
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
  RecordHead* records_;          // the last raw record handed out
};

#endif  // TARVO_STR_SET_STR_SET_H_
