// Btree: search and iteration.
//
// Every search leaves the tree positioned: the pages from the root to a data
// page in page[0..deepest], and per level the entry index and the
// comparison result in pos_m.  Iteration continues from that position.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "btree/Btree.h"
#include "btree/btreeInt.h"

namespace {
// The stored key of entry m compared with K (already without the prefix).
inline int cmp_entry(const unsigned char* K, int kL, const Btree_page* p,
                     int m) {
  const unsigned char* s = ent_key(p, m);
  // s[0] is the stored length byte, so the comparison runs over the s[0] bytes after it.
  return bt_compare(K, kL, s + 1, s[0]);
}

// Binary search of an index page for K (without the page's prefix): the
// entry where it ends and, in c, the comparison there.
int search_index_page(const unsigned char* K, int kL, const Btree_page* p, int& c) {
  // Answers the last entry whose key is not greater than K. Example with 4 entries and K between
  // keys 2 and 3: m=2 (c>0, a=2), m=3 (c<0, ee=3), m=2 again (c>0 and m+1==ee), so the search
  // stops at 2.
  int a = 0, ee = pg_e(p), m = 0;
  c = 0;
  while (a < ee) {
    m = (a + ee) / 2;
    c = cmp_entry(K, kL, p, m);
    if (c == 0) {
      a = ee = m;
    } else if (c < 0) {
      ee = m;
    } else if (m + 1 == ee) {
      // K is greater than entry m and there is no later candidate, so K belongs under entry m.
      a = ee = m;
    } else {
      a = m;
    }
  }
  // c<0 is left only when K is below entry 0 of the page.
  return m;
}
}  // namespace

int32_t Btree::son_at(Btree_page* p, int m) {
  int32_t son = (int32_t)ent_u32(p, m);
  // A stored 0 and a stored 1 both lead to page 1.
  if (son == 0) son = 1;
  int32_t last = last_page();
  // A son outside 0..last, the descriptor's highest page in use, can only come from a broken page.
  if (son > last || son < 0) {
    exut.dump_long("son", son);
    exut.dump_long("descr->last", last);
    exut.dump_long("p->nr", pg_nr(p));
    exut.dump_long("m", m);
    BT_RAISE();
  }
  return son;
}

int Btree::locate(const char* key, int kL) {
  const unsigned char* K = reinterpret_cast<const unsigned char*>(key);
  deepest = 0;
  int level = 0;
  Btree_page* p = page[0];
  while (pg_t(p) != 0) {
    int e = pg_e(p);
    if (e <= 0) {
      trac1_page(p, stdout);
      BT_RAISE();
    }
    int s = pg_spare(p);
    if (kL < s) {
      // Only a key outside the page's range can be shorter than its prefix.
      trace_deepest(stdout);
      BT_RAISE();
    }
    int c = 0;
    // Only the bytes after the page's common prefix are compared; the prefix itself is not checked
    // against the key.
    int m = search_index_page(K + s, kL - s, p, c);
    pos_m[level] = Pos{m, c};
    // K lies below every separator of this page, so the search moves back to the father and
    // descends through the entry to the left of the one it took.
    if (c < 0) {
      if (m != 0) {
        show_tree();
        BT_RAISE();
      }
      if (level > 0) {
        --level;
        m = pos_m[level].m - 1;
        if (m < 0) {
          exut.dump_bytes("K", K, kL);
          BT_RAISE();
        }
        pos_m[level].m = m;
        p = page[level];
      }
    }
    int32_t son = son_at(p, m);
    ++level;
    // page and pos_m have L_Bp slots, so the tree can be at most that many levels deep.
    if (level > L_Bp - 1) {
      exut.dump_long("L_Bp", L_Bp);
      exut.dump_long("level", level);
      BT_RAISE();
    }
    // A page already held at this level is reused when its number matches; otherwise get_page
    // loads it.
    if (page[level] == nullptr || pg_nr(page[level]) != son) get_page(level, son);
    deepest = level;
    p = page[level];
  }
  return locate_pos(key, kL, pos_m[deepest], p);
}

