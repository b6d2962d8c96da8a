#include "rbuffer/rBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fault/fault_injection.h"
#include "platform/fs.h"
#include "safe_uts/safe_uts.h"
#include "support/child_process.h"
#include "support/console_capture.h"
#include "support/files.h"

namespace {

using tarvo_test::CaptureConsole;
using tarvo_test::InFolder;
using tarvo_test::PathExists;
using tarvo_test::RunInChild;
using tarvo_test::ScratchDir;
using tarvo_test::WriteFile;

const char kMarker[] = "\n-  ";


std::string Window(const rBuffer& b) { return std::string(b.z + b.a, b.e - b.a); }

// Entry traces of every search would bury the test output; a negative
// call_nr switches them off, as the tracing convention allows.
class RBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_call_nr_ = call_nr;
    call_nr = INT32_MIN / 2;
  }
  void TearDown() override {
    call_nr = saved_call_nr_;
    fs_fail_clear();
  }
  std::string Make(const std::string& name, const std::string& contents) {
    std::string path = dir_.file(name);
    WriteFile(path, contents);
    return path;
  }

  ScratchDir dir_;
  int32_t saved_call_nr_ = 0;
};

// ---------------------------------------------------------------- opening

struct OpenCase {
  const char* label;
  std::string contents;
  const char* prefix;
  std::string window;
};

class RBufferOpen : public RBufferTest,
                    public testing::WithParamInterface<OpenCase> {};

