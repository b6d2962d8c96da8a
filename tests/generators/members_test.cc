// The member writers, parameter lists, the type table and the element
// lines of the schema writer, driven with hand-made records.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "generators/gen_util.h"
#include "generators/writer.h"
#include "notation/JYN.h"
#include "support/console_fixture.h"

namespace {

// A model and a scratch file the writers write into.
class Writers : public tarvo_test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    f_ = tmpfile();
    ASSERT_NE(f_, nullptr);
    // Members are written only while this flag is set; ClearedMembersFlagLeavesOnlyConstructors
    // shows that with 0 just constructors get through.
    writer_.members_flag = 1;
  }
  void TearDown() override {
    // take() may leave f_ null when its tmpfile fails, hence the check before closing.
    if (f_ != nullptr) writer_.out().close_file(f_, __FILE__, __LINE__);
    ConsoleTest::TearDown();
  }
  // Everything written so far; the file is emptied for the next step.
  std::string take() {
    // The writer gathers text before it reaches the file, so it must be written out first; fflush
    // then empties stdio's own buffer so ftell sees every byte.
    writer_.out().write_gathered();
    fflush(f_);
    long n = ftell(f_);
    std::string s(n, '\0');
    rewind(f_);
    size_t got = fread(s.data(), 1, n, f_);
    s.resize(got);
    // Closing and opening a fresh scratch file means the next take() returns only what was written
    // after this one.
    writer_.out().close_file(f_, __FILE__, __LINE__);
    f_ = tmpfile();
    return s;
  }
  MemberRecord* member(const char* name, char art, const char* returns,
                       std::vector<const char*> params = {},
                       const char* value = nullptr) {
    // Records and their parameters are owned by kept_ and kept_params_, so the raw pointers handed
    // to the writer stay valid until the fixture goes.
    auto* me = new MemberRecord();
    kept_.emplace_back(me);
    me->set_name(name);
    me->Art = art;
    me->set_returns(returns);
    if (value != nullptr) {
      kept_params_.emplace_back(new ParameterEntry());
      // A value is carried by a parameter entry of its own, which becomes the field's initialiser
      // (see FieldsCarryInitialisersAndInterfacesGetNone).
      me->set_value(kept_params_.back().get(), value);
    }
    ParameterEntry* last = nullptr;
    for (const char* p : params) {
      auto* e = new ParameterEntry();
      kept_params_.emplace_back(e);
      e->set_text(p);
      // link_param appends e behind last, so the list keeps the order given; param_count must be
      // raised by hand to match it.
      me->link_param(last, e);
      last = e;
      ++me->param_count;
    }
    return me;
  }

  JYN model_;
  tarvo_gen::Writer writer_{model_};
  FILE* f_ = nullptr;
  std::vector<std::unique_ptr<MemberRecord>> kept_;
  std::vector<std::unique_ptr<ParameterEntry>> kept_params_;
};

// The compilable profile's names for the design's built-in types, arrays
// and parameter lists, on a model of no types of its own.
TEST(CompilableNaming, MapsBuiltInTypesAndArrays) {
  JYN model;
  tarvo_gen::Writer w(model, tarvo_gen::Profile::kCompilable);
  w.naming().check_types();
  const std::pair<const char*, const char*> cases[] = {
      {"boolean", "bool"},          {"int8", "sbyte"},       {"int16", "short"},
      {"int32", "int"},             {"int64", "long"},       {"uint8", "byte"},
      {"uint16", "ushort"},         {"uint32", "uint"},      {"uint64", "ulong"},
      {"float32", "float"},         {"float64", "double"},   {"string", "string"},
      {"char", "char"},             {"decimal", "decimal"},  {"DateTime", "global::System.DateTime"},
      {"System.DateTime", "global::System.DateTime"}, {"Int32", "int"},
      {"float64[1..]", "double[]"}, {"uint8[0..1]", "byte?"},  {"string[]", "string[]"},
      {"string[0..1]", "string"},   {"float64[0..2]", "double[]"},
  };
  // A [1..], [] or [0..2] bound turns into a C# array; [0..1] makes a value type nullable (uint8
  // to byte?) but leaves string as string.
  for (const auto& [design, cs] : cases) {
    EXPECT_STREQ(w.naming().csharp(design, "shop"), cs) << design;
  }
}

