// Btree: data longer than a key (253 to 1022 bytes), kept in pieces in the
// tree's own long-data tree with a reference in the entry itself.
#include <cstdio>
#include <cstring>

#include "btree/Btree.h"
#include "btree/btreeInt.h"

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
