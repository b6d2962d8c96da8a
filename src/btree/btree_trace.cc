// Btree: diagnostic dumps and the page checks.
//
// The dumps are switched off in normal runs (treeID 0, noTrace set); the
// operations call them before they raise on an inconsistency.  Dumps to
// standard output go through the console writer; other streams are files.
// check_pages is the full structural check the tests run after splits.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "btree/Btree.h"
#include "btree/btreeInt.h"

namespace {
void bt_out(FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void bt_out(FILE* f, const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  if (f == nullptr || f == stdout) {
    vsnprintf(buf, sizeof buf, fmt, ap);
    con_puts(buf);
  } else {
    vfprintf(f, fmt, ap);
  }
  va_end(ap);
}

void bt_flush(FILE* f) {
  if (f == nullptr || f == stdout) {
    con_flush();
  } else {
    fflush(f);
  }
}

// A printable copy of n bytes: zero bytes shown as '?'.
void shown(char* to, const unsigned char* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i] == 0 ? '?' : (char)from[i];
  to[n] = 0;
}
}  // namespace

void Btree::show_tree() { exut.show_object("Btree", this); }

void Btree::dump_path_pages() { trace_deepest(stdout); }

void Btree::trace(const char* caption, FILE* stream) {
  if (noTrace != 0 || (treeID != 1 && treeID != -1)) return;
  bt_out(stream, "\ntreeID %i, %s - This is Btree %s: \n\n", treeID,
         caption ? caption : "", Bfn);
  bt_out(stream,
         "pos_descr       = %i \nBf              = %i \nBfn             = %s \n"
         "maxkeylen       = %u \nsurr            = %u \nanz             = %u \n"
         "last            = %u \nnext            = %u \n"
         "deepest         = %i <= %i = e_cache \n\n",
         pos_descr, Bf, Bfn, max_key_len(), surr_count(), insert_count(),
         (unsigned)last_page(), (unsigned)rd16(descr + kDescrNext), deepest, e_cache);
  trace_pos_m(stream);
  trace_deepest(stream);
  bt_out(stream, "\n--- end Btree, last surr = %u \n", surr_count());
  if (deepest >= L_Bp - 1) BT_RAISE();
  int32_t last = last_page();
  for (int32_t n = 1; n <= last; ++n) {
    get_page(L_Bp - 1, n);
    trac1_page(page[L_Bp - 1], stream);
  }
  // The dump slot is no part of the path (split_root moves the path).
  page[L_Bp - 1] = nullptr;
  exut.dump_long("noTrace+1-1", noTrace);
}

void Btree::trace_data() {
  skip_data_pages_ = true;
  trace("INDEX", stdout);
  skip_data_pages_ = false;
}

void Btree::trace_pos_m(FILE* stream) {
  for (int i = 0; i <= deepest && i < L_Bp; ++i) {
    bt_out(stream, " p = %3i, pos_m(%3i ).( m,r ) = %3i %i\n",
           page[i] ? pg_nr(page[i]) : -1, i, pos_m[i].m, pos_m[i].r);
  }
  bt_out(stream, " at_surr: %i\n\n", (int)at_surr);
}

void Btree::trace_deepest(FILE* stream) {
  noTrace = 0;
  bt_out(stream, "\n\ndeepest = %i\n\n", deepest);
  for (int i = 0; i <= deepest && i < L_Bp; ++i) {
    bt_out(stream, "\n-->  pos_m(%3i ).( m,r ) = %3i %i \n", i, pos_m[i].m,
           pos_m[i].r);
    if (page[i] != nullptr) trac1_page(page[i], stream);
  }
  con_printf("\n-->  END trace_deepest, treeID = %i\n", treeID);
}

void Btree::trac1_page(Btree_page* p, FILE* stream) {
  if (noTrace != 0) noTrace = (call_nr < 159273);
  if (noTrace != 0 || p == nullptr) return;
  if (pg_t(p) != 0) {
    trace_index_page(p, stream);
  } else if (!skip_data_pages_) {
    trace_data_page(p, stream);
  }
}

