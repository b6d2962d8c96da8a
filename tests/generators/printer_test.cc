// The writers' template printer: slots, padding, literal dollars, and the
// refusals of a template that cannot be filled as asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "generators/printer.h"
#include "support/console_fixture.h"
#include "support/files.h"

namespace {

using tarvo_gen::Composed;
using tarvo_gen::Output;
using tarvo_gen::Profile;
using tarvo_gen::Slot;
using tarvo_gen::Template;

class Printer : public tarvo_test::ConsoleTest {
 protected:
  // The text `tmpl` gives with `slots`.
  static std::string fill(const Template& tmpl, std::initializer_list<Slot> slots,
                          Profile profile = Profile::kNotation) {
    std::string out = "<";  // the printer appends behind what is there
    tmpl.append_to(out, profile, slots);
    return out.substr(1);
  }
  // The message block of the raise that `tmpl` with `slots` ends in.
  std::string refusal(const Template& tmpl, std::initializer_list<Slot> slots,
                      Profile profile = Profile::kNotation) {
    std::string out;
    EXPECT_THROW(tmpl.append_to(out, profile, slots), char*);
    EXPECT_EQ(out, "") << "nothing is filled before the refusal";
    return Take();
  }
};

TEST_F(Printer, FillsNamedSlots) {
  const Template t("\n   public $type$ $name$() ;");
  EXPECT_EQ(fill(t, {{"type", "int"}, {"name", "total"}}), "\n   public int total() ;");
  // The values may come in any order.
  EXPECT_EQ(fill(t, {{"name", "total"}, {"type", "int"}}), "\n   public int total() ;");
  const std::vector<std::string_view> names = {"type", "name"};
  EXPECT_EQ(t.slot_names(), names);
}

TEST_F(Printer, ShapesOfTemplates) {
  struct Case {
    const char* what;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"no slot", "plain text", "plain text"},
      {"empty", "", ""},
      {"slot only", "$a$", "A"},
      {"slot at both ends", "$a$-$b$", "A-B"},
      {"one slot twice", "this._$a$ = $a$ ;", "this._A = A ;"},
      {"slots side by side", "$a$$b$$a$", "ABA"},
      {"literal dollar", "cost: $$5", "cost: $5"},
      {"dollars beside a slot", "$$$a$$$", "$A$"},
      {"two literal dollars", "$$$$", "$$"},
  };
  for (const Case& c : cases) {
    const Template t(c.text);
    std::string out;
    // Only the slots the template has get values.
    if (t.slot_names().empty()) {
      out = fill(t, {});
    } else if (t.slot_names().size() == 1) {
      out = fill(t, {{"a", "A"}});
    } else {
      out = fill(t, {{"a", "A"}, {"b", "B"}});
    }
    EXPECT_EQ(out, c.want) << c.what;
  }
}

// A template with two texts prints the text of the profile asked for, or
// of the text composed into; "$!name$" takes a value and writes nothing.
TEST_F(Printer, TheProfilesTextIsPrinted) {
  const Template t("\n   public $name$$!type$", "\n   public $type$ $name$");
  const Template one("same in both: $name$");
  struct Case {
    Profile profile;
    const char* want;
    const char* want_one;
  };
  const Case cases[] = {
      {Profile::kNotation, "\n   public price", "same in both: price"},
      {Profile::kCompilable, "\n   public double price", "same in both: price"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fill(t, {{"name", "price"}, {"type", "double"}}, c.profile), c.want);
    EXPECT_EQ(fill(one, {{"name", "price"}}, c.profile), c.want_one);
    Composed text(c.profile);
    t.append_to(text, {{"name", "price"}, {"type", "double"}});
    EXPECT_EQ(text.bytes(), c.want);
    // Both texts need every value: a missing one is refused in either.
    EXPECT_NE(refusal(t, {{"name", "price"}}, c.profile), "");
  }
}

