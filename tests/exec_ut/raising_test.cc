// Raising: the error prefix and message buffer, throw_error's block, the
// error-code texts, report_error, the defaults of `standard`, and the guard
// that stops use of a destroyed execution-control object.
#include <cerrno>
#include <cstring>
#include <string>

#include "exut_fixture.h"
#include "support/child_process.h"

using tarvo_test::RunInChild;

namespace {

// error_text() begins with this 12-character text, and the message buffer starts directly after
// it.
const std::string kPrefix = "\n\nerror --> ";

using RaisingTest = ExutTest;

// The cases expect 0 to give "ok", 500 to 550 to give their own names, 551 to 16000 and negative
// codes to give "unspecified errno: N", and all other codes to give strerror's text.
TEST_F(RaisingTest, ErrnoTextTable) {
  struct Case {
    int code;
    std::string text;
  } cases[] = {
      {0, "ok"},
      {500, "syserror"},
      {503, "exists"},
      {509, "NULL_pointer"},
      {540, "no_out_method"},
      {542, "too_many_error_files"},
      {545, "abnormal_termination"},
      {549, "Ctrl_C_pressed"},
      {550, "unknown_signal"},
      {551, "unspecified errno: 551"},
      {16000, "unspecified errno: 16000"},
      {-1, "unspecified errno: -1"},
      {2, strerror(2)},
      {43, strerror(43)},
      {499, strerror(499)},
      {16001, strerror(16001)},
      {16384, strerror(16384)},
  };
  // Streaming the code into the failure message shows which of the many cases failed.
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, exut.errno_text(c.code)) << "code " << c.code;
  }
  // Each of the 51 own codes, 500 to 550 in order, has exactly its name.
  const char* const own[] = {
      "syserror",                      // 500
      "no_space",                      // 501
      "not_found",                     // 502
      "exists",                        // 503
      "stack_too_deep",                // 504
      "no_check_method",               // 505
      "no_trace_method",               // 506
      "infinite_loop",                 // 507
      "cannot_create_trace_file",      // 508
      "NULL_pointer",                  // 509
      "not_a_path",                    // 510
      "such_access_to_file_not_allowed",  // 511
      "invalid_file_descriptor",       // 512
      "cannot_remove_current_dir",     // 513
      "directory_full",                // 514
      "seek_failure",                  // 515
      "hard_IO_failure",               // 516
      "sharing_violation",             // 517
      "lock_violation",                // 518
      "disk_full",                     // 519
      "end_of_file",                   // 520
      "unspecified_exception",         // 521
      "unspecified_file_exception",    // 522
      "unspecified_archive_exception", // 523
      "archive_is_read_only",          // 524
      "archive_is_write_only",         // 525
      "end_of_archive",                // 526
      "archive_bad_index",             // 527
      "archive_bad_schema",            // 528
      "archive_not_for_such_data",     // 529
      "memory_exception",              // 530
      "unsupported_exception",         // 531
      "OLE_exception",                 // 532
      "user_exception",                // 533
      "resource_allocation_failure",   // 534
      "cannot_create_exception",       // 535
      "corrupted_data",                // 536
      "deleted_again",                 // 537
      "still_allocated_items",         // 538
      "invalid_parameter",             // 539
      "no_out_method",                 // 540
      "path_to_ordinary_file",         // 541
      "too_many_error_files",          // 542
      "not_yet_created",               // 543
      "storage_corrupted",             // 544
      "abnormal_termination",          // 545
      "floating_point_error",          // 546
      "illegal_instruction",           // 547
      "segmentation_violation",        // 548
      "Ctrl_C_pressed",                // 549
      "unknown_signal",                // 550
  };
  // The build fails if a name is added or dropped, so the table keeps exactly one entry for each
  // code from 500 to 550.
  static_assert(sizeof own / sizeof own[0] == 51);
  // Each code reads its own index: for example, code 509 reads own[9], which is "NULL_pointer".
  for (int code = 500; code <= 550; ++code) {
    EXPECT_EQ(std::string(own[code - 500]), exut.errno_text(code)) << "code " << code;
  }
}

