// Output identity: one large design, made here, whose whole output tree and
// standard output must hash to the values recorded below.  Work that is
// meant to leave the output alone (speed, memory) must keep them; a change
// that alters the output on purpose refreshes them.
//
// To refresh after a deliberate output change: check the new output, then
// copy the two values that the failure message prints into kTreeHash and
// kStdoutHash.  The search path that missing programs are reported with is
// the host's, so it is left out of the hash like the run's folder, and the
// trace's source line numbers are masked, since they move with every edit.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cctype>

#include "support/files.h"
#include "support/tarvo_run.h"
#include "support/text.h"

namespace {

using std::filesystem::path;

const uint64_t kTreeHash = 0xdb3c3f93640a8939ull;
const uint64_t kStdoutHash = 0xff8e5317e7f0de4cull;

// 64-bit FNV-1a: enough to tell two outputs apart, and the same on every
// host.
class Fnv {
 public:
  void add(const std::string& s) {
    for (unsigned char c : s) h_ = (h_ ^ c) * 1099511628211ull;
    // A separator, so that "ab"+"c" and "a"+"bc" differ.
    h_ = (h_ ^ 0xff) * 1099511628211ull;
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

using tarvo_test::kRule;
const int kPackages = 40;
const int kTypesPerPackage = 100;

// The shape of a large real design: packages of a hundred types, every
// fourth one a sub-package of the one before, every tenth one (and one
// sub-package) marked for XML; classes of about ten members of all three
// kinds, some with parameter lists of every direction; chains of classes
// that extend one another; an interface per package and a shared package of
// interfaces that many classes offer.
std::string package_name(int k) {
  if (k % 4 == 3) return "p" + std::to_string(k - 1) + ".sub" + std::to_string(k);
  return "p" + std::to_string(k);
}

void class_entry(std::string& out, int i, const std::string& pack, bool first,
                 const std::string& face) {
  const std::string n = std::to_string(i);
  out += kRule + "C_T" + n + "\n";
  if (i % 3 != 0 && !first) out += "   extends C_T" + std::to_string(i - 1) + "\n";
  if (i % 5 == 0) out += "   offers I_api.Api" + std::to_string(i % 10) + "\n";
  if (i % 20 == 1) out += "   offers I_" + pack + "." + face + "\n";
  out += "   a" + n + "  p int32 = 0\n";
  out += "   b" + n + "  p string\n";
  out += "   c" + n + "  p float64[1..]\n";
  out += "   d" + n + "  m\n";
  out += "   e" + n + "  m int64\n";
  out += "   f" + n + "  p Customer\n";
  out += "   g" + n + "  m boolean\n";
  if (i % 2 == 0) {
    out += "   constructor  c (\n      1, int32 g" + n + "\n      )\n";
  } else {
    out += "   h" + n + "  m uint8[0..1]\n";
  }
  out += "   k" + n + "  m int32(\n      1, int32 first\n";
  out += i % 7 == 0 ? "      2, string second\n" : "      3, string second\n";
  out += "      )\n";
  out += "   z" + n + "  m string\n\n";
}

void interface_entry(std::string& out, const std::string& name, int members) {
  out += kRule + "I_" + name + "\n   // an interface\n";
  for (int j = 0; j < members; ++j) {
    const std::string m = std::to_string(j) + name;
    if (j == 1) {
      out += "   constructor  c (\n      1, string n" + name + "\n      )\n";
    } else if (j % 5 == 3) {
      out += "   w" + m + "  m float64(\n      1, float64 rate\n      )\n";
    } else {
      out += "   v" + m + "  p string\n";
    }
  }
  out += "\n\n";
}

std::string large_design() {
  std::string out =
      "A large design\n\n-  Classes not specified here:\n   {\n"
      "   lib.people.Customer\n   | lib.docs.Document\n   }\n\n";
  int i = 0;
  for (int k = 0; k < kPackages; ++k) {
    const std::string pack = package_name(k);
    const bool xml = k % 10 == 0 || k == 7;
    out += std::string("-  ") + (xml ? "pack,XML " : "pack ") + pack + "\n\n";
    const std::string face = "F" + std::to_string(k);
    const int last = i + kTypesPerPackage - 1;
    for (bool first = true; i < last; ++i, first = false) {
      class_entry(out, i, pack, first, face);
    }
    interface_entry(out, face, 10);
    ++i;
  }
  out += "-  pack api\n\n";
  for (int j = 0; j < 10; ++j) interface_entry(out, "Api" + std::to_string(j), 4);
  return out;
}

// One inheritance chain through every class of the design, across its
// packages, broken now and then to start a new one; the classes whose
// interfaces the chain's lower classes write stand far apart, some of them
// abstract (an abstract class writes no ancestor's interfaces of its own).
std::string chain_design() {
  std::string out = "A long chain\n\n";
  std::string previous;
  int i = 0;
  for (int k = 0; k < 12; ++k) {
    const std::string pack = package_name(k);
    const std::string face = "F" + std::to_string(k);
    out += "-  pack " + pack + "\n\n";
    for (const int last = i + 99; i < last; ++i) {
      const std::string n = std::to_string(i);
      const std::string name = (i % 97 == 50 ? "C_AbstrT" : "C_T") + n;
      out += kRule + name + "\n";
      if (!previous.empty() && i % 400 != 0) out += "   extends " + previous + "\n";
      if (i == 0 || i % 300 == 7) out += "   offers I_api.Api" + std::to_string(i % 10) + "\n";
      // An ancestor's offer is read in its descendant's package: named
      // with its own.
      if (i % 300 == 7) out += "   offers I_" + pack + "." + face + "\n";
      if (i % 194 == 50) out += "   offers I_api.Api3\n";
      out += "   a" + n + "  p int32 = 0\n";
      if (i % 2 == 0) out += "   constructor  c (\n      1, int32 a" + n + "\n      )\n";
      out += "   k" + n + "  m int32(\n      1, int32 first\n      )\n\n";
      previous = name;
    }
    interface_entry(out, face, 4);
    ++i;
  }
  out += "-  pack api\n\n";
  for (int j = 0; j < 10; ++j) interface_entry(out, "Api" + std::to_string(j), 4);
  return out;
}

// Classes that offer fifty interfaces each, in ever other orders, named
// with and without their package; the interfaces extend one another in
// short chains, and the classes stand in chains of three.
std::string offers_design() {
  const int kFaces = 50;
  std::string out = "Many offers\n\n";
  int i = 0;
  for (int k = 0; k < 4; ++k) {
    const std::string pack = package_name(k);
    const std::string face = "F" + std::to_string(k);
    out += "-  pack " + pack + "\n\n";
    for (bool first = true; i < k * 50 + 49; ++i, first = false) {
      const std::string n = std::to_string(i);
      out += kRule + "C_T" + n + "\n";
      if (i % 3 != 0 && !first) out += "   extends C_T" + std::to_string(i - 1) + "\n";
      for (int j = 0; j < kFaces; ++j) {
        out += "   offers I_api.Api" + std::to_string((i * 7 + j) % kFaces) + "\n";
      }
      out += i % 2 == 0 ? "   offers I_" + face + "\n" : "   offers I_" + pack + "." + face + "\n";
      if (k > 0) out += "   offers I_" + package_name(k - 1) + ".F" + std::to_string(k - 1) + "\n";
      out += "   b" + n + "  p string\n";
      out += "   k" + n + "  m int32(\n      1, int32 first\n      )\n\n";
    }
    interface_entry(out, face, 4);
    ++i;
  }
  out += "-  pack api\n\n";
  for (int j = 0; j < kFaces; ++j) {
    std::string face;
    interface_entry(face, "Api" + std::to_string(j), 4);
    if (j % 5 != 0) {
      const size_t head_end = face.find('\n') + 1;
      face.insert(head_end, "   extends I_Api" + std::to_string(j - 1) + "\n");
    }
    out += face;
  }
  return out;
}

// What standard output says about the place and the clock of one run (the
// current folder, the numbers of the capture files) is left out.
// `text` with the number behind each `marker` written as '#'.
std::string digits_masked(const std::string& text, const std::string& marker) {
  std::string masked;
  masked.reserve(text.size());
  size_t at = 0;
  for (size_t p; (p = text.find(marker, at)) != std::string::npos;) {
    p += marker.size();
    masked.append(text, at, p - at);
    masked += '#';
    while (p < text.size() && isdigit(static_cast<unsigned char>(text[p]))) ++p;
    at = p;
  }
  masked.append(text, at, std::string::npos);
  return masked;
}

std::string without_run_details(const std::string& out, const std::string& dir) {
  std::string s;
  s.reserve(out.size());
  size_t at = 0;
  for (size_t p; (p = out.find(dir, at)) != std::string::npos; at = p + dir.size()) {
    s.append(out, at, p - at);
    s += "<cwd>";
  }
  s.append(out, at, std::string::npos);
  const std::string t = digits_masked(s, "xNUL_");
  // The search path a missing program is reported with is the host's.
  const std::string kPath = " not found on PATH = ";
  std::string u;
  u.reserve(t.size());
  at = 0;
  for (size_t p; (p = t.find(kPath, at)) != std::string::npos;) {
    p += kPath.size();
    u.append(t, at, p - at);
    u += "<path>";
    at = t.find('\n', p);
    if (at == std::string::npos) at = t.size();
  }
  u.append(t, at, std::string::npos);
  // The trace's "Line <n>" marks name where the program's own source
  // stands, which moves with every edit of it; the output does not.
  return digits_masked(u, "\nLine ");
}

uint64_t tree_hash(const path& root) {
  Fnv h;
  for (const auto& [name, bytes] : tarvo_test::FileTree(root)) {
    // Hosts whose text files end their lines in CR LF give the same text.
    const std::string text = tarvo_test::LfText(bytes);
    EXPECT_EQ(tarvo_test::HostText(text), bytes) << name;
    h.add(name);
    h.add(text);
  }
  return h.value();
}

uint64_t text_hash(const std::string& text) {
  Fnv h;
  h.add(text);
  return h.value();
}

std::string hex(uint64_t v) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%016" PRIx64, v);
  return buf;
}

const char* const kRefresh =
    "\nIf this output change is meant, put the new values into kTreeHash and "
    "kStdoutHash of tests/e2e/identity_test.cc.";

// Standard output goes to a file in one run and to a pipe in the other:
// the console writer hands its text to the kernel in pieces of different
// sizes for the two, and neither may change a byte.
TEST(OutputIdentity, LargeDesignToFileAndToPipe) {
  tarvo_test::ScratchDir to_file;
  tarvo_test::WriteFile(to_file.path() / "big.jyn", large_design());
  tarvo_test::ChildResult run = tarvo_test::RunTarvoLogged(to_file.path(), "big");
  ASSERT_EQ(run.exit_code(), 0) << tarvo_test::Tail(run.out, 3000);
  const uint64_t tree = tree_hash(to_file.path() / "xxfs/oo");
  const uint64_t out =
      text_hash(without_run_details(run.out, tarvo_test::ProgramPath(to_file.path())));
  EXPECT_EQ(hex(tree), hex(kTreeHash)) << kRefresh;
  EXPECT_EQ(hex(out), hex(kStdoutHash)) << kRefresh;

  tarvo_test::ScratchDir to_pipe;
  tarvo_test::WriteFile(to_pipe.path() / "big.jyn", large_design());
  tarvo_test::ChildResult piped = tarvo_test::RunTarvo(to_pipe.path(), {"big"});
  ASSERT_EQ(piped.exit_code(), 0);
  EXPECT_EQ(hex(tree_hash(to_pipe.path() / "xxfs/oo")), hex(tree));
  EXPECT_EQ(hex(text_hash(without_run_details(piped.out, tarvo_test::ProgramPath(to_pipe.path())))),
            hex(out));
}

}  // namespace

namespace {

const char* const kRefreshShape =
    "\nIf this output change is meant, put the new values into the case's "
    "tree and out in ChainAndManyOffers of tests/e2e/identity_test.cc.";

struct ShapeCase {
  const char* name;
  std::string (*design)();
  bool compilable;
  uint64_t tree;
  uint64_t out;
};

// Shapes whose cost once grew with the square of their size: a deep
// inheritance chain and classes of many offers.  Written to a file and to
// a pipe, in both output profiles.
TEST(OutputIdentity, ChainAndManyOffers) {
  const ShapeCase cases[] = {
      {"chain", chain_design, false, 0x12d047f96e6c1fa7ull, 0x4207eef8c92d1747ull},
      {"chain, compilable", chain_design, true, 0x3379da589d340da3ull, 0xaeed7e47413ede9eull},
      {"offers", offers_design, false, 0x7006544c30dd0735ull, 0x692e0ba1ce0257c6ull},
      {"offers, compilable", offers_design, true, 0x82eb3b24fc042ee8ull, 0xeb786956edc50b01ull},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words{"shape"};
    if (c.compilable) words.push_back("--compilable");
    uint64_t hashes[2][2];
    for (int piped = 0; piped < 2; ++piped) {
      tarvo_test::ScratchDir dir;
      tarvo_test::WriteFile(dir.path() / "shape.jyn", c.design());
      tarvo_test::ChildResult run = piped ? tarvo_test::RunTarvo(dir.path(), words)
                                          : tarvo_test::RunTarvoLogged(dir.path(), words);
      ASSERT_EQ(run.exit_code(), 0) << tarvo_test::Tail(run.out, 3000);
      hashes[piped][0] = tree_hash(dir.path() / "xxfs/oo");
      hashes[piped][1] =
          text_hash(without_run_details(run.out, tarvo_test::ProgramPath(dir.path())));
    }
    EXPECT_EQ(hex(hashes[0][0]), hex(c.tree)) << kRefreshShape;
    EXPECT_EQ(hex(hashes[0][1]), hex(c.out)) << kRefreshShape;
    EXPECT_EQ(hex(hashes[1][0]), hex(hashes[0][0]));
    EXPECT_EQ(hex(hashes[1][1]), hex(hashes[0][1]));
  }
}

}  // namespace