void Btree::trace_index_page(Btree_page* p, FILE* stream) {
  int e = pg_e(p);
  int32_t nr = pg_nr(p);
  int s = pg_spare(p);
  if (nr == 0 && s != 0) {
    exut.dump_long("p.nr", nr);
    exut.dump_long("spare", s);
    BT_RAISE();
  }
  shown(s260, p->b + kPosSpare - s, s < 251 ? s : 251);
  if (s < 251) con_printf("\n%i = I/spare( %i ) = [%s]", s, nr, s260);
  bt_out(stream,
         "\n\n treeID %i: Index page( %i ):  e = %i, h = %i, dirty = %i, "
         "call_nr = %u\n |\n I/spare = %u = '%s'\n |\n pos:    ak          son ",
         treeID, nr, e, pg_h(p), pg_dirty(p), (unsigned)call_nr, (unsigned)s, s260);
  for (int i = 0; i < e && i < 512; ++i) trace_index_entry(p, i, stream);
  bt_out(stream, "\n\n");
  bt_flush(stream);
}

// One entry of an index page dump; raises on an offset or a son out of
// bounds, and on a key longer than its stored length allows.
void Btree::trace_index_entry(Btree_page* p, int i, FILE* stream) {
  int s = pg_spare(p);
  int limit = pg_nr(p) == 0 ? kPosDescr + 1 : kPosSpare;
  int32_t last = last_page();
  int ak = ent_ak(p, i);
  uint32_t son = ent_u32(p, i);
  if (ak >= limit || (int32_t)son > last) {
    exut.dump_long("supr", limit);
    exut.dump_long("n->ak", ak);
    exut.dump_long("descr->last", last);
    exut.dump_long("n->son", (long)son);
    BT_RAISE();
  }
  unsigned char full[512];
  int n = full_key(p, i, full);
  if (n > kMaxKey) n = kMaxKey;
  shown(s260, full, n);
  bt_out(stream, "\n%4i: %5i(%3u) %7i ( ", i, ak, (unsigned)p->b[ak], (int)son);
  const char* mark = i == 0 ? " = XY" : "";
  if (n >= 6 && full[0] == '!') {
    bt_out(stream, "%u : %s%s )\n", rd32(full + 2), s260 + 6, mark);
  } else {
    bt_out(stream, "%s%s )\n", s260, mark);
  }
  if (s == 0 && ((int)strlen(s260) > p->b[ak] || p->b[ak] > max_key_len())) {
    con_printf("\nstrlen( 260 ) = %i, Lk = %u \n", (int)strlen(s260),
               (unsigned)p->b[ak]);
    BT_RAISE();
  }
}

void Btree::trace_data_page(Btree_page* p, FILE* stream) {
  int e = pg_e(p);
  int32_t nr = pg_nr(p);
  bt_out(stream,
         "\n\n treeID = %i: Data page( %i ):\n|\n pos:    ad         ak       surr    "
         "e = %i,  h = %i,  dirty = %i,  call_nr = %i",
         treeID, nr, e, pg_h(p), pg_dirty(p), call_nr);
  int s = nr == 0 ? 0 : pg_spare(p);
  DataDumpOrder order;
  for (int i = 0; i < e && i < 512; ++i) {
    if (!trace_data_entry(p, i, s, order, stream)) break;
  }
  bt_flush(stream);
}

// One entry of a data page dump, with the order check against the key
// before it.  Answers false when the stored key length does not match the
// shown key: the rest of the page is not worth showing.
bool Btree::trace_data_entry(Btree_page* p, int i, int s, DataDumpOrder& order,
                             FILE* stream) {
  int ak = ent_ak(p, i);
  int ad = ent_ad(p, i);
  if (ak >= kPosSpare + 1 || ad >= kPosSpare + 1) {
    exut.dump_long("n->ak", ak);
    exut.dump_long("n->ad", ad);
    exut.dump_long("4086", kPosSpare + 1);
    BT_RAISE();
  }
  if (i == 0) {
    shown(s260, pg_prefix(p), s < 251 ? s : 251);
    bt_out(stream, "\n D/spare %u = '%s'\n\n", (unsigned)s, s260);
  }
  unsigned char full[512];
  int n = full_key(p, i, full);
  int lk = p->b[ak];
  if (n > kMaxKey) n = kMaxKey;
  shown(s260, full, n);
  char data[256];
  shown(data, p->b + ad + 2, p->b[ad]);
  bt_out(stream, "%4i: %5i(%3u) %5i(%3u) %7u, |", i, ad, (unsigned)p->b[ad], ak,
         (unsigned)lk, ent_u32(p, i));
  if (n >= 6 && full[0] == '!') {
    bt_out(stream, "%u : %s|\n", rd32(full + 2), s260 + 6);
  } else {
    bt_out(stream, "%s%s\n%*s%i  |%s|\n\n", s260, i == 0 ? " = XY" : "", 34, "",
           (int)p->b[ad + 1], data);
    check_dump_order(order, full, n);
  }
  if (lk != n - s) {
    exut.dump_long("Lk", lk);
    exut.dump_long("spare", s);
    exut.dump_long("strlen(s260)", (long)strlen(s260));
    exut.dump_text("s260", s260);
    return false;
  }
  return true;
}

