// The conversation's memory of row heights, display states and manual unread marks.
#include "app/conversation/email_height_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace {

using kestrun::EmailHeightCache;

// The cache is reached through static calls, so what one test records would still be there for the
// next test in the same process. Several tests reuse the id "e1" and count on starting empty,
// which holds because the destructor purges after each test, even one whose expectations failed.
class EmailHeightCacheTest : public ::testing::Test {
 protected:
  ~EmailHeightCacheTest() override { EmailHeightCache::purgeCache(); }
};

TEST_F(EmailHeightCacheTest, UnknownAndNilIdsAnswerNoHeightAndCollapsed) {
  EXPECT_EQ(EmailHeightCache::heightForEmailID(std::nullopt), -1);
  EXPECT_EQ(EmailHeightCache::heightForEmailID("never"), -1);
  EXPECT_EQ(EmailHeightCache::stateForEmailID(std::nullopt), kestrun::ThreadRowStateCollapsed);
  EXPECT_EQ(EmailHeightCache::stateForEmailID("never"), kestrun::ThreadRowStateCollapsed);
}

TEST_F(EmailHeightCacheTest, HeightsComeBackAtSinglePrecision) {
  EmailHeightCache::setHeight(123.456, "e1");
  // 123.456 has no exact binary form. Narrowed to a float and widened again it reads
  // 123.45600128173828, and EXPECT_EQ compares doubles exactly, so a height kept as a double would
  // fail here. 80 survives the narrowing unchanged.
  EXPECT_EQ(EmailHeightCache::heightForEmailID("e1"), 123.45600128173828);
  EmailHeightCache::setHeight(80, "e1");
  EXPECT_EQ(EmailHeightCache::heightForEmailID("e1"), 80);
}

TEST_F(EmailHeightCacheTest, RemovingTheHeightKeepsTheState) {
  EmailHeightCache::setHeight(50, "e1");
  EmailHeightCache::setState(kestrun::ThreadRowStateDetailed, "e1");
  EmailHeightCache::removeHeightForEmailID("e1");
  // Back to -1, the same answer as for an id never measured.
  EXPECT_EQ(EmailHeightCache::heightForEmailID("e1"), -1);
  EXPECT_EQ(EmailHeightCache::stateForEmailID("e1"), kestrun::ThreadRowStateDetailed);
}

TEST_F(EmailHeightCacheTest, OpenedEmailsAreThoseRecordedOtherThanCollapsed) {
  // None counts as opened: the set leaves out Collapsed, not everything that is not expanded.
  EmailHeightCache::setState(kestrun::ThreadRowStateNone, "removed");
  EmailHeightCache::setState(kestrun::ThreadRowStateCollapsed, "collapsed");
  EmailHeightCache::setState(kestrun::ThreadRowStateExpanded, "expanded");
  EmailHeightCache::setState(kestrun::ThreadRowStateDetailed, "detailed");
  // A height alone records no state, so this id stays out of the set.
  EmailHeightCache::setHeight(40, "measured only");
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(EmailHeightCache::openedEmailIDs(), (std::unordered_set<std::string>{"removed", "expanded", "detailed"}));

  // A new set each time: changing it changes nothing recorded.
  std::unordered_set<std::string> opened = EmailHeightCache::openedEmailIDs();
  opened.clear();
  EXPECT_EQ(EmailHeightCache::openedEmailIDs().size(), 3u);
}

TEST_F(EmailHeightCacheTest, PurgeForgetsHeightsStatesAndUnreadMarks) {
  EmailHeightCache::setHeight(50, "e1");
  EmailHeightCache::setState(kestrun::ThreadRowStateExpanded, "e1");
  EmailHeightCache::markEmailIDAsUnread("e1");
  EmailHeightCache::markEmailIDAsUnread("e2");
  // Unmarking takes one id; the mark on "e1" must outlast it.
  EmailHeightCache::unmarkEmailIDAsUnread("e2");
  EXPECT_TRUE(EmailHeightCache::emailMarkedAsUnread("e1"));
  EXPECT_FALSE(EmailHeightCache::emailMarkedAsUnread("e2"));

  EmailHeightCache::purgeCache();
  EXPECT_EQ(EmailHeightCache::heightForEmailID("e1"), -1);
  EXPECT_EQ(EmailHeightCache::stateForEmailID("e1"), kestrun::ThreadRowStateCollapsed);
  EXPECT_FALSE(EmailHeightCache::emailMarkedAsUnread("e1"));
  EXPECT_TRUE(EmailHeightCache::openedEmailIDs().empty());
}

}  // namespace
