// The body web view over the recording web view and a real core whose store holds an e-mail in the
// inbox and one in spam: the page it builds and the scripts beside it, what the page may navigate
// to and load, the requests the body script posts, the height it reports, and the context menu.
#include "app/conversation/email_body_attachments.h"
#include "app/conversation/email_body_web_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/percent_escape.h"
#include "app/controls/attachment_validator.h"
#include "app/controls/undo_manager.h"
#include "app/controls/url_escaping.h"
#include "app/conversation/email_web_code_manager.h"
#include "bridge_fixture.h"
#include "sample_account_fixture.h"
#include "test_core_config.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/headless/recording_web_view.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

namespace fs = std::filesystem;
using kestrun::EmailBodyAttachments;
using kestrun::EmailBodyWebView;
using kui::NavigationAction;
using kui::NavigationPolicy;
using kui::NavigationType;

constexpr char kMarker[] = "<div id='lastItemMarker' style='margin:0; padding:0'></div>";
constexpr char kAutoDownload[] = "autoDownloadAttachments(\"3145728\")";

// The globals script: the ids as string literals, the size limit and the icon table by MIME type.
std::string globals(const std::string& ids) {
  jsonette::Json::object icons;
  for (const auto& [type, variable] : kestrun::EmailWebCodeManager::mimeTypeMapping()) icons.emplace(type, variable);
  return ids + " var sizeLimit = 1024*1024*100; var attachmentMimeTypeIcons = " + jsonette::Json(icons).dump() + ";";
}

// A host of the body: it records what the view reports.
class Host : public kestrun::EmailBodyViewDelegate {
 public:
  void handleEmailURLClicked(const std::string& url) override { journal.push_back("clicked " + url); }
  void handleHeightChange() override { journal.push_back("height"); }

  std::vector<std::string> journal;
};

class EmailBodyWebViewTest : public BridgeTest {
 protected:
  EmailBodyWebViewTest() {
    // The bundle as built, for the body script, its style sheet and the icons.
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    kestrun::KTAttachmentValidator::setShared(std::make_shared<kestrun::KTAttachmentValidator>(
        kestrun::KTAttachmentValidator::Folders{KESTRUN_BUNDLE_RESOURCES, caches(), caches() + "/uploads"}));
    fs::create_directories(caches() + "/Attachments");
    installCore();
    store_rows({conversation("I", ItemState::Inbox, 100), conversation("S", ItemState::Spam, 200)},
               {message("E", "I", 100'000), message("ES", "S", 200'000)});
    view_->setBodyDelegate(host_);
    // Shown, as in a row of the conversation: only a page in a window fetches its attachments.
    window_->contentView()->addSubview(view_);
  }
  ~EmailBodyWebViewTest() override { kestrun::KTAttachmentValidator::setShared(nullptr); }

  // A core over the test's store, which stays on disk in the test's folder from one core to the
  // next (an in-memory database of the same name is shared by every core of the process).
  void installCore() {
    libkestrun::Config config = testCoreConfig(dir_.path());
    config.in_memory_database = false;
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
  }

  kui::RecordingWebView& page() const { return dynamic_cast<kui::RecordingWebView&>(view_->webView()); }
  std::string base() const { return "file://" + caches() + "/Attachments/"; }

  // Shows the e-mail and finishes its page.
  void show(const std::string& emailID) {
    view_->displayEmailConversation("<p>Body of " + emailID + "</p>", "A", emailID);
    page().finishLoad();
  }
  // The scripts evaluated in the page, each with its world.
  std::vector<std::string> calls() const {
    std::vector<std::string> scripts;
    for (const kui::RecordingWebView::Evaluation& e : page().evaluations()) scripts.push_back(e.world + ": " + e.script);
    return scripts;
  }
  bool post(const jsonette::Json& body) { return page().postMessage("kestrun", "kestrun", body); }

  std::shared_ptr<kui::Window> window_ = std::make_shared<kui::Window>(kui::Size{800, 600});
  std::shared_ptr<EmailBodyWebView> view_ = std::make_shared<EmailBodyWebView>();
  std::shared_ptr<Host> host_ = std::make_shared<Host>();
};

