// Btree: an ordered store of short byte-string keys, each with an optional
// data text and a surrogate number, kept in fixed 4100-byte pages.
//
// Purpose.  The design model keeps its relations (type index, external
// names, schema-type register) in trees of this class and walks them in key
// order.  A tree starts in memory; its pages are held by a page cache of
// L_Cp (500) slots, and a tree that outgrows the cache spills to a scratch
// file in the per-user temporary folder, page n at byte offset n * 4100.
//
// Ownership and lifetime.  A Btree owns its pages, its scratch file and its
// long-data tree (LData).  The scratch file exists only from the first cache
// overflow on; it is registered with the platform so that it is removed at
// normal exit, after a raise and in the signal path even when the tree
// itself is never destroyed, and the destructor removes it as well.
//
// Errors.  Every failed check raises through exut (unit "btree").  The only
// refusals that are not errors: an insertion with the empty key (warning
// line, answer 0) and mode 'i' on an existing key (errno 503, answer 0).
//
// Position.  A tree keeps one search position between calls (the path of
// pages from the root to a data page and the entry index at each level).
// Every contains/Get/insert moves it; Next continues from it while it is
// exact, otherwise it searches again after the record's key.  A Next walk is
// therefore not interleaved with other operations on the same tree.
//
// Keys are 1 to 252 bytes, ordered byte by byte as SIGNED 8-bit values
// (bytes 128..255 sort before byte 1); a proper prefix sorts before its
// extensions.  Data is up to 252 bytes per entry; the key-and-data form of
// StrIns accepts up to 1022 bytes and stores the surplus in LData.
//
// ---------------------------------------------------------------------------
// Page format (identical in memory and in the scratch file), little-endian:
//
//   OFFSET  SIZE      NAME    MEANING
//   0       8 * e     -       entry array, entry i at 8 * i, growing upwards
//   h       ...       -       heap: keys, data and the prefix, packed
//                             downwards from below 4085 (below 4052 in the
//                             root page); h is its lowest byte in use
//   4052    32        descr   root page only (see below)
//   4084    1         -       not used
//   4085    1         spare   length of the page's common key prefix
//                             (unsigned); always 0 in the root page
//   4086    2         -       not used
//   4088    4         nr      page number (signed); the root is page 0
//   4092    2         dirty   nonzero when the page differs from its copy in
//                             the file
//   4094    2         e       number of entries (signed)
//   4096    2         h       offset of the lowest heap byte in use (signed)
//   4098    2         t       0 data page, 1 index page
//
// Free space of a page is h - 8 * e.  Offsets of 4086 or more in an entry
// are corruption.
//
// Entries (8 bytes):
//
//   KIND    OFFSET  SIZE  NAME  MEANING
//   index   0       2     ak    offset of the key
//           2       2     -     not used
//           4       4     son   page number of the child (a stored 0 reads
//                               as 1)
//   data    0       2     ak    offset of the key
//           2       2     ad    offset of the data
//           4       4     surr  the entry's surrogate number (unsigned)
//
// Stored forms in the heap:
//   key at ak:  1 length byte n, then n bytes: the key WITHOUT the page's
//               common prefix (the first `spare` bytes of every key of the
//               page are stored once only).
//   data at ad: 1 length byte L, 1 kind byte, then L bytes.  kind 0: key
//               without data; 2: text data; 3: long-data reference (see
//               below).
//   prefix:     data page: directly below the stored key of entry 0 (bytes
//               ak(0) - spare .. ak(0) - 1); index page: directly below the
//               spare byte (bytes 4085 - spare .. 4084).
//
// Entry 0 of a data page is the page's lower bound, not an element: its key
// is the separator under which the father refers to the page (the empty key
// for the first data page), empty data, surr 0.  Entry i of an index page
// holds a key not greater than any key in the subtree of its son; entry 0 of
// the root has the empty key.
//
// Descriptor (root page, offset 4052, 32 bytes):
//
//   OFFSET  SIZE  NAME       MEANING
//   0       4     last       highest page number in use (signed)
//   4       2     next       1, not used further
//   6       2     -          not used
//   8       4     surr       last surrogate handed out (0: none yet)
//   12      2     anz        number of entries inserted (unsigned)
//   14      2     maxkeylen  longest key inserted so far (unsigned)
//   16      4     -          8, format check (size of an index entry)
//   20      4     -          8, format check (size of a data entry)
//   24      4     -          4100, the page size
//   28      4     -          4052, pos_descr
//
// Long data.  Data of 253 to 1022 bytes (key-and-data StrIns only) is cut
// into pieces of 252 bytes (the last one shorter when fewer remain) stored
// in the tree LData under the keys "1", "2", ... (written with "%i") while
// more than 220 bytes remain; the entry itself
// gets kind 3 and the data "LData:<first>/<last>:" followed by the remaining
// (at most 220) bytes, where <first> is LDataNr before the first piece and
// <last> after the last one.  The get operations return the data whole,
// with kind 2.
// ---------------------------------------------------------------------------
#ifndef TARVO_BTREE_BTREE_H_
#define TARVO_BTREE_BTREE_H_

