// Btree: construction, init, destruction and the page cache.
//
// The cache is the whole tree as long as the tree has at most cache_limit_
// pages (page n in slot n, no file).  The first overflow creates the scratch
// file and writes every page; from then on an overflow writes the dirty
// pages and releases every page except the root, the search path and the
// pages the split in progress holds (the extra list), and misses read pages
// back from the file.  Released buffers stay in the array for reuse.  Once
// there is a file, the slots in use are indexed by page number, so that
// finding a cached page is one look-up however full the cache is.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "btree/Btree.h"
#include "btree/btreeInt.h"
#include "safe_uts/safe_uts.h"

Btree::Btree() { construct(L_Cp); }

Btree::Btree(int cache_slots) {
  if (cache_slots < 16 || cache_slots > L_Cp) {
    exut.dump_long("cache_slots", cache_slots);
    BT_RAISE();
  }
  construct(cache_slots);
}

void Btree::construct(int cache_slots) {
  name_ = last_checkpoint_text;
  cache_limit_ = cache_slots;
  for (int i = 0; i < L_Cp; ++i) cache[i] = nullptr;
  for (int i = 0; i < L_Bp; ++i) {
    page[i] = nullptr;
    pos_m[i] = Pos{0, 0};
  }
  Bfn[0] = 0;
  s260[0] = 0;
  init(nullptr, 0);
}

Btree_page* Btree::alloc_page() {
  // Zeroed, so that bytes no operation has written yet are defined when the
  // page goes to the file.
  return new Btree_page{};
}

// Frees every buffer, in use or spare.
void Btree::release_all() {
  for (int i = 0; i < L_Cp; ++i) {
    delete cache[i];
    cache[i] = nullptr;
  }
  for (int i = 0; i < L_Bp; ++i) page[i] = nullptr;
  e_cache = 0;
  e_extra_ = 0;
  descr = nullptr;
  slot_of_.clear();
}

// Closes and removes the scratch file.  Never raises: it runs in the
// destructor, possibly while a raise unwinds.
static void drop_scratch(int& fd, const char* path, bool& registered) {
  safe_ut.ok_drop_spill(fd, registered ? path : nullptr);
  registered = false;
}

Btree::~Btree() {
  BT_ENTRY("~Btree");
  // A scratch tree is never written back: its file goes with it.  Trees of
  // the persistent modes do not exist in this system (init refuses them).
  release_all();
  drop_scratch(Bf, Bfn, registered_);
  // LData and LDataNr are set together (store_long_data), so there is
  // nothing to check that could fail here; a destructor must not raise.
  delete LData;
  LData = nullptr;
}

void Btree::init(const char* name, int do_what) {
  BT_ENTRY("init");
  treeID = 0;
  noTrace = 1;
  quiet_ = 1;
  max_k_L = kMaxKey;
  pos_spare = kPosSpare;
  if (do_what < 0 || do_what > 5) {
    exut.dump_long("do_what", do_what);
    BT_RAISE();
  }
  if (do_what != 0) {
    // The persistent modes (named files) are not part of this system.
    exut.dump_long("do_what", do_what);
    exut.append_msg("System: Btree.init: only do_what 0 is supported");
    BT_RAISE();
  }
  give_up_contents();
  read_only_ = (do_what == 3);
  deepest = 0;
  pos_descr = kPosDescr;
  temporary_ = 1;
  if (name != nullptr) name_ = name;
  choose_scratch_name();
  build_root();
  build_first_data_page();
  e_cache = 2;
  pos_m[0] = Pos{0, 1};
  pos_m[1] = Pos{0, 1};
  check_new_tree();
}

// A re-initialised tree gives up its pages, its old scratch file and its
// long-data pieces with their counter: the empty tree refers to none.
void Btree::give_up_contents() {
  drop_scratch(Bf, Bfn, registered_);
  release_all();
  delete LData;
  LData = nullptr;
  LDataNr = 0;
  bytes_written_ = 0;
  bytes_read_ = 0;
}

// Scratch name: a free number in the per-user temporary folder.  No file
// is made until the cache first overflows.
void Btree::choose_scratch_name() {
  const char* folder = safe_ut.ok_temp_dir();
  safe_ut.ok_spill_name(folder, Bfn, sizeof Bfn);
}