int Btree::locate_pos(const char* key, int kL, Pos& pos, Btree_page* p) {
  int s = pg_spare(p);
  if (kL < s) {
    trace_deepest(stdout);
    BT_RAISE();
  }
  const unsigned char* K = reinterpret_cast<const unsigned char*>(key) + s;
  kL -= s;
  int e = pg_e(p);
  // Entry 0 of a data page is the lower bound, not an element, so the search starts at entry 1.
  int a = 1, m = 1, r = -1;
  // A page with only its lower bound compares K with entry 0 once; the m==0 step below then turns
  // any result into "not found".
  if (e == 1) a = m = 0;
  int ee = e;
  while (a < ee) {
    m = (a + ee) / 2;
    if (m >= e) BT_RAISE();
    if (ent_ak(p, m) >= kPosSpare + 1) {
      trac1_page(p, stdout);
      BT_RAISE();
    }
    r = cmp_entry(K, kL, p, m);
    if (r == 0) {
      at_surr = ent_u32(p, m);
      break;
    }
    if (r < 0) {
      ee = m;
    } else {
      a = m;
      // K is greater than entry m and no later entry is left, so K sits after entry m.
      if (m + 1 == ee) ee = m;
    }
  }
  // Only K below entry 1 can end with r<0, and then K follows the lower bound.
  if (r < 0) {
    if (m == 1) {
      m = 0;
    } else {
      show_tree();
      BT_RAISE();
    }
  }
  if (m == 0) {
    r = 1;
    if (e > 1 && cmp_entry(K, kL, p, 1) == 0) {
      m = 1;
      r = 0;
      at_surr = ent_u32(p, 1);
    }
  }
  // r==0: K is at entry m; r>0: K would follow entry m, so insert_entry puts a new entry in slot
  // m+1.
  pos = Pos{m, r};
  return r == 0;
}

int Btree::locate_First() {
  // The empty key positions the search after the first page's lower bound; locate_Next then steps
  // to the first element.
  if (locate("", 0)) return 1;
  return locate_Next("", 0);
}

int Btree::locate_Last() {
  deepest = 0;
  // r=1 marks the last entry of each level without claiming a match, until the data page is
  // reached.
  pos_m[0] = Pos{pg_e(page[0]) - 1, 1};
  while (pg_t(page[deepest]) != 0) {
    int32_t son = son_at(page[deepest], pos_m[deepest].m);
    if (deepest + 1 > L_Bp - 1) BT_RAISE();
    get_page(deepest + 1, son);
    ++deepest;
    pos_m[deepest] = Pos{pg_e(page[deepest]) - 1, 1};
  }
  // The last data page holds only its lower bound: the tree has no elements.
  if (pos_m[deepest].m == 0) return 0;
  pos_m[deepest].r = 0;
  return 1;
}

int Btree::locate_Next(const char* K, int kL) {
  if (deepest < 1 || deepest >= L_Bp) return 0;
  // A search never leaves r<0, so a negative r means the position was not set by a search.
  if (pos_m[deepest].r < 0) BT_RAISE();
  Btree_page* p = page[deepest];
  Pos& here = pos_m[deepest];
  if (here.m + 1 < pg_e(p)) {
    ++here.m;
    here.r = 0;
  } else if (here.m + 1 == pg_e(p)) {
    // Last entry of the page: on to the first element of the next one.
    if (!enter_next_data_page()) return 0;
    if (pg_e(page[deepest]) > 1) {
      pos_m[deepest] = Pos{1, 0};
      return 1;
    }
    // The next page holds only its lower bound; the recursion moves on to the page after it.
    return locate_Next(K, kL);
  } else {
    show_tree();
    con_printf("\nPlease make sure that the Btree was not updated immediately\n"
               "before this call of Next():");
    exut.dump_long("kL", kL);
    exut.dump_bytes("K", K, kL);
    BT_RAISE();
  }
  if (deepest < 1 || deepest >= L_Bp) {
    exut.dump_long("deepest", deepest);
    exut.dump_long("L_Bp", L_Bp);
    BT_RAISE();
  }
  // Entry 0 is the lower bound, so a step that lands on it moves on to entry 1.
  if (here.m == 0) {
    if (pg_e(p) >= 2) {
      here = Pos{1, 0};
    } else {
      BT_RAISE();
    }
  }
  if (here.r == 0) return 1;
  exut.dump_bytes("Next of", K, kL);
  show_tree();
  BT_RAISE();
}

// From the last entry of the current data page: climbs to the first level
// with an entry to the right, steps to it and descends to the leftmost data
// page below it.  Answers false when there is no page to the right.
bool Btree::enter_next_data_page() {
  --deepest;
  while (deepest > 0 && pos_m[deepest].m + 1 == pg_e(page[deepest])) --deepest;
  ++pos_m[deepest].m;
  // At the root with no entry left, pos_m[0].m is left one past the last entry.
  if (deepest == 0 && pos_m[0].m >= pg_e(page[0])) return false;
  while (pg_t(page[deepest]) != 0) {
    if (pos_m[deepest].m >= pg_e(page[deepest])) BT_RAISE();
    int32_t son = son_at(page[deepest], pos_m[deepest].m);
    if (deepest + 1 > L_Bp - 1) {
      exut.dump_long("deepest", deepest);
      BT_RAISE();
    }
    if (page[deepest + 1] == nullptr || pg_nr(page[deepest + 1]) != son) {
      get_page(deepest + 1, son);
    }
    ++deepest;
    // Each page on the way down is entered at entry 0; for the data page this is the lower bound,
    // which the caller steps past.
    pos_m[deepest] = Pos{0, 1};
  }
  return true;
}