// A C# keyword is a name only behind '@'; a word that merely begins or
// ends like one, a contextual keyword and the notation's names stay.
TEST(CompilableNaming, KeywordsAsNamesTakeTheirAt) {
  JYN model;
  tarvo_gen::Writer w(model, tarvo_gen::Profile::kCompilable);
  const std::pair<const char*, const char*> names[] = {
      {"event", "@event"}, {"lock", "@lock"},     {"params", "@params"}, {"base", "@base"},
      {"as", "@as"},       {"volatile", "@volatile"}, {"while", "@while"},
      {"stackalloc", "@stackalloc"}, {"events", "events"}, {"Event", "Event"},
      {"value", "value"},  {"var", "var"},       {"x", "x"},           {"", ""},
  };
  for (const auto& [name, cs] : names) EXPECT_STREQ(w.naming().identifier(name), cs) << name;
  // Each dotted segment is checked on its own, so only the keyword segments get their '@'.
  EXPECT_EQ(w.naming().namespace_name("base.internal.shop"), "@base.@internal.shop");
  EXPECT_EQ(w.naming().namespace_name("shop"), "shop");
  // The notation profile writes names as the design spells them, keywords included.
  tarvo_gen::Writer plain(model, tarvo_gen::Profile::kNotation);
  EXPECT_STREQ(plain.naming().identifier("event"), "event");
  EXPECT_EQ(plain.naming().namespace_name("base"), "base");
}

TEST(CompilableNaming, ParameterListsCarryTheirDirections) {
  JYN model;
  tarvo_gen::Writer w(model, tarvo_gen::Profile::kCompilable);
  w.naming().check_types();
  ParameterEntry c, b, a;
  // The leading number is the direction: 1 plain, 2 out, 3 ref, as the parameter text below shows.
  c.set_text("3, int32 steps");
  b.set_text("2, float64 root");
  b.set_next(&c);
  a.set_text("1,float64 a");  // no blank behind the code
  a.set_next(&b);
  MemberRecord me;
  me.set_name("solve");
  me.Art = 'm';
  me.set_params(&a);
  me.param_count = 3;
  w.setParameterList(&me);
  // C# requires every out parameter to be assigned before the method returns, so root also gets a
  // default in out_values; ref steps does not.
  EXPECT_EQ(w.parameter_text, "(double a, out double root, ref int steps)");
  EXPECT_EQ(w.out_values, "\n            root = default(double);");
  EXPECT_EQ(w.parameter_list.names, (std::vector<std::string>{"a", "root", "steps"}));
  // Width 5 is the longest name, steps; a and root are shorter.
  EXPECT_EQ(w.parameter_list.width, 5);
  me.set_params(nullptr);
  me.param_count = 0;
  w.setParameterList(&me);
  EXPECT_EQ(w.parameter_text, "()");
  EXPECT_EQ(w.out_values, "");
  // A method of type void has no type to return.
  me.set_returns("void");
  // Only the exact type void counts as no return; void[] is an array type and still returns
  // something.
  EXPECT_EQ(w.naming().returns(&me), nullptr);
  me.set_returns("void[]");
  EXPECT_NE(w.naming().returns(&me), nullptr);
}

TEST(WriterTest, NewWriterStartsWithNoPackageAndNoFlags) {
  JYN model;
  tarvo_gen::Writer w(model);
  EXPECT_EQ(&w.model(), &model);
  EXPECT_STREQ(w.current_namespace, "");
  EXPECT_STREQ(w.method_default_comment, "");
  EXPECT_STREQ(w.property_default_comment, "");
  EXPECT_EQ(w.members_flag, 0);
  EXPECT_EQ(w.initialiser_flag, 0);
  EXPECT_TRUE(w.parameter_list.names.empty());
}

