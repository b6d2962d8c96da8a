// Btree: insertion and page compaction.
//
// A full data page is first compacted (reorganize, which also grows the
// page's common prefix as far as its bounds allow); when it is still full it
// is halved (btree_split.cc) and the insertion starts again from the root.
// Data longer than a key goes in pieces to the long-data tree
// (btree_long_data.cc).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "btree/Btree.h"
#include "btree/btreeInt.h"
#include "safe_uts/safe_uts.h"

namespace {
// The modes the insert operations offer.  Anything else is refused before
// the tree, the long-data tree or the call counter changes.
void check_mode(char do_this, int line) {
  if (do_this == 'i' || do_this == 'e') return;
  exut.dump_long("do_this", do_this);
  exut.throw_error(line, kBtreeUnit);
}
}  // namespace

void Btree::warn_empty_key(int d_L, char do_this) {
  con_printf("\nW a r n i n g :  Btree ignored empty key - d_L = %i, do_this = %c, "
             "Btree = %s\n",
             d_L, do_this, chars::or_null(name_));
}

int Btree::StrIns(char do_this, const char* key) {
  BT_ENTRY("StrIns");
  if (key == nullptr || key[0] == 0) {
    exut.dump_text("key", key);
    BT_RAISE();
  }
  size_t k_L = strlen(key);
  if (k_L > 254) {
    exut.dump_text("key", key);
    BT_RAISE();
  }
  check_mode(do_this, __LINE__);
  return Ins(do_this, key, (int)k_L, "", 0, 0);
}

void Btree::StrIns(char do_this, const char* key, const char* data) {
  BT_ENTRY("StrIns");
  if (key == nullptr || data == nullptr) BT_RAISE();
  check_mode(do_this, __LINE__);
  size_t d_L = strlen(data);
  if (d_L > (size_t)kMaxLongData) {
    exut.dump_long("L", (long)d_L);
    exut.dump_text("d", data);
    BT_RAISE();
  }
  int k_L = (int)strlen(key);
  if (d_L > (size_t)kMaxKey) {
    store_long_data(do_this, key, k_L, data, (int)d_L);
    return;
  }
  Ins(do_this, key, k_L, data, (int)d_L, 2);
}

int Btree::Ins(char do_this, const char* k, int k_L, const char* d, int d_L,
               int kind) {
  BT_ENTRY("Ins");
  check_mode(do_this, __LINE__);
  if (kind == kKindLongRef) {
    // Reserved for the tree's own long-data references.
    exut.dump_long("kind", kind);
    BT_RAISE();
  }
  return insert_entry(do_this, k, k_L, d, d_L, kind);
}

// Step one of an insertion: the limits of key and data, the check that the
// tree's own key limit was not overwritten, and the forms of the arguments.
// Empties the extra list.  Answers false (after the warning) for the empty
// key, which is refused.  A key without data (kind 0) stores empty data.
bool Btree::check_insert_args(char do_this, const char* k, int k_L, const char*& d,
                              int& d_L, int kind) {
  if (k_L > kMaxKey) {
    exut.dump_long("k_L", k_L);
    exut.dump_text("key", k);
    BT_RAISE();
  }
  if (d_L > kMaxKey) {
    exut.dump_long("d_L", d_L);
    exut.dump_text("data", d);
    BT_RAISE();
  }
  e_extra_ = 0;
  if (max_k_L != kMaxKey) {
    exut.dump_long("max_k_L", max_k_L);
    BT_RAISE();
  }
  if (k_L == 0) {
    warn_empty_key(d_L, do_this);
    return false;
  }
  if (k_L < 0) BT_RAISE();
  if (kind == 0) {
    d_L = 0;
    d = k;
  } else if (d_L < 0) {
    BT_RAISE();
  }
  if (k == nullptr || d == nullptr) BT_RAISE();
  return true;
}

