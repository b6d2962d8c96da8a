// SharedTexts: one kept copy per distinct text, within its bounds.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "notation/shared_texts.h"

namespace {

// Keeps copies as an arena would, and counts them.
struct Keeper {
  std::deque<std::string> copies;
  const char* operator()(const char* text, size_t n) {
    copies.emplace_back(text, n);
    return copies.back().c_str();
  }
};

TEST(SharedTexts, EqualTextsShareOneCopyAndOthersGetTheirOwn) {
  SharedTexts shared;
  Keeper keep;
  // Texts of one length and nearly one spelling, a prefix, and the empty
  // text: each distinct text is kept once, whatever it sits in.
  const std::string texts[] = {"int32", "int64", "int3", "string", "", "int32[1..]"};
  const char* first[std::size(texts)];
  for (size_t i = 0; i < std::size(texts); ++i) {
    std::string in_a_line = "  " + texts[i] + " x";
    first[i] = shared.get(in_a_line.data() + 2, texts[i].size(), std::ref(keep));
    EXPECT_EQ(std::string(first[i]), texts[i]);
  }
  for (size_t i = 0; i < std::size(texts); ++i) {
    std::string again = texts[i];
    EXPECT_EQ(shared.get(again.data(), again.size(), std::ref(keep)), first[i]) << texts[i];
  }
  EXPECT_EQ(keep.copies.size(), std::size(texts));
}

TEST(SharedTexts, TextsBeyondTheBoundsAreKeptEachTime) {
  SharedTexts shared;
  Keeper keep;
  const std::string long_text(SharedTexts::kMaxLength + 1, 'x');
  const char* a = shared.get(long_text.data(), long_text.size(), std::ref(keep));
  const char* b = shared.get(long_text.data(), long_text.size(), std::ref(keep));
  EXPECT_NE(a, b);
  EXPECT_EQ(std::string(b), long_text);

  // Once the table is full, a new text is kept anew each time, while the
  // texts it holds are still shared.
  for (size_t i = 0; i < SharedTexts::kMaxTexts; ++i) {
    std::string t = "T" + std::to_string(i);
    shared.get(t.data(), t.size(), std::ref(keep));
  }
  const size_t kept = keep.copies.size();
  EXPECT_EQ(std::string(shared.get("T7", 2, std::ref(keep))), "T7");
  EXPECT_EQ(keep.copies.size(), kept);
  const char* c = shared.get("new", 3, std::ref(keep));
  const char* d = shared.get("new", 3, std::ref(keep));
  EXPECT_NE(c, d);
  EXPECT_EQ(std::string(d), "new");
  EXPECT_EQ(keep.copies.size(), kept + 2);
}

}  // namespace
