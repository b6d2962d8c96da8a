// Fuzz target: the B-tree against std::map.
//
// The input bytes are a program of operations on one tree with a cache of
// 16 slots, so that pages spill to the scratch file after a few hundred
// keys: insertions of keys alone, of keys with text data (long data too)
// and of keys and data of every byte value, in both modes ('i' refuses a
// present key, 'e' updates it); look-ups; GetNext walks; GetFirst and
// GetLast with Next steps; and bulk insertions of keys that share long
// prefixes, which make the tree grow fast.  After every operation the
// answer is compared with the map; at the end the pages are checked and
// the whole tree is walked.  A raise is a finding: every operation here is
// a valid use.
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "btree/Btree.h"
#include "exec_ut/exec_ut.h"
#include "fuzz_support.h"
#include "support/btree_model.h"
#include "support/text.h"

namespace {

using tarvo_fuzz::Fail;
using tarvo_test::BtreeModel;

// Stops the input at the first answer of the tree that the model does not
// give.
void Agree(const std::string& mismatch) {
  if (!mismatch.empty()) Fail("the tree differs from the model", mismatch);
}

class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool more() const { return at_ < n_; }
  uint8_t byte() { return at_ < n_ ? d_[at_++] : 0; }
  std::string bytes(size_t n) {
    std::string s;
    while (n-- > 0 && more()) s += (char)byte();
    return s;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 0;
};

class Differ {
 public:
  Differ(Btree& t, Input& in) : t_(t), in_(in) {}

  void Run() {
    int ops = 0;
    while (in_.more() && ops++ < 4000) Step();
    t_.check_pages();
    Agree(model_.CheckFullWalk(t_));
  }

 private:
  // A key of 1 to 252 bytes: a present one, or a fill byte repeated in
  // front of (or behind) a few literal bytes, so that keys share long
  // prefixes as the model's keys do.
  std::string Key(bool zeros) {
    uint8_t how = in_.byte();
    const std::vector<std::string>& keys = model_.keys();
    if ((how & 3) == 0 && !keys.empty()) {
      const std::string& k = keys[in_.byte() % keys.size()];
      if (zeros || k.find('\0') == std::string::npos) return k;
    }
    size_t len = 1 + in_.byte() % 252;
    std::string lit = in_.bytes(how >> 5);
    char fill = (char)in_.byte();
    std::string k;
    if (lit.size() >= len) {
      k = lit.substr(0, len);
    } else if (how & 4) {
      k = std::string(len - lit.size(), fill) + lit;
    } else {
      k = lit + std::string(len - lit.size(), fill);
    }
    if (!zeros) {
      for (char& c : k) c = c == 0 ? '\x01' : c;
    }
    return k;
  }

  std::string Data(int max, bool zeros) {
    uint8_t how = in_.byte();
    int len = 0;
    if (how & 1) len = in_.byte() % 253;
    if ((how & 6) == 6 && max > 252) len = 253 + (in_.byte() * 4 + (how >> 3)) % (max - 252);
    std::string d(len, (char)(zeros ? in_.byte() : 'a' + how % 26));
    std::string lit = in_.bytes(how >> 5);
    for (size_t i = 0; i < lit.size() && i < d.size(); ++i) {
      d[d.size() - 1 - i] = zeros ? lit[i] : (lit[i] == 0 ? 'z' : lit[i]);
    }
    return d;
  }

  void Step() {
    uint8_t op = in_.byte();
    char mode = (op & 8) ? 'i' : 'e';
    switch (op % 8) {
      case 0: {  // key only
        std::string k = Key(false);
        errno = 0;
        int want = model_.Insert(mode, k, 0, "");
        int got = t_.StrIns(mode, k.c_str());
        if (got != want) Fail("StrIns key answer", BtreeModel::Show(k));
        if (want == 0 && errno != 503) Fail("refusal without errno 503", BtreeModel::Show(k));
        break;
      }
      case 1: {  // key and text data, long data included
        std::string k = Key(false);
        std::string d = Data(1022, false);
        errno = 0;
        int want = model_.Insert(mode, k, 2, d);
        t_.StrIns(mode, k.c_str(), d.c_str());
        if (want == 0 && errno != 503) Fail("refusal without errno 503", BtreeModel::Show(k));
        Agree(model_.CheckGet(t_, k));
        break;
      }
      case 2: {  // key and data of every byte value
        std::string k = Key(true);
        int kind = (op & 16) ? 0 : 2;
        std::string d = Data(252, true);
        int want = model_.Insert(mode, k, kind, kind ? d : "");
        int got = t_.Ins(mode, k.data(), (int)k.size(), d.data(), (int)d.size(), kind);
        if (got != want) Fail("Ins answer", BtreeModel::Show(k));
        break;
      }
      case 3:
        Agree(model_.CheckContains(t_, Key(true)));
        break;
      case 4:
        Agree(model_.CheckGet(t_, Key(true)));
        break;
      case 5: {
        // In sequence: argument order would differ between compilers, and
        // the replay must read an input as the fuzzer did.
        std::string from = Key(true);
        Agree(model_.CheckWalk(t_, from, 1 + in_.byte() % 24));
        break;
      }
      case 6: {
        int steps = in_.byte() % 8;
        Agree(op & 16 ? model_.CheckLast(t_) : model_.CheckFirst(t_, steps));
        break;
      }
      case 7:
        Bulk(mode);
        break;
    }
  }

  // Up to 64 keys behind one long shared prefix, numbered.
  void Bulk(char mode) {
    std::string prefix = Key(false);
    int n = 1 + in_.byte() % 64;
    // Enough to spill many times over; more only slows the fuzzer down.
    if (model_.size() > 20000) n = 1;
    int width = 1 + in_.byte() % 4;
    if (prefix.size() + width > 252) prefix.resize(252 - width);
    for (int i = 0; i < n; ++i) {
      std::string k = prefix;
      int v = i * 37 + 1;
      for (int w = 0; w < width; ++w, v /= 7) k += (char)(1 + v % 200);
      int want = model_.Insert(mode, k, 0, "");
      errno = 0;
      if (t_.StrIns(mode, k.c_str()) != want) Fail("bulk StrIns answer", BtreeModel::Show(k));
    }
  }

  Btree& t_;
  Input& in_;
  BtreeModel model_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarvo_fuzz::QuietConsole* console = new tarvo_fuzz::QuietConsole();
  // As the driver starts a run.
  call_nr = 2;
  errno = 0;
  Input in(data, size);
  Btree tree(16);
  Differ differ(tree, in);
  try {
    differ.Run();
  } catch (char*) {
    Fail("the tree raised", tarvo_test::Tail(console->text(), 4000));
  }
  console->Clear();
  return 0;
}
