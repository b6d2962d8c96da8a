// Guarded files: kinds, opening, closing, lengths, records, line ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <vector>

#include "platform/fs.h"
#include "platform/host.h"
#include "safe_fixture.h"

using FilesTest = SafeUtTest;

// The table pins one kind letter per path. The empty path and a lone backslash count as a folder,
// and a trailing separator of either kind is accepted. A name that starts with a space or a colon,
// or that runs below a plain file, is reported as absent ('n') rather than raising.
TEST_F(FilesTest, IsAKindsOfPaths) {
  ASSERT_EQ(mkdir("sub", 0777), 0);
  Write("file.txt", "x");
  struct Case {
    const char* path;
    char kind;
  } cases[] = {
      {"", 'd'},          {"\\", 'd'},         {"sub/", 'd'},      {"sub\\", 'd'},
      {"sub", 'd'},       {"file.txt", 'f'},   {"sub/../file.txt", 'f'},
      {"missing", 'n'},   {"missing/deeper", 'n'}, {"file.txt/below", 'n'},
      {" sub", 'n'},      {":sub", 'n'},
  };
  for (const Case& c : cases) {
    // errno is cleared before each case so that the check after it shows the call leaves no error
    // number behind, even when it answers 'n' for a missing path.
    errno = 0;
    EXPECT_EQ(safe_ut.ok_is_a(c.path), c.kind) << "path [" << c.path << "]";
    EXPECT_EQ(errno, 0) << "path [" << c.path << "]";
  }
}

TEST_F(FilesTest, IsARaisesWhenStatusCannotBeHadAndShowsTheAcl) {
  // A loop of links cannot be examined for another reason than absence.
  ASSERT_EQ(symlink("loop_b", "loop_a"), 0);
  ASSERT_EQ(symlink("loop_a", "loop_b"), 0);
  // stat on a loop of links fails with a loop error, not "not found", so ok_is_a raises. It prints
  // the ACL of the path and the failed stat before raising.
  EXPECT_THROW(safe_ut.ok_is_a("loop_a"), char*);
  std::string out = Take();
  EXPECT_NE(out.find("\nACL at loop_a:\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stat( loop_a ) does not return a result (errno"), std::string::npos);
  // ... except for a ".pdf", which counts as a file.
  ASSERT_EQ(symlink("loop_a", "doc.pdf"), 0);
  // The same loop reached through a name ending in ".pdf" is answered with 'f' without raising,
  // and errno stays 0.
  EXPECT_EQ(safe_ut.ok_is_a("doc.pdf"), 'f');
  EXPECT_EQ(errno, 0);
}