// The page is the e-mail and the marker, based in the attachments folder; our globals, icons and
// body script run beside it in our world, in that order, with the style sheet as the user's.
// The same e-mail again keeps the page; another one replaces page and scripts in the same view.
TEST_F(EmailBodyWebViewTest, LoadsTheEmailWithOurScriptsBesideIt) {
  EXPECT_FALSE(page().configuration().javaScriptEnabled);
  EXPECT_TRUE(page().configuration().ephemeral);
  const std::string html = "<p onclick='x()'>Hi</p><script>document.title = 'ran';</script>";
  view_->displayEmailConversation(html, "acct\"</script>", "E");
  ASSERT_EQ(page().loads().size(), 1u);
  EXPECT_EQ(page().loads()[0].html, html + kMarker);
  EXPECT_EQ(page().loads()[0].baseURL, base());
  EXPECT_EQ(view_->emailID(), "E");

  const std::string* body = kestrun::EmailWebCodeManager::bodyJavascript();
  const std::string* css = kestrun::EmailWebCodeManager::bodyCSS();
  ASSERT_TRUE(body && css) << "the bundle's body.js and body.css";
  const std::vector<kui::UserScript> expected = {
      {globals("var globalAccountID = \"acct\\\"</script>\"; var globalEmailID = \"E\";"), "kestrun",
       kui::UserScriptInjectionTime::kAtDocumentEnd, true},
      {kestrun::EmailWebCodeManager::attachmentIconFilenames(), "kestrun", kui::UserScriptInjectionTime::kAtDocumentEnd,
       true},
      {*body, "kestrun", kui::UserScriptInjectionTime::kAtDocumentEnd, true},
  };
  EXPECT_EQ(page().userScripts(), expected);
  EXPECT_EQ(page().userStyleSheets(), (std::vector<kui::UserStyleSheet>{{*css, true}}));
  page().finishLoad();
  EXPECT_EQ(page().scriptsRun(), expected);

  // Only our world reaches the handler.
  EXPECT_FALSE(page().postMessage("kestrun", "", jsonette::Json("kestrun://update_height")));
  EXPECT_TRUE(post(jsonette::Json::object{{"height", 300}}));

  view_->displayEmailConversation("<p>other text</p>", "A", "E");
  EXPECT_EQ(page().loads().size(), 1u) << "the page on display stays";
  view_->displayEmailConversation("<p>Second</p>", "A", "E2");
  ASSERT_EQ(page().loads().size(), 2u);
  EXPECT_EQ(page().loads()[1].html, std::string("<p>Second</p>") + kMarker);
  ASSERT_EQ(page().userScripts().size(), 3u);
  EXPECT_EQ(page().userScripts()[0].source, globals("var globalAccountID = \"A\"; var globalEmailID = \"E2\";"));
  EXPECT_EQ(page().userStyleSheets().size(), 1u);
  EXPECT_TRUE(view_->hasLoaded()) << "from the first load on";
}

// Navigations: a web or mail link leaves only on a click; no kestrun: navigation is a request; a
// link to a place in the e-mail scrolls it; a file under the attachments folder loads, nothing
// else does. Every refusal is logged.
TEST_F(EmailBodyWebViewTest, NavigationsFollowOnlyWhatTheUserClicked) {
  view_->displayEmailConversation("<p>Hi</p>", "A", "E");
  const uint64_t command = kui::kCommandKeyMask;
  struct Case {
    NavigationAction action;
    NavigationPolicy policy;
    std::vector<std::string> services;  // what the desktop was asked
    std::vector<std::string> host;      // what the host heard
    bool logged;
  };
  const std::string attachment = base() + "A/E/att/photo.jpg";
  fs::create_directories(caches() + "/Attachments/A/E/att");
  std::ofstream(caches() + "/Attachments/A/E/att/photo.jpg") << "jpeg";
  const Case cases[] = {
      {{"about:blank", false}, NavigationPolicy::kAllow, {}, {}, false},
      // A link to a place in the e-mail scrolls it; the same fragment on another page does not.
      {{base() + "#part", true, true, 0, NavigationType::kLinkActivated}, NavigationPolicy::kAllow, {}, {}, false},
      {{base() + "#part", false, false}, NavigationPolicy::kIgnore, {}, {}, true},
      {{base() + "A/#part", true, true, 0, NavigationType::kLinkActivated}, NavigationPolicy::kIgnore, {}, {},
       true},
      {{"https://example.com/a", true, true, 0, NavigationType::kLinkActivated},
       NavigationPolicy::kIgnore, {"openURL https://example.com/a"}, {}, false},
      {{"http://example.com/b", true, true, command, NavigationType::kLinkActivated},
       NavigationPolicy::kIgnore, {"openURL http://example.com/b without activation"}, {}, false},
      // A frame and a refresh of the e-mail reach out by themselves.
      {{"https://tracker.example/frame", false, false}, NavigationPolicy::kIgnore, {}, {}, true},
      {{"http://tracker.example/refresh", true, false}, NavigationPolicy::kIgnore, {}, {}, true},
      {{"mailto:ann@example.com?subject=Hi%20there&cc=bob@example.com", true, true, 0, NavigationType::kLinkActivated},
       NavigationPolicy::kIgnore, {}, {"clicked mailto:ann@example.com?subject=Hi%20there&cc=bob@example.com"}, false},
      {{"mailto:ann@example.com", true, false}, NavigationPolicy::kIgnore, {}, {}, true},
      // The e-mail's own kestrun: links and frames are no requests, clicked or not.
      {{"kestrun://open_file/a/b/c/..%2F..%2F..", false, false}, NavigationPolicy::kIgnore, {}, {}, true},
      {{"kestrun://update_height", true, true, 0, NavigationType::kLinkActivated}, NavigationPolicy::kIgnore, {}, {},
       true},
      {{"ftp://example.com/file", true, true}, NavigationPolicy::kIgnore, {}, {}, true},
      // Schemes that merely begin like the web's or mail's are no links of theirs.
      {{"httpx-handler://run", true, true, 0, NavigationType::kLinkActivated}, NavigationPolicy::kIgnore, {}, {}, true},
      {{"mailtox:ann@example.com", true, true, 0, NavigationType::kLinkActivated}, NavigationPolicy::kIgnore, {}, {},
       true},
      {{"file:///etc/passwd", true, true}, NavigationPolicy::kIgnore, {}, {}, true},
      {{base() + "A/../../../etc/passwd", true, true}, NavigationPolicy::kIgnore, {}, {}, true},
      {{attachment, true, true}, NavigationPolicy::kAllow, {}, {}, false},
      // Inside the folder only files, and only on a click: a frame would list a folder, a missing
      // file is no page, and a refresh to a file the engine cannot show would become a download.
      {{attachment, true, false}, NavigationPolicy::kIgnore, {}, {}, true},
      {{attachment, false, false}, NavigationPolicy::kIgnore, {}, {}, true},
      {{base() + "A/", true, true}, NavigationPolicy::kIgnore, {}, {}, true},
      {{base() + "A/E/att", true, true}, NavigationPolicy::kIgnore, {}, {}, true},
      {{base() + "A/E/att/missing.pdf", true, true}, NavigationPolicy::kIgnore, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.url);
    services_->clearJournal();
    host_->journal.clear();
    size_t logs = log_.messages(kui::LogLevel::kError).size();
    EXPECT_EQ(page().navigate(c.action), c.policy);
    EXPECT_EQ(services_->journal(), c.services);
    EXPECT_EQ(host_->journal, c.host);
    std::vector<std::string> errors = log_.messages(kui::LogLevel::kError);
    EXPECT_EQ(errors.size() > logs, c.logged);
    if (c.logged) {
      EXPECT_EQ(errors.back(), "possible malicious url requested at " + c.action.url);
    }
  }
  loop_->advance(std::chrono::seconds(1));
  EXPECT_TRUE(page().evaluations().empty()) << "no request was performed";
  EXPECT_TRUE(host_->journal.empty());
}