#include <cstdint>
#include <cstdio>

#include "exec_ut/exec_ut.h"

struct Btree_page;  // the 4100-byte page, see btreeInt.h

// The record the get operations fill; owned by the caller.
struct Btree_elem {
  uint32_t surr = 0;   // the element's surrogate (also the operations' answer)
  uint8_t L = 0;       // length of the data (255 for long data: see c_len)
  char kind = 0;       // kind byte of the data: 0 none, 2 text
  char c[1024];        // the data, zero-terminated
  char k[256];         // the full key, zero-terminated
  uint8_t k_L = 0;     // length of the full key
  int32_t unused = 0;  // not used by the tree
  uint16_t c_len = 0;  // full length of the data in c (equals L up to 252)

  Btree_elem() { c[0] = 0; k[0] = 0; }
};

class Btree : public standard {
 public:
  static constexpr int L_Cp = 500;        // cache slots
  static constexpr int L_Bp = 140;        // path slots
  static constexpr int L_extra = 420;     // pages a split may hold
  static constexpr int kPageSize = 4100;
  static constexpr int kPosDescr = 4052;
  static constexpr int kPosSpare = 4085;
  static constexpr int kMaxKey = 252;     // longest key and longest stored data
  static constexpr int kMaxLongData = 1022;

  // An empty tree in memory with a scratch file name (init(nullptr, 0)).
  Btree();
  // Test and benchmark seam: the same with only `cache_slots` cache slots
  // (16 to L_Cp), so that the overflow paths run with small trees.
  explicit Btree(int cache_slots);
  ~Btree() override;
  Btree(const Btree&) = delete;
  Btree& operator=(const Btree&) = delete;

  // Resets the tree to the empty state.  do_what must lie in 0..5; only 0 (a
  // tree in memory with a scratch file name) is supported, the persistent
  // modes 1..5 raise.
  void init(const char* name, int do_what);

  // ---- insertion.  Modes: 'i' insert (an existing key is refused: answer
  // 0, errno 503); 'e' insert or update (unchanged when the data is equal).
  // Any other mode raises before anything changes.  Answers 'i' inserted,
  // 'u' updated or unchanged, 0 refused.
  int StrIns(char do_this, const char* key);                    // key only
  void StrIns(char do_this, const char* key, const char* data); // kind 2
  int Ins(char do_this, const char* k, int k_L, const char* d, int d_L,
          int kind);

  // ---- search and iteration.  Answers are surrogates, 0 for none.
  uint32_t contains(const char* key);
  uint32_t contains(const char* key, int k_L);
  uint32_t Get(const char* key, Btree_elem& d);
  uint32_t Get(const char* key, int k_L, Btree_elem& d);
  uint32_t GetFirst(Btree_elem& d);
  uint32_t GetLast(Btree_elem& d);
  uint32_t Next(Btree_elem& d);
  uint32_t GetNext(Btree_elem& d);
  uint32_t GetNext(Btree_elem& d, const char* key, int k_L);

  // ---- dumps (switched off in normal runs: treeID is 0, noTrace set)
  void trace(const char* caption, FILE* stream) override;
  void trace_data();
  void trac1_page(Btree_page* p, FILE* stream);
  void trace_deepest(FILE* stream);
  void trace_pos_m(FILE* stream);

  // ---- diagnostics.  Walks every page and raises on the first broken
  // invariant (order, offsets, free space, prefix agreement with the
  // father, bounds).  Moves the position like a search does.
  void check_pages();
  // The same checks for the pages on the search path of one key only.
  void check_path(const char* key, int k_L);

