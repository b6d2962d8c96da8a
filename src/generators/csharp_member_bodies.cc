// The C# text of one member of a class: a constructor, a property with its
// backing field's accessors, or a method stub.
#include <cstring>
#include <string>
#include <string_view>

#include "exec_ut/exec_ut.h"
#include "generators/gen_steps.h"
#include "generators/gen_util.h"
#include "generators/printer.h"
#include "notation/JYN.h"
#include "notation/member_kinds.h"
#include "generators/writer.h"

using tarvo_gen::Writer;
using tarvo_gen::kUnit;
using tarvo_gen::Template;

namespace {

// What every member text begins with: "\n" behind an earlier member.
// `outs` gives the member's out parameters their values (compilable
// profile; empty in the notation's).
struct Frame {
  const char* separate;
  const char* owner_name;  // the owner's name less its prefix, as C# spells it
  // The signature's parameter text, "(…)" included; hook_texts parses this same text. Every
  // reference member binds to strings owned by doCSharpMethod's caller-side state, so a Frame must
  // not outlive that call.
  const std::string& parameters;
  const std::string& outs;
  tarvo_gen::Naming& naming;
  // Member names pass through the naming rules before they stand in C# code; the raw name stays in
  // use for backing fields such as "this._name".
  const char* identifier(const char* name) const { return naming.identifier(name); }
  // The partial method a body calls (compilable profile): its parameter
  // list and the call's arguments; empty in the notation's.
  const std::string& hook_parameters;
  const std::string& arguments;
};

// The hook's parameter list and the call's arguments, from the method's
// list "(Book book, out int left)": a partial method takes no out
// parameter, so out and ref parameters are passed by ref.  A typed method
// passes the value it returns as "ref <type> result" last.
void hook_texts(const std::string& parameters, const char* result_type,
                std::string& hook_parameters, std::string& arguments) {
  // Worked example: "(Book book, out int left)" with result type "int" gives hook parameters
  // "(Book book, ref int left, ref int result)" and arguments "(book, ref left, ref result)".
  hook_parameters.assign("(");
  arguments.assign("(");
  const char* separator = "";
  size_t at = 1;
  // end is the index of the closing parenthesis. An empty text gives 0 and "()" gives 1; neither
  // runs the loop, so both yield "()" (plus the result pair when typed).
  const size_t end = parameters.size() > 0 ? parameters.size() - 1 : 0;
  while (at < end) {
    size_t next = parameters.find(", ", at);
    // The last parameter has no ", " behind it, so its piece ends at the closing parenthesis.
    if (next == std::string::npos || next > end) next = end;
    std::string_view piece(parameters.data() + at, next - at);
    const bool by_ref = piece.substr(0, 4) == "out " || piece.substr(0, 4) == "ref ";
    // rfind gives npos for a piece with no blank, and npos + 1 wraps to 0, so the whole piece is
    // taken as the name.
    const std::string_view name = piece.substr(piece.rfind(' ') + 1);
    hook_parameters.append(separator);
    if (by_ref) {
      // substr(4) drops the four characters "out " or "ref ", keeping type and name.
      hook_parameters.append("ref ").append(piece.substr(4));
    } else {
      hook_parameters.append(piece);
    }
    arguments.append(separator).append(by_ref ? "ref " : "").append(name);
    separator = ", ";
    // Skips the ", ". After the last piece, at lies past end, which ends the loop.
    at = next + 2;
  }
  // The result goes last, so the hook may change the value the typed method returns.
  if (result_type != nullptr) {
    hook_parameters.append(separator).append("ref ").append(result_type).append(" result");
    arguments.append(separator).append("ref result");
  }
  hook_parameters.append(")");
  arguments.append(")");
}

// `assigned` says which parameters the constructor assigns to a field.
template <class Assigned>
void append_constructor(tarvo_gen::Composed& block, const Frame& at,
                        const ParameterList& list, Assigned assigned) {
  // Function-local statics are built on the first call and shared by every later one. The second
  // text of each template is the one that calls and declares the partial Constructed hook.
  static const Template kHead(
      "$separate$"
      "\n   public $owner$$parameters$"
      "\n     {",
      "$separate$"
      "\n        public $owner$$parameters$"
      "\n        {");
  static const Template kAssignment(
      "\n     this._$name$ = $name$ ;$!id$",
      "\n            this._$name$ = $id$;");
  static const Template kEnd(
      "$!outs$"
      "\n     }$!arguments$$!hook$",
      "$outs$"
      "\n            this.Constructed$arguments$;"
      "\n        }"
      "\n"
      "\n        partial void Constructed$hook$;");
  kHead.append_to(block, {{"separate", at.separate},
                          {"owner", at.owner_name},
                          {"parameters", at.parameters}});
  // Only parameters the predicate picks get an assignment. list.width travels with each value;
  // doCSharpMethod sets it to 0 when contracts_ is set.
  for (size_t i = 0; i < list.names.size(); ++i) {
    if (!assigned(i)) continue;
    kAssignment.append_to(block, {{"name", list.names[i], (size_t)list.width},
                                  {"id", at.identifier(list.names[i].c_str()), (size_t)list.width}});
  }
  // The out values are assigned before the closing brace, and in the hook-calling text before
  // Constructed is called.
  kEnd.append_to(block, {{"outs", at.outs}, {"arguments", at.arguments},
                         {"hook", at.hook_parameters}});
}

// The three templates must be appended in this order: kGet opens the set accessor, the optional
// length check sits inside it before the store, and kSet closes the setter and the property.
void append_property(tarvo_gen::Composed& block, const Frame& at, const MemberRecord* me,
                     int32_t min_occurs, const char* type, const char* comment,
                     std::string_view attributes) {
  static const Template kGet(
      "$separate$$!attributes$"
      "\n   public $name$$!type$$!id$"
      "\n     {"
      "\n     get {"
      "\n         return this._$name$ ;$comment$"
      "\n         }"
      "\n"
      "\n     set {",
      "$separate$$attributes$"
      "\n        public $type$ $id$"
      "\n        {"
      "\n            get"
      "\n            {"
      "\n                return this._$name$;$comment$"
      "\n            }"
      "\n"
      "\n            set"
      "\n            {");
  static const Template kLengthCheck(
      "\n         if ( value.length() < $min$ )"
      "\n            {"
      "\n            throw new ArrayTooShortException();"
      "\n            }"
      "\n   $!name$",
      "\n                if (value == null || value.Length < $min$)"
      "\n                {"
      "\n                    throw new ArgumentException(\"$name$: fewer than $min$ elements\");"
      "\n                }");
  static const Template kSet(
      "\n         this._$name$ = value ;$comment$"
      "\n         }"
      "\n     }",
      "\n                this._$name$ = value;$comment$"
      "\n            }"
      "\n        }");
  kGet.append_to(block, {{"separate", at.separate},
                         {"attributes", attributes},
                         {"name", me->name()},
                         {"id", at.identifier(me->name())},
                         {"type", type},
                         {"comment", comment}});
  // Zero means no lower bound and no check. For min_occurs 2 the hook-calling text tests "value ==
  // null || value.Length < 2" and throws ArgumentException.
  if (min_occurs != 0) {
    kLengthCheck.append_to(block, {{"min", min_occurs}, {"name", me->name()}});
  }
  kSet.append_to(block, {{"name", me->name()}, {"comment", comment}});
}

void append_typed_method(tarvo_gen::Composed& block, const Frame& at,
                         const MemberRecord* me, const char* type,
                         const char* comment) {
  // In the hook-calling text the field's value is read into result, passed by ref to the partial
  // "<name>Body" hook, and then returned. This matches hook_texts adding "ref <type> result" as
  // the last parameter.
  static const Template kMethod(
      "$separate$"
      "\n   public $type$ $name$$parameters$$!id$"
      "\n     {$!outs$"
      "\n     return this._$name$ ;$comment$"
      "\n     }$!arguments$$!hook$",
      "$separate$"
      "\n        public $type$ $id$$parameters$"
      "\n        {$outs$"
      "\n            $type$ result = this._$name$;$comment$"
      "\n            this.$name$Body$arguments$;"
      "\n            return result;"
      "\n        }"
      "\n"
      "\n        partial void $name$Body$hook$;");
  kMethod.append_to(block, {{"separate", at.separate},
                            {"type", type},
                            {"name", me->name()},
                            {"id", at.identifier(me->name())},
                            {"parameters", at.parameters},
                            {"outs", at.outs},
                            {"comment", comment},
                            {"arguments", at.arguments},
                            {"hook", at.hook_parameters}});
}

// A method without type: named "constructor", a constructor of the owner;
// else a void method.
void append_stub(tarvo_gen::Composed& block, const Frame& at, const MemberRecord* me) {
  static const Template kConstructor(
      "$separate$"
      "\n   public $owner$$parameters$"
      "\n     {"
      "\n     // TODO: add your implementation here ...$!outs$"
      "\n     }$!arguments$$!hook$",
      "$separate$"
      "\n        public $owner$$parameters$"
      "\n        {$outs$"
      "\n            this.Constructed$arguments$;"
      "\n        }"
      "\n"
      "\n        partial void Constructed$hook$;");
  static const Template kVoidMethod(
      "$separate$"
      "\n   public void $name$$parameters$"
      "\n     {"
      "\n     // TODO: add your implementation here ...$!outs$"
      "\n     }$!arguments$$!hook$$!base$",
      "$separate$"
      "\n        public void $name$$parameters$"
      "\n        {$outs$"
      "\n            this.$base$Body$arguments$;"
      "\n        }"
      "\n"
      "\n        partial void $base$Body$hook$;");
  // Only the exact name "constructor" takes the constructor text; it is named after the owner, not
  // the member.
  if (strcmp(me->name(), "constructor") == 0) {
    kConstructor.append_to(block, {{"separate", at.separate},
                                   {"owner", at.owner_name},
                                   {"parameters", at.parameters},
                                   {"outs", at.outs},
                                   {"arguments", at.arguments},
                                   {"hook", at.hook_parameters}});
  } else {
    // The method name goes through naming, while base keeps the raw member name, so the hook is
    // "<raw name>Body".
    kVoidMethod.append_to(block, {{"separate", at.separate},
                                  {"name", at.identifier(me->name())},
                                  {"parameters", at.parameters},
                                  {"outs", at.outs},
                                  {"arguments", at.arguments},
                                  {"hook", at.hook_parameters},
                                  {"base", me->name()}});
  }
}

// A value's text as the schema writes it, and the value of such a text.
std::string to_xml(tarvo_gen::XmlValue v, const std::string& x) {
  // Uri values use OriginalString; every other kind goes through XmlConvert.ToString.
  if (v == tarvo_gen::XmlValue::kUri) return x + ".OriginalString";
  return "global::System.Xml.XmlConvert.ToString(" + x + ")";
}
std::string from_xml(tarvo_gen::XmlValue v, const std::string& x) {
  switch (v) {
    case tarvo_gen::XmlValue::kDuration:
      return "global::System.Xml.XmlConvert.ToTimeSpan(" + x + ")";
    case tarvo_gen::XmlValue::kDateTimeOffset:
      return "global::System.Xml.XmlConvert.ToDateTimeOffset(" + x + ")";
    // Any kind other than the two named cases is parsed as a Uri, relative or absolute.
    default:
      return "new global::System.Uri(" + x + ", global::System.UriKind.RelativeOrAbsolute)";
  }
}

// The attribute lines in front of a property (`attributes`) and the
// string property that stands in for it in the XML (`stand_in`), as the
// class's contract says.
void property_xml(const tarvo_gen::XmlMember& xm, const MemberRecord* me, const char* id,
                  tarvo_gen::Composed& attributes, tarvo_gen::Composed& stand_in) {
  using tarvo_gen::XmlShape;
  static const Template kElement(
      "\n        [global::System.Xml.Serialization.XmlElement(\"$xml$\"$nullable$)]");
  static const Template kIgnore("\n        [global::System.Xml.Serialization.XmlIgnore]");
  static const Template kStandIn(
      "\n"
      "\n        [global::System.Xml.Serialization.XmlElement(\"$xml$\")]"
      "\n        [global::System.ComponentModel.EditorBrowsable("
      "global::System.ComponentModel.EditorBrowsableState.Never)]"
      "\n        public $type$ $name$Xml"
      "\n        {"
      "\n            get"
      "\n            {"
      "\n                return $get$;"
      "\n            }"
      "\n"
      "\n            set"
      "\n            {"
      "\n                this.$id$ = $set$;"
      "\n            }"
      "\n        }");
  // Both outputs are scratch pieces reused across members, so they are emptied first; otherwise a
  // plain or absent member would carry the last one's attributes.
  attributes.clear();
  stand_in.clear();
  if (!xm.in_xml || xm.value != tarvo_gen::XmlValue::kPlain) {
    kIgnore.append_to(attributes, {});
  } else {
    kElement.append_to(attributes, {{"xml", xm.name},
                                    {"nullable", xm.nillable ? ", IsNullable = true" : ""}});
  }
  // Plain values serialize as they are, and members left out of XML need nothing to stand in for
  // them.
  if (!xm.in_xml || xm.value == tarvo_gen::XmlValue::kPlain) return;
  const std::string field = std::string("this._") + me->name();
  std::string get;
  std::string set;
  switch (xm.shape) {
    case XmlShape::kValue:
      get = to_xml(xm.value, field);
      set = from_xml(xm.value, "value");
      break;
    case XmlShape::kReference:
      get = field + " == null ? null : " + to_xml(xm.value, field);
      set = "value == null ? null : " + from_xml(xm.value, "value");
      break;
    // Example for a duration: get is "this._x.HasValue ? …ToString(this._x.Value) : null". The
    // cast to the nullable value_cs type lets both arms of the C# conditional share one type.
    case XmlShape::kNullable:
      get = field + ".HasValue ? " + to_xml(xm.value, field + ".Value") + " : null";
      set = std::string("value == null ? (global::") + xm.value_cs + "?)null : " +
            from_xml(xm.value, "value");
      break;
    case XmlShape::kArray:
      get = field + " == null ? null : global::System.Array.ConvertAll(" + field + ", v => " +
            to_xml(xm.value, "v") + ")";
      set = "value == null ? null : global::System.Array.ConvertAll(value, v => " +
            from_xml(xm.value, "v") + ")";
      break;
  }
  // An array shape stands in as string[], the element-wise ConvertAll result; every other shape
  // stands in as one string.
  kStandIn.append_to(stand_in, {{"xml", xm.name},
                                {"type", xm.shape == XmlShape::kArray ? "string[]" : "string"},
                                {"name", me->name()},
                                {"id", id},
                                {"get", get},
                                {"set", set}});
}

}  // namespace

