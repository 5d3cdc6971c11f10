// The recording web view: a test drives a page's round trip (load, user script, message,
// evaluation) and plays the page's navigations, sub-resources, context menu and downloads
// against a body-like host.
#include "ui/kit/headless/recording_web_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using jsonette::Json;
using kui::NavigationAction;
using kui::NavigationPolicy;
using kui::RecordingWebView;
using kui::WebView;

// A host as an e-mail body would be: our script in the "kestrun" world reports the height, page
// links open elsewhere, kestrun: requests are taken, everything else is ignored.
class Host : public kui::WebViewDelegate, public kui::WebDownloadDelegate {
 public:
  // Delegates, scripts, handler and rules are all in place before the load starts, so the page
  // begins with its full set-up. The handler captures this object, so messages may be posted only
  // while the host exists.
  Host() : view(WebView::make()) {
    view->setDelegate(this);
    view->setDownloadDelegate(this);
    // The script for the document's end is added before the one for its start on purpose: the
    // round-trip test can then tell that the injection time decides the order, not the order of
    // adding.
    view->addUserScript(
        {"report(document.body.scrollHeight)", "kestrun", kui::UserScriptInjectionTime::kAtDocumentEnd});
    view->addUserScript(
        {"var kestrunReady = true;", "kestrun", kui::UserScriptInjectionTime::kAtDocumentStart});
    view->addMessageHandler("height", "kestrun",
                            [this](const Json& body) { heights.push_back(body["height"].number_value()); });
    view->setSubresourceRules({{"http", "data"}, {"file:///cache/Attachments/"}});
    // The base address is the same folder that the rules above admit, so files beside the body can
    // be loaded.
    view->loadHTML("<p>Hello</p>", "file:///cache/Attachments/");
  }
  // The view is shared and may outlive the host, while the delegates are plain pointers to it.
  // Clearing them keeps the view from calling a destroyed object.
  ~Host() {
    view->setDelegate(nullptr);
    view->setDownloadDelegate(nullptr);
  }

  // The address is noted before the decision, so ignored navigations show up in the journal too.
  // The command key is tested as one bit among the modifier flags.
  NavigationPolicy decidePolicyForNavigationAction(WebView&, const NavigationAction& action) override {
    journal.push_back(action.url + (action.modifierFlags & kui::kCommandKeyMask ? " with command" : ""));
    if (action.url == "about:blank") return NavigationPolicy::kAllow;
    return NavigationPolicy::kIgnore;
  }
  void didFinishLoad(WebView&, bool mainFrame) override {
    journal.push_back(mainFrame ? "finished" : "frame finished");
  }
  // Items are filtered by tag and not by title, and those that remain keep their order.
  std::vector<kui::ContextMenuItem> contextMenuItems(
      WebView&, const std::vector<kui::ContextMenuItem>& items) override {
    std::vector<kui::ContextMenuItem> kept;
    for (const kui::ContextMenuItem& item : items) {
      if (item.tag != kui::kContextMenuOpenLinkInNewWindow && item.tag != kui::kContextMenuReload)
        kept.push_back(item);
    }
    return kept;
  }
  // The answer is a callback, so a destination may come at once, be refused with an empty value,
  // or be given long after this method has returned. The file name selects which of the three
  // happens.
  void decideDestination(WebView&, const kui::WebDownload& download,
                         std::function<void(std::optional<std::string>)> answer) override {
    if (download.suggestedFilename == "later.bin") {
      later = std::move(answer);  // as a panel would: when the user has chosen
    } else if (download.suggestedFilename == "refused.bin") {
      answer(std::nullopt);
    } else {
      answer("/cache/Attachments/" + download.suggestedFilename);
    }
  }
  void didReceiveData(WebView&, const kui::WebDownload& d) override {
    journal.push_back("progress " + std::to_string(d.received) + "/" + std::to_string(d.expected));
  }
  void didFinish(WebView&, const kui::WebDownload& d) override {
    journal.push_back("saved " + d.destination);
  }
  void didFail(WebView&, const kui::WebDownload&, const kui::Error& error) override {
    journal.push_back("failed " + error.description());
  }

  std::shared_ptr<WebView> view;
  std::vector<double> heights;
  std::vector<std::string> journal;
  // Holds only the latest postponed answer, and is empty until a download named "later.bin" asks
  // for its destination.
  std::function<void(std::optional<std::string>)> later;
};