// A clicked web link the desktop cannot open is logged.
TEST_F(EmailBodyWebViewTest, WebLinkTheDesktopRefusesIsLogged) {
  class RefusingDesktop : public kui::RecordingAppServices {
   public:
    bool openURL(const std::string& url, bool activate) override {
      RecordingAppServices::openURL(url, activate);
      return false;
    }
  };
  kui::AppServices::setShared(std::make_shared<RefusingDesktop>());
  view_->displayEmailConversation("<p>Hi</p>", "A", "E");
  EXPECT_EQ(page().navigate({"https://example.com/a", true, true, 0, NavigationType::kLinkActivated}),
            NavigationPolicy::kIgnore);
  EXPECT_EQ(log_.messages(kui::LogLevel::kWarning), std::vector<std::string>{"Could not open https://example.com/a"});
  kui::AppServices::setShared(services_);
}

// Sub-resources: web and data URLs and the attachments folder load; in spam nothing remote does.
// A local file is judged by the attachment validator where its path leads.
TEST_F(EmailBodyWebViewTest, SubresourcesLoadFromTheWebExceptInSpam) {
  struct Case {
    std::string url;
    bool inInbox;
    bool inSpam;
  };
  const Case cases[] = {
      {"https://images.example.com/logo.png", true, false},
      {"http://images.example.com/pixel.gif", true, false},
      {"data:image/png;base64,iVBORw0KGgo=", true, true},
      {base() + "A/E/att/photo.jpg", true, true},
      {base() + "A/E/../../../../etc/passwd", false, false},
      {"file:///etc/passwd", false, false},
      {"ftp://example.com/x.png", false, false},
  };
  view_->displayEmailConversation("<img src='https://images.example.com/logo.png'>", "A", "E");
  for (const Case& c : cases) EXPECT_EQ(page().wouldLoadSubresource(c.url), c.inInbox) << c.url;
  view_->displayEmailConversation("<img src='https://images.example.com/logo.png'>", "A", "ES");
  for (const Case& c : cases) EXPECT_EQ(page().wouldLoadSubresource(c.url), c.inSpam) << "in spam: " << c.url;

  // The backend asks for a local file again where its path leads: only a target in the
  // attachments folder passes, whatever link led to it.
  const kui::SubresourceRules& rules = page().subresourceRules();
  ASSERT_TRUE(rules.allowsFile);
  EXPECT_TRUE(rules.allowsFile(base() + "A/E/att/photo.jpg"));
  EXPECT_FALSE(rules.allowsFile("file://" + caches() + "/kestrun.db"));
}

