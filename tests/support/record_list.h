// record_list: a class or interface list made by hand, newest first, as the
// reader makes the model's lists, for the tests of the lookups over them.
#ifndef TARVO_TESTS_SUPPORT_RECORD_LIST_H_
#define TARVO_TESTS_SUPPORT_RECORD_LIST_H_

#include <deque>

namespace tarvo_test {

template <class Record>
class RecordList {
 public:
  // A record of `pack` and `name` (either may be null) in front of the
  // list; its address stays as long as the list.
  Record* add(const char* pack, const char* name) {
    Record& r = records_.emplace_back();
    r.set_pack(pack);
    r.set_name(name);
    r.set_next(head_);
    head_ = &r;
    return &r;
  }
  Record* head() const { return head_; }

 private:
  std::deque<Record> records_;
  Record* head_ = nullptr;
};

}  // namespace tarvo_test

#endif  // TARVO_TESTS_SUPPORT_RECORD_LIST_H_
