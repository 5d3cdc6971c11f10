// The compose view's script bridge over a recording web view: messages and handler calls held
// until the page has loaded and then delivered in order, the page's handler calls and answers,
// what it drops, and the callbacks it passes on.
#include "app/compose/web_view_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compose_page_fixture.h"
#include "ui/kit/headless/recording_web_view.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::WebViewBridge;

class RecordingPageDelegate : public kui::WebViewDelegate {
 public:
  kui::NavigationPolicy decidePolicyForNavigationAction(kui::WebView&, const kui::NavigationAction& action) override {
    heard.push_back("policy " + action.url);
    return kui::NavigationPolicy::kIgnore;
  }
  void didFinishLoad(kui::WebView&, bool mainFrame) override { heard.push_back(mainFrame ? "main" : "frame"); }
  bool performDrop(kui::WebView&, const kui::DraggingInfo&) override {
    heard.emplace_back("drop");
    return true;
  }
  std::vector<std::string> heard;
};

class WebViewBridgeTest : public ::testing::Test {
 protected:
  std::shared_ptr<kui::RecordingWebView> page_ = kui::RecordingWebView::create({});
  RecordingPageDelegate delegate_;
  std::vector<Json> unnamed_;
  WebViewBridge bridge_{*page_, &delegate_, [this](const Json& message) { unnamed_.push_back(message); }};
};

TEST_F(WebViewBridgeTest, HoldsWhatIsSentUntilThePageHasLoadedThenDeliversInOrder) {
  page_->loadHTML("<p>", "file:///bundle/");
  bridge_.send(Json::object{{"functionName", "first"}});
  std::vector<Json> answers;
  bridge_.callHandler("getMessage", nullptr, [&](const Json& answer) { answers.push_back(answer); });
  bridge_.send(Json::object{{"functionName", "it's \"quoted\""}});
  EXPECT_TRUE(page_->evaluations().empty());

  page_->finishLoad(false);  // an inner frame is not the page
  EXPECT_TRUE(page_->evaluations().empty());
  page_->finishLoad();
  const std::vector<Json> envelopes = deliveredEnvelopes(*page_);
  ASSERT_EQ(envelopes.size(), 3u);
  EXPECT_EQ(envelopes[0], (Json::object{{"data", Json::object{{"functionName", "first"}}}}));
  EXPECT_EQ(envelopes[1]["handlerName"], Json("getMessage"));
  EXPECT_EQ(envelopes[2]["data"]["functionName"], Json("it's \"quoted\"")) << "data, never script text";
  EXPECT_EQ(delegate_.heard, (std::vector<std::string>{"frame", "main"}));

  // Once loaded, at once; the page's answer reaches its callback once.
  bridge_.send(Json::object{{"functionName", "later"}});
  EXPECT_EQ(deliveredEnvelopes(*page_).size(), 4u);
  const Json id = envelopes[1]["callbackId"];
  ASSERT_TRUE(page_->postMessage("kestrunBridge", "kestrun",
                                 Json::object{{"responseId", id}, {"responseData", Json::object{{"message", "hi"}}}}));
  page_->postMessage("kestrunBridge", "kestrun", Json::object{{"responseId", id}, {"responseData", "again"}});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["message"], Json("hi"));

  // A new page holds again until it has loaded.
  page_->loadHTML("<p>", "file:///bundle/");
  bridge_.send(Json::object{{"functionName", "next"}});
  EXPECT_EQ(deliveredEnvelopes(*page_).size(), 4u);
  page_->finishLoad();
  EXPECT_EQ(deliveredEnvelopes(*page_).size(), 5u);
}