TEST_F(Writers, TypeTableMapsOnlySmallLetterNamesInFull) {
  const std::pair<const char*, const char*> cases[] = {
      {"boolean", "bool"},   {"uint8", "byte"},     {"uint16", "ushort"},
      {"uint32", "uint"},    {"uint64", "ulong"},   {"int8", "sbyte"},
      {"int16", "short"},    {"int32", "int"},      {"int64", "long"},
      {"float32", "float"},  {"float64", "double"}, {"string", "string"},
      {"Customer", "Customer"}, {"int32[]", "int32[]"}, {"Int32", "Int32"},
      {"int", "int"},
  };
  for (const auto& [design, cs] : cases) {
    // Only exact small-letter names are in the table: Int32, int32[] and names of the design's own
    // types pass through as written, and an empty name raises.
    EXPECT_STREQ(writer_.csharp(design), cs) << design;
  }
  EXPECT_THROW(writer_.csharp(""), char*);
}

TEST_F(Writers, ParameterListHasThreeShapes) {
  writer_.setParameterList(member("f", 'm', nullptr));
  EXPECT_EQ(writer_.parameter_text, "()");
  // With no parameters the width stays 0, since there is no name to measure.
  EXPECT_EQ(writer_.parameter_list.width, 0);

  writer_.setParameterList(member("f", 'm', nullptr, {"2, Customer \t  who"}));
  // Blanks and tabs between type and name collapse to one blank; the direction code 2 is dropped,
  // with no out in this profile.
  EXPECT_EQ(writer_.parameter_text, "( Customer who  x )");
  EXPECT_EQ(writer_.parameter_list.names, std::vector<std::string>{"who"});

  writer_.setParameterList(
      member("f", 'm', nullptr, {"1, int32 count", "3, string name", "2, X a"}));
  // With more than one parameter, each gets its own line with a leading comma, in the order given
  // rather than by the direction code.
  EXPECT_EQ(writer_.parameter_text,
            "\n            (\n              int32 count\n            , string "
            "name\n            , X a\n            )");
  EXPECT_EQ(writer_.parameter_list.width, 5);
  EXPECT_EQ(writer_.parameter_list.names,
            (std::vector<std::string>{"count", "name", "a"}));
}

TEST_F(Writers, ConstructorPadsAssignmentsToTheLongestName) {
  MemberRecord* c =
      member("constructor", 'c', nullptr, {"1, int32 a", "1, int32 count"});
  // The count passed in comes back unchanged; the class name is the owner's without C_, and each
  // assignment is padded to count, the longest name.
  EXPECT_EQ(writer_.doCSharpMethod(f_, c, "C_Box", 2), 2);
  EXPECT_EQ(take(),
            "\n\n   public Box\n            (\n              int32 a\n"
            "            , int32 count\n            )\n     {"
            "\n     this._a     = a     ;\n     this._count = count ;\n     }");
}

TEST_F(Writers, AbstractOwnerWritesNoConstructorButCountsIt) {
  MemberRecord* c = member("constructor", 'c', nullptr, {"1, int32 a"});
  // An owner named C_AbstrBox gets no constructor text, yet the count is returned as for a written
  // one.
  EXPECT_EQ(writer_.doCSharpMethod(f_, c, "C_AbstrBox", 1), 1);
  EXPECT_EQ(take(), "");
}

TEST_F(Writers, ClearedMembersFlagLeavesOnlyConstructors) {
  writer_.members_flag = 0;
  const char* owner = "C_Box";
  EXPECT_EQ(writer_.doCSharpMethod(f_, member("p", 'p', "int32"), owner, 1), 1);
  EXPECT_EQ(writer_.doCSharpMethod(f_, member("m", 'm', "int32"), owner, 2), 2);
  EXPECT_EQ(writer_.doCSharpMethod(f_, member("v", 'm', nullptr), owner, 3), 3);
  EXPECT_EQ(take(), "");
  // A member named constructor is treated as one even with kind 'm', and without parameters it is
  // written in one line, as Box().
  writer_.doCSharpMethod(f_, member("constructor", 'm', nullptr), owner, 1);
  EXPECT_EQ(take(),
            "\n   public Box()\n     {\n     // TODO: add your implementation "
            "here ...\n     }");
}