  // ---- observers (tests, benchmarks, dumps)
  const char* name() const { return name_; }
  const char* file_name() const { return Bfn; }
  bool has_file() const { return Bf != 0; }
  bool is_temporary() const { return temporary_ != 0; }
  int32_t last_page() const;
  uint32_t surr_count() const;       // descr->surr
  uint32_t insert_count() const;     // descr->anz
  uint32_t max_key_len() const;      // descr->maxkeylen
  int cache_in_use() const { return e_cache; }
  int cache_slots() const { return cache_limit_; }
  int depth() const { return deepest; }
  int32_t long_data_pieces() const { return LDataNr; }
  const Btree* long_data_tree() const { return LData; }
  uint64_t scratch_bytes_written() const { return bytes_written_; }
  uint64_t scratch_bytes_read() const { return bytes_read_; }

  int32_t treeID = 0;   // shown in dumps; 1 or -1 switches `trace` on
  int32_t noTrace = 1;  // page dumps suppressed while set

 private:
  friend class BtreeTestPeer;
  struct Pos {
    int32_t m;
    int32_t r;
  };

  void construct(int cache_slots);
  Btree_page* alloc_page();
  void release_all();

  // cache (page cache of the tree)
  void get_page(int i, int32_t nr);
  Btree_page* new_page();
  void new_cache(int notAt);
  void to_extra(Btree_page* p);
  void write_page(Btree_page* p);
  void read_page(Btree_page* p, int32_t nr);
  void create_file();

  // search
  int locate(const char* K, int kL);
  int locate_pos(const char* K, int kL, Pos& pos, Btree_page* p);
  int locate_First();
  int locate_Last();
  int locate_Next(const char* K, int kL);
  uint32_t located_key_and_data(Btree_elem& d, int line);
  void fetch_long_data(Btree_elem& d);
  int32_t son_at(Btree_page* p, int m);

  // insertion
  int insert_entry(char do_this, const char* k, int k_L, const char* d,
                   int d_L, int kind);
  int NoUpd(const char* d, int d_L, int kind);
  void reorganize(Btree_page* p, int e_new, int growth);
  void split_data(Btree_page* alt, Btree_page* neu);
  void into_father(const unsigned char* sep, int32_t son);
  int locate_ipos(const unsigned char* K, int kL, Pos& pos, Btree_page* f);
  void split_index(const unsigned char* sep, int32_t son, Pos& pos,
                   Btree_page* f);
  void split_root(const unsigned char* sep, int32_t son);
  void insert_index_entry(Btree_page* f, int at, const unsigned char* sep,
                          int32_t son);
  void store_long_data(char do_this, const char* key, int k_L,
                       const char* data, int d_L);
  void warn_empty_key(int d_L, char do_this);

  // checks and dumps
  void check_page(Btree_page* p, const unsigned char* lo, int lo_L,
                  const unsigned char* hi, int hi_L);
  void check_subtree(int level, const unsigned char* lo, int lo_L,
                     const unsigned char* hi, int hi_L, int& data_level,
                     const unsigned char* only, int only_L);
  void dump_path_pages();
  void show_tree();

  // Fields, in their documented order.
  const char* name_;
  int32_t quiet_ = 1;
  int32_t max_k_L = kMaxKey;
  int32_t LDataNr = 0;
  Btree* LData = nullptr;
  unsigned char* descr = nullptr;
  Btree_page* extra_[L_extra];
  int32_t e_extra_ = 0;
  Btree_page* cache[L_Cp];
  Btree_page* page[L_Bp];
  Pos pos_m[L_Bp];
  char Bfn[500];
  int32_t temporary_ = 1;
  int32_t read_only_ = 0;
  int32_t pos_descr = kPosDescr;
  int Bf = 0;  // descriptor of the scratch file, 0 while in memory
  int32_t deepest = 0;
  int32_t e_cache = 0;
  uint32_t at_surr = 0;
  int32_t pos_spare = kPosSpare;
  char s260[260];

  int cache_limit_ = L_Cp;
  bool registered_ = false;
  bool skip_data_pages_ = false;  // trace_data: index pages only
  uint64_t bytes_written_ = 0;
  uint64_t bytes_read_ = 0;
};

#endif  // TARVO_BTREE_BTREE_H_