int32_t Writer::doCSharpMethod(FILE* f, MemberRecord* me, const char* owner,
                            int32_t n) {
  exut.trace_entry("JYN.doCSharpMethod");
  // Comma operator: the refused-member placement runs first, then the member check; neither result
  // is used.
  tarvo_gen::Steps::place_refused_member(m_, me, 'c'), tarvo_gen::check_member(f, me);
  // Runs before the hook texts and the Frame, which read parameter_list, parameter_text and
  // out_values.
  setParameterList(me);
  // The compilable profile's bodies call a partial method; its fields and
  // assignments are not aligned.
  std::string& hook_parameters = out_.scratch(Output::kHookParameters).bytes();
  std::string& arguments = out_.scratch(Output::kHookArguments).bytes();
  // Hook texts are rebuilt only when contracts_ is set; the width set to 0 here is what the
  // constructor's assignments receive.
  if (contracts_ != nullptr) {
    parameter_list.width = 0;
    const MemberBody kind = member_body(me->Art);
    // Only a method with a return type, per naming_, that is not named "constructor" passes a
    // result to its hook. Constructors and void methods get none.
    const char* result = kind == MemberBody::kMethod && naming_->returns(me) != nullptr &&
                                 strcmp(me->name(), "constructor") != 0
                             ? csharp(me->returns())
                             : nullptr;
    hook_texts(parameter_text, result, hook_parameters, arguments);
  }
  // n counts members written for this owner, so every member after the first begins with a blank
  // line. The owner name loses its prefix before naming turns it into an identifier.
  const Frame at{n > 1 ? "\n" : "", naming_->identifier(tarvo_gen::drop_prefix2(owner)),
                 parameter_text, out_values, *naming_, hook_parameters, arguments};
  Composed& block = out_.compose_for(f);  // one piece per member

  const MemberBody body = member_body(me->Art);
  if (body == MemberBody::kConstructor) {
    tarvo_gen::check_constructor_name(me);
    // An owner whose name begins "C_Abstr" gets no constructor text and no constructor count; n
    // comes back unchanged.
    if (exut.starts_with(owner, "C_Abstr")) return n;
    count_constructor(me);
    append_constructor(block, at, parameter_list, [&](size_t i) {
      return naming_->assigns(current_class_, me, i);
    });
  } else if (body == MemberBody::kProperty) {
    // With members_flag off, properties and typed methods are skipped. A stub named "constructor"
    // is still written below.
    if (!members_flag) return n;
    Composed& attributes = out_.scratch(Output::kAttributes);
    Composed& stand_in = out_.scratch(Output::kStandIn);
    const tarvo_gen::XmlMember* xm =
        contract_ != nullptr ? contract_->find(me->name()) : nullptr;
    if (xm != nullptr) property_xml(*xm, me, at.identifier(me->name()), attributes, stand_in);
    append_property(block, at, me, min_occurs(me),
                    naming_->property_type(or_null(me->returns()), current_namespace),
                    property_default_comment, attributes);
    block += stand_in;
  } else if (naming_->returns(me) != nullptr) {
    if (!members_flag) return n;
    // The default method comment is left out for initialiser output and for owners whose name
    // begins "Const".
    bool quiet = initialiser_flag != 0 || exut.starts_with(at.owner_name, "Const");
    append_typed_method(block, at, me, csharp(me->returns()),
                        quiet ? "" : method_default_comment);
  } else if (members_flag || strcmp(me->name(), "constructor") == 0) {
    if (strcmp(me->name(), "constructor") == 0) count_constructor(me);
    append_stub(block, at, me);
  }
  // Reached only by paths that did not return early. Every path returns n as it came in.
  out_.composed(f, block);
  return n;
}