uint32_t Btree::located_key_and_data(Btree_elem& d, int line) {
  Btree_page* p = page[deepest];
  int m = pos_m[deepest].m;
  // Entry 0 is the lower bound, so only entries 1 to e-1 are elements.
  if (m < 1 || m >= pg_e(p)) {
    show_tree();
    exut.dump_long("m", m);
    exut.dump_long("p -> e", pg_e(p));
    exut.dump_long("line", line);
    BT_RAISE();
  }
  if (pg_t(p) != 0) {
    dump_path_pages();
    BT_RAISE();
  }
  if (pos_m[deepest].r != 0) {
    show_tree();
    BT_RAISE();
  }
  int s = pg_spare(p);
  const unsigned char* k = ent_key(p, m);
  if (s + k[0] > kMaxKey) {
    trac1_page(p, stdout);
    BT_RAISE();
  }
  // The full key is the page's prefix followed by the stored bytes; key and data are both given a
  // terminating 0.
  memcpy(d.k, pg_prefix(p), s);
  memcpy(d.k + s, k + 1, k[0]);
  d.k_L = (uint8_t)(s + k[0]);
  d.k[d.k_L] = 0;
  const unsigned char* da = p->b + ent_ad(p, m);
  d.L = da[0];
  d.kind = (char)da[1];
  memcpy(d.c, da + 2, d.L);
  d.c[d.L] = 0;
  d.c_len = d.L;
  uint32_t surr = ent_u32(p, m);
  // Surrogate 0 is accepted only while no surrogate has been handed out yet.
  if (surr == 0) {
    if (surr_count() == 0) return 0;
    show_tree();
    snprintf(exut.command(), exec_ut::kCommandSize, "deepest.m = %i.%i\n", deepest,
             m);
    exut.report_error(exut.command());
    BT_RAISE();
  }
  // The reference is read before at_surr and d.surr are set, so a broken reference raises with
  // both unchanged.
  if (d.kind == kKindLongRef) fetch_long_data(d);
  at_surr = surr;
  d.surr = surr;
  return surr;
}

// d.c holds "LData:<first>/<last>:" and the tail; the pieces first+1 to
// last are in LData (252 bytes each, the last one possibly shorter), in
// order before the tail.
void Btree::fetch_long_data(Btree_elem& d) {
  int first = 0, last = 0, used = 0;
  // %n is not counted by sscanf, so the answer is 2 when both numbers parse; used stays 0 when the
  // closing ':' is not reached.
  if (sscanf(d.c, "LData:%d/%d:%n", &first, &last, &used) != 2 || used == 0 ||
      LData == nullptr || first < 0 || last <= first || last > LDataNr ||
      (last - first) * kMaxKey + (d.L - used) > kMaxLongData) {
    exut.dump_text("d.c", d.c);
    exut.append_msg("System: Btree: broken long-data reference");
    BT_RAISE();
  }
  // The tail is set aside because the pieces are copied from the start of d.c, over the reference.
  char tail[kMaxKey + 1];
  int tail_L = d.L - used;
  memcpy(tail, d.c + used, tail_L);
  int at = 0;
  Btree_elem piece;
  // Example: store_long_data with LDataNr 5 writing two pieces stores keys "6" and "7" and the
  // reference "LData:5/7:"; this loop reads keys "6" and "7" in that order.
  for (int n = first + 1; n <= last; ++n) {
    char key[16];
    int kL = snprintf(key, sizeof key, "%i", n);
    if (LData->Get(key, kL, piece) == 0 || piece.L == 0 ||
        at + piece.L + tail_L > kMaxLongData) {
      exut.dump_long("LDataNr", n);
      exut.append_msg("System: Btree: long-data piece missing");
      BT_RAISE();
    }
    memcpy(d.c + at, piece.c, piece.L);
    at += piece.L;
  }
  memcpy(d.c + at, tail, tail_L);
  at += tail_L;
  d.c[at] = 0;
  d.c_len = (uint16_t)at;
  // From here c_len holds the length; L is set to 255, and kind 2 makes the result look like text
  // data.
  d.L = 255;
  d.kind = 2;
}

