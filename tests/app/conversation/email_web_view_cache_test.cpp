// The process-wide cache of body web views by e-mail id.
#include "app/conversation/email_web_view_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/conversation/email_body_web_view.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace {

using kestrun::EmailBodyWebView;
using kestrun::EmailWebViewCache;

class EmailWebViewCacheTest : public ::testing::Test {
 protected:
  ~EmailWebViewCacheTest() override { EmailWebViewCache::purgeWebViewCache(); }

  kui::testing::ScopedMainLoop loop_;
  std::shared_ptr<EmailBodyWebView> first_ = std::make_shared<EmailBodyWebView>();
  std::shared_ptr<EmailBodyWebView> second_ = std::make_shared<EmailBodyWebView>();
};

// A later view of the same e-mail replaces the first; a removal names its view, and another view
// leaves the entry in place.
TEST_F(EmailWebViewCacheTest, OneViewPerEmailReplacedAndRemovedByIdentity) {
  EmailWebViewCache::saveWebView(first_, "E");
  EmailWebViewCache::saveWebView(second_, "E");
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail("E"), second_);

  EmailWebViewCache::removeWebView(first_, "E");
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail("E"), second_);
  EmailWebViewCache::removeWebView(second_, "other");
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail("E"), second_);
  EmailWebViewCache::removeWebView(second_, "E");
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail("E"), nullptr);

  EmailWebViewCache::saveWebView(first_, "F");
  EmailWebViewCache::removeWebViewForEmail("F");
  EmailWebViewCache::removeWebViewForEmail(std::nullopt);
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail("F"), nullptr);
}

// Without an id or a view nothing is stored, and no id finds nothing.
TEST_F(EmailWebViewCacheTest, NoIdOrNoViewChangesNothing) {
  EmailWebViewCache::saveWebView(first_, "E");
  EmailWebViewCache::saveWebView(second_, std::nullopt);
  EmailWebViewCache::saveWebView(nullptr, "E");
  EmailWebViewCache::saveWebView(nullptr, "G");
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail("E"), first_);
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail("G"), nullptr);
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail(std::nullopt), nullptr);
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail(""), nullptr);
}

// A purge empties the cache; a view that a host still shows stays where it is, alive.
TEST_F(EmailWebViewCacheTest, PurgeLeavesShownViewsOnScreen) {
  auto cell = std::make_shared<kui::View>();
  cell->addSubview(first_);
  std::weak_ptr<EmailBodyWebView> unshown = second_;
  EmailWebViewCache::saveWebView(first_, "E");
  EmailWebViewCache::saveWebView(second_, "F");
  first_.reset();
  second_.reset();

  EmailWebViewCache::purgeWebViewCache();
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail("E"), nullptr);
  EXPECT_EQ(EmailWebViewCache::cachedWebViewForEmail("F"), nullptr);
  ASSERT_EQ(cell->subviews().size(), 1u);
  EXPECT_NE(std::dynamic_pointer_cast<EmailBodyWebView>(cell->subviews()[0]), nullptr);
  EXPECT_TRUE(unshown.expired()) << "the cache held the only reference";
}

// The conversation's body views share the web process of the first view saved since the last
// purge; once that has gone, of a view the cache still keeps (the engine lets go of a related view
// once it has made its relative, so nothing else holds the first). A purge starts afresh.
TEST_F(EmailWebViewCacheTest, BodyViewsAreRelatedToTheConversationsFirstOrAKeptOne) {
  EXPECT_EQ(EmailWebViewCache::relatedWebView(), nullptr);
  EmailWebViewCache::saveWebView(first_, "E");
  EmailWebViewCache::saveWebView(second_, "F");
  EXPECT_EQ(EmailWebViewCache::relatedWebView().get(), &first_->webView());

  EmailWebViewCache::removeWebViewForEmail("E");
  first_.reset();
  EXPECT_EQ(EmailWebViewCache::relatedWebView().get(), &second_->webView());
  auto third = std::make_shared<EmailBodyWebView>(EmailWebViewCache::relatedWebView());
  EXPECT_EQ(third->webView().configuration().relatedView.get(), &second_->webView());

  // Another conversation.
  EmailWebViewCache::purgeWebViewCache();
  EXPECT_EQ(EmailWebViewCache::relatedWebView(), nullptr);
  EmailWebViewCache::saveWebView(third, "G");
  EXPECT_EQ(EmailWebViewCache::relatedWebView().get(), &third->webView());
}

}  // namespace
