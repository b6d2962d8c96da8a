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
// overflow on; it is registered through safe_ut so that it is removed at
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
// The page and file format (pages, entries, the descriptor) is described
// in the private header btreeInt.h.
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
#include <vector>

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
  // Modes 1..5 are kept for completeness; the product never asks for them.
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
  void give_up_contents();
  void choose_scratch_name();
  void build_root();
  void build_first_data_page();
  void check_new_tree();
  Btree_page* alloc_page();
  void release_all();

  // cache (page cache of the tree)
  void get_page(int i, int32_t nr);
  Btree_page* load_page(int i, int32_t nr);
  Btree_page* new_page();
  void new_cache(int notAt);
  void write_every_page();
  void write_dirty_pages();
  void keep_only_path_pages(int notAt);
  void place_kept_pages(Btree_page* const* old, const bool* keep, int n_old);
  void index_slot(int slot);
  void unindex_page(const Btree_page* p);
  int cached_slot(int32_t nr) const;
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
  bool enter_next_data_page();
  uint32_t located_key_and_data(Btree_elem& d, int line);
  void fetch_long_data(Btree_elem& d);
  int32_t son_at(Btree_page* p, int m);

  // insertion
  int insert_entry(char do_this, const char* k, int k_L, const char* d,
                   int d_L, int kind);
  bool check_insert_args(char do_this, const char* k, int k_L, const char*& d,
                         int& d_L, int kind);
  void note_key_length(int k_L);
  void refuse_existing(const char* k, int k_L);
  bool has_room(const Btree_page* p, char mode, int k_L, int d_L) const;
  void compact_data_page(Btree_page* p);
  void store_new_key(Btree_page* p, int slot, const char* k, int k_L);
  void store_data(Btree_page* p, int slot, const char* d, int d_L, int kind,
                  bool new_room);
  int NoUpd(const char* d, int d_L, int kind);
  void reorganize(Btree_page* p, int e_new, int growth);
  void check_reorganize(Btree_page* p, int e_new);
  int repack(Btree_page* p, Btree_page& w, int e_new, int u,
             const unsigned char* prefix, int spare, int top);
  void split_data(Btree_page* alt, Btree_page* neu);
  int shorten_lower_bound(Btree_page* alt, Btree_page* neu, int s);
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
  void check_page_frame(Btree_page* p, const unsigned char* hi, int hi_L);
  int check_entry_key(Btree_page* p, int i, unsigned char* full);
  void check_entry_order(Btree_page* p, int i, const unsigned char* full, int n,
                         const unsigned char* prev, int prev_L,
                         const unsigned char* lo, int lo_L,
                         const unsigned char* hi, int hi_L);
  void check_entry_data(Btree_page* p, int i);
  void check_subtree(int level, const unsigned char* lo, int lo_L,
                     const unsigned char* hi, int hi_L, int& data_level,
                     const unsigned char* only, int only_L);
  void dump_path_pages();
  void show_tree();
  // What the order check of a data page dump remembers between entries.
  struct DataDumpOrder {
    unsigned char prev[512];
    int prev_L = -1;
    int disorder = 0;
  };
  void trace_index_page(Btree_page* p, FILE* stream);
  void trace_index_entry(Btree_page* p, int i, FILE* stream);
  void trace_data_page(Btree_page* p, FILE* stream);
  bool trace_data_entry(Btree_page* p, int i, int s, DataDumpOrder& order,
                        FILE* stream);
  void check_dump_order(DataDumpOrder& order, const unsigned char* full, int n);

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
  long file_len_ = 0;               // length of the scratch file
  std::vector<int16_t> slot_of_;    // file mode: cache slot of page n, or -1
};

#endif  // TARVO_BTREE_BTREE_H_
