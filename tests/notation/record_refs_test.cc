// record_refs: four-byte references name any place and give it back, and a
// table that has no slot left refuses a new window instead of wrapping.
#include "notation/record_refs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/console_fixture.h"

namespace {

using record_refs::Windows;

constexpr size_t kWindow = size_t{1} << Windows::kOffsetBits;

class RecordRefsTest : public tarvo_test::ConsoleTest {};

TEST_F(RecordRefsTest, EveryPlaceComesBackAndNullIsZero) {
  auto table = std::make_unique<Windows>();
  EXPECT_EQ(table->ref_of(nullptr), 0u);
  EXPECT_EQ(table->at(0), nullptr);
  // Places of the heap, the stack and the program's data, at both ends of
  // their windows and in windows one beside the other.
  std::vector<char> heap(3 * kWindow);
  int on_stack = 0;
  static const char kData[] = "text";
  std::vector<const void*> places = {heap.data(), heap.data() + kWindow - 1,
                                     heap.data() + kWindow, heap.data() + heap.size() - 1,
                                     &on_stack, kData, kData + 4};
  for (size_t i = 0; i < heap.size(); i += kWindow / 3) places.push_back(heap.data() + i);
  for (const void* p : places) {
    const uint32_t ref = table->ref_of(p);
    EXPECT_NE(ref, 0u);
    EXPECT_EQ(table->at(ref), p);
  }
  // Named again, a place has the reference it had.
  for (const void* p : places) EXPECT_EQ(table->at(table->ref_of(p)), p);
  EXPECT_LE(table->windows_used(), 8u);
}

TEST_F(RecordRefsTest, ATableWithNoSlotLeftRefusesANewWindow) {
  // Two slots to give out.
  auto table = std::make_unique<Windows>(Windows::kSlots - 3);
  std::vector<char> heap(4 * kWindow);
  const char* first = heap.data() + kWindow - reinterpret_cast<uintptr_t>(heap.data()) % kWindow;
  const uint32_t a = table->ref_of(first);
  const uint32_t b = table->ref_of(first + kWindow);
  EXPECT_EQ(table->windows_used(), 2u);
  EXPECT_THROW(table->ref_of(first + 2 * kWindow), char*);
  EXPECT_NE(Take().find("System: the design is too large"), std::string::npos);
  // What it named before still resolves, and its windows still take places.
  EXPECT_EQ(table->at(a), first);
  EXPECT_EQ(table->at(b), first + kWindow);
  EXPECT_EQ(table->at(table->ref_of(first + 5)), first + 5);
}

}  // namespace
