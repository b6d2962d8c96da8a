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
