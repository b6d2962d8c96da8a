// Shared fixture of the B-tree tests: captures console output, resets the
// process-wide state a tree touches, and builds keys and data.
#ifndef TARVO_TESTS_BTREE_BTREE_FIXTURE_H_
#define TARVO_TESTS_BTREE_BTREE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "btree/Btree.h"
#include "exec_ut/exec_ut.h"

class BtreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    call_nr = 2;
    exut.clear_message();
    errno = 0;
    con_set_capture(&out_);
  }
  void TearDown() override {
    con_set_capture(nullptr);
    exut.clear_message();
    call_nr = 2;
  }
  // Console output since the last call.
  std::string Take() {
    std::string s;
    s.swap(out_);
    return s;
  }
  static int Ins(Btree& t, char mode, const std::string& k, const std::string& d,
                 int kind = 2) {
    return t.Ins(mode, k.data(), (int)k.size(), d.data(), (int)d.size(), kind);
  }
  static uint32_t Has(Btree& t, const std::string& k) {
    return t.contains(k.data(), (int)k.size());
  }

  std::string out_;
};

#endif  // TARVO_TESTS_BTREE_BTREE_FIXTURE_H_