// Root: an index page with the one entry of the empty key, son 1, and the
// descriptor of an empty tree.
void Btree::build_root() {
  Btree_page* root = alloc_page();
  cache[0] = root;
  page[0] = root;
  set_t(root, 1);
  set_e(root, 1);
  set_dirty(root, 1);
  set_nr(root, 0);
  set_h(root, kRootHeapTop);
  set_spare(root, 0);
  set_ak(root, 0, kRootHeapTop);
  set_u32(root, 0, 1);
  root->b[kRootHeapTop] = 0;
  descr = root->b + pos_descr;
  wr32(descr + kDescrLast, 1);
  wr16(descr + kDescrNext, 1);
  wr32(descr + kDescrSurr, 0);
  wr16(descr + kDescrAnz, 0);
  wr16(descr + kDescrMaxKeyLen, 0);
  wr32(descr + kDescrIndexEntry, kEntrySize);
  wr32(descr + kDescrDataEntry, kEntrySize);
  wr32(descr + kDescrPageSize, kPageSize);
  wr32(descr + kDescrPosDescr, kPosDescr);
}

// Data page 1: only its lower bound (empty key, empty data).
void Btree::build_first_data_page() {
  Btree_page* p1 = alloc_page();
  cache[1] = p1;
  page[1] = p1;
  set_t(p1, 0);
  set_e(p1, 1);
  set_dirty(p1, 1);
  set_nr(p1, 1);
  set_h(p1, kEmptyBoundData);
  set_spare(p1, 0);
  set_ak(p1, 0, kEmptyBoundKey);
  set_ad(p1, 0, kEmptyBoundData);
  set_u32(p1, 0, 0);
  memset(p1->b + kEmptyBoundData, 0, kOffSpare - kEmptyBoundData);
}

// The descriptor's format checks, and a new tree that answers as empty.
void Btree::check_new_tree() {
  if (rd32(descr + kDescrIndexEntry) != kEntrySize ||
      rd32(descr + kDescrDataEntry) != kEntrySize ||
      rd32(descr + kDescrPageSize) != (uint32_t)kPageSize ||
      rd32(descr + kDescrPosDescr) != (uint32_t)kPosDescr) {
    BT_RAISE();
  }
  Btree_elem probe;
  if (GetFirst(probe) != 0 || GetLast(probe) != 0 || contains("", 0) != 0) {
    BT_RAISE();
  }
}

int32_t Btree::last_page() const { return (int32_t)rd32(descr + kDescrLast); }
uint32_t Btree::surr_count() const { return rd32(descr + kDescrSurr); }
uint32_t Btree::insert_count() const { return rd16(descr + kDescrAnz); }
uint32_t Btree::max_key_len() const { return rd16(descr + kDescrMaxKeyLen); }

// ------------------------------------------------------------------ cache

// The record operations judge the host's answers by errno, so they start
// from a clear one; the caller's errno (a refused insertion's 503, say) is
// kept for it.  Only the tree writes its file, so it keeps the file's
// length itself instead of asking the host before every write.
void Btree::write_page(Btree_page* p) {
  // The file copy is what the page holds now, so the page is clean.
  set_dirty(p, 0);
  int saved = errno;
  errno = 0;
  safe_ut.ok_write_record(Bf, 0, pg_nr(p), kPageSize, p->b, file_len_);
  errno = saved;
  bytes_written_ += kPageSize;
}

void Btree::read_page(Btree_page* p, int32_t nr) {
  int saved = errno;
  errno = 0;
  safe_ut.ok_read_record(Bf, 0, nr, kPageSize, p->b);
  errno = saved;
  bytes_read_ += kPageSize;
}

// ---- the index of the cache by page number (file mode only): slot_of_[n]
// is the cache slot below e_cache that holds page n, or -1.

void Btree::index_slot(int slot) {
  int32_t nr = pg_nr(cache[slot]);
  if ((size_t)nr >= slot_of_.size()) slot_of_.resize((size_t)nr + 1, -1);
  slot_of_[(size_t)nr] = (int16_t)slot;
}

