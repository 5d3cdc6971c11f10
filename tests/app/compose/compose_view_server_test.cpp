// The compose view's quoted and forwarded content over the sample mailbox of the local sync server:
// the base e-mail's full body downloaded once and then read from the store, the header lines of a
// reply and a forward, a plain body's line breaks, and a failed download with its retry.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/date_text.h"
#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_view.h"
#include "compose_page_fixture.h"
#include "core/model/ks_email.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "ui/kit/bundle.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::ComposeView;
using kestrun::Draft;
using kestrun::Email;
using kestrun::EmailName;
using kestrun::LibKestrun;
namespace send_type = kestrun::email_send_type;

class ComposeViewServerTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    for (const kestrun::Item& item : kestrun::Api::getLatestNumberOfItemsInInbox(1000)) {
      for (const Email& email : item.emails()) {
        if (!email.hasFullBody() && !base_) {
          base_ = email;
          baseItemID_ = item.itemID();
        }
      }
    }
    ASSERT_TRUE(base_);
  }

  Draft answer(int32_t type, const std::string& from) const {
    Draft draft = LibKestrun::getNewDraft(std::nullopt, base_->emailID());
    draft.setType(type);
    draft.setFrom(EmailName::initWithName(std::nullopt, from));
    return draft;
  }

  // A view of the draft with its page loaded.
  static std::shared_ptr<ComposeView> loaded(const Draft& draft) {
    auto view = ComposeView::make({}, draft, false, nullptr);
    page(*view).finishLoad();
    return view;
  }

  static kui::RecordingWebView& page(const ComposeView& view) {
    return static_cast<kui::RecordingWebView&>(view.composeWebView()->webView());
  }

  std::string replyLine() const { return base_->generateReplyBodyText(kestrun::KestrunUtilsDate::userPrefers24HourClock()); }

  std::optional<Email> base_;
  std::string baseItemID_;
};

TEST_F(ComposeViewServerTest, AReplyDownloadsTheBodyOnceAForwardThenReadsItFromTheStore) {
  const size_t served = server_->resources().served("body");
  auto reply = loaded(answer(send_type::kReply, sample().address));
  EXPECT_TRUE(pageCalls(page(*reply)).empty()) << "not before the body is there";
  ASSERT_TRUE(drain_until([&] { return !lastCall(page(*reply), "populateForwarded").is_null(); }));
  EXPECT_EQ(server_->resources().served("body"), served + 1);
  const std::optional<Email> stored = LibKestrun::emailWithID(base_->emailID());
  ASSERT_TRUE(stored && stored->hasFullBody());
  const Json quoted = lastCall(page(*reply), "populateForwarded");
  EXPECT_EQ(quoted["forwardHeaderText"], Json(replyLine() + "<br>"));
  EXPECT_EQ(quoted["forwardedBody"], Json(stored->fullBody()));
  EXPECT_EQ(quoted["showForwarded"], Json(true));
  EXPECT_EQ(quoted["autoRevealForwardedText"], Json(false));
  EXPECT_EQ(quoted["signatureText"], Json(LibKestrun::getEmailSignatureToInsertInEmailForAccount("")));
  EXPECT_EQ(pageCallNames(page(*reply)), std::vector<std::string>{"populateForwarded"}) << "no signature of its own";

  // The forward finds the body stored: at once, without a download.
  auto forward = loaded(answer(send_type::kForward, sample().address));
  EXPECT_EQ(server_->resources().served("body"), served + 1);
  const Json forwarded = lastCall(page(*forward), "populateForwarded");
  EXPECT_EQ(forwarded["forwardHeaderText"], Json("Begin forwarded message:<br>"));
  EXPECT_EQ(forwarded["forwardedBody"], Json(replyLine() + "<br><br>" + stored->fullBody()));
  EXPECT_EQ(forwarded["autoRevealForwardedText"], Json(true));

  // A draft that already holds the full body asks for nothing.
  Draft full = answer(send_type::kReplyAll, sample().address);
  full.setContent("<div>mine</div><blockquote>theirs</blockquote>");
  full.setIsFullBody(true);
  EXPECT_EQ(pageCallNames(page(*loaded(full))), std::vector<std::string>{"unfreezeDraft"});

  // A plain base e-mail's line breaks become HTML breaks, and its text stays text.
  const KSEmail& storedCore = *stored->core();
  const std::pair<std::string, std::string> plainBodies[] = {
      {"first line\nsecond line", "first line<br />second line"},
      {"<b>not bold</b> & <img src=x onerror=y>\n'quoted' \"too\"",
       "&lt;b&gt;not bold&lt;/b&gt; &amp; &lt;img src=x onerror=y&gt;<br />&#39;quoted&#39; &quot;too&quot;"},
  };
  for (const auto& [text, html] : plainBodies) {
    auto plainCore =
        std::make_shared<KSEmail>(storedCore.context(), static_cast<const libkestrun::internal::Email&>(storedCore));
    plainCore->set_FULLBODY(text);
    plainCore->set_FULLBODYISHTML(false);
    reply->populateComposeViewWithForwardedContent(Email(plainCore), std::nullopt);
    EXPECT_EQ(lastCall(page(*reply), "populateForwarded")["forwardedBody"].string_value(), html);
  }
}

TEST_F(ComposeViewServerTest, AFailedDownloadShowsTheErrorAndRetryAsksAgain) {
  // Offline, the download fails at once.
  services_->setNetworkReachable(false);
  ASSERT_NO_FATAL_FAILURE(barrier());
  auto view = loaded(answer(send_type::kReply, sample().address));
  const auto errorsShown = [&] {
    const std::vector<std::string> names = pageCallNames(page(*view));
    return std::count(names.begin(), names.end(), "showErrorWithRetry");
  };
  ASSERT_TRUE(drain_until([&] { return errorsShown() == 1; }));
  EXPECT_EQ(pageCalls(page(*view)).back(), (Json::object{{"functionName", "showErrorWithRetry"}}));
  const std::vector<std::string> warnings = log_.messages(kui::LogLevel::kWarning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Cannot download full body in Compose"), warnings.end());

  ASSERT_TRUE(page(*view).postMessage("kestrunBridge", "kestrun", Json::object{{"handlerName", "retryFullBody"}}));
  ASSERT_TRUE(drain_until([&] { return errorsShown() == 2; }));
}

// A download that succeeds when the store no longer holds the e-mail (deleted for good while the
// body was on its way) brings no quote: the page shows the error, not an empty wait.
TEST_F(ComposeViewServerTest, ADownloadThatBringsNoBodyShowsTheError) {
  server_->resources().hold();
  auto view = loaded(answer(send_type::kReply, sample().address));
  ASSERT_TRUE(server_->resources().wait_for_held(1));
  kestrun::Api::deleteItemWithID(baseItemID_, nullptr);
  ASSERT_TRUE(becomes(baseItemID_, 4));
  kestrun::Api::fullDeleteItemWithID(baseItemID_, nullptr);
  ASSERT_TRUE(drain_until([&] { return !LibKestrun::emailWithID(base_->emailID()); }));
  server_->resources().release();
  ASSERT_TRUE(drain_until([&] { return !pageCalls(page(*view)).empty(); }));
  EXPECT_EQ(pageCallNames(page(*view)), std::vector<std::string>{"showErrorWithRetry"});
  const std::vector<std::string> warnings = log_.messages(kui::LogLevel::kWarning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Cannot download full body in Compose"), warnings.end());
}

}  // namespace
}  // namespace kestrun_test