int Btree::insert_entry(char do_this, const char* k, int k_L, const char* d,
                        int d_L, int kind) {
  ++call_nr;
  if (!check_insert_args(do_this, k, k_L, d, d_L, kind)) return 0;
  deepest = 0;
  int found = locate(k, k_L);
  if (found && do_this == 'e' && NoUpd(d, d_L, kind)) return 'u';
  note_key_length(k_L);
  Btree_page* p = page[deepest];
  if (pg_t(p) != 0) BT_RAISE();
  // The callers let only 'i' and 'e' through.
  char mode = do_this;
  if (mode == 'e') mode = found ? 'u' : 'i';
  if (mode == 'i' && found) {
    refuse_existing(k, k_L);
    return 0;
  }
  if (!has_room(p, mode, k_L, d_L)) {
    if (deepest < 1) BT_RAISE();
    compact_data_page(p);
    if (!has_room(p, mode, k_L, d_L)) {
      if (deepest == 0) BT_RAISE();
      Btree_page* q = new_page();
      split_data(p, q);
      return insert_entry(do_this, k, k_L, d, d_L, kind);
    }
  }

  Pos pos = pos_m[deepest];
  int slot = pos.r > 0 ? pos.m + 1 : pos.m;
  if (page[deepest] != p) BT_RAISE();
  // An update reuses the old data's place when the new data is not longer;
  // otherwise the old bytes stay as garbage until the next compaction.
  bool new_room = true;
  if (mode == 'i') {
    store_new_key(p, slot, k, k_L);
  } else {
    new_room = d_L > p->b[ent_ad(p, slot)];
  }
  store_data(p, slot, d, d_L, kind, new_room);
  return mode;
}

void Btree::note_key_length(int k_L) {
  if ((int)max_key_len() < k_L) {
    wr16(descr + kDescrMaxKeyLen, (uint16_t)k_L);
    set_dirty(cache[0], 1);
  }
}

// Mode 'i' on a key that is there: no error, errno 503.  The trace names
// the place of the refusal by a line number that readers of old traces know
// (and the output-identity test holds), so it stays when the code moves.
void Btree::refuse_existing(const char* k, int k_L) {
  constexpr int kRefusalLine = 233;
  if (!quiet_) safe_ut.show_bytes("exists in Btree", k, k_L);
  exut.ErrNo(503, kBtreeUnit, kRefusalLine);
}

// Room in data page p for what the insertion in `mode` stores: a new entry
// ('i') or new data ('u').
bool Btree::has_room(const Btree_page* p, char mode, int k_L, int d_L) const {
  return mode == 'i' ? room_for_key(p, k_L, d_L) : room_for_data(p, d_L);
}

// Compacts the full data page p on the search path, growing its prefix to
// what its lower bound and the father's next separator (its upper bound)
// share.
void Btree::compact_data_page(Btree_page* p) {
  int growth = 0;
  Btree_page* f = page[deepest - 1];
  int j = pos_m[deepest - 1].m + 1;
  if (j < pg_e(f)) {
    unsigned char kA[512], kB[512];
    int lA = full_key(p, 0, kA);
    int lB = full_key(f, j, kB);
    int n = 0;
    while (n < lA && n < lB && kA[n] == kB[n]) ++n;
    int spare = pg_spare(p);
    if (n < spare) {
      trac1_page(p, stdout);
      trac1_page(f, stdout);
      exut.dump_bytes("kA", kA, lA);
      exut.dump_bytes("kB", kB, lB);
      exut.dump_long("treeID", treeID);
      exut.dump_long("j", j);
      exut.dump_long("uspar", n);
      exut.dump_long("spareA", spare);
      exut.dump_long("spareB", pg_spare(f));
      BT_RAISE();
    }
    growth = n - spare;
  }
  reorganize(p, pg_e(p), growth);
}

// A new entry in `slot` of data page p: the key without the page's prefix
// and the next surrogate.  The data follows with store_data.
void Btree::store_new_key(Btree_page* p, int slot, const char* k, int k_L) {
  int s = pg_spare(p);
  if (k_L < s || memcmp(k, pg_prefix(p), s) != 0) {
    // locate only lands on pages whose prefix the key shares.
    trace_deepest(stdout);
    BT_RAISE();
  }
  open_slot(p, slot);
  int stored = k_L - s;
  int h = pg_h(p) - (stored + 1);
  set_h(p, h);
  set_ak(p, slot, h);
  p->b[h] = (unsigned char)stored;
  memcpy(p->b + h + 1, k + s, stored);
  uint32_t surr = surr_count() + 1;
  wr32(descr + kDescrSurr, surr);
  set_u32(p, slot, surr);
  at_surr = surr;
  wr16(descr + kDescrAnz, (uint16_t)(insert_count() + 1));
  set_e(p, pg_e(p) + 1);
  set_dirty(cache[0], 1);
}