uint32_t Btree::GetFirst(Btree_elem& d) {
  BT_ENTRY("GetFirst");
  if (locate_First() == 0) return 0;
  return located_key_and_data(d, __LINE__);
}

uint32_t Btree::GetLast(Btree_elem& d) {
  BT_ENTRY("GetLast");
  if (locate_Last() == 0) return 0;
  return located_key_and_data(d, __LINE__);
}

uint32_t Btree::Next(Btree_elem& d) {
  BT_ENTRY("Next");
  // Fast path, taken while the tree still stands on an element of a data page: it steps from the
  // stored position without searching the key again.
  if (deepest >= 1 && deepest < L_Bp && pg_t(page[deepest]) == 0 &&
      pos_m[deepest].r == 0) {
    // A page whose last element has been read, including a page with only its lower bound, sends
    // the walk up and to the right.
    while (pos_m[deepest].m >= pg_e(page[deepest]) - 1) {
      while (pos_m[deepest].m >= pg_e(page[deepest]) - 1) {
        if (deepest == 0) return 0;
        --deepest;
      }
      while (pg_t(page[deepest]) != 0) {
        ++pos_m[deepest].m;
        pos_m[deepest].r = 1;
        int32_t son = son_at(page[deepest], pos_m[deepest].m);
        if (deepest + 1 > L_Bp - 1) BT_RAISE();
        ++deepest;
        get_page(deepest, son);
        // -1 makes the ++m of the next pass land on entry 0, the leftmost son.
        pos_m[deepest] = Pos{-1, 1};
      }
      // The data page starts at its lower bound; the outer loop climbs again if it holds no
      // element.
      pos_m[deepest] = Pos{0, 1};
    }
    ++pos_m[deepest].m;
    pos_m[deepest].r = 0;
    return located_key_and_data(d, __LINE__);
  }
  // Without a usable position, the successor is found by searching the key held in the record.
  return GetNext(d);
}

uint32_t Btree::GetNext(Btree_elem& d) { return GetNext(d, d.k, d.k_L); }

uint32_t Btree::GetNext(Btree_elem& d, const char* key, int k_L) {
  BT_ENTRY("GetNext");
  if (key == nullptr || k_L < 1) {
    exut.dump_long("kL", k_L);
    BT_RAISE();
  }
  // The record may be the source of the key: keep a copy, since filling
  // the record overwrites it.
  char K[256];
  // The cap keeps kL below 256, so contains always searches and leaves the tree positioned for
  // locate_Next.
  int kL = k_L < 256 ? k_L : 255;
  memcpy(K, key, kL);
  // Its answer does not matter: a missing key leaves the position on the entry just before it, so
  // locate_Next finds the next greater key.
  contains(K, kL);
  if (locate_Next(K, kL) == 0) return 0;
  if (deepest < 1 || deepest >= L_Bp) {
    exut.dump_long("deepest", deepest);
    BT_RAISE();
  }
  return located_key_and_data(d, __LINE__);
}

uint32_t Btree::contains(const char* key) {
  if (key == nullptr) BT_RAISE();
  return contains(key, (int)strlen(key));
}

uint32_t Btree::contains(const char* key, int k_L) {
  BT_ENTRY("contains");
  if (key == nullptr || k_L < 0) {
    exut.dump_long("kL", k_L);
    BT_RAISE();
  }
  // A stored key has a one-byte length, so a key of 256 bytes or more cannot be present.
  if (k_L >= 256) return 0;
  deepest = 0;
  if (locate(key, k_L)) return at_surr;
  return 0;
}

uint32_t Btree::Get(const char* key, Btree_elem& d) {
  if (key == nullptr) BT_RAISE();
  return Get(key, (int)strlen(key), d);
}

uint32_t Btree::Get(const char* key, int k_L, Btree_elem& d) {
  BT_ENTRY("Get");
  // No surrogate handed out yet means the tree holds no elements: answers 0 without a search.
  if (surr_count() == 0) return 0;
  if (key == nullptr || k_L < 0) {
    exut.dump_long("kL", k_L);
    BT_RAISE();
  }
  // On a miss the record's data is left as the empty string.
  d.c[0] = 0;
  if (k_L >= 256) {
    char shown[300];
    snprintf(shown, sizeof shown, "%.280s ...", key);
    exut.dump_long("kL", k_L);
    exut.append_msg("System: Btree.Get(): no such long keys in Btree: %s", shown);
    BT_RAISE();
  }
  deepest = 0;
  if (locate(key, k_L)) return located_key_and_data(d, __LINE__);
  return 0;
}