TEST_F(FilesTest, ExistsEmptyMissingAndPresent) {
  Write("a", "");
  // An empty path counts as existing, a missing one gives 0 without setting errno, and only a null
  // pointer raises.
  EXPECT_EQ(safe_ut.ok_exists(""), 1);
  EXPECT_EQ(safe_ut.ok_exists("a"), 1);
  errno = 0;
  EXPECT_EQ(safe_ut.ok_exists("nope"), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_THROW(safe_ut.ok_exists(nullptr), char*);
}

TEST_F(FilesTest, FopenOfFolderAndOfWildcardRaiseWithUserMessages) {
  ASSERT_EQ(mkdir("sub", 0777), 0);
  // A folder and a name with a wildcard are refused with "User:" lines, so the fault is put on the
  // input. An empty name or a null mode also raises.
  EXPECT_THROW(safe_ut.ok_fopen("sub", "r"), char*);
  EXPECT_NE(Take().find("User: Cannot open dir sub as a file."), std::string::npos);
  EXPECT_THROW(safe_ut.ok_fopen("no*where", "r"), char*);
  EXPECT_NE(Take().find("User: Not a path: no*where"), std::string::npos);
  EXPECT_THROW(safe_ut.ok_fopen("", "r"), char*);
  EXPECT_THROW(safe_ut.ok_fopen("a", nullptr), char*);
}

TEST_F(FilesTest, FopenOfMissingFileShowsAclAndFolder) {
  // When a folder of the path is missing, the output holds an ACL block with both its opening and
  // closing lines, then the failed fopen with errno 2.
  EXPECT_THROW(safe_ut.ok_fopen("missing/x.txt", "r"), char*);
  std::string out = Take();
  EXPECT_NE(out.find("\nACL at missing/x.txt:\n"), std::string::npos) << out;
  EXPECT_NE(out.find("end of ACL at missing/x.txt"), std::string::npos);
  EXPECT_NE(out.find("User: f = (nil): cannot fopen r missing/x.txt (errno = 2)"),
            std::string::npos)
      << out;
}

TEST_F(FilesTest, CreatePathMakesFoldersAndRewritesSeparators) {
  char path[] = "a\\b/c.txt";
  // ok_create_path writes into the caller's buffer, which is why the path is a writable array.
  // Here the backslash becomes a slash before the folders a and a/b are made.
  FILE* f = safe_ut.ok_create_path(path);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(path, "a/b/c.txt");
  safe_ut.ok_fwrite(f, "hello", 5);
  safe_ut.ok_fclose(f, __FILE__, __LINE__);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(Read("a/b/c.txt"), "hello");
  for (const char* bad : {"a/", "a:", ""}) {
    char copy[16];
    // Each bad name is copied into a writable buffer because the call may rewrite it in place. A
    // trailing separator, a colon and an empty name all raise.
    strcpy(copy, bad);
    EXPECT_THROW(safe_ut.ok_create_path(copy), char*) << bad;
  }
}

TEST_F(FilesTest, NewFileRefusesSuspiciousNames) {
  // A name holding the text "(null)" is refused, and so is one of 501 characters.
  EXPECT_THROW(safe_ut.ok_new_file("x(null)y"), char*);
  EXPECT_THROW(safe_ut.ok_new_file(std::string(501, 'a').c_str()), char*);
  // With the flag set, ok_new_file also prints the descriptor number of the stream it opened.
  show_commands_flag = 1;
  FILE* f = safe_ut.ok_new_file("n.txt");
  EXPECT_NE(Take().find("\nfileno = "), std::string::npos);
  safe_ut.ok_fclose(f, __FILE__, __LINE__);
}

// What ok_new_file refuses is refused by the name check alone, before any
// file is made; the expansion counts.
TEST_F(FilesTest, FileNameCheckRefusesWhatNewFileWould) {
  // "%TARVOLONGVALUE%/" plus 30 characters is only 47 characters as written. Expanded it becomes
  // 480 + 1 + 30 = 511, which is over the limit, so the length is judged after expansion.
  setenv("TARVOLONGVALUE", std::string(480, 'v').c_str(), 1);
  for (std::string name : {std::string("x(null)y"), std::string(500, 'a'),
                           std::string("%TARVOLONGVALUE%/") + std::string(30, 'b')}) {
    EXPECT_THROW(safe_ut.check_file_name(name.c_str()), char*) << name;
    EXPECT_THROW(safe_ut.ok_new_file(name.c_str()), char*) << name;
  }
  unsetenv("TARVOLONGVALUE");
  EXPECT_THROW(safe_ut.check_file_name(""), char*);
  // 499 characters pass the check while 500 are refused (see the loop above), so 499 is the
  // longest accepted name.
  safe_ut.check_file_name(std::string(499, 'a').c_str());
  std::vector<std::string> names;
  fs_list(".", &names);
  // The folder is still empty, so neither the check nor the refused ok_new_file calls left a file
  // behind.
  EXPECT_TRUE(names.empty());
}

TEST_F(FilesTest, RegularFilesAmongKinds) {
  Write("f", "x");
  ASSERT_EQ(symlink("f", "link"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  ASSERT_EQ(mkdir("sub", 0777), 0);
  // A link to a regular file counts as regular, and so does a path that passes through "..". A
  // dangling link, a FIFO, a folder, a missing path and a device do not.
  const std::pair<const char*, bool> cases[] = {
      {"f", true},         {"link", true},       {"dangling", false}, {"fifo", false},
      {"sub", false},      {"missing", false},   {"/dev/zero", false}, {"sub/../f", true},
  };
  for (const auto& [path, regular] : cases) {
    errno = 0;
    EXPECT_EQ(safe_ut.ok_is_regular(path), regular) << path;
    EXPECT_EQ(errno, 0) << path;
  }
}

// A FIFO without a writer: an open that waited would hang this test.
TEST_F(FilesTest, ReadingOpensNeverWaitForAFifo) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  errno = 0;
  // Mode 'R' gives -1 for the FIFO at once and leaves errno 0. The raising mode 'r' refuses both
  // the FIFO and the device, so neither open reaches a blocking read.
  EXPECT_EQ(safe_ut.ok_open("fifo", 'R', 't'), -1);
  EXPECT_EQ(errno, 0);
  EXPECT_THROW(safe_ut.ok_open("fifo", 'r', 'B'), char*);
  EXPECT_THROW(safe_ut.ok_open("/dev/zero", 'r', 'B'), char*);
}

TEST_F(FilesTest, FcloseOfNullRaisesNamingThePlace) {
  FILE* f = nullptr;
  // Even a null stream is reported with the caller's file and line, which are passed in place of
  // __FILE__ and __LINE__.
  EXPECT_THROW(safe_ut.ok_fclose(f, "caller.cc", 77), char*);
  EXPECT_NE(Take().find("System: cannot close file (nil) in line 77 of caller.cc"),
            std::string::npos);
}

TEST_F(FilesTest, OpenModes) {
  errno = 0;
  EXPECT_EQ(safe_ut.ok_open("missing", 'R', 'B'), -1);
  EXPECT_EQ(errno, 0);
  // The raising form prints the working folder and then the open with its three arguments, so the
  // relative name can be placed.
  EXPECT_THROW(safe_ut.ok_open("missing", 'r', 'B'), char*);
  std::string out = Take();
  EXPECT_NE(out.find("System: currWorkDir = "), std::string::npos);
  EXPECT_NE(out.find("cannot open( missing, r, B )"), std::string::npos) << out;

  Write("f", "abc");
  // An unknown mode letter or an unknown kind letter raises, even though the file exists.
  EXPECT_THROW(safe_ut.ok_open("f", 'x', 'B'), char*);
  EXPECT_THROW(safe_ut.ok_open("f", 'r', 'q'), char*);
  ASSERT_EQ(mkdir("sub", 0777), 0);
  EXPECT_THROW(safe_ut.ok_open("sub", 'r', 'B'), char*);
  EXPECT_NE(Take().find("System: Cannot open dir sub as a file.\n"), std::string::npos);

  // 'c' empties, 'C' refuses what exists, 'u' keeps the content.
  int fd = safe_ut.ok_open("f", 'u', 'B');
  // Opening with 'u' keeps the three bytes written just before.
  EXPECT_EQ(safe_ut.ok_file_len(fd), 3);
  safe_ut.ok_close(fd, __FILE__, __LINE__);
  // ok_close takes the descriptor by reference and sets it to -1, so a second close of the same
  // variable finds nothing to close.
  EXPECT_EQ(fd, -1);
  EXPECT_THROW(safe_ut.ok_open("f", 'C', 'B'), char*);
  fd = safe_ut.ok_open("f", 'c', 'B');
  EXPECT_EQ(safe_ut.ok_file_len(fd), 0);
  safe_ut.ok_close(fd, __FILE__, __LINE__);
  // 'C' creates a name that is not taken yet.
  fd = safe_ut.ok_open("new", 'C', 'B');
  safe_ut.ok_close(fd, __FILE__, __LINE__);
  EXPECT_TRUE(Exists("new"));
}

// Each letter opens as its name says: what a read finds (the kind 't'
// turning CR LF into LF) and whether a write is taken.
TEST_F(FilesTest, ModeAndKindLettersOpenAsNamed) {
  // The file holds "a\r\nb" before each case. The 't' rows read it as "a\nb", 'c' empties it, and
  // among these letters only 'u' and 'c' take a write.
  struct Case {
    char mode;
    char kind;
    const char* reads;
    bool writes;
  } cases[] = {
      {'r', 'B', "a\r\nb", false}, {'R', 't', "a\nb", false}, {'a', 'B', "a\r\nb", false},
      {'u', 't', "a\nb", true},     {'c', 'B', "", true},
  };
  for (const Case& c : cases) {
    Write("f", "a\r\nb");
    int fd = safe_ut.ok_open("f", c.mode, c.kind);
    char buf[16] = "";
    int got = safe_ut.ok_read(fd, buf, sizeof buf);
    // got can be 0 or negative for the emptied file, so the length is clamped before building the
    // string.
    EXPECT_EQ(std::string(buf, got > 0 ? got : 0), c.reads) << c.mode << c.kind;
    // fs_write goes past the guarded layer, so a refused write shows up as a result other than 1
    // instead of a raise.
    EXPECT_EQ(fs_write(fd, "x", 1) == 1, c.writes) << c.mode << c.kind;
    // A failed write leaves errno set, and a pending errno makes ok_close raise (see the close
    // test below), so it is cleared first.
    errno = 0;
    safe_ut.ok_close(fd, __FILE__, __LINE__);
  }
}

TEST_F(FilesTest, CloseLeavesStandardDescriptorsAndMinusOneAlone) {
  for (int start : {-1, 0, 1}) {
    int fd = start;
    safe_ut.ok_close(fd, __FILE__, __LINE__);
    // -1 and the standard descriptors 0 and 1 are left as they are, and fcntl shows 0 and 1 are
    // still open afterwards.
    EXPECT_EQ(fd, start);
    if (start >= 0) {
      EXPECT_NE(fcntl(start, F_GETFD), -1) << "descriptor " << start;
    }
  }
  int fd = 5000;
  // Descriptor 5000 is not open. The close raises, and its message is built from the file
  // argument.
  EXPECT_THROW(safe_ut.ok_close(fd, "maker.cc", 1), char*);
  EXPECT_NE(Take().find("System: cannot create maker.cc -- do you create it recursively ???"),
            std::string::npos);
  // A pending error number refuses the close.
  fd = safe_ut.ok_open("g", 'c', 'B');
  // 28 is set by hand as if an earlier call had failed. The close then raises while the descriptor
  // stays open, which is why it is closed again after errno is cleared.
  errno = 28;
  EXPECT_THROW(safe_ut.ok_close(fd, "caller.cc", 9), char*);
  errno = 0;
  safe_ut.ok_close(fd, __FILE__, __LINE__);
}

TEST_F(FilesTest, FileLengthOfFolderEmptyFileStreamAndDescriptor) {
  ASSERT_EQ(mkdir("sub", 0777), 0);
  Write("empty", "");
  Write("five", "12345");
  // A folder measures -1. A read-only file is still measured, since measuring only reads.
  EXPECT_EQ(safe_ut.ok_file_len("sub"), -1);
  EXPECT_EQ(safe_ut.ok_file_len("empty"), 0);
  EXPECT_EQ(safe_ut.ok_file_len("five"), 5);
  ASSERT_EQ(chmod("five", 0444), 0);  // measuring needs reading only
  EXPECT_EQ(safe_ut.ok_file_len("five"), 5);

  FILE* f = safe_ut.ok_fopen("five", "r");
  ASSERT_EQ(fseek(f, 2, SEEK_SET), 0);
  EXPECT_EQ(safe_ut.ok_file_len(f), 5);
  EXPECT_EQ(ftell(f), 2);  // the position is kept
  safe_ut.ok_fclose(f, __FILE__, __LINE__);

  int fd = safe_ut.ok_open("five", 'r', 'B');
  char c;
  ASSERT_EQ(safe_ut.ok_read(fd, &c, 1), 1);
  EXPECT_EQ(safe_ut.ok_file_len(fd), 5);
  // Measuring through a descriptor leaves its offset at 1, the byte read just before.
  EXPECT_EQ(safe_ut.ok_tell(fd), 1);
  safe_ut.ok_close(fd, __FILE__, __LINE__);
  EXPECT_THROW(safe_ut.ok_file_len(static_cast<FILE*>(nullptr)), char*);
  EXPECT_THROW(safe_ut.ok_file_len(static_cast<const char*>(nullptr)), char*);
}

TEST_F(FilesTest, ReadChecksItsArguments) {
  char buf[4];
  // A negative descriptor or a negative count raises, while a count of 0 reads nothing and returns
  // 0.
  EXPECT_THROW(safe_ut.ok_read(-1, buf, 4), char*);
  int fd = safe_ut.ok_open("r", 'c', 'B');
  EXPECT_EQ(safe_ut.ok_read(fd, buf, 0), 0);
  EXPECT_THROW(safe_ut.ok_read(fd, buf, -1), char*);
  safe_ut.ok_close(fd, __FILE__, __LINE__);
}

TEST_F(FilesTest, WriteRecordBeyondTheEndExtendsTheFile) {
  int fd = safe_ut.ok_open("rec", 'c', 'B');
  char record[100];
  memset(record, 'R', sizeof record);
  // Record 3 of size 100 from base 0 starts at 3 * 100 = 300 and ends at 400. The first 300 bytes
  // are filled in front of it, which gives the 400 bytes checked below.
  safe_ut.ok_write_record(fd, 0, 3, 100, record);
  EXPECT_EQ(safe_ut.ok_file_len(fd), 400);
  safe_ut.ok_close(fd, __FILE__, __LINE__);
  std::string content = Read("rec");
  ASSERT_EQ(content.size(), 400u);
  EXPECT_EQ(content.substr(300), std::string(100, 'R'));

  // Records in the middle are rewritten in place, with a base offset.
  fd = safe_ut.ok_open("rec", 'u', 'B');
  memset(record, 'M', sizeof record);
  // With base 50, record 1 covers bytes 150 to 249, inside the file, so the length stays 400 and
  // reading the same place returns the 'M's.
  safe_ut.ok_write_record(fd, 50, 1, 100, record);
  EXPECT_EQ(safe_ut.ok_file_len(fd), 400);
  char back[100];
  safe_ut.ok_read_record(fd, 50, 1, 100, back);
  EXPECT_EQ(std::string(back, 100), std::string(100, 'M'));
  // A negative record number is refused.
  EXPECT_THROW(safe_ut.ok_write_record(fd, 0, -1, 100, record), char*);
  safe_ut.ok_close(fd, __FILE__, __LINE__);
}

TEST_F(FilesTest, WriteRecordWithAKnownLengthKeepsTheLengthUpToDate) {
  int fd = safe_ut.ok_open("rec", 'c', 'B');
  char record[100];
  memset(record, 'R', sizeof record);
  long len = 0;
  struct Step {
    long n;
    long len_after;  // the file's length, as the caller's copy must say
  } steps[] = {{3, 400}, {1, 400}, {4, 500}, {0, 500}};
  for (const Step& st : steps) {
    // len follows the file. Record 3 ends at 400, record 1 lies inside it, and record 4 ends at
    // 500. Record 0 changes nothing, so the values run 400, 400, 500, 500.
    safe_ut.ok_write_record(fd, 0, st.n, 100, record, len);
    EXPECT_EQ(len, st.len_after) << st.n;
    EXPECT_EQ(safe_ut.ok_file_len(fd), st.len_after) << st.n;
  }
  safe_ut.ok_close(fd, __FILE__, __LINE__);
  EXPECT_EQ(Read("rec").substr(300, 100), std::string(100, 'R'));
}

TEST_F(FilesTest, WriteRecordBeyondAWronglyKnownLengthRaises) {
  Write("rec", std::string(150, 'a'));
  int fd = safe_ut.ok_open("rec", 'u', 'B');
  char record[100] = {0};
  long len = 100;  // the file is longer than its owner believes
  // The caller believes the file is 100 bytes long while it holds 150. Record 2 at offset 200 is
  // refused, and the unchanged content below shows nothing was written.
  EXPECT_THROW(safe_ut.ok_write_record(fd, 0, 2, 100, record, len), char*);
  errno = 0;
  safe_ut.ok_close(fd, __FILE__, __LINE__);
  EXPECT_EQ(Read("rec"), std::string(150, 'a'));
}

TEST_F(FilesTest, DroppedSpillFileIsClosedAndRemovedOnlyWhenNamed) {
  struct Case {
    bool named;
    bool remains;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    std::string path = std::string(safe_ut.ok_temp_dir()) + "/spill_test_" +
                       std::to_string(getpid());
    // Opening a spill file also registers its path as a scratch file.
    int fd = safe_ut.ok_open_spill(path.c_str());
    EXPECT_TRUE(platform_is_scratch(path.c_str(), ScratchKind::kFile)) << c.named;
    errno = 0;
    // With a name, the drop closes and removes the file and unregisters it. With nullptr it only
    // closes, and the file stays registered. Both ways the descriptor is set to 0.
    safe_ut.ok_drop_spill(fd, c.named ? path.c_str() : nullptr);
    EXPECT_EQ(fd, 0) << c.named;
    EXPECT_EQ(errno, 0) << c.named;
    EXPECT_EQ(safe_ut.ok_is_a(path.c_str()) == 'f', c.remains) << c.named;
    EXPECT_EQ(platform_is_scratch(path.c_str(), ScratchKind::kFile), c.remains) << c.named;
    int closed = 0;
    // A descriptor of 0 with a name still removes the file. That cleans up the case that kept it,
    // so the next round can reuse the same path.
    safe_ut.ok_drop_spill(closed, path.c_str());
    EXPECT_EQ(safe_ut.ok_is_a(path.c_str()), 'n');
  }
  int none = 0;
  safe_ut.ok_drop_spill(none, nullptr);  // nothing open: nothing to do
  EXPECT_EQ(none, 0);
}

// A spill file that the registry cannot take would outlive the run: it
// is removed again, and the opening raises.
TEST_F(FilesTest, SpillFileTheRegistryCannotTakeRaisesAndIsGone) {
  std::vector<std::string> fillers;
  // Registers made-up names until the registry refuses one. This leaves it full, and the names are
  // only registered, never created.
  for (int i = 0;; ++i) {
    std::string filler = "/registry_filler_" + std::to_string(i);
    if (!platform_register_scratch(filler.c_str(), ScratchKind::kFile)) break;
    fillers.push_back(filler);
  }
  const std::string path =
      std::string(safe_ut.ok_temp_dir()) + "/spill_full_" + std::to_string(getpid());
  // The file has been created but cannot be registered, so the open raises and the file is removed
  // again, as the 'n' below shows.
  EXPECT_THROW(safe_ut.ok_open_spill(path.c_str()), char*);
  EXPECT_NE(Take().find("System: cannot keep the spill file " + path), std::string::npos);
  // The fillers are unregistered so that later tests find the registry with room again.
  for (const std::string& filler : fillers) platform_unregister_scratch(filler.c_str());
  errno = 0;
  EXPECT_EQ(safe_ut.ok_is_a(path.c_str()), 'n');
}

TEST_F(FilesTest, ReadRecordAtAndAcrossTheEnd) {
  Write("rec", std::string(150, 'a'));
  int fd = safe_ut.ok_open("rec", 'r', 'B');
  char into[100];
  memset(into, 'z', sizeof into);
  // Starts inside the file, ends beyond it: partly filled, the rest kept.
  safe_ut.ok_read_record(fd, 0, 1, 100, into);
  EXPECT_EQ(std::string(into, 50), std::string(50, 'a'));
  EXPECT_EQ(std::string(into + 50, 50), std::string(50, 'z'));
  // Starts exactly at the end: raises.
  Write("rec2", std::string(200, 'b'));
  int fd2 = safe_ut.ok_open("rec2", 'r', 'B');
  // Record 2 of the 200-byte file starts at 200, exactly at the end, so the read raises. The
  // message shows 200 / 100 = 2 records.
  EXPECT_THROW(safe_ut.ok_read_record(fd2, 0, 2, 100, into), char*);
  EXPECT_NE(Take().find("safe_ut.ok_file_len( f )/strlen = 2"), std::string::npos);
  // The raise leaves errno set, and ok_close refuses to run while it is.
  errno = 0;
  safe_ut.ok_close(fd2, __FILE__, __LINE__);
  safe_ut.ok_close(fd, __FILE__, __LINE__);
}

TEST_F(FilesTest, TextKindReadsCrLfAsLf) {
  Write("crlf.txt", "one\r\ntwo\r\n\r\nlone\rend\r");
  int fd = safe_ut.ok_open("crlf.txt", 'r', 't');
  std::string text;
  char buf[3];  // small reads put pairs across two reads
  for (;;) {
    int n = safe_ut.ok_read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, n);
  }
  safe_ut.ok_close(fd, __FILE__, __LINE__);
  // Each CR LF pair becomes LF. A lone CR, like the one inside "lone\rend" and the last one with
  // no LF after it, is kept as it is.
  EXPECT_EQ(text, "one\ntwo\n\nlone\rend\r");
  fd = safe_ut.ok_open("crlf.txt", 'r', 'B');
  char all[64];
  int n = safe_ut.ok_read(fd, all, sizeof all);
  // Kind 'B' returns the bytes unchanged.
  EXPECT_EQ(std::string(all, n), "one\r\ntwo\r\n\r\nlone\rend\r");
  safe_ut.ok_close(fd, __FILE__, __LINE__);
}

TEST_F(FilesTest, FwriteOfNothingAndOfNullStream) {
  // A null stream raises, and a write of zero bytes is accepted and adds nothing to the file.
  EXPECT_THROW(safe_ut.ok_fwrite(nullptr, "x", 1), char*);
  FILE* f = safe_ut.ok_new_file("w.txt");
  safe_ut.ok_fwrite(f, "x", 0);
  safe_ut.ok_fwrite(f, "abc", 3);
  safe_ut.ok_fclose(f, __FILE__, __LINE__);
  EXPECT_EQ(Read("w.txt"), "abc");
}

TEST_F(FilesTest, CreateExpandsEnvironmentReferences) {
  ASSERT_EQ(mkdir("envdir", 0777), 0);
  setenv("TARVOTESTDIR", "envdir", 1);
  FILE* f = nullptr;
  // ok_create fills f through its reference after expanding %TARVOTESTDIR% and reading the
  // backslash as a separator.
  safe_ut.ok_create(f, "%TARVOTESTDIR%\\made.txt");
  safe_ut.ok_fclose(f, __FILE__, __LINE__);
  unsetenv("TARVOTESTDIR");
  EXPECT_TRUE(Exists("envdir/made.txt"));
}

TEST_F(FilesTest, LongPathsAreRefusedNotCut) {
  std::string long_path(501, 'p');
  // A path of 501 characters is refused by every entry point, never shortened.
  EXPECT_THROW(safe_ut.ok_is_a(long_path.c_str()), char*);
  EXPECT_THROW(safe_ut.ok_open(long_path.c_str(), 'c', 'B'), char*);
  EXPECT_THROW(safe_ut.ok_fopen(long_path.c_str(), "w"), char*);
  EXPECT_THROW(safe_ut.ok_mkdir(long_path.c_str()), char*);
  std::vector<std::string> names;
  fs_list(".", &names);
  // The empty folder shows that no call made a file or folder under a shortened name.
  EXPECT_TRUE(names.empty());  // nothing made under a shortened name
  std::string longest;
  while (longest.size() < 500) longest += "q/";
  // "q/" repeated 250 times is exactly 500 characters. It is accepted and only reported as absent.
  EXPECT_EQ(safe_ut.ok_is_a(longest.c_str()), 'n');
}