void Btree::unindex_page(const Btree_page* p) {
  int32_t nr = pg_nr(p);
  if (nr >= 0 && (size_t)nr < slot_of_.size()) slot_of_[(size_t)nr] = -1;
}

int Btree::cached_slot(int32_t nr) const {
  return (size_t)nr < slot_of_.size() ? slot_of_[(size_t)nr] : -1;
}

void Btree::get_page(int i, int32_t nr) {
  int32_t last = last_page();
  if (nr < 0 || nr > last) {
    exut.dump_long("descr -> last", last);
    exut.dump_long("nr", nr);
    BT_RAISE();
  }
  if (i > L_Bp - 1) {
    snprintf(exut.command(), exec_ut::kCommandSize,
             "Btree too deep - augment L_Bp (2) = %i", L_Bp);
    exut.report_error(exut.command());
    BT_RAISE();
  }
  if (i <= 0 || nr == 0) BT_RAISE();
  if (Bf == 0) {
    page[i] = cache[nr];
  } else {
    int slot = cached_slot(nr);
    page[i] = slot >= 0 ? cache[slot] : load_page(i, nr);
  }
  if (page[i] == nullptr || pg_nr(page[i]) != nr) {
    exut.dump_long("Bf", Bf);
    exut.dump_long("i", i);
    exut.dump_long("e_cache", e_cache);
    exut.dump_long("page[ i ] -> nr", page[i] ? pg_nr(page[i]) : -1);
    exut.dump_long("nr", nr);
    BT_RAISE();
  }
}

// Reads page nr from the file into the next free cache slot, making room
// first when the cache is full (path slot i is about to be replaced).
Btree_page* Btree::load_page(int i, int32_t nr) {
  if (e_cache >= cache_limit_) {
    new_cache(i);
    if (e_cache >= cache_limit_) {
      exut.dump_long("e_cache", e_cache);
      exut.dump_long("i", i);
      BT_RAISE();
    }
  }
  if (cache[e_cache] == nullptr) cache[e_cache] = alloc_page();
  Btree_page* p = cache[e_cache];
  read_page(p, nr);
  index_slot(e_cache);
  ++e_cache;
  return p;
}

Btree_page* Btree::new_page() {
  if (e_cache >= cache_limit_) {
    new_cache(-1);
    if (e_cache >= cache_limit_) {
      exut.dump_long("e_cache", e_cache);
      BT_RAISE();
    }
  }
  if (cache[e_cache] == nullptr) cache[e_cache] = alloc_page();
  Btree_page* p = cache[e_cache];
  ++e_cache;
  int32_t last = last_page() + 1;
  if (last < 0) {
    exut.dump_long("descr->last", last);
    BT_RAISE();
  }
  wr32(descr + kDescrLast, (uint32_t)last);
  set_dirty(cache[0], 1);
  set_nr(p, last);
  set_h(p, pos_spare);
  set_spare(p, 0);
  set_e(p, 0);
  set_t(p, 0);
  set_dirty(p, 1);
  if (Bf != 0) index_slot(e_cache - 1);
  if (cache[0] == nullptr || pg_nr(cache[0]) != 0 ||
      descr != cache[0]->b + pos_descr) {
    BT_RAISE();
  }
  return p;
}

void Btree::create_file() {
  con_printf("\n\ncreate cache for Btree %s", chars::or_null(name_));
  const char* folder = safe_ut.ok_temp_dir();
  safe_ut.ok_mkdir(folder);
  // The number was free when the tree was made; another tree (of this or
  // another run) may have taken it since.  Take a free one now and create
  // the file exclusively, so that no tree ever writes into another's file.
  if (safe_ut.ok_exists(Bfn)) safe_ut.ok_spill_name(folder, Bfn, sizeof Bfn);
  int saved = errno;
  errno = 0;
  Bf = safe_ut.ok_open_spill(Bfn);
  errno = saved;
  file_len_ = 0;
  // Registered by ok_open_spill as the run's own: every ending removes it.
  registered_ = true;
  temporary_ = 1;
}