TEST(RecordingWebViewTest, APageRoundTrip) {
  Host host;
  // The newest view is last in the list, so this must be read before another one is made. The next
  // check confirms that it is the host's.
  std::shared_ptr<RecordingWebView> page = kui::madeWebViews().back();
  ASSERT_EQ(page, host.view);
  ASSERT_EQ(page->loads().size(), 1u);
  EXPECT_EQ(page->loads()[0].html, "<p>Hello</p>");
  EXPECT_TRUE(page->isLoading());
  EXPECT_FALSE(page->configuration().javaScriptEnabled);  // page scripts off by default

  // The load stays open until the test ends it here. That runs the two user scripts and tells the
  // delegate.
  page->finishLoad();
  ASSERT_EQ(page->scriptsRun().size(), 2u);
  EXPECT_EQ(page->scriptsRun()[0].source, "var kestrunReady = true;");  // document start first
  EXPECT_EQ(page->scriptsRun()[1].world, "kestrun");

  // Our script posts from its world; the page's own world reaches no handler.
  EXPECT_TRUE(page->postMessage("height", "kestrun", Json::object{{"height", 420}}));
  EXPECT_FALSE(page->postMessage("height", "", Json::object{{"height", 9999}}));
  EXPECT_EQ(host.heights, (std::vector<double>{420}));

  std::vector<std::string> answers;
  // Evaluations are queued and nothing is called back yet. The test answers them by index, so it
  // controls both the results and their order.
  host.view->evaluate("getHeight()", "kestrun",
                      [&](const kui::WebResult& r) { answers.push_back(r.value.dump()); });
  host.view->evaluate("broken(", "kestrun",
                      [&](const kui::WebResult& r) { answers.push_back(r.error->description()); });
  ASSERT_EQ(page->evaluations().size(), 2u);
  EXPECT_EQ(page->evaluations()[0].script, "getHeight()");
  // The second request is answered first. The answers therefore read "SyntaxError", "612", in the
  // order of the replies and not of the requests.
  EXPECT_TRUE(page->answerEvaluation(
      1, {Json(), kui::Error{"WebKitJavascriptError", 699, {{"description", "SyntaxError"}}}}));
  EXPECT_TRUE(page->answerEvaluation(0, {Json(612), std::nullopt}));
  // An evaluation is used up by its first answer. A repeat is refused and its callback doesn't run
  // again, so the list below still has two entries.
  EXPECT_FALSE(page->answerEvaluation(0, {Json(1), std::nullopt}));  // once
  EXPECT_EQ(answers, (std::vector<std::string>{"SyntaxError", "612"}));
  // Only the end of the load is in the journal: loading HTML directly did not ask the navigation
  // policy.
  EXPECT_EQ(host.journal, (std::vector<std::string>{"finished"}));
}

