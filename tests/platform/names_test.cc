// The host's reading of names: device names by their base name, and the
// folding of letter case where the host ignores it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/names.h"

namespace {

bool Device(const char* step) { return names_is_device(step, std::strlen(step)); }

TEST(Names, DevicesWithAnyExtensionCaseDotsOrBlanks) {
  for (const char* step : {"CON", "con", "Prn", "aux", "NUL", "nul.cs", "nul.x.xsd", "COM1",
                           "com9.cs", "LPT1", "lpt9", "con.", "nul..", "aux ", "NUL .cs",
                           "com1 . txt", "COM0", "lpt0.cs", "CONIN$", "conout$.cs",
                           "COM\xC2\xB9", "lpt\xC2\xB2.x", "Com\xC2\xB3 ", "LPT\xB9",
                           "com\xB3.xsd"}) {
    EXPECT_TRUE(Device(step)) << step;
  }
  for (const char* step : {"", ".", "..", "CONS", "console", "nully", "xnul", "COM", "COM00",
                           "com10", "LPT", "lpt01", "lpt10", "a.nul", ".nul", "nu l", "co n",
                           "com1x.cs", "CONIN", "conin$x", "COM\xC2\xB4", "COM\xC2\xB9\xC2\xB9",
                           "COM\xC2", "LPT\xB4", "COM\xB9\xB9"}) {
    EXPECT_FALSE(Device(step)) << step;
  }
  // Only the given bytes count: "nul" inside a longer text.
  EXPECT_TRUE(names_is_device("nulx", 3));
  EXPECT_FALSE(names_is_device("nul", 2));
}

// Steps the host cuts: a dot or a blank at the end, but "." and "..".
TEST(Names, StepsEndingInADotOrABlank) {
  for (const char* step : {"a.", "a..", "a ", "a. ", "...", " ", "x.cs."}) {
    EXPECT_TRUE(names_step_trails(step, std::strlen(step))) << step;
  }
  for (const char* step : {"", ".", "..", "a", "a.b", " a", ".a"}) {
    EXPECT_FALSE(names_step_trails(step, std::strlen(step))) << step;
  }
}

TEST(Names, FoldingOfLetterCase) {
  EXPECT_EQ(names_fold_case("csharp/Shop.cs"), names_fold_case("CSHARP/shop.CS"));
  EXPECT_NE(names_fold_case("shop.cs"), names_fold_case("shop_cs"));
  EXPECT_EQ(names_ascii_upper("a:b/\xC3\xA4z"), "A:B/\xC3\xA4Z");
  const NameRules host = names_of_host();
  EXPECT_EQ(host.ignores_case, host.device_names);
  EXPECT_EQ(host.ignores_case, host.drive_letters);
  // A host that ignores letter case folds letters beyond ASCII as well.
  if (host.ignores_case) {
    EXPECT_EQ(names_fold_case("\xC3\xA4pfel"), names_fold_case("\xC3\x84PFEL"));
  } else {
    EXPECT_NE(names_fold_case("\xC3\xA4pfel"), names_fold_case("\xC3\x84PFEL"));
  }
}

}  // namespace
