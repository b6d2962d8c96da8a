// hashes: the FNV-1a hashes of the model's indexes and shared texts.
//
// One function per kind of key: a counted text, a zero-terminated text,
// and a package with a name hashed as one text.  The indexes that keep a
// hash beside each entry compare it before the texts.
#ifndef TARVO_NOTATION_HASHES_H_
#define TARVO_NOTATION_HASHES_H_

#include <cstddef>
#include <cstdint>

namespace jyn_index {
constexpr uint32_t kHashStart = 2166136261u;
constexpr uint32_t kHashPrime = 16777619u;

// FNV-1a over the n bytes at `text`.
inline uint32_t hash_bytes(const char* text, size_t n) {
  uint32_t h = kHashStart;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * kHashPrime;
  return h;
}
// FNV-1a over the bytes of a text up to its zero byte, from `h` on.
inline uint32_t hash_text(const char* s, uint32_t h = kHashStart) {
  for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * kHashPrime;
  return h;
}
// A package and a name hashed as one text, the package's end marked so
// that "ab" + "c" and "a" + "bc" differ.
inline uint32_t hash_pack_name(const char* pack, const char* name) {
  return hash_text(name, (hash_text(pack) ^ 0xffu) * kHashPrime);
}
}  // namespace jyn_index

#endif  // TARVO_NOTATION_HASHES_H_
