// Shared fixture of the B-tree tests: captures console output, resets the
// process-wide state a tree touches, and builds keys and data.
#ifndef TARVO_TESTS_BTREE_BTREE_FIXTURE_H_
#define TARVO_TESTS_BTREE_BTREE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "btree/Btree.h"
#include "exec_ut/exec_ut.h"
#include "support/console_fixture.h"
#include "support/files.h"

namespace tarvo_test {

// A tree's scratch file bears the lowest free number of the temporary
// folder, and the tests check by name that it is gone with its tree.  A
// test process sharing the folder may take the freed number for a scratch
// file of its own at once, and the check would find that one.  So each
// process of these tests has a temporary folder of its own, set before any
// tree asks for it and removed at exit.
struct OwnTempFolder {
  OwnTempFolder() { SetEnv("TMPDIR", dir.path().string()); }
  ScratchDir dir;
};
inline OwnTempFolder own_temp_folder;

}  // namespace tarvo_test

class BtreeTest : public tarvo_test::ConsoleTest {
 protected:
  void TearDown() override {
    ConsoleTest::TearDown();
    call_nr = 2;
  }
  static int Ins(Btree& t, char mode, const std::string& k, const std::string& d,
                 int kind = 2) {
    return t.Ins(mode, k.data(), (int)k.size(), d.data(), (int)d.size(), kind);
  }
  static uint32_t Has(Btree& t, const std::string& k) {
    return t.contains(k.data(), (int)k.size());
  }
};

#endif  // TARVO_TESTS_BTREE_BTREE_FIXTURE_H_
