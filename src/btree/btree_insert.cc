// Btree: insertion, page compaction and splits.
//
// A full data page is first compacted (reorganize, which also grows the
// page's common prefix as far as its bounds allow); when it is still full it
// is halved (split_data) and the insertion starts again from the root.  The
// separator that goes up is the shortest key dividing the two halves.  A
// full index page is halved (split_index); a full root moves one level down
// under a new one-entry root (split_root), so the root stays page 0.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "btree/Btree.h"
#include "btree/btreeInt.h"
#include "safe_uts/safe_uts.h"

namespace {
// Room for a new element of k_L + d_L bytes in a data page.
inline bool room_for_key(const Btree_page* p, int k_L, int d_L) {
  return pg_h(p) >= k_L + d_L + 3 + 8 * pg_e(p) + 8;
}
inline bool room_for_data(const Btree_page* p, int d_L) {
  return pg_h(p) >= d_L + 8 * pg_e(p) + 10;
}
// Room for a separator of len bytes (full length) in an index page.
inline bool room_for_sep(const Btree_page* p, int len) {
  return pg_h(p) - 8 * pg_e(p) >= len + 9;
}
// The modes the insert operations offer.  Anything else is refused before
// the tree, the long-data tree or the call counter changes.
void check_mode(char do_this, int line) {
  if (do_this == 'i' || do_this == 'e') return;
  exut.dump_long("do_this", do_this);
  exut.throw_error(line, kBtreeUnit);
}
// Opens slot `at` by moving the entries from there one place up.
inline void open_slot(Btree_page* p, int at) {
  int e = pg_e(p);
  memmove(p->b + 8 * (at + 1), p->b + 8 * at, 8 * (e - at));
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

// Data of 253..1022 bytes: pieces of up to 252 bytes to LData while more
// than 220 bytes remain, the reference and the tail in the entry itself
// (kind 3).
// The key is validated and a refusal or an unchanged entry decided first,
// so that no piece is stored for an insertion that does not happen.
void Btree::store_long_data(char do_this, const char* key, int k_L,
                            const char* data, int d_L) {
  if (k_L == 0) {
    warn_empty_key(d_L, do_this);
    return;
  }
  if (k_L > kMaxKey) {
    exut.dump_long("k_L", k_L);
    exut.dump_text("key", key);
    BT_RAISE();
  }
  if (contains(key, k_L) != 0) {
    if (do_this == 'i') {
      Ins('i', key, k_L, "", 0, 2);  // refuses: errno 503
      return;
    }
    Btree_elem old;
    Get(key, k_L, old);
    if (old.kind == 2 && old.c_len == d_L && memcmp(old.c, data, d_L) == 0) return;
  }
  if (LData == nullptr) {
    if (LDataNr != 0) {
      exut.dump_long("LDataNr", LDataNr);
      BT_RAISE();
    }
    LData = new Btree();
  }
  int first = LDataNr;
  int at = 0;
  while (d_L - at > kLongDataTail) {
    // 221 to 251 bytes left make a short last piece (and an empty tail):
    // a full 252-byte piece would read past the end of the data.
    int n = d_L - at < kMaxKey ? d_L - at : kMaxKey;
    char k[16];
    int kl = snprintf(k, sizeof k, "%i", LDataNr + 1);
    LData->Ins('i', k, kl, data + at, n, 2);
    ++LDataNr;
    at += n;
  }
  char ref[kMaxKey + 1];
  int used = snprintf(ref, sizeof ref, "LData:%i/%i:", first, LDataNr);
  memcpy(ref + used, data + at, d_L - at);
  insert_entry(do_this, key, k_L, ref, used + d_L - at, kKindLongRef);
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

// Mode 'i' on a key that is there: no error, errno 503.
void Btree::refuse_existing(const char* k, int k_L) {
  if (!quiet_) safe_ut.show_bytes("exists in Btree", k, k_L);
  exut.ErrNo(503, kBtreeUnit, __LINE__);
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

// True when alt's entries half..e-1, behind the stored key of entry half as
// the lower bound and alt's prefix, fit into one fresh page.
static bool upper_part_fits(const Btree_page* alt, int half) {
  int e = pg_e(alt);
  int bytes = 1 + ent_key(alt, half)[0] + pg_spare(alt) + 2;
  for (int i = half; i < e; ++i) {
    bytes += 1 + ent_key(alt, i)[0] + 2 + alt->b[ent_ad(alt, i)];
  }
  return Btree::kPosSpare - bytes >= 8 * (e - half + 1);
}

// Fills the fresh data page neu with alt's elements half..e-1 behind a
// lower bound that is a copy of alt's entry `half` (split_data shortens it
// later); alt's prefix is neu's too.
static void move_upper_part(Btree_page* alt, Btree_page* neu, int half) {
  int s = pg_spare(alt);
  int e = pg_e(alt);
  set_t(neu, pg_t(alt));
  set_spare(neu, s);
  int h = Btree::kPosSpare;
  const unsigned char* kh = ent_key(alt, half);
  h -= 1 + kh[0];
  memcpy(neu->b + h, kh, 1 + kh[0]);
  set_ak(neu, 0, h);
  h -= s;
  memcpy(neu->b + h, pg_prefix(alt), s);
  h -= 2;
  neu->b[h] = 0;
  neu->b[h + 1] = 0;
  set_ad(neu, 0, h);
  set_u32(neu, 0, 0);
  int n = 1;
  for (int i = half; i < e; ++i, ++n) {
    const unsigned char* k = ent_key(alt, i);
    h -= 1 + k[0];
    memcpy(neu->b + h, k, 1 + k[0]);
    set_ak(neu, n, h);
    const unsigned char* da = alt->b + ent_ad(alt, i);
    h -= 2 + da[0];
    memcpy(neu->b + h, da, 2 + da[0]);
    set_ad(neu, n, h);
    set_u32(neu, n, ent_u32(alt, i));
  }
  if (n <= 1 || h < 8 * n) BT_RAISE();
  set_e(neu, n);
  set_h(neu, h);
  set_dirty(neu, 1);
}

void Btree::split_data(Btree_page* alt, Btree_page* neu) {
  if (pg_t(alt) != 0) BT_RAISE();
  to_extra(alt);
  to_extra(neu);
  int s = pg_spare(alt);
  int e = pg_e(alt);
  int half = e / 2;
  if (e <= half || half < 1) {
    trac1_page(alt, stdout);
    BT_RAISE();
  }
  // Halving by count can hand neu more than a page when the upper entries
  // are long and the lower ones short; move the split up until they fit.
  // One entry with its lower bound always fits, and the lower part is a
  // part of a page that held all of them.
  while (half < e - 1 && !upper_part_fits(alt, half)) ++half;
  move_upper_part(alt, neu, half);
  const unsigned char* kh = ent_key(alt, half);
  int g1 = our_uspar(kh, ent_key(alt, 0));
  int g2 = our_uspar(kh, ent_key(alt, e - 1));
  reorganize(alt, half, g1 < g2 ? g1 : g2);

  if (deepest == 0) BT_RAISE();
  int m = shorten_lower_bound(alt, neu, s);
  const unsigned char* B = neu->b + ent_ak(neu, 0);
  unsigned char sep[1 + 2 * kMaxKey + 2];
  sep[0] = (unsigned char)(s + m + 1);
  memcpy(sep + 1, pg_prefix(neu), s);
  memcpy(sep + 1 + s, B + 1, m + 1);
  into_father(sep, pg_nr(neu));
}

// Shortens neu's lower bound to the shortest key S with A < S <= B, where
// A is alt's new last key and B neu's lower bound, both relative to the
// old prefix of s bytes.  Answers the length of what A and B share (S is
// one byte longer).
int Btree::shorten_lower_bound(Btree_page* alt, Btree_page* neu, int s) {
  unsigned char A[2 * kMaxKey + 2];
  int grown = pg_spare(alt) - s;
  memcpy(A, pg_prefix(alt) + s, grown);
  const unsigned char* kl = ent_key(alt, pg_e(alt) - 1);
  memcpy(A + grown, kl + 1, kl[0]);
  int lA = grown + kl[0];
  unsigned char* B = neu->b + ent_ak(neu, 0);
  int lB = B[0];
  int m = 0;
  while (m < lA && m < lB && A[m] == B[1 + m]) ++m;
  if (m >= lB) {
    trac1_page(alt, stdout);
    trac1_page(neu, stdout);
    BT_RAISE();
  }
  if (m < lA) B[1 + m] = (unsigned char)(A[m] + 1);
  B[0] = (unsigned char)(m + 1);
  set_dirty(neu, 1);
  return m;
}

int Btree::locate_ipos(const unsigned char* K, int kL, Pos& pos, Btree_page* f) {
  int e = pg_e(f);
  if (e <= 0) BT_RAISE();
  int s = pg_spare(f);
  if (kL < s) BT_RAISE();
  K += s;
  kL -= s;
  int a = 1, m = 1, r = -1;
  if (e == 1) a = m = 0;
  int ee = e;
  while (a < ee) {
    m = (a + ee) / 2;
    const unsigned char* k = ent_key(f, m);
    r = bt_compare(K, kL, k + 1, k[0]);
    if (r == 0) break;
    if (r < 0) {
      ee = m;
    } else {
      a = m;
      if (m + 1 == ee) ee = m;
    }
  }
  pos = Pos{m, r};
  return r == 0;
}

// Stores the separator (length byte, full key) as entry `at` of f.
void Btree::insert_index_entry(Btree_page* f, int at, const unsigned char* sep,
                               int32_t son) {
  int s = pg_spare(f);
  int len = sep[0];
  if (len < s) {
    dump_path_pages();
    exut.dump_long("keylen", len);
    exut.dump_long("spare", s);
    exut.dump_long("p->nr", pg_nr(f));
    BT_RAISE();
  }
  int h = pg_h(f) - (len - s + 1);
  if (h < 8 * (pg_e(f) + 1)) {
    trac1_page(f, stdout);
    BT_RAISE();
  }
  set_h(f, h);
  f->b[h] = (unsigned char)(len - s);
  memcpy(f->b + h + 1, sep + 1 + s, len - s);
  open_slot(f, at);
  set_ak(f, at, h);
  set_u32(f, at, (uint32_t)son);
  set_e(f, pg_e(f) + 1);
  set_dirty(f, 1);
}

void Btree::into_father(const unsigned char* sep_in, int32_t son) {
  int32_t last = last_page();
  if (son > last) {
    exut.dump_long("son", son);
    exut.dump_long("descr->last", last);
    BT_RAISE();
  }
  if (deepest < 1) BT_RAISE();
  // Own copy: the separator may lie in a page that a later overflow
  // releases and reuses.
  unsigned char sep[1 + 2 * kMaxKey + 2];
  memcpy(sep, sep_in, 1 + sep_in[0]);
  --deepest;
  Btree_page* f = page[deepest];
  if (pg_t(f) == 0) BT_RAISE();
  Pos& pos = pos_m[deepest];
  locate_ipos(sep + 1, sep[0], pos, f);
  int m = pos.m;
  if (m >= pg_e(f)) {
    exut.dump_long("p->e", pg_e(f));
    BT_RAISE();
  }
  int at = pos.r > 0 ? m + 1 : m;
  if (pos.r == 0) {
    con_printf("\nEintrag existiert schon - arbeiten wir mit der alten\n"
               "Version einer per split_data() reduzierten Seite? Wenn\n"
               "ja, muss es jene sein, die in der folgenden Index Page\n"
               "unmittelbar vor diesem Eintrag genannt ist:\n\n");
    exut.dump_long("pos_m[ deepest ].m", m);
    exut.dump_bytes("key to insert int page[deepest]", sep + 1, sep[0]);
    trac1_page(f, stdout);
  }
  if (!room_for_sep(f, sep[0])) {
    split_index(sep, son, pos, f);
    return;
  }
  insert_index_entry(f, at, sep, son);
}

// Where a full index page is halved: by bytes, not by count, so that each
// half keeps room for the pending separator even when long and short keys
// are unevenly spread.
static int index_half(const Btree_page* alt) {
  int e = pg_e(alt);
  int total = 0;
  for (int i = 0; i < e; ++i) total += 9 + ent_key(alt, i)[0];
  int half = 0, acc = 0;
  while (half < e - 1 && (half == 0 || 2 * acc < total)) {
    acc += 9 + ent_key(alt, half)[0];
    ++half;
  }
  return half;
}

// Fills the fresh index page neu with alt's entries half..e-1 under alt's
// prefix.
static void move_upper_index_part(Btree_page* alt, Btree_page* neu, int half,
                                  int32_t last) {
  set_t(neu, 1);
  int s = pg_spare(alt);
  set_spare(neu, s);
  int h = Btree::kPosSpare - s;
  memcpy(neu->b + h, pg_prefix(alt), s);
  int e = pg_e(alt);
  int n = 0;
  for (int i = half; i < e; ++i, ++n) {
    const unsigned char* k = ent_key(alt, i);
    h -= 1 + k[0];
    memcpy(neu->b + h, k, 1 + k[0]);
    set_ak(neu, n, h);
    uint32_t sn = ent_u32(alt, i);
    if ((int32_t)sn > last) {
      exut.dump_long("son", (long)sn);
      BT_RAISE();
    }
    set_u32(neu, n, sn);
  }
  set_e(neu, n);
  set_h(neu, h);
  set_dirty(neu, 1);
}

void Btree::split_index(const unsigned char* sep, int32_t son, Pos& pos,
                        Btree_page* f) {
  if (deepest == 0) {
    split_root(sep, son);
    return;
  }
  Btree_page* alt = f;
  if (pg_t(alt) == 0) BT_RAISE();
  Btree_page* neu = new_page();
  to_extra(alt);
  to_extra(neu);
  int e = pg_e(alt);
  int half = index_half(alt);
  if (half < 1 || half >= e) BT_RAISE();
  move_upper_index_part(alt, neu, half, last_page());
  if (e - half != pg_e(neu)) {
    exut.dump_long("alt->e - ta", e - half);
    exut.dump_long("neu->e", pg_e(neu));
    BT_RAISE();
  }
  reorganize(alt, half, our_uspar(ent_key(alt, 0), ent_key(neu, 0)));

  // The pending separator goes into the half that now holds its place.
  int m = pos.m - (pos.r < 0 ? 1 : 0);
  Btree_page* target = alt;
  if (m >= half) {
    m -= half;
    target = neu;
  }
  if (pg_t(target) == 0) BT_RAISE();
  if (!room_for_sep(target, sep[0])) {
    trac1_page(target, stdout);
    BT_RAISE();
  }
  insert_index_entry(target, m + 1, sep, son);

  unsigned char up[1 + 2 * kMaxKey + 2];
  up[0] = (unsigned char)full_key(neu, 0, up + 1);
  into_father(up, pg_nr(neu));
}

void Btree::split_root(const unsigned char* sep, int32_t son) {
  if (deepest != 0) BT_RAISE();
  int n = 0;
  for (int s = L_Bp - 1; s > 0; --s) {
    if (page[s] != nullptr) {
      n = s + 1;
      break;
    }
  }
  if (n > L_Bp - 1) {
    exut.dump_long("L_Bp", L_Bp);
    exut.dump_long("n", n);
    for (int s = 0; s < L_Bp; ++s) {
      if (page[s] != nullptr) exut.dump_long("nr", pg_nr(page[s]));
    }
    exut.dump_long("descr -> last", last_page());
    exut.dump_long("L_Cp", L_Cp);
    snprintf(exut.command(), exec_ut::kCommandSize,
             "Btree too deep - augment L_Bp (1) = %i", L_Bp);
    exut.report_error(exut.command());
    BT_RAISE();
  }
  for (int s = n; s >= 1; --s) {
    page[s] = page[s - 1];
    pos_m[s] = pos_m[s - 1];
  }
  Btree_page* root = page[0];
  Btree_page* q = new_page();
  int32_t qnr = pg_nr(q);
  *q = *root;
  set_nr(q, qnr);
  set_dirty(q, 1);
  page[1] = q;
  to_extra(root);
  to_extra(q);
  set_h(root, kRootHeapTop);
  set_e(root, 1);
  set_ak(root, 0, kRootHeapTop);
  root->b[kRootHeapTop] = 0;
  set_u32(root, 0, (uint32_t)qnr);
  set_dirty(root, 1);
  pos_m[0] = Pos{0, 1};
  deepest = 1;
  split_index(sep, son, pos_m[1], q);
}
