// Btree: page splits.
//
// A data page still full after compaction is halved (split_data) and the
// separator that goes up is the shortest key dividing the two halves.  A
// full index page is halved (split_index); a full root moves one level down
// under a new one-entry root (split_root), so the root stays page 0.
#include <cstring>

#include "btree/Btree.h"
#include "btree/btreeInt.h"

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
