// writer: the C#, XML Schema and Java writers over one design model.
//
// Purpose.  The model (notation/JYN.h) holds what the design says; a
// `Writer` holds what writing it takes: the operations that turn the model
// into files and their working state (the package being written, the
// member writers' flags, the parameter list of the member at hand).  Its
// operations trace under the model's unit name ("JYN.doCSharpClass"), as
// they always have: they are the model's writers, kept apart from it.
//
// Profiles.  A writer writes through one output profile, chosen when it is
// made, into its one `Output` (generators/printer.h): the notation's own templates, or the form
// that a C# compiler and a schema validator accept.  The values that go
// into the templates come from the profile's naming (generators/naming.h).
//
// Ownership and lifetime.  A writer refers to its model and its profile,
// which outlive it; one writer serves one run of the walks.
//
// Errors.  Every failed check raises through exut.throw_error with the
// unit "generators".
#ifndef TARVO_GENERATORS_WRITER_H_
#define TARVO_GENERATORS_WRITER_H_

#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generators/naming.h"
#include "generators/printer.h"
#include "generators/xml_contract.h"
#include "notation/JYN.h"

// Working object of the member writers: the parameter names of the member
// being written and the width of the longest one.
struct ParameterList {
  int32_t width = 0;
  std::vector<std::string> names;
};

namespace tarvo_gen {

class Writer {
 public:
  explicit Writer(JYN& model, Profile profile = Profile::kNotation);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  JYN& model() { return m_; }
  Naming& naming() { return *naming_; }
  // What this run writes, in its profile (generators/printer.h).
  Output& out() { return out_; }
  void print(FILE* f, const Template& tmpl, std::initializer_list<Slot> slots) {
    out_.print(f, tmpl, slots);
  }
  void write_block(FILE* f, std::string_view block) { out_.write_block(f, block); }
  // The XML contracts of the classes (compilable profile), or null.
  XmlContracts* contracts() { return contracts_.get(); }
  // Refuses what the contracts cannot write, before anything is removed.
  void check_contracts() {
    if (contracts_ != nullptr) contracts_->check();
  }

  // ============================================================ C#
  void generate_CSharp(const char* folder);
  FILE* doCSharp(FILE* f, const char* folder, const Btree_elem& st);
  FILE* doCSharpClass(FILE* f, const char* prefixed_name);
  void doCSharpInterfaceMethods(FILE* f, const char* interface_name,
                                const char* class_name, const char* class_pack);
  void doCSharpSuperInterfaceConstructors(FILE* f, ClassRecord* super_class,
                                          const char* class_name,
                                          const char* class_pack);
  FILE* doCSharpInterface(FILE* f, const char* prefixed_name);
  int32_t doCSharpMethod_in_Interface(FILE* f, MemberRecord* me,
                                      const char* owner, int32_t n);
  void doCSharpMethods(FILE* f, const char* owner, const char* heading,
                       MemberRecord* list, char kind);
  int32_t doCSharpMethod(FILE* f, MemberRecord* me, const char* owner,
                         int32_t n);
  void setParameterList(MemberRecord* me);
  const char* csharp(const char* type);
  // The fewest elements a member's field holds: 1 when its type declares
  // "[1..]", else 0.  The property writes a length check for 1.
  int32_t min_occurs(const MemberRecord* me);

  // ============================================================ XML Schema
  void pack_to_XMLSchema(const char* pack);
  void class_to_XMLSchema(FILE* f, const char* pack, ClassRecord* c);
  void face_to_XMLSchema(FILE* f, const char* pack, InterfaceRecord* face);
  void meth_to_XMLSchema(FILE* f, MemberRecord* me);
  // A class's complex type: the notation's from its members, the
  // compilable profile's from its contract (generators/xml_contract.h).
  void class_members_to_XMLSchema(FILE* f, const char* pack, ClassRecord* c);
  void contract_to_XMLSchema(FILE* f, const XmlClass& x);

  // ============================================================ Java
  // Kept for completeness, never called by the product.
  void generate_Java(const char* folder);
  FILE* doJava(FILE* f, const char* folder, const Btree_elem& st);
  FILE* doJavaMethod(FILE* f, MemberRecord* me, const char* owner, int32_t n);

  // ============================================================ state
  // The package being written.  Changed only through set_namespace, which
  // tells the naming: its answers hold for one package.
  char current_namespace[300] = {0};
  void set_namespace(const char* pack, size_t length);
  char method_default_comment[300] = {0};
  char property_default_comment[300] = {0};
  int32_t members_flag = 0;
  int32_t initialiser_flag = 0;
  ParameterList parameter_list;  // the member being written
  std::string parameter_text;    // built by setParameterList; grows as needed
  std::string out_values;        // what the member's body gives its out parameters

 private:
  // The class being written, and what it has written so far: the keys of
  // its members (when the naming writes one member of a name) and its
  // constructors.
  void start_type(ClassRecord* c);
  MemberRecord* unwritten(MemberRecord* list);
  // Takes the keys of the members of the interfaces `face` extends.
  void inherit_keys(const InterfaceRecord* face);
  void count_constructor(const MemberRecord* me);

  // Takes the contract of the class `c` (compilable profile) and answers
  // the attribute lines its head carries beyond the generated-code one.
  const std::string& class_attributes(const ClassRecord* c);

  JYN& m_;
  Output out_;
  std::unique_ptr<Naming> naming_;
  std::unique_ptr<XmlContracts> contracts_;
  ClassRecord* current_class_ = nullptr;
  const XmlClass* contract_ = nullptr;  // of the class being written
 public:
  const XmlClass* contract() const { return contract_; }
 private:
  // The keys of a class's members so far, in a small open table: adds
  // `key` and answers true, or answers false for a key already there.  A
  // key `made` by the naming is kept here; others are the model's texts.
  bool add_key(std::string_view key, bool made);
  struct KeySlot {
    const char* data = nullptr;
    uint32_t size = 0;
    uint32_t hash = 0;
    uint32_t stamp = 0;  // the class it was filled for; another's is empty
  };
  std::vector<KeySlot> key_slots_ = std::vector<KeySlot>(64);
  size_t key_count_ = 0;
  uint32_t key_stamp_ = 1;
  std::deque<std::string> made_keys_;
  std::vector<MemberRecord> unwritten_;  // copies, linked anew
  std::vector<const InterfaceRecord*> interfaces_open_;  // being written, nested
  int32_t constructors_ = 0;
  bool parameterless_ = false;
  // The packages of the schema being written and of the record whose
  // members meth_to_XMLSchema writes.
  const char* schema_pack_ = nullptr;
  const char* record_pack_ = nullptr;
};

}  // namespace tarvo_gen

#endif  // TARVO_GENERATORS_WRITER_H_