TEST_F(Writers, PropertyOfAtLeastOneChecksTheLength) {
  MemberRecord* p = member("tags", 'p', "string[1..]");
  writer_.doCSharpMethods(f_, "C_Box", "", p, 'C');
  // min_occurs reads the lower bound of the brackets: 1 for [1..], 0 for [0..1] and 0 when there
  // is no type at all.
  EXPECT_EQ(writer_.min_occurs(p), 1);
  EXPECT_EQ(writer_.min_occurs(member("tags", 'p', "string[0..1]")), 0);
  EXPECT_EQ(writer_.min_occurs(member("tags", 'p', nullptr)), 0);
  EXPECT_EQ(take(),
            "\n   private string[] _tags ; // [] = [1..]\n"
            "\n   public tags\n     {\n     get {\n         return this._tags ;"
            "\n         }\n\n     set {"
            "\n         if ( value.length() < 1 )\n            {\n"
            "            throw new ArrayTooShortException();\n            }\n   "
            "\n         this._tags = value ;\n         }\n     }");
}

TEST_F(Writers, FieldsCarryInitialisersAndInterfacesGetNone) {
  MemberRecord* b = member("b", 'm', nullptr);
  MemberRecord* a = member("count", 'p', "int16", {}, "0");
  // doCSharpMethods walks the list from its first record, so linking b behind a makes one call
  // write both.
  a->set_next(b);
  writer_.doCSharpMethods(f_, "C_Box", "", a, 'C');
  std::string text = take();
  // The value 0 becomes the field's initialiser, and int16 is written as short.
  EXPECT_EQ(text.rfind("\n   private short _count = 0 ;\n\n   public count", 0),
            0u)
      << text;
  EXPECT_EQ(writer_.initialiser_flag, 0);  // cleared behind the list

  // The 'I' kind writes interface members: an automatic property and a void method without a body,
  // with no field and no initialiser.
  writer_.doCSharpMethods(f_, "I_Box", "", a, 'I');
  EXPECT_EQ(take(),
            "\n   public count { get ; set ; }\n\n   public void b() ;");
}

TEST_F(Writers, WritersRefuseWhatHasNoTemplate) {
  struct Case {
    const char* what;
    char art;
    const char* name;
    bool open;
  };
  const Case cases[] = {
      {"static member", 't', "count", true},
      {"unknown kind", 'x', "count", true},
      {"constructor of another name", 'c', "build", true},
      {"no open file", 'm', "count", false},
  };
  for (const Case& c : cases) {
    MemberRecord* me = member(c.name, c.art, "int32");
    FILE* f = c.open ? f_ : nullptr;
    EXPECT_THROW(writer_.doCSharpMethod(f, me, "C_Box", 1), char*) << c.what;
    EXPECT_THROW(writer_.doJavaMethod(f, me, "C_Box", 1), char*) << c.what;
    // Interfaces are checked only for kinds other than 'c', because the interface writer passes
    // over constructors without raising.
    if (c.art != 'c') {
      EXPECT_THROW(writer_.doCSharpMethod_in_Interface(f, me, "I_Box", 1), char*)
          << c.what;
    }
  }
}

