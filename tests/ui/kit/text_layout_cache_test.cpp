// The layout cache: a text laid out again with the same options is the kept layout; anything that
// changes the layout (the text, its attributes, any option) is a different entry; the least
// recently used entry goes first when the cache is full.
#include "ui/kit/internal/text_layout_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ui/kit/headless/fixed_text_measurer.h"

namespace {

using kui::AttributedText;
using kui::Font;
using kui::TextAttributes;
using kui::TextLayout;
using kui::TextLayoutCache;
using kui::TextLayoutOptions;
using kui::Truncation;

TextAttributes font(double size) {
  TextAttributes attributes;
  attributes.font = Font{"Helvetica Neue", size, 5, 0};
  return attributes;
}

// Lays out through the cache with the fixed measurer and counts the layouts actually made.
struct Counting {
  TextLayoutCache cache;
  kui::FixedTextMeasurer measurer;
  int made = 0;

  explicit Counting(size_t capacity) : cache(capacity) {}
  TextLayout layout(const AttributedText& text, const TextLayoutOptions& options = {}) {
    return cache.layout(text, options, [&] {
      ++made;
      return measurer.layout(text, options);
    });
  }
};

std::vector<std::string> lines(const TextLayout& layout) {
  std::vector<std::string> shown;
  for (const kui::TextLine& line : layout.lines) shown.push_back(line.text);
  return shown;
}

TEST(TextLayoutCacheTest, KeptLayoutIsTheOneMade) {
  Counting counting(8);
  AttributedText text("one two three four", font(10));
  TextLayoutOptions narrow;
  narrow.width = 60;
  narrow.maxLines = 2;
  narrow.truncation = Truncation::kTail;
  TextLayout first = counting.layout(text, narrow);
  TextLayout again = counting.layout(text, narrow);
  EXPECT_EQ(counting.made, 1);
  TextLayout direct = counting.measurer.layout(text, narrow);
  EXPECT_EQ(lines(again), lines(direct));
  EXPECT_EQ(again.size, direct.size);
  EXPECT_EQ(again.truncated, direct.truncated);
  ASSERT_EQ(again.lines.size(), direct.lines.size());
  for (size_t i = 0; i < direct.lines.size(); ++i) EXPECT_EQ(again.lines[i].rect, direct.lines[i].rect);
}

TEST(TextLayoutCacheTest, WhatChangesTheLayoutIsAnotherEntry) {
  AttributedText base("one two three four", font(10));
  TextLayoutOptions options;
  options.width = 60;
  struct Case {
    const char* name;
    AttributedText text;
    TextLayoutOptions options;
  };
  std::vector<Case> cases;
  cases.push_back({"text", AttributedText("one two three five", font(10)), options});
  cases.push_back({"font of the same text", AttributedText("one two three four", font(12)), options});
  AttributedText coloured = base;
  TextAttributes red;
  red.foregroundColor = kui::Color{1, 0, 0, 1};
  coloured.addAttributes({0, 3}, red);
  cases.push_back({"attributes of a part", coloured, options});
  TextLayoutOptions wider = options;
  wider.width = 61;
  cases.push_back({"width", base, wider});
  TextLayoutOptions lower = options;
  lower.maxHeight = 20;
  cases.push_back({"height", base, lower});
  TextLayoutOptions fewer = options;
  fewer.maxLines = 1;
  cases.push_back({"lines", base, fewer});
  TextLayoutOptions cut = fewer;
  cut.truncation = Truncation::kMiddle;
  cases.push_back({"truncation", base, cut});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counting counting(8);
    counting.layout(base, options);
    TextLayout changed = counting.layout(c.text, c.options);
    EXPECT_EQ(counting.made, 2);
    EXPECT_EQ(lines(changed), lines(counting.measurer.layout(c.text, c.options)));
  }
}

TEST(TextLayoutCacheTest, LeastRecentlyUsedGoesFirst) {
  Counting counting(2);
  AttributedText a("a", font(10)), b("b", font(10)), c("c", font(10));
  counting.layout(a);
  counting.layout(b);
  counting.layout(a);  // a is now the more recent
  counting.layout(c);  // b goes
  EXPECT_EQ(counting.cache.size(), 2u);
  EXPECT_EQ(counting.made, 3);
  counting.layout(a);
  counting.layout(c);
  EXPECT_EQ(counting.made, 3);
  counting.layout(b);
  EXPECT_EQ(counting.made, 4);
}

// The body of an editor is laid out again at each key with a text seen only once: keeping it
// would hold a copy of the whole text and of its lines in each of the entries.
TEST(TextLayoutCacheTest, LongTextsAreNotKept) {
  Counting counting(8);
  AttributedText body(std::string(64 * 1024, 'x'), font(10));
  TextLayoutOptions options;
  options.width = 300;
  TextLayout first = counting.layout(body, options);
  TextLayout again = counting.layout(body, options);
  EXPECT_EQ(counting.made, 2);
  EXPECT_EQ(counting.cache.size(), 0u);
  EXPECT_EQ(lines(again), lines(first));

  AttributedText label("Inbox", font(10));
  counting.layout(label);
  counting.layout(label);
  EXPECT_EQ(counting.made, 3) << "a short text is still kept";
}

TEST(TextLayoutCacheTest, NoCapacityKeepsNothing) {
  Counting counting(0);
  AttributedText a("a", font(10));
  counting.layout(a);
  counting.layout(a);
  EXPECT_EQ(counting.made, 2);
  EXPECT_EQ(counting.cache.size(), 0u);
}

// Measurers lay text out on any thread: threads laying out the same texts at once through one cache
// each get the layout the measurer makes, while the cache keeps evicting.
TEST(TextLayoutCacheTest, ThreadsShareOneCache) {
  TextLayoutCache cache(4);
  kui::FixedTextMeasurer measurer;
  std::vector<AttributedText> texts;
  for (int i = 0; i < 8; ++i) texts.emplace_back("label " + std::to_string(i) + " of the list", font(10 + i));
  TextLayoutOptions options;
  options.width = 80;
  std::vector<std::vector<std::string>> expected;
  for (const AttributedText& text : texts) expected.push_back(lines(measurer.layout(text, options)));

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        size_t i = static_cast<size_t>(round * 3 + t) % texts.size();
        TextLayout got = cache.layout(texts[i], options, [&] { return measurer.layout(texts[i], options); });
        if (lines(got) != expected[i]) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.size(), 4u);
}

}  // namespace