// Two outputs of one process print each in its own profile, into files of
// their own, and hand out scratch texts of their profile, emptied.
TEST_F(Printer, OutputsKeepTheirProfilesApart) {
  const Template t("$name$;$!type$", "$type$ $name$;");
  Output notation(Profile::kNotation);
  Output compilable(Profile::kCompilable);
  FILE* a = tmpfile();
  FILE* b = tmpfile();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  notation.print(a, t, {{"name", "x"}, {"type", "int"}});
  compilable.print(b, t, {{"name", "y"}, {"type", "long"}});
  notation.print(a, t, {{"name", "z"}, {"type", "int"}});
  Composed& scratch = compilable.scratch(Output::kSchemaBlock);
  EXPECT_EQ(scratch.profile(), Profile::kCompilable);
  t.append_to(scratch, {{"name", "w"}, {"type", "char"}});
  EXPECT_EQ(compilable.scratch(Output::kSchemaBlock).bytes(), "") << "emptied when lent again";
  EXPECT_EQ(notation.scratch(Output::kSchemaBlock).profile(), Profile::kNotation);
  notation.close_file(a, __FILE__, __LINE__);
  compilable.write_gathered();
  fflush(b);
  rewind(b);
  char got[64] = {};
  EXPECT_EQ(fread(got, 1, sizeof got - 1, b), 7u);
  EXPECT_STREQ(got, "long y;");
  compilable.close_file(b, __FILE__, __LINE__);
}

// A padded value is written as printf's "%-*s" writes it.
TEST_F(Printer, PadsValuesAsPrintfWould) {
  struct Case {
    size_t width;
    const char* text;
  };
  const Case cases[] = {
      {8, "ab"}, {2, "longer"}, {0, ""}, {0, "abc"}, {3, "abc"}, {5, nullptr},
  };
  const Template t("[$v$|$w$]");
  for (const Case& c : cases) {
    char want[64];
    snprintf(want, sizeof want, "[%-*s|%s]", (int)c.width,
             c.text ? c.text : "(null)", c.text ? c.text : "(null)");
    EXPECT_EQ(fill(t, {{"v", c.text, c.width}, {"w", c.text}}), want)
        << (c.text ? c.text : "null") << " in " << c.width;
  }
}

// Literal runs and values of every length from none to past two words,
// each copied whole and no byte further.
TEST_F(Printer, CopiesRunsAndValuesOfEveryLength) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  for (size_t n = 0; n <= 20; ++n) {
    const std::string run = alphabet.substr(0, n);
    const std::string value = alphabet.substr(26 - n);
    const std::string text = run + "$v$" + run + "$w$" + run;
    const Template t(text.c_str());
    EXPECT_EQ(fill(t, {{"v", value}, {"w", value, n + 3}}),
              run + value + run + value + "   " + run)
        << n << " bytes";
  }
}

TEST_F(Printer, ValuesOfEveryKind) {
  const Template t("<$v$>");
  const std::string text(2000, 'q');
  EXPECT_EQ(fill(t, {{"v", text}}), "<" + text + ">");
  EXPECT_EQ(fill(t, {{"v", std::string_view("abc", 2)}}), "<ab>");
  const char zero = 0;  // a byte like any other
  EXPECT_EQ(fill(t, {{"v", std::string_view(&zero, 1)}}), std::string("<\0>", 3));
  for (int n : {0, 1, -7, 2147483647, -2147483647 - 1}) {
    EXPECT_EQ(fill(t, {{"v", n}}), "<" + std::to_string(n) + ">");
  }
}

TEST_F(Printer, RefusesWhatItCannotFill) {
  struct Case {
    const char* what;
    const char* text;
    std::initializer_list<Slot> slots;
    const char* message;
  };
  const Case cases[] = {
      {"missing value", "a $x$ and $y$", {{"x", "1"}},
       "System: no value for the slot $y$ in the template \"a $x$ and $y$\""},
      {"value without slot", "a $x$", {{"x", "1"}, {"z", "2"}},
       "System: a value for no slot, or twice for one, $z$ in the template"},
      {"one slot's value twice", "a $x$", {{"x", "1"}, {"x", "2"}},
       "System: a value for no slot, or twice for one, $x$"},
      {"slot not closed", "a $x", {{"x", "1"}},
       "System: a slot not closed, or more than 16 slots, at $$ in the "
       "template \"a $x\""},
      {"too many slots",
       "$a$$b$$c$$d$$e$$f$$g$$h$$i$$j$$k$$l$$m$$n$$o$$p$$q$", {},
       "System: a slot not closed, or more than 16 slots"},
  };
  for (const Case& c : cases) {
    const Template t(c.text);
    std::string out = refusal(t, c.slots);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << out;
    EXPECT_NE(out.find(".generators, call_nr"), std::string::npos) << c.what << out;
    exut.clear_message();
  }
}