// A view kept for an e-mail and shown again keeps its page while the e-mail stays where it was,
// and loads it again under the new rules when the e-mail has moved into spam or out of it: the
// remote pictures the page showed go with it.
TEST_F(EmailBodyWebViewTest, SpamRulesFollowTheEmailWhenShownAgain) {
  const std::string html = "<img src='https://images.example.com/logo.png'>";
  const std::string remote = "https://images.example.com/logo.png";
  view_->displayEmailConversation(html, "A", "E");
  page().finishLoad();
  ASSERT_TRUE(page().wouldLoadSubresource(remote));
  view_->displayEmailConversation(html, "A", "E");
  EXPECT_EQ(page().loads().size(), 1u) << "the page stays";

  change_store([](DBContext& context) { context.fetchItem("I")->setState(ItemState::Spam); });
  view_->displayEmailConversation(html, "A", "E");
  EXPECT_EQ(page().loads().size(), 2u) << "loaded again in spam";
  EXPECT_FALSE(page().wouldLoadSubresource(remote)) << "in spam now";
  EXPECT_TRUE(page().wouldLoadSubresource(base() + "A/E/att/photo.jpg"));
  EXPECT_EQ(view_->bodyHeight(), EmailBodyWebView::kDefaultHeight) << "until the new page reports";
  page().finishLoad();
  view_->displayEmailConversation(html, "A", "E");
  EXPECT_EQ(page().loads().size(), 2u) << "the page stays in spam";

  change_store([](DBContext& context) { context.fetchItem("I")->setState(ItemState::Inbox); });
  view_->displayEmailConversation(html, "A", "E");
  EXPECT_EQ(page().loads().size(), 3u) << "loaded again out of spam";
  EXPECT_TRUE(page().wouldLoadSubresource(remote)) << "out of spam again";
}

// A cached picture's path, as the page gets it and turns it into a URL, lies under the folder the
// page may load from, also when the caches folder is reached through a symbolic link and its name
// holds characters a URL may carry escaped or not.
TEST_F(EmailBodyWebViewTest, CachedPicturesLoadThroughALinkedCachesFolder) {
  const std::string real = dir_.file("real @+,;=&$:'");
  const std::string attachments = real + "/" + kBundleIdentifier + "/Attachments";
  fs::create_directories(attachments + "/A/E/att");
  std::ofstream(attachments + "/A/E/att/photo.jpg") << "jpeg";
  fs::create_directory_symlink(real, dir_.file("linked"));
  ScopedEnv linked("XDG_CACHE_HOME", dir_.file("linked"));
  std::optional<std::string> caches = kestrun::Api::applicationCachesDirectory();
  ASSERT_TRUE(caches);
  kestrun::KTAttachmentValidator::setShared(std::make_shared<kestrun::KTAttachmentValidator>(
      kestrun::KTAttachmentValidator::Folders{KESTRUN_BUNDLE_RESOURCES, *caches, *caches + "/uploads"}));

  show("E");
  size_t evaluations = page().evaluations().size();
  post(jsonette::Json("kestrun://check_download/A/E/att/photo.jpg"));
  const std::string path = fs::canonical(attachments).generic_string() + "/A/E/att/photo.jpg";
  ASSERT_EQ(page().evaluations().size(), evaluations + 1);
  EXPECT_EQ(page().evaluations().back().script, kestrun::pageFunctionCall("finishDownloading", {"att", path}));
  // The page escapes the path as the application escapes its file URLs.
  EXPECT_TRUE(page().wouldLoadSubresource(kestrun::fileURLWithPath(path))) << kestrun::fileURLWithPath(path);
}

// The height: 500 until a frame has finished, then the page's report unless it is below 10 or no
// number, and at most kMaxBodyViewHeight, within which a taller page scrolls.
TEST_F(EmailBodyWebViewTest, HeightIsTheReportedOneOr500) {
  view_->displayEmailConversation("<p>Hi</p>", "A", "E");
  EXPECT_EQ(view_->bodyHeight(), 500);
  post(jsonette::Json::object{{"height", 812}});
  EXPECT_EQ(view_->bodyHeight(), 500) << "not loaded yet";
  page().finishLoad();
  EXPECT_EQ(view_->bodyHeight(), 812);

  const std::pair<jsonette::Json, double> reports[] = {
      {9.5, 500}, {"", 500}, {"x", 500}, {10, 10}, {"612.5", 612.5}, {"12px", 500},
      {nullptr, 500}, {-40, 500}, {jsonette::Json::array{1}, 500}, {8192, 8192}, {1e6, 8192},
  };
  for (const auto& [report, height] : reports) {
    post(jsonette::Json::object{{"height", report}});
    EXPECT_EQ(view_->bodyHeight(), height) << report.dump();
  }
  // A message without a height keeps the last one.
  post(jsonette::Json::object{{"width", 3}});
  EXPECT_EQ(view_->bodyHeight(), 8192);
}