TEST_F(Writers, InterfaceSkipsConstructorsWithoutCountingThem) {
  // A skipped constructor comes back as one less than the count given (4 gives 3, 1 gives 0),
  // whether its kind is 'c' or just its name says so.
  EXPECT_EQ(writer_.doCSharpMethod_in_Interface(
                f_, member("constructor", 'c', nullptr, {"1, int32 a"}), "I_X", 4),
            3);
  EXPECT_EQ(writer_.doCSharpMethod_in_Interface(
                f_, member("constructor", 'm', nullptr), "I_X", 1),
            0);
  EXPECT_EQ(take(), "");
  writer_.doCSharpMethod_in_Interface(
      f_, member("get", 'm', "int32[1..]", {"1, int32 i"}), "I_X", 2);
  // The interface writer keeps the design's type as written, brackets included, with no C#
  // mapping.
  EXPECT_EQ(take(), "\n\n   public int32[1..] get( int32 i  x ) ;");
}

TEST_F(Writers, SchemaElementsNameTheTypeWithoutMultiplicity) {
  const std::pair<const char*, const char*> cases[] = {
      {"int32", "int32"},
      {"int32[1..]", "int32"},
      {"shop.C_Item", "shop.C_Item"},
      {"shop.C_Item[1..]", "shop.C_Item"},
      {"float64[]", "float64"},
  };
  for (const auto& [returns, type] : cases) {
    writer_.meth_to_XMLSchema(f_, member("v", 'p', returns));
    // Only the bracketed multiplicity is cut from the type; the package and the C_ prefix stay.
    EXPECT_EQ(take(), std::string("\n<xs:element name=\"v\" type=\"") + type +
                          "\"/>")
        << returns;
  }
  // Methods get no element, with or without parameters or a return type.
  writer_.meth_to_XMLSchema(f_, member("v", 'm', "int32", {"1, int32 a"}));
  writer_.meth_to_XMLSchema(f_, member("v", 'm', nullptr));
  EXPECT_EQ(take(), "");
}

// Each writer traces its entry, also when it has nothing to write.
TEST_F(Writers, EveryWriterTracesItsEntry) {
  // The first Take() throws away trace lines left by set-up, so each check below sees only its own
  // calls.
  Take();
  writer_.csharp("int32");
  writer_.csharp("Customer");
  EXPECT_EQ(Take(), "\n-> JYN.csharp\n-> JYN.csharp");
  writer_.setParameterList(member("f", 'm', nullptr));
  EXPECT_EQ(Take(), "\n-> JYN.setParameterList");
  writer_.meth_to_XMLSchema(f_, member("v", 'p', "int32"));
  // A method record writes nothing into the schema, yet its entry is traced all the same.
  writer_.meth_to_XMLSchema(f_, member("v", 'm', nullptr));
  EXPECT_EQ(Take(), "\n-> JYN.meth_to_XMLSchema\n-> JYN.meth_to_XMLSchema");
}

TEST_F(Writers, JavaMemberTemplates) {
  // The getter and setter names start with a capital letter, so price gives getPrice and setPrice.
  writer_.doJavaMethod(f_, member("price", 'p', "double"), "C_Item", 1);
  EXPECT_EQ(take(),
            "\n   public getPrice()\n     {\n     // you may replace the "
            "following line by more complex code ...\n   \n     return "
            "this.price ;\n     }\n   \n   public setPrice( double x )\n     "
            "{\n     // you may replace the following line by more complex "
            "code ...\n   \n     this.price = x ;\n     }");
  writer_.doJavaMethod(f_, member("constructor", 'c', nullptr, {"1, int a"}),
                      "C_Item", 2);
  EXPECT_EQ(take(),
            "\n\n   public Item( int a  x )\n     {\n     // you may add code "
            "here ...\n     }");
  writer_.doJavaMethod(f_, member("reset", 'm', nullptr, {"1, int a"}), "C_Item",
                      1);
  EXPECT_EQ(take(),
            "\n   public void reset\n     {\n     // you need to add code here "
            "...\n     }");
  // A method that returns a value gets a body returning the field of its name, _total for total.
  writer_.doJavaMethod(f_, member("total", 'm', "int"), "C_Item", 1);
  EXPECT_EQ(take(),
            "\n   public int total()\n     {\n     // you may add code here to "
            "re-calculate _total ...\n   \n     return this._total ;\n     }");
}

}  // namespace