// A key below the one shown before it: the first time the path is shown,
// the second time the dump raises.
void Btree::check_dump_order(DataDumpOrder& order, const unsigned char* full, int n) {
  if (order.prev_L >= 0 && bt_compare(full, n, order.prev, order.prev_L) < 0) {
    con_printf("\n-->  f a l s c h :  Knoten inkonsistent !!!\n\n");
    if (++order.disorder == 1) {
      trace_deepest(stdout);
    } else {
      con_printf("     See preceeding trace_deepest().");
      con_printf("\n     max_pageNr = %i\n\n", last_page());
      exut.append_msg("System: Error in Btree code, treeID = %i", treeID);
      BT_RAISE();
    }
  }
  memcpy(order.prev, full, n);
  order.prev_L = n;
}

// ------------------------------------------------------------ page checks

namespace {
[[noreturn]] void broken(const char* what, int32_t nr, int i) {
  exut.append_msg("System: Btree page %i broken at entry %i: %s", (int)nr, i, what);
  BT_RAISE();
}
}  // namespace

void Btree::check_page(Btree_page* p, const unsigned char* lo, int lo_L,
                       const unsigned char* hi, int hi_L) {
  check_page_frame(p, hi, hi_L);
  unsigned char prev[512];
  int prev_L = 0;
  for (int i = 0; i < pg_e(p); ++i) {
    unsigned char full[512];
    int n = check_entry_key(p, i, full);
    check_entry_order(p, i, full, n, prev, prev_L, lo, lo_L, hi, hi_L);
    memcpy(prev, full, n);
    prev_L = n;
    if (pg_t(p) != 0) {
      int32_t son = (int32_t)ent_u32(p, i);
      if (son < 0 || son > last_page()) broken("son", pg_nr(p), i);
    } else {
      check_entry_data(p, i);
    }
  }
}

// Offsets at or above this are outside a page's heap.
static int heap_top(const Btree_page* p) {
  return pg_nr(p) == 0 ? Btree::kPosDescr : Btree::kPosSpare;
}
// Stored keys lie below this: in an index page the prefix lies above them.
static int key_top(const Btree_page* p) {
  return pg_t(p) != 0 ? Btree::kPosSpare - pg_spare(p) : heap_top(p);
}

// The page's kind, entry count, heap and prefix.
void Btree::check_page_frame(Btree_page* p, const unsigned char* hi, int hi_L) {
  int32_t nr = pg_nr(p);
  int e = pg_e(p);
  int h = pg_h(p);
  int t = pg_t(p);
  int s = pg_spare(p);
  if (t != 0 && t != 1) broken("kind", nr, -1);
  if (nr == 0 && (t != 1 || s != 0)) broken("root kind or prefix", nr, -1);
  if (e < 1 || h < 8 * e || h > heap_top(p)) broken("entry count or heap", nr, -1);
  if (t != 0 && key_top(p) < h) broken("prefix", nr, -1);
  if (t == 0 && ent_ak(p, 0) - s < h) broken("prefix", nr, 0);
  // The prefix must be shared by the upper bound, or keys of this page's
  // range could lack it.
  if (hi != nullptr && (hi_L < s || memcmp(hi, pg_prefix(p), s) != 0)) {
    broken("prefix not shared by the upper bound", nr, -1);
  }
}