TEST_F(RaisingTest, MessageBufferLiesDirectlyBehindThePrefix) {
  EXPECT_EQ(kPrefix, exut.error_text());
  // These are pointers, not texts: the message starts 12 bytes into the error text, and
  // message_pointer holds that same address.
  EXPECT_EQ(exut.error_text() + kPrefix.size(), exut.message());
  EXPECT_EQ(message_pointer, exut.message());

  // Appends are joined with no separator, so the caller's "; " is the only thing that divides the
  // two parts.
  exut.append_msg("System: first %d", 1);
  exut.append_msg("; User: second %s", "x");
  EXPECT_EQ(kPrefix + "System: first 1; User: second x", exut.error_text());
  EXPECT_STREQ("System: first 1; User: second x", message_pointer);
  // Clearing the message empties only the message; the prefix in front of it stays.
  exut.clear_message();
  EXPECT_EQ(kPrefix, exut.error_text());
}

TEST_F(RaisingTest, AppendedMessagesStayWithinTheBuffer) {
  // "keep" marks the command buffer, so any write past the end of the message buffer would change
  // it.
  strcpy(exut.command(), "keep");
  std::string big(exec_ut::kMessageSize + 500, 'm');
  exut.append_msg("%s", big.c_str());
  // One byte is kept for the terminating null, so a full buffer holds kMessageSize - 1 characters.
  EXPECT_EQ((size_t)exec_ut::kMessageSize - 1, strlen(exut.message()));
  // A full buffer takes nothing more and the command buffer behind it is
  // untouched.
  exut.append_msg("more");
  EXPECT_EQ((size_t)exec_ut::kMessageSize - 1, strlen(exut.message()));
  EXPECT_STREQ("keep", exut.command());

  // Text that only partly fits is cut, not dropped.
  exut.clear_message();
  // kMessageSize - 4 characters leave room for 3 more plus the null, so only "bcd" of "bcdef" is
  // kept.
  std::string almost(exec_ut::kMessageSize - 4, 'a');
  exut.append_msg("%s", almost.c_str());
  exut.append_msg("bcdef");
  EXPECT_EQ(almost + "bcd", exut.message());
  EXPECT_STREQ("keep", exut.command());
}

TEST_F(RaisingTest, ThrowErrorPrintsTheBlockAndThrowsTheBarePrefix) {
  // errno is set before the raise to see that the block prints it and that throw_error leaves it
  // unchanged afterwards.
  errno = 509;
  exut.append_msg("System: no such file: %s", "d.jyn.jyn");
  const char* thrown = nullptr;
  try {
    // The block joins the code and unit as "77.unitx" and ends its header with the last checkpoint
    // text, which the fixture set to "prog".
    exut.throw_error(77, "unitx");
  } catch (char* text) {
    thrown = text;
  }
  ASSERT_NE(nullptr, thrown);
  EXPECT_EQ(
      "\n\nfatal error 77.unitx, call_nr = 2, errno = 509, prog\n[\n\n"
      "System: no such file: d.jyn.jyn\n\n]",
      Take());
  // The thrown pointer is the error text's own buffer; the message was emptied after printing, so
  // only the prefix is left.
  EXPECT_EQ(exut.error_text(), thrown);
  EXPECT_EQ(kPrefix, thrown);
  EXPECT_STREQ("", exut.message());
  // throw_error records its own name as the last checkpoint, and the next raise prints that name.
  EXPECT_STREQ("exec_ut :: throw_error", last_checkpoint_text);
  EXPECT_EQ(509, errno);
}

TEST_F(RaisingTest, ThrowErrorWithoutMessageSaysFaultyCode) {
  call_nr = -1;  // printed unsigned, as the block's format says
  errno = 0;
  EXPECT_THROW(TARVO_RAISE("somewhere"), char*);
  std::string out = Take();
  EXPECT_NE(std::string::npos,
            out.find(".somewhere, call_nr = 4294967295, errno = 0, prog\n[\n\nfaulty code\n\n]"))
      << out;
  // The block starts at offset 0, so nothing is written before it.
  EXPECT_EQ(0u, out.find("\n\nfatal error "));
  // Raising again right away: the message was emptied, so "faulty code"
  // again, and the last checkpoint now names throw_error.
  EXPECT_THROW(exut.throw_error(5, "u"), char*);
  EXPECT_EQ(
      "\n\nfatal error 5.u, call_nr = 4294967295, errno = 0, exec_ut :: throw_error\n"
      "[\n\nfaulty code\n\n]",
      Take());
}

