// member_kinds: the kinds of member a design may declare, in one table.
//
// Purpose.  A member line names its kind with one letter behind its name
// ("price  p float64").  What each letter means to the reader, to the C#
// writers and to the schema writer is said here once; the reader and every
// writer ask the table rather than compare letters of their own.
//
// Ownership and lifetime.  Constant data.
#ifndef TARVO_NOTATION_MEMBER_KINDS_H_
#define TARVO_NOTATION_MEMBER_KINDS_H_

#include <cstdint>

// The C# text a member of the kind is written as.
enum class MemberBody : uint8_t {
  kNone,         // read, but the writers have no text for it: refused
  kMethod,       // a method (or, named "constructor", a constructor stub)
  kProperty,     // a property over its backing field
  kConstructor,  // a constructor that assigns its parameters
};

struct MemberKind {
  char letter;
  const char* name;
  bool read;        // the reader accepts the letter
  bool field;       // typed, the member gets a backing field in a class
  bool element;     // typed and without parameters, it gets a schema element
  MemberBody body;  // its template in the C# writers
};

inline constexpr MemberKind kMemberKinds[] = {
    {'m', "method", true, true, true, MemberBody::kMethod},
    {'t', "static method", true, true, true, MemberBody::kNone},
    {'p', "property", true, true, true, MemberBody::kProperty},
    {'c', "constructor", true, true, true, MemberBody::kConstructor},
};

// The kind of the letter, or null for a letter of no kind.
inline const MemberKind* member_kind(char letter) {
  for (const MemberKind& k : kMemberKinds) {
    if (k.letter == letter) return &k;
  }
  return nullptr;
}

// The body a member of the letter is written with; kNone for no kind.
inline MemberBody member_body(char letter) {
  const MemberKind* k = member_kind(letter);
  return k != nullptr ? k->body : MemberBody::kNone;
}

#endif  // TARVO_NOTATION_MEMBER_KINDS_H_