TEST_P(RBufferOpen, WindowHoldsPrefixAndTextEndingInALineEnd) {
  const OpenCase& c = GetParam();
  rBuffer b(Make("f.jyn", c.contents).c_str(), c.prefix);
  EXPECT_EQ(Window(b), c.window);
  EXPECT_EQ(b.a, 0);
  EXPECT_EQ(b.s, 0);
  EXPECT_EQ(b.ateof, 1);
  EXPECT_EQ(b.fd, -1);  // closed at its end
  EXPECT_EQ(b.z[b.e], 0);
  EXPECT_EQ(b.finds, 0);
  EXPECT_EQ(std::string(b.name()), dir_.file("f.jyn"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RBufferOpen,
    testing::Values(
        OpenCase{"LastLineWithoutLineEnd", "abc", nullptr, "abc\n"},
        OpenCase{"LastLineWithLineEnd", "abc\n", nullptr, "abc\n"},
        OpenCase{"EmptyWithoutPrefix", "", nullptr, "\n"},
        OpenCase{"EmptyWithPrefix", "", "\n", "\n"},
        OpenCase{"PrefixThenText", "title\n-  pack shop", "\n",
                 "\ntitle\n-  pack shop\n"},
        OpenCase{"CrLfReadsAsLf", "t\r\n-  pack a\r\n\r\n", "\n",
                 "\nt\n-  pack a\n\n"},
        OpenCase{"LoneCrStays", "a\rb", nullptr, "a\rb\n"}),
    [](const testing::TestParamInfo<OpenCase>& info) {
      return std::string(info.param.label);
    });

// Standard input read from a file for the life of the object.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& path) : saved_(dup(0)) {
    int in = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(in, 0);
    EXPECT_EQ(dup2(in, 0), 0);
    ::close(in);
  }
  ~StdinFrom() {
    dup2(saved_, 0);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST_F(RBufferTest, CrLfAcrossWindowsReadsLikeLf) {
  // The first block of the file ends between a CR and its LF (the prefix
  // takes one place of the window).
  const size_t cut = rBuffer::kMaxText - 2;
  std::string lf = "-  a" + std::string(cut - 4, 'x');
  std::string crlf = lf;
  for (int i = 0; i < 60000; i++) {
    std::string line = "-  line " + std::to_string(i);
    lf += "\n" + line;
    crlf += "\r\n" + line;
  }
  ASSERT_EQ(crlf[cut], '\r');
  std::string crlf_path = Make("crlf.jyn", crlf);
  rBuffer x(Make("lf.jyn", lf).c_str(), "\n");
  rBuffer y(crlf_path.c_str(), "\n");
  StdinFrom in(crlf_path);
  rBuffer w("stdin", "\n");
  int hits = 0;
  for (;; hits++) {
    char* p = x.find(1, kMarker);
    char* q = y.find(1, kMarker);
    char* r = w.find(1, kMarker);
    ASSERT_EQ(p == nullptr, q == nullptr);
    ASSERT_EQ(p == nullptr, r == nullptr);
    if (p == nullptr) break;
    ASSERT_EQ(x.origin() + x.a, y.origin() + y.a);
    ASSERT_EQ(x.origin() + x.a, w.origin() + w.a);
    ASSERT_EQ(std::string(p, 20), std::string(q, 20));
    ASSERT_EQ(std::string(p, 20), std::string(r, 20));
  }
  EXPECT_EQ(hits, 60000);
}

TEST_F(RBufferTest, NullPathRaises) {
  EXPECT_THROW(rBuffer b(nullptr), char*);
  rBuffer b(Make("f", "x\n").c_str());
  EXPECT_THROW(b.open(nullptr, "\n"), char*);
}

TEST_F(RBufferTest, NoPlainFileEndsTheProgram) {
  for (std::string path : {dir_.file("missing.jyn"), dir_.path().string()}) {
    auto r = RunInChild([&] { rBuffer b(path.c_str(), "\n"); });
    EXPECT_EQ(r.exit_code(), 1) << path;
    EXPECT_NE(r.out.find("\nError: not a file: " + path + "\n"),
              std::string::npos)
        << r.out;
  }
}

TEST_F(RBufferTest, StdinIsReadAndNeverClosed) {
  StdinFrom in(Make("input", "line one\r\nline two"));
  {
    rBuffer b("stdin", "\n");
    EXPECT_EQ(Window(b), "\nline one\nline two\n");
    EXPECT_EQ(b.fd, 0);
    EXPECT_EQ(b.ateof, 1);
    EXPECT_STREQ(b.name(), "stdin");
  }
  EXPECT_NE(fcntl(0, F_GETFD), -1);  // still open after destruction
}

TEST_F(RBufferTest, RmFilesAreConsumedOthersKept) {
  InFolder here(dir_.path());
  ASSERT_TRUE(here.entered());
  WriteFile("rm_list", "a\nb\n");
  WriteFile("list", "a\nb\n");
  WriteFile("x_rm_list", "a\n");
  { rBuffer b("rm_list"); EXPECT_EQ(Window(b), "a\nb\n"); }
  { rBuffer b("list"); }
  { rBuffer b("x_rm_list"); }
  EXPECT_FALSE(PathExists("rm_list"));
  EXPECT_TRUE(PathExists("list"));
  EXPECT_TRUE(PathExists("x_rm_list"));

  // A long scratch file goes only once its end has been read.
  WriteFile("rm_long", std::string(rBuffer::kMaxText * 2, 'x') + kMarker + "y\n");
  rBuffer b("rm_long");
  EXPECT_EQ(b.ateof, 0);
  EXPECT_TRUE(PathExists("rm_long"));
  ASSERT_NE(b.find(0, kMarker), nullptr);
  EXPECT_EQ(b.ateof, 1);
  EXPECT_FALSE(PathExists("rm_long"));
}

// A file the caller keeps is never consumed, whatever its name, and is
// measured on the descriptor it was opened with: the name may mean
// another file, or none, by the time it is asked.
TEST_F(RBufferTest, KeptFileIsMeasuredWhenOpened) {
  InFolder here(dir_.path());
  ASSERT_TRUE(here.entered());
  WriteFile("rm_design", "a\r\nb\n");
  {
    rBuffer b("rm_design", "\n", rBuffer::kKeepFile);
    EXPECT_EQ(b.ateof, 1);
    EXPECT_EQ(b.opened_size(), 5);  // the bytes on disk, before CR LF is read as LF
    EXPECT_EQ(Window(b), "\na\nb\n");
  }
  EXPECT_TRUE(PathExists("rm_design"));
  // Long enough to need more reads: measured before the name goes away.
  WriteFile("long", std::string(rBuffer::kMaxText * 2, 'x'));
  rBuffer b("long", nullptr, rBuffer::kKeepFile);
  ASSERT_EQ(std::remove("long"), 0);
  EXPECT_EQ(b.opened_size(), 2 * rBuffer::kMaxText);
  EXPECT_EQ(b.ateof, 0);
  b.a = b.s = b.e;  // all consumed: the rest comes from the same opening
  b.refill(-1);
  EXPECT_EQ(b.e - b.a, rBuffer::kMaxText + 1);  // and the line end appended at the end
  EXPECT_EQ(b.ateof, 1);
}

// The end of the file is seen by the read that reaches it, also when that
// read fills the window exactly: the file is closed (an rm_ file deleted)
// at once, and a text that ends with a line end gets no second one.
TEST_F(RBufferTest, EndIsSeenByTheReadThatReachesIt) {
  InFolder here(dir_.path());
  ASSERT_TRUE(here.entered());
  const int32_t W = rBuffer::kMaxText;
  for (int32_t total : {W - 1, W, W + 1, 2 * W}) {
    for (const char* prefix : {(const char*)nullptr, "\n"}) {
      for (char last : {'\n', 'x'}) {
        int32_t prefix_len = prefix != nullptr ? 1 : 0;
        std::string contents;
        contents.reserve(total);
        while (static_cast<int32_t>(contents.size()) < total - prefix_len - 1) {
          contents += (contents.size() % 100 == 99) ? '\n' : 'a';
        }
        contents += last;
        SCOPED_TRACE(std::to_string(total) + (prefix ? " with prefix" : "") +
                     (last == '\n' ? " ending with a line end" : ""));
        WriteFile("rm_f", contents);
        // Every read but the last fills the window from index 0.
        const int reads = (total + W - 1) / W;
        rBuffer b("rm_f", prefix);
        std::string text;
        for (int read = 1;; read++) {
          bool last_read = read == reads;
          EXPECT_EQ(b.ateof, last_read ? 1 : 0) << read;
          if (b.ateof != 0 && !last_read) break;
          EXPECT_EQ(b.fd > 0, !last_read) << read;
          EXPECT_EQ(PathExists("rm_f"), !last_read) << read;
          text.append(b.z + b.a, b.e - b.a);
          if (last_read) break;
          b.a = b.s = b.e;
          b.refill(rBuffer::kWish);
        }
        std::string expected = (prefix ? std::string(prefix) : "") + contents;
        if (last != '\n') expected += '\n';
        EXPECT_EQ(text.size(), expected.size());
        EXPECT_TRUE(text == expected);
        EXPECT_EQ(b.z[b.e], 0);
      }
    }
  }
}

TEST_F(RBufferTest, ReopeningReusesTheWindow) {
  std::string big(rBuffer::kMaxText + 5000, 'b');
  rBuffer b(Make("big", big).c_str());
  EXPECT_EQ(b.ateof, 0);
  EXPECT_GT(b.fd, 0);
  ASSERT_NE(b.find(0, "b"), nullptr);
  EXPECT_EQ(b.finds, 1);
  char* window = b.z;
  b.open(Make("small", "small").c_str(), "\n");
  EXPECT_EQ(b.z, window);
  EXPECT_EQ(b.finds, 0);
  EXPECT_EQ(Window(b), "\nsmall\n");
  EXPECT_EQ(b.fd, -1);
}

TEST_F(RBufferTest, OpenFailureReportsOnlyForShortNames) {
  InFolder here(dir_.path());
  ASSERT_TRUE(here.entered());
  struct Case {
    const char* name;
    bool reported;
    bool file_dump;
  };
  for (Case c : {Case{"a.jyn", true, false}, Case{"sub/ab.txt", true, false},
                 Case{"designfile.jyn", false, false},
                 Case{"a.json", false, true}}) {
    if (strchr(c.name, '/') != nullptr) mkdir("sub", 0777);
    WriteFile(c.name, "x\n");
    fs_fail_nth(kFsOpen, 1, EACCES);
    std::string out = CaptureConsole([&] { EXPECT_THROW(rBuffer b(c.name), char*); });
    fs_fail_clear();
    EXPECT_EQ(out.find(std::string("\nERROR: error: cannot open ") + c.name +
                       "\n") != std::string::npos,
              c.reported)
        << c.name << out;
    EXPECT_EQ(out.find("\nfile = [") != std::string::npos, c.file_dump)
        << c.name << out;
  }
}

TEST_F(RBufferTest, ReadErrorRaises) {
  std::string path = Make("f", "text\n");
  fs_fail_nth(kFsRead, 1, EIO);
  EXPECT_THROW(rBuffer b(path.c_str()), char*);
}

TEST_F(RBufferTest, OpeningsAreCountedAndShown) {
  std::string path = Make("f", "text\n");
  int saved_flag = show_commands_flag;
  show_commands_flag = 1;
  safe_ut.rbuffer_openings = 8;
  std::string out = CaptureConsole([&] {
    rBuffer b(path.c_str());
    b.open(path.c_str());
  });
  show_commands_flag = saved_flag;
  EXPECT_EQ(safe_ut.rbuffer_openings, 10);
  // The tenth opening shows its point before the second line.
  EXPECT_EQ(out.rfind("\nopen rB " + path, 0), 0u) << out;
  EXPECT_NE(out.find(".\nopen rB " + path), std::string::npos) << out;
  EXPECT_EQ(out.find('.'), out.find(".\nopen rB "));
}

// ---------------------------------------------------------------- refill

// A file longer than the window, no prefix: the first window holds exactly
// kMaxText characters.
class RBufferLong : public RBufferTest {
 protected:
  void SetUp() override {
    RBufferTest::SetUp();
    text_.reserve(3 * rBuffer::kMaxText);
    for (int i = 0; static_cast<int>(text_.size()) < 3 * rBuffer::kMaxText; i++) {
      text_ += "line " + std::to_string(i) + "\n";
    }
    path_ = Make("long.txt", text_);
  }
  std::string text_;
  std::string path_;
};

TEST_F(RBufferLong, RefillDropsPassedTextAndKeepsALookBehind) {
  rBuffer b(path_.c_str());
  EXPECT_EQ(b.e, rBuffer::kMaxText);
  EXPECT_EQ(b.ateof, 0);
  // Enough in the window already: nothing happens.
  b.a = b.s = 100;
  EXPECT_EQ(b.refill(1000), b.z + 100);
  EXPECT_EQ(b.origin(), 0);
  b.a = b.s = 150000;
  // The wish -1 asks for kWish characters: 34320 are there, which is more
  // than the 27120 still missing, so nothing is read.
  EXPECT_EQ(b.refill(-1), b.z + 150000);
  char* p = b.refill(rBuffer::kWish);
  EXPECT_EQ(p, b.z);
  EXPECT_EQ(b.a, 0);
  EXPECT_EQ(b.s, 0);
  EXPECT_EQ(b.origin(), 150000);
  EXPECT_EQ(b.e, rBuffer::kMaxText);
  EXPECT_TRUE(std::string(b.z - 1000, b.e + 1000) ==
              text_.substr(150000 - 1000, b.e + 1000));
  EXPECT_EQ(b.z[b.e], 0);
  // The end text follows; its line end stops scanners behind the text.
  EXPECT_EQ(std::string(b.z + b.e + 1), "\n EOF = {[(.)]}/\\-_' \" ");
}

TEST_F(RBufferLong, AdvanceConsumesAndWritesThePassedText) {
  rBuffer b(path_.c_str());
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  b.s = 1000;
  char* at = b.advance(out);
  EXPECT_EQ(at, b.z + b.a);
  EXPECT_EQ(b.origin() + b.a, 1000);
  while (!b.ateof) {
    b.s = b.e;
    b.advance(out);
  }
  b.s = b.e;
  b.advance(out);
  EXPECT_EQ(b.a, b.e);
  fflush(out);
  rewind(out);
  std::string written(text_.size() + 10, 0);
  written.resize(fread(written.data(), 1, written.size(), out));
  fclose(out);
  EXPECT_TRUE(written == text_);
  b.s = b.a - 1;
  EXPECT_THROW(b.advance(), char*);
}

TEST_F(RBufferLong, FullWindowThatCannotDropRaises) {
  rBuffer b(path_.c_str());
  std::string out = CaptureConsole(
      [&] { EXPECT_THROW(b.refill(rBuffer::kMaxText + 10), char*); });
  EXPECT_NE(out.find("\n\nrB at "), std::string::npos);
}

TEST_F(RBufferLong, InconsistentPositionsRaise) {
  rBuffer b(path_.c_str());
  b.a = -200;
  b.s = 0;
  std::string out = CaptureConsole(
      [&] { EXPECT_THROW(b.refill(2 * rBuffer::kMaxText), char*); });
  EXPECT_NE(out.find("\nERROR: a,s,e,f = -200, 0, 184320, " + path_ + "\n"),
            std::string::npos)
      << out;
}

TEST_F(RBufferTest, ConversionOfUmlautsOnlyWhenAskedFor) {
  std::string head(rBuffer::kMaxText, 'x');
  std::string tail = "\x81\x84\x8e\x94\x99\x9a\xe4\x80\n";
  std::string path = Make("cp437", head + tail);
  for (bool on : {false, true}) {
    rBuffer b(path.c_str());
    b.set_conversion(on);
    b.a = b.s = 180000;
    b.refill(-1);
    EXPECT_EQ(std::string(b.z + rBuffer::kMaxText - 180000),
              on ? "\xfc\xe4\xc4\xf6\xd6\xdc\xe4\x80\n" : tail);
    // Each opening clears the flag.
    b.open(path.c_str());
    EXPECT_FALSE(b.conversion());
  }
}

// ---------------------------------------------------------------- find

TEST_F(RBufferTest, MarkersAcrossRefillsAreFoundAtTheirTrueOffsets) {
  // Markers followed by their own offset in the file; one straddles the end
  // of the first window (the prefix takes one place of it), others lie
  // where later refills happen to end.
  std::vector<long> offsets = {0, 30, 4000, rBuffer::kMaxText - 3,
                               rBuffer::kMaxText + 20};
  for (long o = 200000; o < 700000; o += 7919) offsets.push_back(o);
  std::string text(720000, 'x');
  for (long i = 50; i < 720000; i += 97) text[i] = '\n';
  for (long o : offsets) {
    std::string m = std::string(kMarker) + "@" + std::to_string(o) + ";";
    text.replace(o, m.size(), m);
  }
  rBuffer b(Make("m.jyn", text).c_str(), "\n");
  size_t k = 0;
  for (char* p = b.find(1, kMarker); p != nullptr; p = b.find(1, kMarker)) {
    ASSERT_LT(k, offsets.size());
    std::string want = std::string(kMarker) + "@" + std::to_string(offsets[k]) + ";";
    EXPECT_EQ(std::string(p, want.size()), want);
    EXPECT_EQ(b.origin() + b.a, offsets[k] + 1);
    EXPECT_EQ(p, b.z + b.a);
    EXPECT_TRUE(b.ateof || b.e - b.a >= rBuffer::kAfterHit);
    k++;
  }
  EXPECT_EQ(k, offsets.size());
  EXPECT_EQ(b.finds, static_cast<int>(offsets.size()) + 1);  // the last: null
  EXPECT_EQ(b.ateof, 1);
}

TEST_F(RBufferTest, SkipOnePassesOverAHitAtA) {
  rBuffer b(Make("f", "\nAB\nAB\nAB").c_str());
  EXPECT_EQ(b.find(0, "\nAB"), b.z);
  EXPECT_EQ(b.a, 0);
  EXPECT_EQ(b.find(1, "\nAB"), b.z + 3);
  EXPECT_EQ(b.s, 3);
  EXPECT_EQ(b.find(1, "\nAB"), b.z + 6);
  EXPECT_EQ(b.find(1, "\nAB"), nullptr);
}

struct EndCase {
  const char* label;
  const char* pattern;
  int32_t skip;
  int32_t found_at;  // -1: not found
};

class RBufferEnd : public RBufferTest,
                   public testing::WithParamInterface<EndCase> {};

TEST_P(RBufferEnd, AHitNeedsOneCharacterBehindIt) {
  rBuffer b(Make("f", "abc\nEND").c_str());  // reads as "abc\nEND\n"
  char* p = b.find(GetParam().skip, GetParam().pattern);
  if (GetParam().found_at < 0) {
    EXPECT_EQ(p, nullptr);
  } else {
    EXPECT_EQ(p, b.z + GetParam().found_at);
    EXPECT_EQ(b.a, GetParam().found_at);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RBufferEnd,
                         testing::Values(EndCase{"LastLineWithItsLineEnd", "END\n", 0, -1},
                                         EndCase{"LastLetterWithTheLineEnd", "D\n", 0, -1},
                                         EndCase{"LastLineEndAfterASkip", "\n", 4, -1},
                                         EndCase{"LastLineWithoutLineEnd", "END", 0, 4},
                                         EndCase{"FirstLineEnd", "\n", 0, 3},
                                         EndCase{"TextBeforeTheLastLineEnd", "ND", 0, 5},
                                         EndCase{"WholeWindow", "abc\nEND\n", 0, -1},
                                         EndCase{"WholeWindowLessItsLineEnd", "abc\nEND", 0, 0}),
                         [](const testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(RBufferTest, NullAtTheEndAndTheLoopGuard) {
  rBuffer b(Make("f", "abc\ndef\n").c_str());
  // Absent: everything was consumed, a stands at the end.
  EXPECT_EQ(b.find(1, "zz"), nullptr);
  EXPECT_EQ(b.a, b.e);
  // From then on every search answers null at once, without the guard.
  for (int i = 0; i < 20; i++) EXPECT_EQ(b.find(0, "zz"), nullptr);
  EXPECT_EQ(b.finds, 1);

  // Too close to the end for the pattern: `a` stays, and a caller that
  // never moves it trips the guard on the tenth search.
  b.open(Make("g", "abcdef\n").c_str());
  b.a = 5;
  for (int i = 0; i < 9; i++) {
    ASSERT_EQ(b.find(0, "zzz"), nullptr);
    ASSERT_EQ(b.a, 5);
  }
  std::string out =
      CaptureConsole([&] { EXPECT_THROW(b.find(0, "zzz"), char*); });
  EXPECT_NE(out.find("System: error: Infinite loop: rBuffer, line "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(": ateof = 1, suche [zzz]\nf = " + dir_.file("g")),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nz[a..] = [f\n"), std::string::npos) << out;
}

TEST_F(RBufferTest, TenthSearchFromTheSamePositionRaises) {
  rBuffer b(Make("f", "xx\n").c_str());
  for (int i = 0; i < 9; i++) ASSERT_EQ(b.find(0, "x"), b.z);
  EXPECT_THROW(b.find(0, "x"), char*);
  // Moving on resets the count.
  b.open(Make("g", "xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n").c_str());
  for (int i = 0; i < 25; i++) ASSERT_EQ(b.find(1, "x"), b.z + i + 1);
}

TEST_F(RBufferTest, RefusesPatternsThatCannotAdvance) {
  rBuffer b(Make("f", "abc\n").c_str());
  EXPECT_THROW(b.find(0, ""), char*);
  EXPECT_THROW(b.find(0, nullptr), char*);
  EXPECT_THROW(b.find(-1, "a"), char*);
}

TEST_F(RBufferTest, FindWritesThePassedTextOnce) {
  std::string text;
  for (int i = 0; i < 40000; i++) {
    text += (i % 7 == 0 ? "-  entry " : "   text ") + std::to_string(i) + "\n";
  }
  for (const char* prefix : {"\n", static_cast<const char*>(nullptr)}) {
    rBuffer b(Make("f", text).c_str(), prefix);
    FILE* out = tmpfile();
    int hits = 0;
    while (b.find(1, kMarker, out) != nullptr) hits++;
    // The entry on the first line is never found, with or without the
    // line end in front of it: skip 1 passes over it.
    EXPECT_EQ(hits, 40000 / 7);
    fflush(out);
    rewind(out);
    std::string written(text.size() + 10, 0);
    written.resize(fread(written.data(), 1, written.size(), out));
    fclose(out);
    EXPECT_TRUE(written == (prefix != nullptr ? prefix : "") + text);
  }
}

// Random texts and patterns, several windows long: every answer of `find`
// is checked against std::string_view::find on the whole text.
TEST_F(RBufferTest, PropertyFindAgreesWithStringViewFind) {
  unsigned long long state = 20261216;
  auto next = [&](unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % bound);
  };
  const char alphabet[] = "ab\n-c ";
  for (int round = 0; round < 24; round++) {
    unsigned letters = 2 + next(5);
    size_t size = round % 3 == 0 ? next(3000) : 150000 + next(450000);
    std::string text(size, 0);
    for (char& c : text) c = alphabet[next(letters)];
    std::string pattern(1 + next(8), 0);
    for (char& c : pattern) c = alphabet[next(letters)];
    const char* prefix = round % 2 ? "\n" : nullptr;

    std::string full = (prefix ? prefix : "") + text;
    if (full.empty() || full.back() != '\n') full += '\n';
    std::string_view sv(full);

    rBuffer b(Make("r" + std::to_string(round), text).c_str(), prefix);
    int64_t pos = 0;
    for (int step = 0;; step++) {
      // Like the notation reader, move `a` on by itself now and then.
      if (next(4) == 0) {
        b.a += static_cast<int32_t>(std::min<int64_t>(next(40), b.e - b.a));
        pos = b.origin() + b.a;
      }
      int32_t skip = next(3);
      size_t want = sv.find(pattern, pos + skip);
      if (want != std::string_view::npos && want + pattern.size() >= sv.size()) {
        want = std::string_view::npos;  // ends at the very end of the text
      }
      char* p = b.find(skip, pattern.c_str());
      if (want == std::string_view::npos) {
        ASSERT_EQ(p, nullptr) << "round " << round << " step " << step;
        break;
      }
      ASSERT_NE(p, nullptr) << "round " << round << " step " << step;
      ASSERT_EQ(b.origin() + b.a, static_cast<int64_t>(want))
          << "round " << round << " step " << step;
      ASSERT_EQ(std::string_view(p, pattern.size()), pattern);
      pos = want;
      // The guard would stop a walk that never moves; skip 0 repeats.
      if (skip == 0) {
        b.a++;
        pos++;
      }
    }
  }
}

// ---------------------------------------------------------------- dump

TEST_F(RBufferTest, DumpShowsThePositions) {
  rBuffer b(Make("f", "0123456789abcdefghij\n").c_str());
  b.a = 2;
  b.s = 6;
  std::string out = CaptureConsole([&] { exut.show_object("cap", &b); });
  EXPECT_EQ(out.rfind("\ncap - Instanz der Klasse 'rBuffer': \n\n", 0), 0u);
  EXPECT_NE(out.find("rB at "), std::string::npos);
  EXPECT_NE(out.find(": a,s,e,eof = ( 2, 6, 21, 1 ) of file( " + dir_.file("f") +
                     " )\na:("),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nrB_from-4 = ["), std::string::npos);
  // A young window has no passed text: the view starts at index 0.
  EXPECT_NE(out.find("\nrB_from-4 = [0123456789abcdefghij\n]\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nanz = 24"), std::string::npos) << out;
  EXPECT_NE(out.find(" )\ns:("), std::string::npos);
  EXPECT_NE(out.find("\nanz = 10"), std::string::npos);

  b.s = 2;
  out = CaptureConsole([&] { b.trace("c2", stdout); });
  EXPECT_EQ(out.find(" )\ns:("), std::string::npos);
  EXPECT_NE(out.find("\nanz = 'P' = 80"), std::string::npos) << out;
}


// ---------------------------------------------------------------- whole file

// The whole file stays in the window: each block behind the first is read
// by one refill (as many as a sliding window consumed whole would need),
// and nothing is dropped.
TEST_F(RBufferLong, WholeFileIsHeldWholeAndEachBlockIsARefill) {
  call_nr = 0;
  std::string out;
  {
    std::string window;
    out = CaptureConsole([&] {
      rBuffer b(path_.c_str(), "\n", rBuffer::kKeepFile, rBuffer::kWholeFile);
      window = Window(b);
      EXPECT_EQ(b.ateof, 1);
      EXPECT_EQ(b.origin(), 0);
      EXPECT_EQ(b.z[b.e], 0);
    });
    EXPECT_TRUE(window == "\n" + text_);
  }
  size_t refills = 0;
  for (size_t at = out.find("\n-> rBuffer.refill"); at != std::string::npos;
       at = out.find("\n-> rBuffer.refill", at + 1)) {
    ++refills;
  }
  // The first block holds the prefix and kMaxText - 1 characters of the file.
  const size_t rest = text_.size() - (rBuffer::kMaxText - 1);
  EXPECT_EQ(refills, (rest + rBuffer::kMaxText - 1) / rBuffer::kMaxText) << out;
  EXPECT_LT(out.find("\nLine "), out.find("\n-> rBuffer.refill"));  // after opening
}

// Hits point into the one text and stay valid; the search that finds no more
// leaves its stop mark, the pattern's first character, behind the text.
TEST_F(RBufferLong, WholeFileSearchesLeaveTheTextInPlace) {
  rBuffer b(path_.c_str(), "\n", rBuffer::kKeepFile, rBuffer::kWholeFile);
  const std::string text = "\n" + text_;
  const char* pattern = "\nline 7";
  std::vector<char*> hits;
  for (char* p = b.find(1, pattern); p != nullptr; p = b.find(1, pattern)) hits.push_back(p);
  size_t k = 0;
  for (size_t at = text.find(pattern, 1); at != std::string::npos && k < hits.size();
       at = text.find(pattern, at + 1), ++k) {
    ASSERT_EQ(hits[k], b.z + at);
  }
  EXPECT_EQ(k, hits.size());
  EXPECT_GT(k, 1000u);
  EXPECT_EQ(std::string(hits[0], 8), "\nline 7\n");
  EXPECT_EQ(b.z[b.e], '\n');
  EXPECT_EQ(b.z[b.e + 1], 0);
  EXPECT_EQ(b.z[b.e - 1], '\n');  // the text's own last line end
}

// A caller's stop mark of two characters: a search afterwards puts its own
// mark over the first only, and a zero byte stays behind both.
TEST_F(RBufferLong, CallersStopMarkKeepsItsTailBehindTheSearchesMark) {
  rBuffer b(path_.c_str(), "\n", rBuffer::kKeepFile, rBuffer::kWholeFile);
  b.put_stop_mark("}\n");
  EXPECT_EQ(std::string(b.z + b.e, 3), std::string("}\n\0", 3));
  b.find(1, "\nline 7");
  EXPECT_EQ(std::string(b.z + b.e, 3), std::string("\n\n\0", 3));
  while (b.find(1, "\nline 7") != nullptr) {
  }
  EXPECT_EQ(std::string(b.z + b.e, 3), std::string("\n\n\0", 3));
  EXPECT_THROW(b.put_stop_mark("longer than a mark"), char*);
}

// Standard input is not measured: the window grows as the text comes.
TEST_F(RBufferTest, WholeFileFromStdinGrowsItsWindow) {
  std::string text;
  for (int i = 0; text.size() < 5 * static_cast<size_t>(rBuffer::kMaxText) / 2; i++) {
    text += "-  row " + std::to_string(i) + "\n";
  }
  StdinFrom in(Make("input", text));
  rBuffer b("stdin", "\n", rBuffer::kKeepFile, rBuffer::kWholeFile);
  EXPECT_TRUE(Window(b) == "\n" + text);
  EXPECT_EQ(b.ateof, 1);
  EXPECT_EQ(b.z[b.e], 0);
}

// Memory of passed text goes back; the look-behind and the text from the
// position on stay as they were.
TEST_F(RBufferTest, ReleasingPassedTextKeepsTheRest) {
  std::string text;
  while (text.size() < (20u << 20)) text += "-  row " + std::to_string(text.size()) + "\n";
  rBuffer b(Make("big", text).c_str(), "\n", rBuffer::kKeepFile, rBuffer::kWholeFile);
  const int32_t at = b.e - 5000;
  b.release_before(at);
  b.release_before(at);  // again: nothing more to give
  const size_t from = static_cast<size_t>(at - rBuffer::kLookBehind);
  EXPECT_TRUE(std::string(b.z + from, b.e - from) == ("\n" + text).substr(from));
  b.a = at;
  EXPECT_EQ(b.find(1, "\n-  row "), b.z + at + (("\n" + text).find("\n-  row ", at + 1) - at));
  // A sliding window gives nothing back.
  rBuffer c(dir_.file("big").c_str(), "\n");
  c.release_before(c.e);
  EXPECT_EQ(std::string(c.z, 8), "\n-  row ");
}

}  // namespace