TEST_F(WebViewBridgeTest, AnswersALostPageCannotGiveAreDroppedWithWhatTheyHold) {
  // Each answer holds `held`, as a view's question holds the view.
  auto held = std::make_shared<int>(0);
  std::vector<std::string> ran;
  auto ask = [&](const std::string& name) {
    bridge_.callHandler(name, nullptr, [&ran, name, held](const Json&) { ran.push_back(name); });
  };
  auto answerAll = [&] {
    for (const Json& envelope : deliveredEnvelopes(*page_)) {
      if (envelope["callbackId"].is_number()) {
        page_->postMessage("kestrunBridge", "kestrun",
                           Json::object{{"responseId", envelope["callbackId"]}, {"responseData", nullptr}});
      }
    }
  };
  page_->loadHTML("<p>", "file:///bundle/");
  page_->finishLoad();

  // A new page: the old page's question is dropped, one asked while the new page loads goes to it.
  ask("asked of the old page");
  page_->loadHTML("<p>", "file:///bundle/");
  ask("asked of the new page");
  page_->finishLoad();
  answerAll();
  EXPECT_EQ(ran, std::vector<std::string>{"asked of the new page"});

  // The page's process ends, or the next page fails to load: nothing waiting will be answered, and
  // a question still held is not asked of a later page.
  ask("before the process ended");
  page_->terminateWebProcess();
  page_->loadHTML("<p>", "file:///bundle/");
  ask("of a page that fails");
  page_->failLoad(kui::Error{});
  page_->loadHTML("<p>", "file:///bundle/");
  page_->finishLoad();
  answerAll();
  EXPECT_EQ(ran, std::vector<std::string>{"asked of the new page"});
  EXPECT_EQ(held.use_count(), 1) << "every dropped answer let go of what it held";
  size_t questions = 0;
  for (const Json& envelope : deliveredEnvelopes(*page_)) questions += envelope["callbackId"].is_number();
  EXPECT_EQ(questions, 3u) << "the failed page's question was not delivered";
}

TEST_F(WebViewBridgeTest, ThePageReachesRegisteredHandlersOnlyFromItsWorld) {
  std::vector<Json> frozen;
  bridge_.registerHandler("frozenDraft", [&](const Json& data) { frozen.push_back(data); });
  const Json push = Json::object{{"handlerName", "frozenDraft"}, {"data", Json::object{{"message", ""}}}};
  EXPECT_FALSE(page_->postMessage("kestrunBridge", "", push)) << "the page's own scripts cannot reach it";
  EXPECT_TRUE(page_->postMessage("kestrunBridge", "kestrun", push));
  ASSERT_EQ(frozen.size(), 1u);
  EXPECT_EQ(frozen[0]["message"], Json(""));

  // A handler nobody registered goes to the default handler; malformed messages go nowhere.
  page_->postMessage("kestrunBridge", "kestrun", Json::object{{"handlerName", "unknown"}});
  for (const Json& junk : {Json("text"), Json(Json::object{{"handlerName", 3}}), Json(Json::array{})}) {
    page_->postMessage("kestrunBridge", "kestrun", junk);
  }
  ASSERT_EQ(unnamed_.size(), 1u);
  EXPECT_EQ(unnamed_[0]["handlerName"], Json("unknown"));
  EXPECT_EQ(frozen.size(), 1u);
}

TEST_F(WebViewBridgeTest, PassesTheWebViewsCallbacksOnAndLetsGoWhenItGoes) {
  EXPECT_EQ(page_->navigate({"https://example.com/", true, true}), kui::NavigationPolicy::kIgnore);
  EXPECT_TRUE(page_->delegate()->performDrop(*page_, {}));
  EXPECT_EQ(delegate_.heard, (std::vector<std::string>{"policy https://example.com/", "drop"}));

  auto other = kui::RecordingWebView::create({});
  {
    WebViewBridge shortLived(*other, &delegate_, nullptr);
    EXPECT_NE(other->delegate(), nullptr);
  }
  EXPECT_EQ(other->delegate(), nullptr);
  EXPECT_FALSE(other->postMessage("kestrunBridge", "kestrun", Json::object{{"handlerName", "x"}}));
}

}  // namespace
}  // namespace kestrun_test