TEST(RecordingWebViewTest, NavigationsResourcesMenusAndDownloads) {
  Host host;
  // The cast is unchecked. It relies on the factory having made a recording view, which the
  // round-trip test confirms by comparing the pointers.
  auto page = std::static_pointer_cast<RecordingWebView>(host.view);
  NavigationAction link{"https://example.com/", true, true, kui::kCommandKeyMask,
                        kui::NavigationType::kLinkActivated};
  // The delegate's policy is handed back to the caller, and only an allowed navigation is added to
  // the loads. The ignored link leaves no load behind, so "about:blank" is the newest one.
  EXPECT_EQ(page->navigate(link), NavigationPolicy::kIgnore);
  EXPECT_EQ(page->navigate({"about:blank"}), NavigationPolicy::kAllow);
  EXPECT_EQ(page->loads().back().url, "about:blank");
  EXPECT_EQ(host.journal, (std::vector<std::string>{"https://example.com/ with command", "about:blank"}));

  // The rules name "http", yet an https address passes, so one entry covers both.
  EXPECT_TRUE(page->wouldLoadSubresource("https://images.example.com/a.png"));
  EXPECT_TRUE(page->wouldLoadSubresource("data:image/png;base64,AAAA"));
  EXPECT_TRUE(page->wouldLoadSubresource("file:///cache/Attachments/a/b/c/photo.jpg"));
  // No entry covers files as a scheme. A file is admitted only through the folder prefix, which
  // this path doesn't have.
  EXPECT_FALSE(page->wouldLoadSubresource("file:///etc/passwd"));
  EXPECT_FALSE(page->wouldLoadSubresource("ftp://example.com/x"));
  // The allowed folder and what lies under it; not a sibling that begins the same, nor a path
  // that climbs out of it.
  const std::pair<const char*, bool> kUnderFolder[] = {
      {"file:///cache/Attachments/", true},
      {"file:///cache/Attachments/a.png?x=1", true},
      {"file:///cache/Attachments/..a/b.png", true},
      {"file:///cache/Attachments-evil/a.png", false},
      {"file:///cache/Attachments/../../etc/passwd", false},
      {"file:///cache/Attachments/a/%2e%2E/../../etc/passwd", false},
      {"file:///cache/Attachments/a\\..\\..\\..\\etc/passwd", false},
      {"file:///cache/Attachments/..", false},
  };
  // A plain comparison of prefixes would get several rows wrong. "..a" is an ordinary name and
  // stays inside, while "%2e%2E" counts as ".." and a backslash separates like a slash. In the
  // sixth row "a" is cancelled by the encoded step, and the two after it climb above the folder.
  for (const auto& [url, allowed] : kUnderFolder) EXPECT_EQ(page->wouldLoadSubresource(url), allowed) << url;
  kui::SubresourceRules file;
  file.allowedURLPrefixes = {"file:///cache/msg12"};
  // A prefix without a closing slash admits the exact address and what follows a slash after it.
  // "msg123" begins with the same characters but is a different name, so it is refused.
  EXPECT_TRUE(file.allows("file:///cache/msg12"));
  EXPECT_TRUE(file.allows("file:///cache/msg12/a.png"));
  EXPECT_FALSE(file.allows("file:///cache/msg123/a.png"));

  // The handler echoes the address in its body, which shows below that it receives the whole
  // address, scheme included. A scheme without a handler gives an empty result.
  host.view->registerSchemeHandler("kestrun", [](const std::string& url) {
    return kui::SchemeResponse{200, "text/plain", url};
  });
  EXPECT_EQ(page->requestScheme("kestrun://update_height")->body, "kestrun://update_height");
  EXPECT_FALSE(page->requestScheme("other://x"));

  std::vector<kui::ContextMenuItem> menu =
      page->contextMenu({{kui::kContextMenuOpenLinkInNewWindow, "Open Link in New Window"},
                         {kui::kContextMenuCopy, "Copy"},
                         {kui::kContextMenuReload, "Reload"}});
  EXPECT_EQ(menu, (std::vector<kui::ContextMenuItem>{{kui::kContextMenuCopy, "Copy"}}));

  host.journal.clear();
  host.view->startDownload("https://files.example.com/report.pdf");
  host.view->startDownload("https://files.example.com/refused.bin");
  // Two downloads were started but the refused one leaves no entry. The assertion also guards the
  // index on the next line.
  ASSERT_EQ(page->downloads().size(), 1u);
  uint64_t id = page->downloads()[0].id;
  page->progressDownload(id, 512, 1024);
  page->finishDownload(id);
  // The recorder keeps the entry after it has finished and plays whatever it is told, so a single
  // id can exercise progress, success and failure in turn.
  page->failDownload(id, kui::Error{"NSURLErrorDomain", -1001, {{"description", "timed out"}}});
  EXPECT_EQ(host.journal,
            (std::vector<std::string>{"progress 512/1024", "saved /cache/Attachments/report.pdf",
                                      "failed timed out"}));

  // A destination answered later starts the download then; one answered after the view has gone
  // does nothing.
  host.view->startDownload("https://files.example.com/later.bin");
  // The count is unchanged because the host has only stored the callback. The entry appears when
  // that callback is run with a path.
  ASSERT_EQ(page->downloads().size(), 1u);
  host.later("/chosen/later.bin");
  ASSERT_EQ(page->downloads().size(), 2u);
  EXPECT_EQ(page->downloads()[1].destination, "/chosen/later.bin");
  std::function<void(std::optional<std::string>)> answer;
  {
    Host gone;
    gone.view->startDownload("https://files.example.com/later.bin");
    // The copy outlives the host and its members, so it can still be called after the block. No
    // assertion follows that call: the test is that it returns without touching the view.
    answer = gone.later;
  }
  answer("/chosen/later.bin");

  host.view->print();
  EXPECT_EQ(page->printCount(), 1);
}

// User style sheets are recorded in order until removed, beside the user scripts.
TEST(RecordingWebViewTest, UserStyleSheets) {
  Host host;
  auto page = std::static_pointer_cast<RecordingWebView>(host.view);
  host.view->addUserStyleSheet({"body { margin: 0 }"});
  host.view->addUserStyleSheet({"img { max-width: 100% }", false});
  // The first sheet was added without its second field, which must read as true here. The second
  // one gave false explicitly.
  EXPECT_EQ(page->userStyleSheets(), (std::vector<kui::UserStyleSheet>{{"body { margin: 0 }", true},
                                                                        {"img { max-width: 100% }", false}}));
  host.view->removeAllUserStyleSheets();
  EXPECT_TRUE(page->userStyleSheets().empty());
  // The two scripts come from the host's constructor. Clearing style sheets must leave that list
  // alone.
  EXPECT_EQ(page->userScripts().size(), 2u) << "the scripts stay";
}

}  // namespace