// The same "\nERROR: text\n" line is written twice into the console output.
TEST_F(RaisingTest, ReportErrorPrintsTheLineTwice) {
  exut.report_error("written 3 of 10");
  EXPECT_EQ("\nERROR: written 3 of 10\n\nERROR: written 3 of 10\n", Take());
}

// A class that keeps every default of `standard`.
class Plain : public standard {};

// A new standard starts with code 543, the same code that errno_text names "not_yet_created".
TEST_F(RaisingTest, StandardStartsNotYetCreatedAndItsDefaultsRaise) {
  Plain p;
  EXPECT_EQ(543, p.status_code());
  EXPECT_STREQ("not yet created", p.status_text());
  p.set_status(0, "ok");
  EXPECT_EQ(0, p.status_code());
  EXPECT_STREQ("ok", p.status_text());

  // Each default method of standard raises with its own errno: out gives 540, trace gives 506 and
  // check gives 505, and the block names "standard" as the unit.
  struct Case {
    const char* name;
    void (*call)(standard&);
    int code;
  } cases[] = {
      {"out", [](standard& s) { s.out(nullptr, nullptr); }, 540},
      {"trace", [](standard& s) { s.trace("cap", stdout); }, 506},
      {"check", [](standard& s) { s.check(); }, 505},
  };
  for (const Case& c : cases) {
    // errno is reset so the check sees the value set by this raise, not one left over from the
    // case before.
    errno = 0;
    EXPECT_THROW(c.call(p), char*) << c.name;
    EXPECT_EQ(c.code, errno) << c.name;
    std::string out = Take();
    EXPECT_NE(std::string::npos, out.find(".standard, call_nr = 2, errno = " +
                                          std::to_string(c.code)))
        << out;
  }
}

// show_object reaches the default trace method, so it raises with that method's code, 506.
TEST_F(RaisingTest, ShowObjectOfAPlainStandardRaisesNoTraceMethod) {
  Plain p;
  EXPECT_THROW(exut.show_object("p", &p), char*);
  EXPECT_EQ(506, errno);
}

// The guard and the destructor: run in a child, which may destroy the one
// object without harming the test process.
TEST_F(RaisingTest, DestroyedObjectStopsEveryGuardedOperation) {
  // With capture off, output goes to the child's real standard output, which RunInChild collects
  // in r.out.
  con_set_capture(nullptr);
  auto r = RunInChild([] {
    // Calling the destructor on the global object marks it destroyed; later guarded calls detect
    // this.
    exut.~exec_ut();
    // Unguarded operations answer quietly.
    std::string answers = std::string("[") + exut.errno_text(509) + "]";
    con_puts(answers.c_str());
    // dump_pointer prints nothing here, because the guard's error line follows "[]\n" directly.
    exut.dump_pointer("p", nullptr);
    exut.dump_text("t", "x");  // guarded: ends the process
    con_puts("not reached");
    con_flush();
  });
  EXPECT_EQ(1, r.exit_code());
  // The guard writes "error: No exut !!  " and the name " exec_ut" at the end, then ends the
  // process with exit code 1.
  EXPECT_EQ(0u, r.out.find("[]\nerror: No exut !!  ")) << r.out;
  EXPECT_EQ(" exec_ut", r.out.substr(r.out.size() - 8)) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("not reached"));
}

TEST_F(RaisingTest, DestroyingTwiceSaysNoExutAndExitsOne) {
  con_set_capture(nullptr);
  auto r = RunInChild([] {
    con_puts("before");
    exut.~exec_ut();
    // The second destructor call finds the object already destroyed, so the guard fires; "before"
    // still appears first.
    exut.~exec_ut();
  });
  EXPECT_EQ(1, r.exit_code());
  EXPECT_EQ(0u, r.out.find("before\nerror: No exut !!  ")) << r.out;
}

}  // namespace