// The stored key of entry i within the heap and the key limit; answers the
// full key in `full` and its length.
int Btree::check_entry_key(Btree_page* p, int i, unsigned char* full) {
  int ak = ent_ak(p, i);
  int top = key_top(p);
  if (ak < pg_h(p) || ak >= top || ak + 1 + p->b[ak] > top) broken("key offset", pg_nr(p), i);
  if (pg_spare(p) + p->b[ak] > kMaxKey) broken("key length", pg_nr(p), i);
  return full_key(p, i, full);
}

// Entry 0 equals the lower bound from the father; the others ascend; all
// lie below the upper bound.
void Btree::check_entry_order(Btree_page* p, int i, const unsigned char* full, int n,
                              const unsigned char* prev, int prev_L,
                              const unsigned char* lo, int lo_L,
                              const unsigned char* hi, int hi_L) {
  int32_t nr = pg_nr(p);
  if (i == 0) {
    if (bt_compare(full, n, lo, lo_L) != 0) broken("lower bound differs from father", nr, 0);
  } else {
    int c = bt_compare(prev, prev_L, full, n);
    // A data page's lower bound may equal its first element.
    if (c > 0 || (c == 0 && !(pg_t(p) == 0 && i == 1))) broken("order", nr, i);
  }
  if (hi != nullptr && bt_compare(full, n, hi, hi_L) >= 0) broken("above the upper bound", nr, i);
}

// The data of entry i of a data page: within the heap, and the lower
// bound's empty; the elements' surrogates and kinds.
void Btree::check_entry_data(Btree_page* p, int i) {
  int32_t nr = pg_nr(p);
  int top = heap_top(p);
  int ad = ent_ad(p, i);
  if (ad < pg_h(p) || ad >= top || ad + 2 + p->b[ad] > top) broken("data offset", nr, i);
  int kind = p->b[ad + 1];
  uint32_t surr = ent_u32(p, i);
  if (i == 0) {
    if (surr != 0 || p->b[ad] != 0 || kind != 0) broken("lower bound data", nr, 0);
  } else if (surr == 0 || surr > surr_count() ||
             (kind != 0 && kind != 2 && kind != kKindLongRef)) {
    broken("surrogate or kind", nr, i);
  }
}

void Btree::check_subtree(int level, const unsigned char* lo, int lo_L,
                          const unsigned char* hi, int hi_L, int& data_level,
                          const unsigned char* only, int only_L) {
  Btree_page* p = page[level];
  check_page(p, lo, lo_L, hi, hi_L);
  if (pg_t(p) == 0) {
    if (data_level < 0) data_level = level;
    if (data_level != level) broken("data pages at different depths", pg_nr(p), -1);
    return;
  }
  if (level + 1 >= L_Bp - 1) broken("too deep", pg_nr(p), -1);
  int e = pg_e(p);
  int from = 0, to = e;
  if (only != nullptr) {
    // Only the child a search for `only` enters: the last entry not above it.
    unsigned char k[512];
    from = 0;
    for (int j = 1; j < e; ++j) {
      int n = full_key(p, j, k);
      if (bt_compare(k, n, only, only_L) <= 0) from = j;
    }
    to = from + 1;
  }
  for (int j = from; j < to; ++j) {
    unsigned char clo[512], chi[512];
    int clo_L = full_key(p, j, clo);
    const unsigned char* child_hi = hi;
    int child_hi_L = hi_L;
    if (j + 1 < e) {
      child_hi_L = full_key(p, j + 1, chi);
      child_hi = chi;
    }
    int32_t son = son_at(p, j);
    pos_m[level] = Pos{j, 1};
    get_page(level + 1, son);
    deepest = level + 1;
    check_subtree(level + 1, clo, clo_L, child_hi, child_hi_L, data_level, only,
                  only_L);
    deepest = level;
  }
}

void Btree::check_pages() { check_path(nullptr, 0); }

void Btree::check_path(const char* key, int k_L) {
  int data_level = -1;
  deepest = 0;
  check_subtree(0, reinterpret_cast<const unsigned char*>(""), 0, nullptr, 0,
                data_level, reinterpret_cast<const unsigned char*>(key), k_L);
  // The walk leaves no usable position: the next Next searches again.
  deepest = 0;
  pos_m[0] = Pos{0, 1};
}