// After the load the page hears of each change of its view's width, once: the engine tells a page
// laid out at no width nothing when it gets one. A change of height alone tells nothing, or a report
// would resize the row and the row's resize ask for a report again. The engine view stands at the
// body view's bounds throughout, a negative width (a row laid out before it has one) included.
TEST_F(EmailBodyWebViewTest, WidthChangesAfterTheLoadAreToldToThePage) {
  view_->setFrame(kui::Rect(0, 0, 300, 200));
  view_->displayEmailConversation("<p>Hi</p>", "A", "E");
  view_->setFrame(kui::Rect(0, 0, 400, 200));
  EXPECT_TRUE(calls().empty()) << "nothing before the load";
  EXPECT_EQ(page().frame(), view_->bounds());
  page().finishLoad();

  struct Step {
    const char* name;
    kui::Rect frame;
    bool told;
  };
  const Step steps[] = {
      {"height only", kui::Rect(0, 0, 400, 900), false},
      {"width", kui::Rect(0, 0, 500, 900), true},
      {"moved", kui::Rect(10, 20, 500, 900), false},
      {"negative width", kui::Rect(0, 0, -64, 900), true},
      {"width again", kui::Rect(0, 0, 600, 300), true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const size_t before = calls().size();
    view_->setFrame(step.frame);
    ASSERT_EQ(calls().size(), before + (step.told ? 1 : 0));
    if (step.told) {
      EXPECT_EQ(calls().back(), "kestrun: viewResized()");
    }
    EXPECT_EQ(page().frame(), view_->bounds());
  }
}

// Each finished frame, sub-frames included, lets the page fetch its attachments and the host lay
// itself out; never the fetch in spam. A page loaded in no window (ahead of the reader) fetches
// when it comes into one, and not before.
TEST_F(EmailBodyWebViewTest, FinishedFramesFetchAttachmentsUnlessInSpam) {
  view_->displayEmailConversation("<p>Hi</p><iframe src='about:blank'></iframe>", "A", "E");
  page().finishLoad(false);
  page().finishLoad(true);
  EXPECT_EQ(calls(), (std::vector<std::string>{std::string("kestrun: ") + kAutoDownload,
                                               std::string("kestrun: ") + kAutoDownload}));
  EXPECT_EQ(host_->journal, (std::vector<std::string>{"height", "height"}));

  view_->displayEmailConversation("<p>Spam</p><iframe src='about:blank'></iframe>", "A", "ES");
  page().finishLoad(false);
  page().finishLoad(true);
  post(jsonette::Json("kestrun://update_height"));
  loop_->advance(std::chrono::milliseconds(100));
  EXPECT_EQ(calls().size(), 2u) << "nothing more in spam";
  EXPECT_EQ(host_->journal.size(), 5u);
  view_->removeFromSuperview();
  window_->contentView()->addSubview(view_);
  EXPECT_EQ(calls().size(), 2u) << "nor when shown again";

  view_->removeFromSuperview();
  view_->displayEmailConversation("<p>Ahead</p>", "A", "E");
  page().finishLoad();
  post(jsonette::Json("kestrun://update_height"));
  loop_->advance(std::chrono::milliseconds(100));
  EXPECT_EQ(calls().size(), 2u) << "in no window";
  EXPECT_EQ(host_->journal.size(), 7u) << "the host still lays out";
  window_->contentView()->addSubview(view_);
  EXPECT_EQ(calls(), (std::vector<std::string>{3, std::string("kestrun: ") + kAutoDownload}));
}

// update_height runs the end of the load again a tenth of a second later, not at once; the
// requests that ask for nothing change nothing, and a view that has gone runs nothing late.
TEST_F(EmailBodyWebViewTest, HeightUpdatesComeATenthOfASecondLater) {
  show("E");
  host_->journal.clear();
  size_t evaluations = page().evaluations().size();

  for (const char* nothing : {"kestrun://body_tapped", "kestrun://harnvik_link/A/E/att/name.pdf",
                              "kestrun://unknown_thing/A/E/att/name.pdf", "kestrun://", "kestrun:"}) {
    EXPECT_TRUE(post(jsonette::Json(nothing)));
  }
  EXPECT_TRUE(post(jsonette::Json("kestrun://update_height")));
  loop_->advance(std::chrono::milliseconds(99));
  EXPECT_TRUE(host_->journal.empty());
  EXPECT_EQ(page().evaluations().size(), evaluations);
  loop_->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(host_->journal, std::vector<std::string>{"height"});
  ASSERT_EQ(page().evaluations().size(), evaluations + 1);
  EXPECT_EQ(page().evaluations().back().script, kAutoDownload);
  EXPECT_EQ(page().evaluations().back().world, "kestrun");
  EXPECT_EQ(services_->journal(), std::vector<std::string>{});
  // The malformed text is the one logged.
  EXPECT_EQ(log_.messages(kui::LogLevel::kError),
            std::vector<std::string>{"url kestrun: does not start with KESTRUN_URI"});

  // Requests faster than the delay (an animated height) make one follow-up.
  host_->journal.clear();
  post(jsonette::Json("kestrun://update_height"));
  loop_->advance(std::chrono::milliseconds(50));
  post(jsonette::Json("kestrun://update_height"));
  loop_->advance(std::chrono::milliseconds(200));
  EXPECT_EQ(host_->journal, std::vector<std::string>{"height"});

  post(jsonette::Json("kestrun://update_height"));
  view_->removeFromSuperview();
  view_.reset();
  loop_->advance(std::chrono::seconds(1));
  EXPECT_EQ(host_->journal.size(), 1u) << "a view that has gone";
}

// A display whose read of the spam state throws (the core gone) changes nothing: the view keeps
// the e-mail and page it had, and the next display loads the e-mail it asked for.
TEST_F(EmailBodyWebViewTest, ADisplayWithoutACoreLoadsAtTheNextDisplay) {
  show("E");
  kestrun::Api::shutDown();
  EXPECT_NO_THROW(view_->displayEmailConversation("<p>Spam</p>", "A", "ES"));
  EXPECT_EQ(view_->emailID(), std::optional<std::string>("E"));
  EXPECT_EQ(page().loads().size(), 1u);

  installCore();
  view_->displayEmailConversation("<p>Spam</p>", "A", "ES");
  EXPECT_EQ(view_->emailID(), std::optional<std::string>("ES"));
  ASSERT_EQ(page().loads().size(), 2u);
  EXPECT_FALSE(page().wouldLoadSubresource("https://images.example.com/logo.png")) << "in spam";
}

// A page whose load fails, or whose process ends, has settled at the default height: the host
// lays out and hears of it, and the e-mail's next display loads it again.
TEST_F(EmailBodyWebViewTest, AFailedLoadSettlesThePageAndTheNextDisplayLoadsAgain) {
  const std::pair<const char*, void (*)(kui::RecordingWebView&)> ends[] = {
      {"failed",
       [](kui::RecordingWebView& page) {
         page.failLoad(kui::Error{"test", 1, {}});
       }},
      {"process ended", [](kui::RecordingWebView& page) { page.terminateWebProcess(); }},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    view_->displayEmailConversation("<p>Hi</p>", "A", "E");
    const size_t loads = page().loads().size();
    EXPECT_FALSE(view_->hasSettled());
    host_->journal.clear();
    end(page());
    EXPECT_TRUE(view_->hasSettled());
    EXPECT_EQ(view_->bodyHeight(), EmailBodyWebView::kDefaultHeight);
    EXPECT_EQ(host_->journal, std::vector<std::string>{"height"});
    view_->displayEmailConversation("<p>Hi</p>", "A", "E");
    EXPECT_EQ(page().loads().size(), loads + 1);
    EXPECT_FALSE(view_->hasSettled());
  }
}

TEST(EmailBodyWebViewParseTest, SplitsAtEverySlashWithoutDecoding) {
  using Components = std::vector<std::string>;
  const std::pair<const char*, Components> cases[] = {
      {"kestrun://update_height", {"update_height"}},
      {"kestrun://attachment_download/A/E/att/a%2Fb%20c.pdf/true", {"attachment_download", "A", "E", "att", "a%2Fb%20c.pdf", "true"}},
      {"kestrun://check_download/A//att/", {"check_download", "A", "", "att", ""}},
      {"kestrun://", {""}},
  };
  for (const auto& [url, components] : cases) EXPECT_EQ(EmailBodyWebView::parseKestrunURL(url), components) << url;
  kui::testing::LogCapture log;
  for (const char* other : {"https://kestrun/x", "KESTRUN://update_height", "kestrun:update_height", ""}) {
    EXPECT_EQ(EmailBodyWebView::parseKestrunURL(other), std::nullopt) << other;
  }
  EXPECT_EQ(log.messages(kui::LogLevel::kError).front(), "url https://kestrun/x does not start with KESTRUN_URI");
}

// A check names its pairs from argument 3 on; the cached ones are reported in the list's order.
TEST_F(EmailBodyWebViewTest, CheckReportsTheCachedPairsInOrder) {
  show("E");
  size_t evaluations = page().evaluations().size();
  for (const char* cached : {"att1/name one.txt", "att3/three.txt"}) {
    fs::path path = caches() + "/Attachments/A/E/" + cached;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "content";
  }
  post(jsonette::Json("kestrun://check_download/A/E/att1/name%20one.txt/att2/two.txt/att3/three.txt"));
  std::vector<std::string> scripts;
  for (size_t i = evaluations; i < page().evaluations().size(); ++i) scripts.push_back(page().evaluations()[i].script);
  const std::string folder = caches() + "/Attachments/A/E/";
  EXPECT_EQ(scripts, (std::vector<std::string>{
                         "finishDownloading(\"att1\", \"" + folder + "att1/name one.txt\")",
                         "finishDownloading(\"att3\", \"" + folder + "att3/three.txt\")",
                     }));
}

// Each download instruction asks the bridge for its own operation, with the picture flag read from
// the request's sixth component as a boolean text reads, and no flag when there is none.
TEST_F(EmailBodyWebViewTest, DownloadsAskForTheirTypeAndPictureFlag) {
  show("E");
  std::vector<std::pair<unsigned, bool>> asked;
  struct Restore {
    ~Restore() { EmailBodyAttachments::setDownloadCallForTesting(nullptr); }
  } restore;
  EmailBodyAttachments::setDownloadCallForTesting(
      [&](unsigned type, const std::string&, const std::string&, const std::string&, const std::string& name,
          bool isImage, auto&&...) {
        EXPECT_EQ(name, "a b.png");
        asked.emplace_back(type, isImage);
      });
  const struct {
    const char* request;
    unsigned type;
    bool isImage;
  } cases[] = {
      {"attachment_download/A/E/att/a%20b.png/true", EmailBodyAttachments::kReceivedAttachment, true},
      {"s3_download/A/E/att/a%20b.png/1", EmailBodyAttachments::kSentAttachment, true},
      {"harnvik_download/A/E/att/a%20b.png/YES", EmailBodyAttachments::kHarnvikAttachment, true},
      {"attachment_download/A/E/att/a%20b.png/ +007", EmailBodyAttachments::kReceivedAttachment, true},
      {"attachment_download/A/E/att/a%20b.png/false", EmailBodyAttachments::kReceivedAttachment, false},
      {"s3_download/A/E/att/a%20b.png/0", EmailBodyAttachments::kSentAttachment, false},
      {"harnvik_download/A/E/att/a%20b.png/", EmailBodyAttachments::kHarnvikAttachment, false},
      {"attachment_download/A/E/att/a%20b.png", EmailBodyAttachments::kReceivedAttachment, false},
  };
  for (const auto& c : cases) {
    asked.clear();
    post(jsonette::Json("kestrun://" + std::string(c.request)));
    EXPECT_EQ(asked, (std::vector<std::pair<unsigned, bool>>{{c.type, c.isImage}})) << c.request;
  }
}

// A path component that would climb out of its folder, or that hides a "/" behind an escape, is
// refused for every instruction: the desktop and the host hear nothing, the page only that a
// download failed.
TEST_F(EmailBodyWebViewTest, ClimbingComponentsAreRefusedForEveryInstruction) {
  show("E");
  host_->journal.clear();
  size_t evaluations = page().evaluations().size();
  fs::create_directories(caches() + "/Attachments/A/E/att");
  std::ofstream(caches() + "/secret.txt") << "secret";
  const char* instructions[] = {"check_download", "attachment_download", "s3_download", "harnvik_download",
                                "open_file", "save", "preview"};
  const char* requests[] = {
      "A/E/att/..%2F..%2F..%2F..%2Fsecret.txt/true", "A/E/att/../true", "A/E/att/a%2Fb/true",
      "A/E/../secret.txt/true", "A/../att/secret.txt/true", "../E/att/secret.txt/true",
  };
  for (const char* instruction : instructions) {
    for (const char* request : requests) {
      post(jsonette::Json(std::string("kestrun://") + instruction + "/" + request));
    }
  }
  loop_->advance(std::chrono::seconds(1));
  // A download of the page's own e-mail ends at once, failed, so that its card does not stay
  // downloading; nothing else reaches the page.
  std::vector<std::string> told;
  for (size_t i = evaluations; i < page().evaluations().size(); ++i)
    told.push_back(page().evaluations()[i].script);
  std::vector<std::string> failed;
  for (int download = 0; download < 3; ++download) {
    for (const char* attachment : {"att", "att", "att", ".."}) {
      failed.push_back(kestrun::pageFunctionCall("failedDownloadForAttachment", {attachment}));
    }
  }
  EXPECT_EQ(told, failed);
  EXPECT_EQ(services_->journal(), std::vector<std::string>{});
  EXPECT_EQ(view_->attachments().previewWindow(), nullptr);
  EXPECT_TRUE(host_->journal.empty());
}

// The page asks only for its own e-mail's attachments: markup of the e-mail that makes the script
// name another e-mail or account reaches nothing of theirs.
TEST_F(EmailBodyWebViewTest, RequestsForAnotherEmailAreRefused) {
  show("E");
  host_->journal.clear();
  for (const char* folder : {"/Attachments/A/E/att", "/Attachments/A/E2/att", "/Attachments/B/E/att"}) {
    fs::create_directories(caches() + folder);
    std::ofstream(caches() + folder + "/f.txt") << "data";
  }
  size_t evaluations = page().evaluations().size();
  for (const char* request : {"check_download/A/E2/att/f.txt", "check_download/B/E/att/f.txt",
                              "open_file/A/E2/att/f.txt", "save/B/E/att/f.txt", "preview/A/E2/att/f.txt"}) {
    post(jsonette::Json(std::string("kestrun://") + request));
  }
  loop_->advance(std::chrono::seconds(1));
  EXPECT_EQ(page().evaluations().size(), evaluations);
  EXPECT_EQ(services_->journal(), std::vector<std::string>{});
  EXPECT_EQ(view_->attachments().previewWindow(), nullptr);

  post(jsonette::Json("kestrun://check_download/A/E/att/f.txt"));
  loop_->advance(std::chrono::seconds(1));
  EXPECT_EQ(page().evaluations().size(), evaluations + 1);
}

// The context menu keeps neither a way out of the page (new windows, downloads) nor stop and
// reload; the undo manager is the view's own, made once.
TEST_F(EmailBodyWebViewTest, ContextMenuAndUndoManager) {
  std::vector<kui::ContextMenuItem> defaults;
  for (int tag : {1, 2, 3, 4, 5, 6, 8, 11, 12, 13, 14}) defaults.push_back({tag, "item " + std::to_string(tag)});
  std::vector<int> kept;
  for (const kui::ContextMenuItem& item : page().contextMenu(defaults)) kept.push_back(item.tag);
  EXPECT_EQ(kept, (std::vector<int>{3, 5, 6, 8, 13, 14}));

  kestrun::KTUndoManager& undo = view_->undoManagerForWebView();
  EXPECT_EQ(&view_->undoManagerForWebView(), &undo);
  auto other = std::make_shared<EmailBodyWebView>();
  EXPECT_NE(&other->undoManagerForWebView(), &undo);
}

// The three download instructions, against the local sync server: each takes its own route (a
// received e-mail's attachment, a sent one's, a shared link), and the page hears the start and
// one end of each.
class BodyDownloadTest : public SampleAccountTest {
 protected:
  BodyDownloadTest() {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    kestrun::KTAttachmentValidator::setShared(nullptr);  // made again over this test's folders
  }
  ~BodyDownloadTest() override { kestrun::KTAttachmentValidator::setShared(nullptr); }

  // The scripts evaluated in the page from `from` on.
  std::vector<std::string> callsFrom(size_t from) const {
    std::vector<std::string> scripts;
    const auto& evaluations = dynamic_cast<kui::RecordingWebView&>(view_->webView()).evaluations();
    for (size_t i = from; i < evaluations.size(); ++i) scripts.push_back(evaluations[i].script);
    return scripts;
  }

  std::shared_ptr<kui::Window> window_ = std::make_shared<kui::Window>(kui::Size{800, 600});
  std::shared_ptr<EmailBodyWebView> view_ = std::make_shared<EmailBodyWebView>();
  std::shared_ptr<Host> host_ = std::make_shared<Host>();
};

TEST_F(BodyDownloadTest, EachDownloadInstructionTakesItsRoute) {
  sync_sample_account();
  // A received e-mail with an attachment, as the sample mailbox draws it into the body.
  std::optional<kestrun::Email> email;
  std::string attachment, name;
  for (const kestrun::Item& item : kestrun::Api::getLatestNumberOfItemsInInbox(1000)) {
    for (const kestrun::Email& candidate : item.emails()) {
      const std::string html = candidate.emailConversation();
      size_t at = html.find("<kestrun-attach data-id=\"");
      if (email || at == std::string::npos) continue;
      at += 25;
      attachment = html.substr(at, html.find('"', at) - at);
      at = html.find("data-name=\"", at) + 11;
      name = html.substr(at, html.find('"', at) - at);
      email = candidate;
    }
  }
  ASSERT_TRUE(email) << "no inbox e-mail with an attachment";
  view_->setBodyDelegate(host_);
  view_->displayEmailConversation(email->emailConversation(), email->accountID(), email->emailID());
  auto& page = dynamic_cast<kui::RecordingWebView&>(view_->webView());
  page.finishLoad();

  const std::string request = email->accountID() + "/" + email->emailID() + "/" + attachment + "/" +
                              kestrun::percentEscape(name, "/?#[]&;=+$,:@") + "/true";
  const std::string id = jsonette::Json(attachment).dump();
  const std::pair<const char*, const char*> routes[] = {
      {"attachment_download", "attachment_download"}, {"s3_download", "s3_download"}, {"harnvik_download", "s"}};
  for (const auto& [instruction, route] : routes) {
    SCOPED_TRACE(instruction);
    size_t from = page.evaluations().size();
    size_t served = server_->resources().served(route);
    ASSERT_TRUE(page.postMessage("kestrun", "kestrun", jsonette::Json("kestrun://" + std::string(instruction) + "/" + request)));
    ASSERT_TRUE(drain_until([&] {
      for (const std::string& call : callsFrom(from)) {
        if (!call.starts_with("updateDownloadState(")) return true;
      }
      return false;
    }));
    EXPECT_EQ(server_->resources().served(route), served + 1);
    std::vector<std::string> calls = callsFrom(from);
    EXPECT_EQ(calls.front(), "updateDownloadState(" + id + ", \"0\")");
    if (std::string(instruction) == "attachment_download") {
      EXPECT_EQ(calls.back(), "finishDownloading(" + id + ", " +
                                  jsonette::Json(caches() + "/Attachments/" + email->accountID() + "/" +
                                                 email->emailID() + "/" + attachment + "/" + name)
                                      .dump() +
                                  ")");
    }
  }
}

}  // namespace
}  // namespace kestrun_test
