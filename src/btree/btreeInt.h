// btreeInt: private details of the B-tree shared by its source files: the
// page format with the named offsets of its fields, the field accessors,
// the key comparison and the raising shorthand.
//
// Pages are raw 4100-byte arrays read and written with explicit little-
// endian accessors, so the same bytes serve in memory and in the scratch
// file on any host.
//
// ---------------------------------------------------------------------------
// Page format (identical in memory and in the scratch file), little-endian:
//
//   OFFSET  SIZE      NAME    MEANING
//   0       8 * e     -       entry array, entry i at 8 * i, growing upwards
//   h       ...       -       heap: keys, data and the prefix, packed
//                             downwards from below 4085 (below 4052 in the
//                             root page); h is its lowest byte in use
//   4052    32        descr   root page only (see below)      kPosDescr
//   4084    1         -       not used
//   4085    1         spare   length of the page's common key kOffSpare
//                             prefix (unsigned); always 0 in the root page
//   4086    2         -       not used
//   4088    4         nr      page number (signed); the root  kOffNr
//                             is page 0
//   4092    2         dirty   nonzero when the page differs   kOffDirty
//                             from its copy in the file
//   4094    2         e       number of entries (signed)      kOffE
//   4096    2         h       offset of the lowest heap byte  kOffH
//                             in use (signed)
//   4098    2         t       0 data page, 1 index page       kOffT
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
//               Btree.h).
//   prefix:     data page: directly below the stored key of entry 0 (bytes
//               ak(0) - spare .. ak(0) - 1); index page: directly below the
//               spare byte (bytes 4085 - spare .. 4084).
//
// Entry 0 of a data page is the page's lower bound, not an element: its key
// is the separator under which the father refers to the page (the empty key
// for the first data page), empty data, surr 0.  Entry i of an index page
// holds a key not greater than any key in the subtree of its son; entry 0 of
// the root has the empty key.  A new tree's root keeps that empty key at
// 4051 (kRootHeapTop); its first data page keeps its empty lower bound as
// empty data at 4081 (kEmptyBoundData) and the empty key at 4083
// (kEmptyBoundKey).
//
// Descriptor (root page, offset 4052, 32 bytes):
//
//   OFFSET  SIZE  NAME       MEANING
//   0       4     last       highest page number in use      kDescrLast
//                            (signed)
//   4       2     next       1, not used further             kDescrNext
//   6       2     -          not used
//   8       4     surr       last surrogate handed out       kDescrSurr
//                            (0: none yet)
//   12      2     anz        number of entries inserted      kDescrAnz
//                            (unsigned)
//   14      2     maxkeylen  longest key inserted so far     kDescrMaxKeyLen
//                            (unsigned)
//   16      4     -          8, format check (size of an     kDescrIndexEntry
//                            index entry)
//   20      4     -          8, format check (size of a      kDescrDataEntry
//                            data entry)
//   24      4     -          4100, the page size             kDescrPageSize
//   28      4     -          4052, pos_descr                 kDescrPosDescr
// ---------------------------------------------------------------------------
#ifndef TARVO_BTREE_BTREEINT_H_
#define TARVO_BTREE_BTREEINT_H_

#include <cstdint>
#include <cstring>

#include "btree/Btree.h"
#include "exec_ut/exec_ut.h"

constexpr const char* kBtreeUnit = unit_name::kBtree;
#define BT_RAISE() TARVO_RAISE(kBtreeUnit)

// Entry traces of the B-tree are compiled off (the condition is constant
// false): a tree is called far too often for a line per call.
constexpr bool kBtreeTraceEntries = false;
#define BT_ENTRY(op)                                             \
  do {                                                           \
    if (kBtreeTraceEntries) exut.trace_entry("Btree." op);       \
  } while (0)

// Offsets of the page's control fields.
constexpr int kOffSpare = Btree::kPosSpare;
constexpr int kOffNr = 4088;
constexpr int kOffDirty = 4092;
constexpr int kOffE = 4094;
constexpr int kOffH = 4096;
constexpr int kOffT = 4098;
// Root-page heap top: the empty key of entry 0 sits right below descr.
constexpr int kRootHeapTop = Btree::kPosDescr - 1;
// The first data page's lower bound: empty data (length and kind byte)
// below the empty key, which sits below the unused byte under spare.
constexpr int kEmptyBoundKey = kOffSpare - 2;
constexpr int kEmptyBoundData = kEmptyBoundKey - 2;