void Btree::new_cache(int notAt) {
  if (e_cache > cache_limit_) {
    exut.dump_long("L_Cp", cache_limit_);
    exut.dump_long("e_cache", e_cache);
    BT_RAISE();
  }
  if (Bf == 0) {
    create_file();
    write_every_page();
  } else if (e_cache == cache_limit_) {
    write_dirty_pages();
  } else {
    snprintf(exut.command(), exec_ut::kCommandSize,
             "L_Cp = %i <= %i = e_cache \n", cache_limit_, e_cache);
    exut.report_error(exut.command());
    BT_RAISE();
  }
  keep_only_path_pages(notAt);
  if (page[0] != cache[0]) {
    exut.dump_long("call_nr", call_nr);
    exut.dump_pointer("page[0]", page[0]);
    exut.dump_pointer("cache[0]", cache[0]);
    BT_RAISE();
  }
}

// The first overflow: every page but the root goes to the new file.
void Btree::write_every_page() {
  for (int s = 1; s < e_cache; ++s) {
    Btree_page* p = cache[s];
    if (pg_dirty(p) == 0 || pg_nr(p) < 0) {
      exut.dump_long("slot", s);
      BT_RAISE();
    }
    write_page(p);
  }
}

// A later overflow: the pages changed since they were read or written.
void Btree::write_dirty_pages() {
  for (int s = 1; s < e_cache; ++s) {
    Btree_page* p = cache[s];
    if (pg_nr(p) < 0) {
      exut.dump_long("e_cache", e_cache);
      exut.dump_long("slot", s);
      exut.dump_long("p->nr", pg_nr(p));
      BT_RAISE();
    }
    if (pg_dirty(p) != 0) write_page(p);
  }
}

// Every page is in the file now.  Keeps the root, the path (but the slot
// notAt, about to be replaced) and the pages a split in progress holds; the
// rest become spare buffers.
void Btree::keep_only_path_pages(int notAt) {
  Btree_page* old[L_Cp];
  bool keep[L_Cp];  // indexed by cache slot
  int n_old = e_cache;
  for (int s = 0; s < L_Cp; ++s) {
    old[s] = cache[s];
    keep[s] = (s == 0);
  }
  auto mark = [&](Btree_page* p) {
    for (int s = 1; s < n_old; ++s) {
      if (old[s] == p) {
        keep[s] = true;
        return;
      }
    }
  };
  for (int s = 1; s <= deepest && s < L_Bp; ++s) {
    if (s == notAt) continue;
    if (page[s] == nullptr || pg_nr(page[s]) < 0) {
      exut.dump_long("s", s);
      exut.dump_long("page[s]->nr", page[s] ? pg_nr(page[s]) : -1);
      BT_RAISE();
    }
    mark(page[s]);
  }
  for (int x = 0; x < e_extra_; ++x) mark(extra_[x]);
  for (int s = 1; s < n_old; ++s) unindex_page(old[s]);
  place_kept_pages(old, keep, n_old);
}

// Puts the kept pages first (indexed by number), then the released ones
// and the spare buffers that lay beyond the slots in use.
void Btree::place_kept_pages(Btree_page* const* old, const bool* keep, int n_old) {
  int next = 1;
  for (int s = 1; s < n_old; ++s) {
    if (keep[s]) {
      cache[next] = old[s];
      index_slot(next++);
    }
  }
  e_cache = next;
  for (int s = 1; s < n_old; ++s) {
    if (!keep[s]) {
      set_nr(old[s], -1);
      cache[next++] = old[s];
    }
  }
  for (int s = n_old; s < L_Cp; ++s) {
    if (old[s] != nullptr) {
      if (next >= L_Cp) BT_RAISE();
      cache[next++] = old[s];
    }
  }
  for (int s = next; s < L_Cp; ++s) cache[s] = nullptr;
}

// The splits record every page they work on here; an overflow while the
// split is in progress keeps these pages in the cache, so every pointer the
// split holds stays valid.
void Btree::to_extra(Btree_page* p) {
  if (p == nullptr) BT_RAISE();
  for (int x = 0; x < e_extra_; ++x) {
    if (extra_[x] == p) return;
  }
  if (e_extra_ >= L_extra) {
    exut.dump_long("L_extra", L_extra);
    BT_RAISE();
  }
  extra_[e_extra_++] = p;
}
