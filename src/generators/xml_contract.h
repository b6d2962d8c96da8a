// xml_contract: what the documents of a class hold, said once for the
// schema and for the C# classes of the compilable profile.
//
// Purpose.  A class of a package marked "pack,XML" is written twice: as a
// complex type of its package's schema and as a C# class that
// System.Xml.Serialization.XmlSerializer writes and reads.  Both writers
// take the class's elements from its `XmlClass` here (names, order,
// occurrences, types, whether it is abstract and what it derives from), so
// that what the serializer writes is what the schema declares:
//
//   - the elements are the class's properties and those of the interfaces
//     it offers (and of the interfaces these extend), in the order the C#
//     class declares them, each name once (the first member of a name
//     decides: a method of that name takes it, and methods are never
//     elements), but for those an ancestor declares, which the class
//     inherits: they stand among the ancestor's elements;
//   - a value type stands once; a reference (string, class, array,
//     object, Uri) may be missing (minOccurs 0), except that an array
//     "[1..]" stands at least once; "[0..1]" of a value type is a nullable
//     value, written xsi:nil when it has none (nillable);
//   - an array is its element repeated, with the bracket's bounds;
//     "byte[...]" is one xs:base64Binary, as the serializer writes it;
//   - TimeSpan, DateTimeOffset and Uri, which the serializer cannot write
//     as the schema types xs:duration, xs:dateTime and xs:anyURI, go
//     through a string property beside them (`XmlValue`); char is written
//     as the serializer writes it, its UTF-16 code as xs:unsignedShort;
//   - a member whose type is an interface is kept out of the XML
//     ([XmlIgnore]) and out of the schema;
//   - a super class of the same schema is the complex type's base; one of
//     a package without a schema has its elements written into the
//     derived type, first, as the serializer writes them; one of another
//     schema is refused at the class's line; one of the list of types not
//     specified here is noted in a comment (its members are unknown).
//
// Every class of the design, in an XML package or not, gets the member
// side (its properties say how they are written); only those of an XML
// package carry the namespace http://tarvo.example/<package>.
//
// Ownership and lifetime.  The contracts refer to the model and the
// naming, which outlive them; an `XmlClass` lives as long as its
// contracts.
//
// Errors.  A refusal raises through exut.throw_error with the unit
// "generators", at the design line of the class.
#ifndef TARVO_GENERATORS_XML_CONTRACT_H_
#define TARVO_GENERATORS_XML_CONTRACT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "generators/naming.h"
#include "notation/JYN.h"

namespace tarvo_gen {

// Whether the C# name `cs` of a built-in type is a value type.
bool is_cs_value_type(std::string_view cs);
// Whether a bracket's bounds say one value that may be missing: "[0..1]".
inline bool is_optional_single(const Occurs& o) { return o.min == 0 && o.max == 1; }

// A value the serializer cannot write as its schema type: written through
// a string property beside it.
enum class XmlValue : uint8_t { kPlain, kDuration, kDateTimeOffset, kUri };

// The shape of a member's C# type, as far as a string stand-in goes.
enum class XmlShape : uint8_t { kValue, kReference, kNullable, kArray };

struct XmlMember {
  const MemberRecord* member = nullptr;
  const char* name = nullptr;      // the element's name: the member's
  std::string type;                // "xs:int", "ns:Book", "xs:anyType"
  std::string note;                // a comment behind the element, or empty
  Occurs occurs;
  bool nillable = false;           // a nullable value, written xsi:nil
  bool in_xml = true;              // false: kept out ([XmlIgnore])
  XmlValue value = XmlValue::kPlain;
  XmlShape shape = XmlShape::kValue;
  const char* value_cs = nullptr;  // for a stand-in: the C# type of one value
  const char* from_interface = nullptr;  // the offering interface, or null
};

struct XmlClass {
  const char* pack = nullptr;  // the XML package; null outside every one
  std::string ns;              // its namespace
  const char* name = nullptr;  // the class's name: its type and root element
  bool abstract = false;
  std::string base;            // "ns:Place" (the schema's own), or empty
  std::string base_note;       // a comment when the base is left out
  // Elements of ancestors of packages without a schema, first.
  std::vector<XmlMember> inherited;
  std::vector<XmlMember> members;  // its own and its interfaces'
  // The classes of the same schema that extend it.
  std::vector<const ClassRecord*> derived;

  // The member the class declares by that name, or null.
  const XmlMember* find(const char* member_name) const;
};

class XmlContracts {
 public:
  XmlContracts(JYN& model, Naming& naming);
  XmlContracts(const XmlContracts&) = delete;
  XmlContracts& operator=(const XmlContracts&) = delete;

  // Makes the contract of every class of every XML package: a refusal
  // comes before anything is removed.  Keeps the XML packages, which the
  // schema step takes from the model one by one.
  void check();
  // The contract of `c` (made once).
  const XmlClass& of(const ClassRecord* c);
  // The namespace of the XML package `pack`.
  static std::string namespace_of(const char* pack);

 private:
  const char* xml_package(const char* pack);
  // Adds to the elements of `c` those of `list` that neither it nor an
  // ancestor of it declares yet.
  void add_members(XmlClass& x, const ClassRecord* c, const MemberRecord* list,
                   const char* here, const char* from_interface,
                   std::vector<std::string_view>& names);
  void add_interface(XmlClass& x, const ClassRecord* c, const InterfaceRecord* i,
                     std::vector<std::string_view>& names,
                     std::vector<const InterfaceRecord*>& open);
  XmlMember member(const MemberRecord* me, const char* here, const char* schema_pack);
  void add_base(XmlClass& x, const ClassRecord* c, int depth);
  void find_derived();

  JYN& m_;
  Naming& naming_;
  std::vector<const char*> xml_packages_;
  bool packages_kept_ = false;
  std::unordered_map<const char*, const char*> xml_package_of_;
  std::unordered_map<const ClassRecord*, std::unique_ptr<XmlClass>> classes_;
  std::unordered_map<const ClassRecord*, std::vector<const ClassRecord*>> derived_;
  bool derived_found_ = false;
};

}  // namespace tarvo_gen

#endif  // TARVO_GENERATORS_XML_CONTRACT_H_