// Offsets of the descriptor's fields, counted from descr.
constexpr int kDescrLast = 0;
constexpr int kDescrNext = 4;
constexpr int kDescrSurr = 8;
constexpr int kDescrAnz = 12;
constexpr int kDescrMaxKeyLen = 14;
constexpr int kDescrIndexEntry = 16;
constexpr int kDescrDataEntry = 20;
constexpr int kDescrPageSize = 24;
constexpr int kDescrPosDescr = 28;
// The size of an index entry and of a data entry, kept in the descriptor
// as format checks.
constexpr int kEntrySize = 8;
// Kind byte of an entry whose data is a long-data reference.
constexpr int kKindLongRef = 3;
// Long data keeps at most this many of its last bytes in the entry itself.
constexpr int kLongDataTail = 220;

struct Btree_page {
  unsigned char b[Btree::kPageSize];
};

inline uint32_t rd32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}
inline void wr32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}
inline uint16_t rd16(const unsigned char* p) {
  return (uint16_t)(p[0] | p[1] << 8);
}
inline void wr16(unsigned char* p, uint16_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

// Control fields.
inline int pg_e(const Btree_page* p) { return (int16_t)rd16(p->b + kOffE); }
inline void set_e(Btree_page* p, int v) { wr16(p->b + kOffE, (uint16_t)v); }
inline int pg_h(const Btree_page* p) { return (int16_t)rd16(p->b + kOffH); }
inline void set_h(Btree_page* p, int v) { wr16(p->b + kOffH, (uint16_t)v); }
inline int pg_t(const Btree_page* p) { return (int16_t)rd16(p->b + kOffT); }
inline void set_t(Btree_page* p, int v) { wr16(p->b + kOffT, (uint16_t)v); }
inline int pg_dirty(const Btree_page* p) {
  return (int16_t)rd16(p->b + kOffDirty);
}
inline void set_dirty(Btree_page* p, int v) {
  wr16(p->b + kOffDirty, (uint16_t)v);
}
inline int32_t pg_nr(const Btree_page* p) { return (int32_t)rd32(p->b + kOffNr); }
inline void set_nr(Btree_page* p, int32_t v) { wr32(p->b + kOffNr, (uint32_t)v); }
inline int pg_spare(const Btree_page* p) { return p->b[kOffSpare]; }
inline void set_spare(Btree_page* p, int v) { p->b[kOffSpare] = (unsigned char)v; }

// Entries.
inline int ent_ak(const Btree_page* p, int i) { return rd16(p->b + 8 * i); }
inline void set_ak(Btree_page* p, int i, int v) {
  wr16(p->b + 8 * i, (uint16_t)v);
}
inline int ent_ad(const Btree_page* p, int i) { return rd16(p->b + 8 * i + 2); }
inline void set_ad(Btree_page* p, int i, int v) {
  wr16(p->b + 8 * i + 2, (uint16_t)v);
}
inline uint32_t ent_u32(const Btree_page* p, int i) { return rd32(p->b + 8 * i + 4); }
inline void set_u32(Btree_page* p, int i, uint32_t v) { wr32(p->b + 8 * i + 4, v); }
// The stored key of entry i: a length byte followed by the bytes.
inline const unsigned char* ent_key(const Btree_page* p, int i) {
  return p->b + ent_ak(p, i);
}
// The page's common prefix: below entry 0's key in a data page, below the
// spare byte in an index page.
inline const unsigned char* pg_prefix(const Btree_page* p) {
  int s = pg_spare(p);
  if (pg_t(p) != 0) return p->b + kOffSpare - s;
  return p->b + ent_ak(p, 0) - s;
}

// Compares K (kL bytes) with S (sL bytes), both without the page prefix,
// byte by byte as signed values; a proper prefix is the smaller key.
inline int bt_compare(const unsigned char* K, int kL, const unsigned char* S,
                      int sL) {
  int n = kL < sL ? kL : sL;
  for (int i = 0; i < n; ++i) {
    if (K[i] != S[i]) return (signed char)K[i] < (signed char)S[i] ? -1 : 1;
  }
  return kL < sL ? -1 : (kL > sL ? 1 : 0);
}

// Length of the common beginning of two stored keys (length byte first).
inline int our_uspar(const unsigned char* a, const unsigned char* b) {
  int n = a[0] < b[0] ? a[0] : b[0];
  int i = 0;
  while (i < n && a[1 + i] == b[1 + i]) ++i;
  return i;
}

// Copies the full key of entry i (prefix and stored bytes) to out, which
// must hold 512 bytes (a broken page may claim up to 510); answers its
// length.
inline int full_key(const Btree_page* p, int i, unsigned char* out) {
  int s = pg_spare(p);
  memcpy(out, pg_prefix(p), s);
  const unsigned char* k = ent_key(p, i);
  memcpy(out + s, k + 1, k[0]);
  return s + k[0];
}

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
// Opens slot `at` by moving the entries from there one place up.
inline void open_slot(Btree_page* p, int at) {
  int e = pg_e(p);
  memmove(p->b + 8 * (at + 1), p->b + 8 * at, 8 * (e - at));
}

#endif  // TARVO_BTREE_BTREEINT_H_
