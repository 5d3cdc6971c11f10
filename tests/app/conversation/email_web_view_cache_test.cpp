// The process-wide cache of body web views by e-mail id.
#include "app/conversation/email_web_view_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/conversation/email_body_web_view.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/testing/scoped_main_loop.h"

namespace {

using namespace std::chrono_literals;

using kestrun::EmailBodyWebView;
using kestrun::EmailWebViewCache;

class EmailWebViewCacheTest : public ::testing::Test {
 protected:
  ~EmailWebViewCacheTest() override {
    EmailWebViewCache::purgeWebViewCache();
  }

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

// The spare engine view: made through the kit's factory, which the test watches.
class SpareTest : public EmailWebViewCacheTest {
 protected:
  SpareTest() {
    EmailWebViewCache::dropSpare();  // an earlier test of the process may have left one
    kui::WebView::setFactory([this](const kui::WebView::Configuration& configuration) {
      made_.push_back(kui::RecordingWebView::create(configuration));
      return made_.back();
    });
  }
  ~SpareTest() override {
    kui::WebView::setFactory(nullptr);
    EmailWebViewCache::dropSpare();
  }

  std::vector<std::shared_ptr<kui::RecordingWebView>> made_;
};

// A spare stands ready for the next conversation: made the delay after the last warm-up, as a body
// view's engine view is, its empty page loading so that its web process starts. A purge keeps it;
// the first body view of a conversation takes it once its page has loaded, and the next one comes
// only the delay later.
TEST_F(SpareTest, StandsReadyForTheNextConversationAndIsTakenByItsFirstView) {
  EmailWebViewCache::warmUp();
  loop_->advance(EmailWebViewCache::kWarmUpDelay - 1ms);
  EmailWebViewCache::warmUp();  // puts it off again
  loop_->advance(2ms);
  EXPECT_TRUE(made_.empty());
  loop_->advance(EmailWebViewCache::kWarmUpDelay);
  ASSERT_EQ(made_.size(), 1u);
  const std::shared_ptr<kui::RecordingWebView> spare = made_[0];
  EXPECT_TRUE(spare->configuration().ephemeral);
  EXPECT_FALSE(spare->configuration().javaScriptEnabled);
  ASSERT_EQ(spare->loads().size(), 1u);
  EXPECT_EQ(spare->loads()[0].baseURL, "");
  EXPECT_FALSE(EmailWebViewCache::spareIsReady());
  EXPECT_EQ(EmailWebViewCache::relatedWebView(), nullptr) << "its process is still starting";
  spare->finishLoad();
  EXPECT_TRUE(EmailWebViewCache::spareIsReady());
  EmailWebViewCache::purgeWebViewCache();
  EXPECT_TRUE(EmailWebViewCache::spareIsReady());

  EXPECT_EQ(EmailWebViewCache::relatedWebView(), spare);
  EXPECT_FALSE(EmailWebViewCache::spareIsReady());
  auto first = std::make_shared<EmailBodyWebView>(EmailWebViewCache::relatedWebView());
  EXPECT_EQ(first->webView().configuration().relatedView, spare);
  EmailWebViewCache::saveWebView(first, "E");
  EXPECT_EQ(EmailWebViewCache::relatedWebView(), spare) << "the conversation's process, while it lives";

  // Another conversation opens before the next spare comes: it starts without one and puts the
  // next one off, which then comes the delay after it.
  const size_t before = made_.size();
  loop_->advance(EmailWebViewCache::kWarmUpDelay - 1ms);
  EmailWebViewCache::purgeWebViewCache();
  EXPECT_EQ(EmailWebViewCache::relatedWebView(), nullptr);
  loop_->advance(1ms);
  EXPECT_EQ(made_.size(), before);
  loop_->advance(EmailWebViewCache::kWarmUpDelay);
  ASSERT_EQ(made_.size(), before + 1);
  EXPECT_NE(made_.back(), spare);
}

// A conversation that has begun keeps to its own process: a kept view wins over a ready spare,
// which stays for the next conversation.
TEST_F(SpareTest, AConversationsKeptViewWinsOverAReadySpare) {
  EmailWebViewCache::saveWebView(first_, "E");
  EmailWebViewCache::saveWebView(second_, "F");
  EmailWebViewCache::removeWebViewForEmail("E");
  first_.reset();  // the first saved goes: a kept one stands for the process
  EmailWebViewCache::warmUp();
  loop_->advance(EmailWebViewCache::kWarmUpDelay);
  ASSERT_EQ(made_.size(), 1u);
  made_[0]->finishLoad();
  EXPECT_EQ(EmailWebViewCache::relatedWebView().get(), &second_->webView());
  EXPECT_TRUE(EmailWebViewCache::spareIsReady());
}

// A spare whose web process ended is let go, and another comes the delay later; none comes after
// one whose process never started (it would not start again).
TEST_F(SpareTest, ASpareWhoseProcessEndedGivesWayToAnother) {
  EmailWebViewCache::warmUp();
  loop_->advance(EmailWebViewCache::kWarmUpDelay);
  ASSERT_EQ(made_.size(), 1u);
  made_[0]->finishLoad();
  made_[0]->terminateWebProcess();
  EXPECT_FALSE(EmailWebViewCache::spareIsReady());
  EXPECT_EQ(EmailWebViewCache::relatedWebView(), nullptr);
  loop_->advance(EmailWebViewCache::kWarmUpDelay);
  ASSERT_EQ(made_.size(), 2u);
  made_[1]->finishLoad();
  EXPECT_EQ(EmailWebViewCache::relatedWebView(), made_[1]);

  loop_->advance(EmailWebViewCache::kWarmUpDelay);
  ASSERT_EQ(made_.size(), 3u);
  made_[2]->terminateWebProcess();  // before its page loaded
  loop_->advance(EmailWebViewCache::kWarmUpDelay * 2);
  EXPECT_EQ(made_.size(), 3u);
}

}  // namespace