// A template remembers how the last values matched its slots; values named
// otherwise are matched afresh.
TEST_F(Printer, EveryCallIsMatchedOnItsOwn) {
  const Template t("$a$-$b$");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(fill(t, {{"a", "1"}, {"b", "2"}}), "1-2");
    EXPECT_EQ(fill(t, {{"a", "3"}, {"b", "4"}}), "3-4");
    EXPECT_EQ(fill(t, {{"b", "5"}, {"a", "6"}}), "6-5");
    static const char kA[] = "a";  // the same name kept elsewhere
    EXPECT_EQ(fill(t, {{kA, "7"}, {"b", "8"}}), "7-8");
    EXPECT_EQ(fill(t, {{"b", "9"}, {kA, "0"}}), "0-9");
    EXPECT_NE(refusal(t, {{"a", "1"}}).find("no value for the slot $b$"),
              std::string::npos);
    exut.clear_message();
    EXPECT_NE(refusal(t, {{"a", "1"}, {"c", "2"}}).find("$c$"), std::string::npos);
    exut.clear_message();
    EXPECT_NE(refusal(t, {{"a", "1"}, {"b", "2"}, {"b", "3"}}).find("$b$"),
              std::string::npos);
    exut.clear_message();
  }
}

// Everything written to the scratch file `f` so far; writing goes on at
// its end.
std::string written(FILE* f) {
  fflush(f);
  std::string got(size_t{1} << 20, '\0');
  rewind(f);
  got.resize(fread(got.data(), 1, got.size(), f));
  fseek(f, 0, SEEK_END);
  return got;
}

TEST_F(Printer, GathersWhatIsPrintedToAFileAndWritesItInLargePieces) {
  FILE* a = tmpfile();
  FILE* b = tmpfile();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const Template t("\n   private $type$ _$name$ ;");
  Output out;
  out.print(a, t, {{"type", "int", 7}, {"name", "total", 5}});
  out.print(a, t, {{"type", "double", 7}, {"name", "price", 5}});
  EXPECT_EQ(written(a), "") << "gathered, not yet written";
  // Printing to another file writes what was gathered for the first.
  out.write_block(b, "<");
  EXPECT_EQ(written(a), "\n   private int     _total ;\n   private double  _price ;");
  EXPECT_EQ(written(b), "");
  // A file's text is written once kGatheredWrite bytes are gathered.
  out.write_block(b, std::string(tarvo_gen::kGatheredWrite - 2, 'x'));
  EXPECT_EQ(written(b), "");
  out.print(b, t, {{"type", "int"}, {"name", "n"}});
  const std::string all = "<" + std::string(tarvo_gen::kGatheredWrite - 2, 'x') +
                          "\n   private int _n ;";
  EXPECT_EQ(written(b), all);
  out.print(b, t, {{"type", "long"}, {"name", "m"}});
  out.write_gathered();
  EXPECT_EQ(written(b), all + "\n   private long _m ;");
  out.close_file(a, __FILE__, __LINE__);
  out.close_file(b, __FILE__, __LINE__);
  EXPECT_EQ(a, nullptr);
  // A print to no file is refused at once.
  EXPECT_THROW(out.print(nullptr, t, {{"type", "a"}, {"name", "b"}}), char*);
}

// A block composed in place goes behind what was printed to its file; one
// composed for no file is refused once anything went into it.
TEST_F(Printer, BlocksComposedInPlaceJoinTheirFilesText) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  const Template t("[$a$]");
  Output out;
  out.print(f, t, {{"a", "1"}});
  tarvo_gen::Composed& block = out.compose_for(f);
  t.append_to(block, {{"a", "2"}});
  block += "-";
  out.composed(f, block);
  out.print(f, t, {{"a", "3"}});
  EXPECT_EQ(written(f), "") << "gathered, not yet written";
  out.write_gathered();
  EXPECT_EQ(written(f), "[1][2]-[3]");
  tarvo_gen::Composed& nothing = out.compose_for(nullptr);
  out.composed(nullptr, nothing);  // an empty block writes nothing
  tarvo_gen::Composed& lost = out.compose_for(nullptr);
  lost += "x";
  EXPECT_THROW(out.composed(nullptr, lost), char*);
  out.close_file(f, __FILE__, __LINE__);
}

TEST_F(Printer, ClosingAFileWritesWhatWasGatheredForIt) {
  tarvo_test::ScratchDir dir;
  const std::string path = (dir.path() / "out.cs").string();
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  Output out;
  out.print(f, Template("\nnamespace $pack$"), {{"pack", "shop"}});
  out.write_block(f, "\n{\n}\n");
  out.close_file(f, __FILE__, __LINE__);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(tarvo_test::ReadFile(path), "\nnamespace shop\n{\n}\n");
  // A file opened later, perhaps at the same address, starts empty.
  f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  out.write_block(f, "new");
  out.close_file(f, __FILE__, __LINE__);
  EXPECT_EQ(tarvo_test::ReadFile(path), "new");
}

}  // namespace