// The data of the entry in `slot`, in new heap space when new_room is set,
// else over the old data.
void Btree::store_data(Btree_page* p, int slot, const char* d, int d_L, int kind,
                       bool new_room) {
  if (new_room) {
    int h = pg_h(p) - (d_L + 2);
    set_h(p, h);
    set_ad(p, slot, h);
    if (h < 8 * pg_e(p)) {
      trac1_page(p, stdout);
      BT_RAISE();
    }
  }
  unsigned char* da = p->b + ent_ad(p, slot);
  da[0] = (unsigned char)d_L;
  da[1] = (unsigned char)kind;
  memcpy(da + 2, d, d_L);
  set_dirty(p, 1);
}

// Equal data, and equal kind, so that a text that happens to look like a
// long-data reference never stands for one.
int Btree::NoUpd(const char* d, int d_L, int kind) {
  if (d == nullptr) BT_RAISE();
  if (d_L > kMaxKey) return 0;
  Btree_page* p = page[deepest];
  if (pg_t(p) != 0) BT_RAISE();
  int m = pos_m[deepest].m;
  uint32_t surr = ent_u32(p, m);
  if (surr == 0 || surr != at_surr) {
    exut.dump_long("da->surr", surr);
    exut.dump_long("descr->surr", surr_count());
    BT_RAISE();
  }
  const unsigned char* da = p->b + ent_ad(p, m);
  return da[0] == d_L && da[1] == (unsigned char)kind && memcmp(da + 2, d, d_L) == 0;
}

// The checks of reorganize: a page that keeps e_new of its entries.
void Btree::check_reorganize(Btree_page* p, int e_new) {
  if (p == nullptr) BT_RAISE();
  if (e_new > pg_e(p)) {
    snprintf(exut.command(), exec_ut::kCommandSize, "p->e = %i < %i = e_neu \n",
             pg_e(p), e_new);
    exut.report_error(exut.command());
    noTrace = 0;
    BT_RAISE();
  }
  if (pg_e(p) <= 0 || e_new <= 0) {
    noTrace = 0;
    BT_RAISE();
  }
}

void Btree::reorganize(Btree_page* p, int e_new, int growth) {
  check_reorganize(p, e_new);
  set_e(p, e_new);
  Btree_page w = *p;
  bool root = pg_nr(p) == 0;
  int old = root ? 0 : pg_spare(&w);
  int top = root ? kRootHeapTop + 1 : kPosSpare;
  const unsigned char* k0 = ent_key(&w, 0);
  int u = our_uspar(k0, ent_key(&w, e_new - 1));
  if (growth < u) u = growth;
  if (u < 0) u = 0;
  if (pg_t(&w) != 0 && u != growth) {
    noTrace = 0;
    exut.dump_long("uspar", u);
    exut.dump_long("usparP", growth);
    BT_RAISE();
  }
  if (old + u > kMaxKey) BT_RAISE();
  unsigned char prefix[2 * kMaxKey + 2];
  memcpy(prefix, pg_prefix(&w), old);
  memcpy(prefix + old, k0 + 1, u);
  int spare = old + u;
  int h = repack(p, w, e_new, u, prefix, spare, top);
  if (!root) set_spare(p, spare);
  set_h(p, h);
  set_dirty(p, 1);
}

// Writes the first e_new entries of w (p's old contents) into p's heap
// from `top` down, each key without the u bytes that join the prefix, and
// the new prefix of `spare` bytes in its place.  Answers the new heap top.
int Btree::repack(Btree_page* p, Btree_page& w, int e_new, int u,
                  const unsigned char* prefix, int spare, int top) {
  int h = top;
  auto put = [&](const unsigned char* bytes, int n) {
    h -= n;
    if (h < 8 * e_new) {
      noTrace = 0;
      trac1_page(&w, stdout);
      BT_RAISE();
    }
    memcpy(p->b + h, bytes, n);
  };
  auto put_key = [&](int i) {
    const unsigned char* k = ent_key(&w, i);
    unsigned char len = (unsigned char)(k[0] - u);
    put(k + 1 + u, len);
    put(&len, 1);
    set_ak(p, i, h);
  };
  if (pg_t(&w) == 0) {
    for (int i = 0; i < e_new; ++i) {
      put_key(i);
      if (i == 0) put(prefix, spare);
      int ad = ent_ad(&w, i);
      if (ad > kPosSpare || ent_ak(&w, i) > kPosSpare) BT_RAISE();
      put(w.b + ad, 2 + w.b[ad]);
      set_ad(p, i, h);
    }
  } else {
    put(prefix, spare);
    for (int i = 0; i < e_new; ++i) put_key(i);
  }
  return h;
}
