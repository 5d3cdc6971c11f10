// The body web view in a real window (WebKitGTK): a hostile e-mail runs none of its own scripts and
// reaches none of the application's requests; the body script reports the page's height and the
// view takes it; a remote image comes from the local HTTPS side without a cookie or a Referer, and
// the same e-mail in spam fetches nothing; an inner frame is refused where the page itself would
// be let through; an attachment of the sample mailbox, clicked, downloads from the local sync
// server and its card shows it done, while a download refused shows failed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/attachment_validator.h"
#include "app/controls/url_escaping.h"
#include "app/conversation/attachment_preview_window.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_thread_row_view.h"
#include "app/conversation/email_web_view_cache.h"
#include "support/local_server_env.h"
#include "support/shared_session_cookie.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/test_certificates.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/test_core_config.h"
#include "tests/app/conversation/gui/web_processes.h"
#include "tests/tools/sync_server/sample_device.h"
#include "tools/https_test_server/https_test_server.h"
#include "tools/sync_server/sync_server.h"
#include "ui/kit/app_services.h"
#include "ui/kit/bundle.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/web_certificate_allowances.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using https_test_server::HttpsTestServer;
using https_test_server::Reply;
using kestrun::EmailBodyWebView;

// An 8x8 red PNG.
std::string redPNG(const std::string& scratch) {
  kui::testing::Picture picture(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) picture.at(x, y) = 0xFFFF0000;
  }
  EXPECT_TRUE(picture.writePNG(scratch));
  std::ifstream in(scratch, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Host : public kestrun::EmailBodyViewDelegate {
 public:
  void handleEmailURLClicked(const std::string& url) override { clicked.push_back(url); }
  void handleHeightChange() override {
    ++heightChanges;
    if (layout) layout();
  }

  std::vector<std::string> clicked;
  int heightChanges = 0;
  std::function<void()> layout;  // what a real host does: lay the view out at its new height
};

class EmailBodyWindowTest : public ::testing::Test {
 protected:
  EmailBodyWindowTest() : caches_("XDG_CACHE_HOME", dir_.file("caches")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.body-window-test", "4.1", "412", KESTRUN_BUNDLE_RESOURCES}));
    std::optional<std::string> caches = kestrun::LibKestrun::applicationCachesDirectory();
    ASSERT_TRUE(caches);
    caches_folder_ = *caches;
    std::filesystem::create_directories(caches_folder_ + "/Attachments");
    kestrun::KTAttachmentValidator::setShared(std::make_shared<kestrun::KTAttachmentValidator>(
        kestrun::KTAttachmentValidator::Folders{KESTRUN_BUNDLE_RESOURCES, caches_folder_, caches_folder_ + "/uploads"}));
    services_ = kui::AppServices::shared();
    kui::AppServices::setShared(recorded_);
    kui::allowWebCertificateForHost(test_certificates().localhost.certificate_pem, "localhost");

    libkestrun::Config config = testCoreConfig(dir_.path());
    config.in_memory_database = false;  // an in-memory one would be every core's of the process
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);
    store_rows({conversation("I", ItemState::Inbox, 100), conversation("S", ItemState::Spam, 200)},
               {message("E", "I", 100'000), message("ES", "S", 200'000)});
  }

  void TearDown() override {
    kestrun::Api::shutDown();
    kui::clearWebCertificateAllowances();
    kui::AppServices::setShared(services_);
    kestrun::KTAttachmentValidator::setShared(nullptr);
    kui::Bundle::setMain(nullptr);
  }

  // A window showing the e-mail in a body view, its page loaded and its height reported.
  struct Shown {
    std::shared_ptr<kui::Window> window;
    std::shared_ptr<EmailBodyWebView> view;
    std::shared_ptr<Host> host = std::make_shared<Host>();
  };
  Shown show(const std::string& html, const std::string& emailID) {
    Shown shown;
    shown.window = std::make_shared<kui::Window>(kui::Rect(0, 0, 520, 420), kui::kWindowStyleTitled);
    shown.view = std::make_shared<EmailBodyWebView>();
    shown.view->setFrame(kui::Rect(10, 10, 500, 400));
    shown.view->setBodyDelegate(shown.host);
    shown.window->contentView()->addSubview(shown.view);
    shown.view->displayEmailConversation(html, "A", emailID);
    EXPECT_TRUE(kui::testing::showAndWait(shown.window));
    EXPECT_TRUE(kui::testing::waitFor([&] { return shown.view->bodyHeight() != EmailBodyWebView::kDefaultHeight; }));
    return shown;
  }
  void close(Shown& shown) {
    shown.view->webView().stopLoading();
    shown.view->setBodyDelegate({});
    shown.window->close();
  }

  // Evaluates in a world of the view's page and waits for the answer.
  static jsonette::Json evaluate(EmailBodyWebView& view, const std::string& script, const std::string& world) {
    std::optional<kui::WebResult> result;
    view.webView().evaluate(script, world, [&](const kui::WebResult& answer) { result = answer; });
    EXPECT_TRUE(kui::testing::waitFor([&] { return result.has_value(); }));
    if (!result || !result->ok()) return nullptr;
    return result->value;
  }

  // Records the page's requests (`posts`) and the clicks it receives (`clicks`, whether each was
  // the user's), for the checks below.
  static void recordPage(EmailBodyWebView& view) {
    evaluate(view,
             "var posts = []; var post = kestrunPost; kestrunPost = function(m) { posts.push(m); post(m); };"
             "var clicks = [];"
             "window.addEventListener('click', function(e) { clicks.push(e.isTrusted); }, true);"
             "1",
             "kestrun");
  }
  static double postsStartingWith(EmailBodyWebView& view, const std::string& prefix) {
    return evaluate(view,
                    "posts.filter(function(m) { return typeof m === 'string' && m.indexOf(" +
                        jsonette::Json(prefix).dump() + ") === 0; }).length",
                    "kestrun")
        .number_value();
  }

  // Clicks as the user does at the point of the page that `script` gives as [x, y], and waits
  // until the page has received the click.
  static void clickPage(Shown& shown, const std::string& script) {
    EmailBodyWebView& view = *shown.view;
    double before = evaluate(view, "clicks.length", "kestrun").number_value();
    jsonette::Json point = evaluate(view, script, "kestrun");
    ASSERT_TRUE(point.is_array()) << script;
    kui::testing::RealInput input(*shown.window);
    ASSERT_TRUE(input.click(
        view.webView().convertPointToView({point[0].number_value(), point[1].number_value()}, nullptr)));
    ASSERT_TRUE(kui::testing::waitFor(
        [&] { return evaluate(view, "clicks.length", "kestrun").number_value() == before + 1; }));
  }

  TempDir dir_;
  ScopedEnv caches_;
  std::string caches_folder_;
  kui::testing::LogCapture log_;
  std::shared_ptr<kui::AppServices> services_;
  std::shared_ptr<kui::RecordingAppServices> recorded_ = std::make_shared<kui::RecordingAppServices>();
  HttpsTestServer server_{test_certificates().localhost.certificate_pem, test_certificates().localhost.key_pem};
};

// The e-mail carries a script, an onerror= handler, a javascript: link, and a frame and a refresh
// that point at a request of ours climbing out of the attachments folder.
std::string hostileBody(const std::string& imageURL) {
  const std::string climb = "kestrun://open_file/a/b/c/..%2F..%2F..";
  return "<html><head><meta http-equiv='refresh' content='1; url=" + climb + "'></head>"
         "<body style='font: 16px sans-serif'>"
         "<script>document.title = 'script ran'; window.location = '" + climb + "';</script>"
         "<img id='broken' src='nowhere:x' onerror=\"document.title = 'onerror ran'\">"
         "<p>Dear reader,</p>"
         "<p><a id='js' href=\"javascript:document.title = 'javascript ran'\">a javascript: link</a></p>"
         "<iframe id='frame' src='" + climb + "' width='120' height='40'></iframe>"
         "<p><img id='remote' src='" + imageURL + "' width='64' height='64'></p>"
         "<div style='height: 600px; background: #eef'>A tall block</div>"
         "<p>The end.</p></body></html>";
}

TEST_F(EmailBodyWindowTest, HostileBodyRunsNothingAndRemoteImagesLeaveNoTrace) {
  Reply pixel;
  pixel.body = redPNG(dir_.file("red.png"));
  pixel.headers = {{"Content-Type", "image/png"}};
  server_.script("/pixel.png", pixel);
  // A cookie of localhost in the program's shared session, as a page the user visited would leave.
  ASSERT_NO_FATAL_FAILURE(leaveSharedSessionCookie(server_));

  Shown shown = show(hostileBody(server_.url("/pixel.png?inbox")), "E");
  EmailBodyWebView& view = *shown.view;
  ASSERT_TRUE(kui::testing::waitFor([&] {
    return evaluate(view, "document.getElementById('remote').naturalWidth", "kestrun").number_value() == 8;
  }));

  // The height: the body script's measure, taken by the view, and told to the host.
  double measured = evaluate(view, "getHeight()", "kestrun").number_value();
  EXPECT_GT(measured, 600);
  ASSERT_TRUE(kui::testing::waitFor([&] { return view.bodyHeight() == measured; }));
  EXPECT_GT(shown.host->heightChanges, 0);

  // The image came without a cookie or a Referer.
  std::vector<https_test_server::Request> images = server_.requests("/pixel.png");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].target, "/pixel.png?inbox");
  EXPECT_EQ(images[0].headers.count("cookie"), 0u);
  EXPECT_EQ(images[0].headers.count("referer"), 0u);

  // None of the e-mail's scripts ran, none of our requests happened, nothing was opened; the
  // frame's and the refresh's requests were refused and logged.
  kui::testing::RealInput input(*shown.window);
  jsonette::Json box = evaluate(
      view, "var r = document.getElementById('js').getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]",
      "kestrun");
  ASSERT_TRUE(input.click(view.webView().convertPointToView({box[0].number_value(), box[1].number_value()}, nullptr)));
  // Both the frame and the refresh (a second after the load) ask for the request, and are refused.
  const std::string refused = "possible malicious url requested at kestrun://open_file/a/b/c/..%2F..%2F..";
  ASSERT_TRUE(kui::testing::waitFor([&] {
    std::vector<std::string> errors = log_.messages(kui::LogLevel::kError);
    return std::count(errors.begin(), errors.end(), refused) >= 2;
  }));
  EXPECT_EQ(evaluate(view, "document.title", "").string_value(), "");
  EXPECT_EQ(evaluate(view, "typeof window.webkit", "").string_value(), "undefined");
  EXPECT_EQ(evaluate(view, "location.href", "kestrun").string_value(), "file://" + caches_folder_ + "/Attachments/");
  EXPECT_EQ(recorded_->journal(), std::vector<std::string>{});
  EXPECT_TRUE(shown.host->clicked.empty());
  std::optional<kui::testing::Picture> picture = kui::testing::capture(*shown.window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "email-body-inbox");
  close(shown);

  // The same e-mail in spam: the page and its height, but no remote request.
  Shown spam = show(hostileBody(server_.url("/pixel.png?spam")), "ES");
  EXPECT_GT(spam.view->bodyHeight(), 600);
  EXPECT_EQ(evaluate(*spam.view, "document.getElementById('remote').naturalWidth", "kestrun").number_value(), 0);
  EXPECT_EQ(server_.requests("/pixel.png").size(), 1u);
  picture = kui::testing::capture(*spam.window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "email-body-spam");
  close(spam);
}

// An inner frame, unnamed or named, that points at a place of the page ("#part") is no link to a
// place in the e-mail: the navigation policy refuses it, logged, and the frame stays empty.
TEST_F(EmailBodyWindowTest, InnerFramesToAPlaceOfThePageAreRefused) {
  Shown shown = show(
      "<p style='font: 16px sans-serif'>Frames</p>"
      "<iframe id='unnamed' src='#frag' width='200' height='60'></iframe>"
      "<iframe id='named' name='inner' src='#named' width='200' height='60'></iframe>",
      "E");
  const std::string page = "file://" + caches_folder_ + "/Attachments/";
  for (const char* place : {"#frag", "#named"}) {
    SCOPED_TRACE(place);
    const std::string refused = "possible malicious url requested at " + page + place;
    EXPECT_TRUE(kui::testing::waitFor([&] {
      std::vector<std::string> errors = log_.messages(kui::LogLevel::kError);
      return std::find(errors.begin(), errors.end(), refused) != errors.end();
    })) << "not refused: " + refused;
  }
  for (const char* frame : {"unnamed", "named"}) {
    EXPECT_EQ(evaluate(*shown.view,
                       std::string("document.getElementById('") + frame + "').contentWindow.location.href",
                       "kestrun"),
              jsonette::Json("about:blank"))
        << frame;
  }
  close(shown);
}

// Resource hints open connections before any request: in spam none may reach the network. A page
// in the inbox with only a preconnect shows that the engine acts on one; the spam page's hints
// point at a server of their own, which must see no connection at all.
TEST_F(EmailBodyWindowTest, SpamResourceHintsOpenNoConnection) {
  Shown inbox = show("<html><head><link rel='preconnect' href='" + server_.url("/") + "'></head>"
                     "<body><p>Hint</p></body></html>",
                     "E");
  EXPECT_TRUE(kui::testing::waitFor([&] { return server_.connections() > 0; })) << "a preconnect is acted on";
  close(inbox);

  HttpsTestServer hinted{test_certificates().localhost.certificate_pem, test_certificates().localhost.key_pem};
  Shown spam = show("<html><head>"
                    "<link rel='preconnect' href='" + hinted.url("/") + "'>"
                    "<link rel='dns-prefetch' href='" + hinted.url("/") + "'>"
                    "<link rel='prefetch' href='" + hinted.url("/prefetch") + "'>"
                    "<link rel='preload' as='image' href='" + hinted.url("/preload") + "'>"
                    "</head><body><p>Hints</p><div style='height: 300px'></div></body></html>",
                    "ES");
  EXPECT_GT(spam.view->bodyHeight(), 300);
  close(spam);
  // A page loaded after it, in the inbox: once its picture has come, the spam page's hints have
  // long had their chance.
  Shown after = show("<p><img src='" + server_.url("/after") + "' width='8' height='8'></p>", "E");
  ASSERT_TRUE(kui::testing::waitFor([&] { return !server_.requests("/after").empty(); }));
  close(after);
  EXPECT_EQ(hinted.connections(), 0u);
  EXPECT_TRUE(hinted.requests().empty());
}

// The preview of a cached file that is no picture: its type's icon, name, size and "Open".
TEST_F(EmailBodyWindowTest, PreviewOfAFileShowsItsTypesIcon) {
  const std::string path = caches_folder_ + "/Attachments/report.pdf";
  std::ofstream(path) << "%PDF-1.4 not really";
  auto preview = std::make_shared<kestrun::AttachmentPreviewWindow>();
  preview->toggle(path);
  ASSERT_TRUE(kui::testing::waitFor([&] { return preview->isFilled(); }));
  ASSERT_TRUE(kui::testing::showAndWait(preview->window()));
  std::optional<kui::testing::Picture> picture = kui::testing::capture(*preview->window());
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "attachment-preview-file");
  // The icon's coloured band at its foot, in the window's middle.
  const uint32_t band = picture->at(static_cast<int>(kestrun::AttachmentPreviewWindow::kWidth / 2), 60 + 72);
  EXPECT_EQ(band & 0xFFFFFF, 0xD9453Au) << std::hex << band;
}

// An e-mail sized to the view is taller than the view at any view height. A host that gives the
// view the height it reports must not find it taller each time: the reports settle. The first
// report, at the window's 400 pixels, is the tallest a settled view may be.
TEST_F(EmailBodyWindowTest, BodySizedToTheViewSettles) {
  struct Case {
    const char* name;
    const char* html;
    double tallest;
  };
  const Case cases[] = {
      {"viewport units",
       "<body style='margin: 8px'><div style='height: 100vh; background: #fee'>Tall</div></body>", 400 + 16},
      {"twice the view",
       "<body style='margin: 8px'><div style='height: 200vh; background: #eef'>Taller</div></body>",
       2 * 400 + 16},
      {"percentages",
       "<html style='height: 100%'><body style='margin: 8px; height: 100%'>"
       "<div style='height: 100%; background: #efe'>Tall</div></body></html>",
       400 + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown shown = show(c.html, "E");
    EmailBodyWebView& view = *shown.view;
    shown.host->layout = [&view] {
      kui::Rect frame = view.frame();
      frame.size.height = view.bodyHeight();
      view.setFrame(frame);
    };
    shown.host->layout();
    // Settled: the view is as tall as the page's last report, and the page, laid out at that height,
    // reports that height again although its boxes reach below the view.
    ASSERT_TRUE(kui::testing::waitFor([&] {
      double height = view.bodyHeight();
      return view.frame().size.height == height &&
             evaluate(view, "window.innerHeight", "kestrun").number_value() == height &&
             evaluate(view, "kestrunHeightReported", "kestrun").number_value() == height &&
             evaluate(view, "getHeight()", "kestrun").number_value() == height;
    }));
    EXPECT_GT(evaluate(view, "kestrunLayoutHeight()", "kestrun").number_value(), view.bodyHeight());
    EXPECT_LE(view.bodyHeight(), c.tallest);
    close(shown);
  }
}

// The page tells its height before the engine tells the view that it has loaded: the host's first
// layout, at the end of the load, is already at the page's height, not at the default one. So in a
// window and ahead of the reader, in a view that lies in none.
TEST_F(EmailBodyWindowTest, TheEndOfTheLoadAlreadyCarriesThePagesHeight) {
  for (const bool inWindow : {true, false}) {
    SCOPED_TRACE(inWindow ? "in a window" : "in no window");
    auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 520, 420), kui::kWindowStyleTitled);
    ASSERT_TRUE(kui::testing::showAndWait(window));
    auto view = std::make_shared<EmailBodyWebView>();
    auto host = std::make_shared<Host>();
    std::vector<double> laidOut;
    host->layout = [&] { laidOut.push_back(view->bodyHeight()); };
    view->setFrame(kui::Rect(10, 10, 500, 400));
    view->setBodyDelegate(host);
    if (inWindow) window->contentView()->addSubview(view);
    view->displayEmailConversation("<p>A few words.</p><p>And a few more.</p>", "A", "E");
    ASSERT_TRUE(kui::testing::waitFor([&] { return !laidOut.empty(); }));
    EXPECT_NE(laidOut.front(), EmailBodyWebView::kDefaultHeight);
    EXPECT_EQ(laidOut.front(), evaluate(*view, "getHeight()", "kestrun").number_value());
    view->webView().stopLoading();
    view->setBodyDelegate({});
    window->close();
  }
}

// A conversation's first page loads in the spare engine view's web process, started before it,
// and so starts none of its own; the spare, unshown, loads its empty page to the end.
TEST_F(EmailBodyWindowTest, TheFirstPageOfAConversationLoadsInTheSparesProcess) {
  kestrun::EmailWebViewCache::purgeWebViewCache();
  kestrun::EmailWebViewCache::warmUp();
  ASSERT_TRUE(kui::testing::waitFor([] { return kestrun::EmailWebViewCache::spareIsReady(); }));
  const std::set<int> withTheSpare = webProcesses();
  ASSERT_FALSE(withTheSpare.empty());

  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 520, 420), kui::kWindowStyleTitled);
  auto view = std::make_shared<EmailBodyWebView>(kestrun::EmailWebViewCache::relatedWebView());
  kestrun::EmailWebViewCache::saveWebView(view, "E");
  EXPECT_FALSE(kestrun::EmailWebViewCache::spareIsReady()) << "taken";
  auto host = std::make_shared<Host>();
  view->setFrame(kui::Rect(10, 10, 500, 400));
  view->setBodyDelegate(host);
  window->contentView()->addSubview(view);
  view->displayEmailConversation("<p>A few words.</p>", "A", "E");
  ASSERT_TRUE(kui::testing::showAndWait(window));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view->bodyHeight() != EmailBodyWebView::kDefaultHeight; }));
  // Counting would not do: the spare's view goes once the page's is made, and a process of the
  // page's own would take the place of the spare's.
  const std::set<int> now = webProcesses();
  EXPECT_FALSE(now.empty());
  EXPECT_TRUE(std::includes(withTheSpare.begin(), withTheSpare.end(), now.begin(), now.end()))
      << "a web process started for the page";
  view->webView().stopLoading();
  view->setBodyDelegate({});
  window->close();
  kestrun::EmailWebViewCache::purgeWebViewCache();
  kestrun::EmailWebViewCache::dropSpare();
}

// A page laid out at no width reports no height, and reports once its view has a width although
// nobody tells it so (the body view tells it only of its own resizes after the load it has heard
// of; the width may come before that, or reach the engine after the page was told).
TEST_F(EmailBodyWindowTest, PageLaidOutAtNoWidthReportsOnceItHasOne) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 520, 420), kui::kWindowStyleTitled);
  ASSERT_TRUE(kui::testing::showAndWait(window));
  auto view = std::make_shared<EmailBodyWebView>();
  auto host = std::make_shared<Host>();
  view->setFrame(kui::Rect(10, 10, 0, 400));
  view->setBodyDelegate(host);
  window->contentView()->addSubview(view);
  view->displayEmailConversation("<p>Words that stand one to a line at no width, and a few to a line at "
                                 "the view's width.</p>",
                                 "A", "E");
  ASSERT_TRUE(kui::testing::waitFor([&] {
    return view->hasLoaded() && evaluate(*view, "kestrunLoaded", "kestrun").bool_value();
  }));
  EXPECT_EQ(evaluate(*view, "window.innerWidth", "kestrun").number_value(), 0);
  EXPECT_EQ(view->bodyHeight(), EmailBodyWebView::kDefaultHeight);

  view->webView().setFrame(kui::Rect(0, 0, 500, 400));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view->bodyHeight() != EmailBodyWebView::kDefaultHeight; }));
  EXPECT_LT(view->bodyHeight(), 200);
  view->webView().stopLoading();
  view->setBodyDelegate({});
  window->close();
}

// Content that grows while the view grows is the content's: a picture laid out in the very frame
// in which the view takes the last report counts in full.
TEST_F(EmailBodyWindowTest, PictureLoadingWhileTheViewGrowsIsReported) {
  Shown shown =
      show("<body style='margin: 8px'><div style='height: 600px; background: #fee'>Tall</div></body>", "E");
  EmailBodyWebView& view = *shown.view;
  ASSERT_EQ(view.bodyHeight(), 616);
  // The first time the view grows, the page lays out a 700 pixels tall picture.
  evaluate(view,
           "window.addEventListener('resize', function add() {"
           "  window.removeEventListener('resize', add);"
           "  var picture = document.createElement('img');"
           "  picture.style.cssText = 'display: block; width: 10px; height: 700px';"
           "  picture.src = 'data:image/svg+xml,' + encodeURIComponent("
           "      '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"70\"></svg>');"
           "  document.body.appendChild(picture);"
           "}); 1",
           "kestrun");
  shown.host->layout = [&view] {
    kui::Rect frame = view.frame();
    frame.size.height = view.bodyHeight();
    view.setFrame(frame);
  };
  shown.host->layout();
  ASSERT_TRUE(kui::testing::waitFor([&] {
    return view.frame().size.height == view.bodyHeight() &&
           evaluate(view, "document.querySelector('img') && document.querySelector('img').complete",
                    "kestrun")
               .bool_value() &&
           evaluate(view, "kestrunHeightReported", "kestrun").number_value() == view.bodyHeight();
  }));
  EXPECT_EQ(view.bodyHeight(), 616 + 700);
  EXPECT_EQ(evaluate(view, "kestrunLayoutHeight()", "kestrun").number_value(), 616 + 700);
  close(shown);
}

// The page fetches a small picture by itself once: a picture whose download failed is not asked
// for again at the next height update, only when its card is clicked.
TEST_F(EmailBodyWindowTest, FailedPictureIsFetchedByItselfOnce) {
  Shown shown = show("<p>A picture</p><kestrun-attach data-id='p1' data-name='p.png' data-type='image/png' "
                     "data-size='10'></kestrun-attach>",
                     "E");
  EmailBodyWebView& view = *shown.view;
  recordPage(view);
  const std::string downloads = "kestrun://attachment_download/";
  evaluate(view, "autoDownloadAttachments('3145728'); resetDownloadForAttachment('p1'); posts = []; 1", "kestrun");
  for (int update = 0; update < 3; ++update) {
    evaluate(view, "autoDownloadAttachments('3145728'); 1", "kestrun");
  }
  EXPECT_EQ(postsStartingWith(view, downloads), 0);
  EXPECT_EQ(evaluate(view, "kestrunAttachments['p1'].state", "kestrun").string_value(), "none");
  clickPage(shown,
            "var r = document.querySelector('kestrun-card').getBoundingClientRect();"
            "[r.left + r.width / 2, r.top + r.height / 2]");
  EXPECT_EQ(postsStartingWith(view, downloads), 1);
  close(shown);
}

// The caches folder reached through a symbolic link, its real name holding characters a URL may
// carry escaped or not: a cached picture still shows in its card.
class LinkedCachesWindowTest : public EmailBodyWindowTest {
 protected:
  LinkedCachesWindowTest() {
    const std::string real = dir_.file("real @+,;=&$:'#%");
    std::filesystem::create_directories(real);
    std::filesystem::create_directory_symlink(real, dir_.file("caches"));
  }
};

TEST_F(LinkedCachesWindowTest, CachedPictureShowsInItsCard) {
  ASSERT_NE(std::filesystem::canonical(caches_folder_).string(), caches_folder_) << "reached through the link";
  const std::string folder = caches_folder_ + "/Attachments/A/E/p1";
  std::filesystem::create_directories(folder);
  const std::string png = redPNG(dir_.file("red.png"));
  std::ofstream(folder + "/p.png", std::ios::binary) << png;

  Shown shown = show("<p>A picture</p><kestrun-attach data-id='p1' data-name='p.png' data-type='image/png' "
                     "data-size='" + std::to_string(png.size()) + "'></kestrun-attach>",
                     "E");
  EXPECT_TRUE(kui::testing::waitFor([&] {
    return evaluate(*shown.view, "var p = document.querySelector('img.kestrun-picture'); p ? p.naturalWidth : 0",
                    "kestrun").number_value() == 8;
  })) << evaluate(*shown.view, "document.querySelector('kestrun-attach').outerHTML", "kestrun").string_value();
  std::optional<kui::testing::Picture> picture = kui::testing::capture(*shown.window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "email-body-linked-caches");
  close(shown);
}

// The page turns a cached picture's path into a URL escaped as the application's own file URLs are,
// the attachments folder's among them, which is what the page may load pictures from.
TEST_F(EmailBodyWindowTest, PicturePathsBecomeURLsEscapedAsTheApplicationsOwn) {
  Shown shown = show("<p>Paths</p>", "E");
  const std::string paths[] = {
      "/home/ann/.cache/app/Attachments/A/E/1/photo.png",
      "/srv/caches @+,;=&$:'!*()~/Attachments/A/E/1/a b.png",
      "/tmp/x/Attachments/A/E/1/what?#[]%25 \u00e9\u65e5.png",
      "/tmp/x/Attachments/A/E/1/\"quoted\" <tag> {brace} `tick` ^caret|bar.png",
  };
  for (const std::string& path : paths) {
    EXPECT_EQ(evaluate(*shown.view, "kestrunFileURL(" + jsonette::Json(path).dump() + ")", "kestrun").string_value(),
              kestrun::fileURLWithPath(path))
        << path;
  }
  close(shown);
}

// An e-mail that names its elements after the document's members and restyles the cards: the body
// script still draws the cards, with the icons of the application's MIME table, and reports the
// height; the cards keep their own look, their buttons where they belong. A card the e-mail wraps
// in an invisible, scaled element does not answer the clicks it catches, nor does a card clicked
// by a script.
TEST_F(EmailBodyWindowTest, EmailCanNeitherShadowTheScriptsMembersNorRestyleTheCards) {
  const std::string html =
      "<style>kestrun-card { display: none !important; }"
      " kestrun-button { position: fixed !important; top: 0 !important; left: 0 !important;"
      " width: 100vw !important; height: 100vh !important; opacity: 0 !important; z-index: 9 !important; }"
      " kestrun-attach { height: 0 !important; overflow: hidden !important; }</style>"
      "<form name='querySelectorAll'><input name='closest'></form>"
      "<img name='body'><img name='createRange'><img name='createElement'><img name='readyState'>"
      "<img name='compatMode'><img name='documentElement'><img name='addEventListener'>"
      "<p>Named elements</p>"
      "<kestrun-attach data-id='z1' data-name='a.zip' data-type='application/zip' data-size='100'></kestrun-attach>"
      "<kestrun-attach data-id='p1' data-name='b.png' data-type='IMAGE/PNG' data-size='9999999'></kestrun-attach>"
      "<kestrun-attach data-id='d1' data-name='c.docm' data-type='application/vnd.ms-word.document.macroEnabled.12'"
      " data-size='100'></kestrun-attach>"
      "<div id='wrapper' style='display: none'><kestrun-attach data-id='w1' data-name='w.png'"
      " data-type='image/png' data-size='100'></kestrun-attach></div>";
  Shown shown = show(html, "E");
  EmailBodyWebView& view = *shown.view;
  // The e-mail's names do shadow the document's members, in our world too.
  EXPECT_EQ(evaluate(view, "typeof document.querySelectorAll + ' ' + typeof document.createElement", "kestrun")
                .string_value(),
            "object object");

  // A ZIP has no icon of its own in the table; types match in any letter case.
  EXPECT_EQ(evaluate(view,
                     "var names = ['genericIconURL', 'photoIconURL', 'wordIconURL'];"
                     "[].slice.call(document.getElementsByClassName('kestrun-icon'), 0, 3).map("
                     "            function(icon, i) { return icon.src === window[names[i]] ? names[i] : icon.src; })",
                     "kestrun"),
            jsonette::Json(jsonette::Json::array{"genericIconURL", "photoIconURL", "wordIconURL"}));

  evaluate(view, "finishDownloading('z1', '/nowhere/a.zip'); 1", "kestrun");
  EXPECT_EQ(evaluate(view,
                     "var card = document.getElementsByTagName('kestrun-card')[0];"
                     "var button = getComputedStyle(document.getElementsByTagName('kestrun-button')[0]);"
                     "[getComputedStyle(card).display, button.position, button.opacity,"
                     " document.getElementsByTagName('kestrun-attach')[0].getBoundingClientRect().height > 40]",
                     "kestrun"),
            jsonette::Json(jsonette::Json::array{"flex", "static", "1", true}));
  std::optional<kui::testing::Picture> picture = kui::testing::capture(*shown.window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "email-body-restyled-cards");

  // The user's click on a card's "Open" asks for the file; a script's click does not.
  recordPage(view);
  const std::string opens = "kestrun://open_file/";
  const std::string openButton = "document.querySelector('kestrun-attach[data-id=\"%s\"] kestrun-button')";
  auto button = [&](const char* id) {
    std::string script = openButton;
    return script.replace(script.find("%s"), 2, id);
  };
  clickPage(shown, "var r = " + button("z1") +
                       ".getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]");
  EXPECT_EQ(postsStartingWith(view, opens), 1);
  evaluate(view, button("z1") + ".click(); 1", "kestrun");
  EXPECT_EQ(postsStartingWith(view, opens), 1);

  // The wrapped card, done, scaled about its "Open" so that the button covers much of the view,
  // and invisible: a click well below where the card lies asks for nothing.
  evaluate(view, "finishDownloading('w1', '/nowhere/w.png'); 1", "kestrun");
  const char* const invisibles[] = {"opacity: 0", "filter: opacity(0)"};
  for (size_t i = 0; i < std::size(invisibles); ++i) {
    const std::string invisible = invisibles[i];
    SCOPED_TRACE(invisible);
    // A new point each time: the pointer, moved to where it stands already, would wait for a move.
    const std::string point = "[r.left + r.width / 2 + " + std::to_string(20 * i) + ", r.bottom + 60]";
    const std::string wrap =
        "var wrapper = document.getElementById('wrapper');"
        "wrapper.style.cssText = 'position: fixed; inset: 0; z-index: 99';"
        "var r = " + button("w1") + ".getBoundingClientRect(); var p = " + point + ";"
        "wrapper.style.transformOrigin = (r.left + r.width / 2) + 'px ' + (r.top + r.height / 2) + 'px';"
        "wrapper.style.transform = 'scale(10)';"
        "wrapper.style.cssText += '; " + invisible + "';";
    const std::string covers =
        "var hit = document.elementFromPoint(p[0], p[1]);"
        "[!!hit && " + button("w1") + ".contains(hit), p[1] < window.innerHeight]";
    jsonette::Json covered = evaluate(view, wrap + covers, "kestrun");
    ASSERT_EQ(covered, jsonette::Json(jsonette::Json::array{true, true}));
    clickPage(shown, "p");
    EXPECT_EQ(postsStartingWith(view, opens), 1);
  }
  close(shown);
}

// The core synced with the sample account from the local sync server, as after a user signed in.
class SampleAttachmentWindowTest : public ::testing::Test {
 protected:
  SampleAttachmentWindowTest()
      : caches_("XDG_CACHE_HOME", dir_.file("caches")), config_("XDG_CONFIG_HOME", dir_.file("config")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.body-attachment-test", "4.1", "412", KESTRUN_BUNDLE_RESOURCES}));
    kestrun::KTAttachmentValidator::setShared(nullptr);  // made over this test's folders
    services_ = kui::AppServices::shared();
    kui::AppServices::setShared(recorded_);

    sync_server::ServerOptions options;
    options.state_directory = dir_.file("server");
    options.hmac_key = sync_server_test::test_key();
    server_ = std::make_unique<sync_server::SyncServer>(options);
    sync_server_test::trust_authority(server_->authority_pem());
    kestrun::CoreEnvironment environment;
    environment.server =
        local_server_env(server_->port(), server_->resource_port(), sync_server_test::test_key());
    ASSERT_EQ(kestrun::LibKestrun::setup(environment), std::nullopt);
    auto synced = std::make_shared<std::atomic<bool>>(false);
    kestrun::Api::listenToInitialSyncCompletedNotificationWithNotificationBlock(
        [synced](const std::string&, const std::string&) { *synced = true; }, this);
    kestrun::LibKestrun::registerAnonymousDevice();
    ASSERT_TRUE(wait_until([] { return kestrun::Api::deviceIsRegistered(); }));
    const sync_server::SampleAccount& sample = sync_server_test::sample_account("acct-example-com");
    auto added = std::make_shared<std::atomic<int>>(0);
    BridgeProbe::core().add_email_account(
        sample.address, sample.access_code, libkestrun::EmailAccountType::Gmail, "en",
        [added](std::string) { *added = 1; }, [added](libkestrun::AccountActionErrorType) { *added = -1; });
    ASSERT_TRUE(wait_until([&] { return *added != 0; }));
    ASSERT_EQ(*added, 1);
    kestrun::LibKestrun::connect();
    ASSERT_TRUE(kui::testing::waitFor([&] { return synced->load(); }));
  }

  void TearDown() override {
    kestrun::Api::stopListeningForIdentifier(this);
    kestrun::Api::shutDown();
    server_.reset();
    kui::AppServices::setShared(services_);
    kestrun::KTAttachmentValidator::setShared(nullptr);
    kui::Bundle::setMain(nullptr);
  }

  TempDir dir_;
  ScopedEnv caches_;
  ScopedEnv config_;
  std::shared_ptr<kui::AppServices> services_;
  std::shared_ptr<kui::RecordingAppServices> recorded_ = std::make_shared<kui::RecordingAppServices>();
  std::unique_ptr<sync_server::SyncServer> server_;
};

TEST_F(SampleAttachmentWindowTest, ClickedAttachmentDownloadsAndShowsDone) {
  std::optional<kestrun::Email> email;
  for (const kestrun::Item& item : kestrun::Api::getLatestNumberOfItemsInInbox(1000)) {
    for (const kestrun::Email& candidate : item.emails()) {
      if (!email && candidate.emailConversation().find("<kestrun-attach ") != std::string::npos) email = candidate;
    }
  }
  ASSERT_TRUE(email) << "no inbox e-mail with an attachment";

  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 520, 360), kui::kWindowStyleTitled);
  auto view = std::make_shared<EmailBodyWebView>();
  auto host = std::make_shared<Host>();
  view->setFrame(kui::Rect(10, 10, 500, 340));
  view->setBodyDelegate(host);
  window->contentView()->addSubview(view);
  view->displayEmailConversation(email->emailConversation(), email->accountID(), email->emailID());
  ASSERT_TRUE(kui::testing::showAndWait(window));
  ASSERT_TRUE(kui::testing::waitFor([&] { return view->bodyHeight() != EmailBodyWebView::kDefaultHeight; }));

  auto evaluate = [&](const std::string& script) {
    std::optional<kui::WebResult> result;
    view->webView().evaluate(script, "kestrun", [&](const kui::WebResult& answer) { result = answer; });
    EXPECT_TRUE(kui::testing::waitFor([&] { return result.has_value(); }));
    return result && result->ok() ? result->value : jsonette::Json(nullptr);
  };
  auto centreOf = [&](const std::string& selector) {
    jsonette::Json box = evaluate("var r = document.querySelector('" + selector +
                                  "').getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]");
    return view->webView().convertPointToView({box[0].number_value(), box[1].number_value()}, nullptr);
  };
  auto state = [&] { return evaluate("document.querySelector('kestrun-attach').getAttribute('data-state')"); };
  EXPECT_EQ(state().string_value(), "none");
  std::optional<kui::testing::Picture> picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "email-body-attachment-before");

  kui::testing::RealInput input(*window);
  ASSERT_TRUE(input.click(centreOf("kestrun-card")));
  ASSERT_TRUE(kui::testing::waitFor([&] { return state().string_value() == "done"; }));
  const std::string attachment = evaluate("document.querySelector('kestrun-attach').getAttribute('data-id')").string_value();
  const std::string name = evaluate("document.querySelector('kestrun-attach').getAttribute('data-name')").string_value();
  const std::string path = *kestrun::LibKestrun::applicationCachesDirectory() + "/Attachments/" + email->accountID() + "/" +
                           email->emailID() + "/" + attachment + "/" + name;
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  ASSERT_TRUE(kui::testing::waitForFrame(*window));
  picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "email-body-attachment-done");

  // The done card's Open action reaches the desktop with the cached file.
  ASSERT_TRUE(input.click(centreOf("kestrun-button[data-action=open_file]")));
  ASSERT_TRUE(kui::testing::waitFor([&] { return !recorded_->journal().empty(); }));
  EXPECT_EQ(recorded_->journal(), std::vector<std::string>{"openFile " + path});

  view->webView().stopLoading();
  view->setBodyDelegate({});
  window->close();
}

// A download the application refuses (a file name that climbs out of the attachments folder, an
// attachment id that is no folder's name) ends at once: the card the click drew downloading shows
// the failure.
TEST_F(EmailBodyWindowTest, RefusedDownloadsShowTheirCardsFailed) {
  Shown shown = show(
      "<p style='font: 16px sans-serif'>Two files</p>"
      "<kestrun-attach data-id='att' data-name='../../secret.txt' data-type='text/plain'"
      " data-size='10'></kestrun-attach>"
      "<kestrun-attach data-id='..' data-name='notes.txt' data-type='text/plain'"
      " data-size='10'></kestrun-attach>",
      "E");
  recordPage(*shown.view);
  for (int card = 0; card < 2; ++card) {
    SCOPED_TRACE(card);
    const std::string element = "document.querySelectorAll('kestrun-attach')[" + std::to_string(card) + "]";
    auto state = [&] { return evaluate(*shown.view, element + ".getAttribute('data-state')", "kestrun"); };
    ASSERT_EQ(state(), jsonette::Json("none"));
    clickPage(shown, "var r = " + element +
                         ".querySelector('kestrun-card').getBoundingClientRect();"
                         " [r.left + r.width / 2, r.top + r.height / 2]");
    EXPECT_TRUE(kui::testing::waitFor([&] { return state() == jsonette::Json("failed"); }))
        << "the card stays " << state().dump();
    EXPECT_EQ(evaluate(*shown.view, element + ".querySelector('kestrun-detail').textContent", "kestrun"),
              jsonette::Json("Not available"));
  }
  ASSERT_TRUE(kui::testing::waitForFrame(*shown.window));
  std::optional<kui::testing::Picture> picture = kui::testing::capture(*shown.window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "email-body-attachment-refused");
  close(shown);
}

// An open e-mail of more than 500 characters starts at the default height, as the conversation's
// table makes its row: shown before it has a width, then given one. Its page, a few short
// paragraphs, reports its content's height, well under the default, and the open e-mail's card
// follows it.
TEST_F(EmailBodyWindowTest, LongShortEmailShrinksItsRowToItsContent) {
  std::string html = "<div dir=\"ltr\"><p>Hi Maya,</p>";
  for (int i = 0; i < 6; ++i)
    html += "<p style=\"color: #223\">Sorry for the slow reply, it has been a busy few days.</p>";
  html += "<p>Speak tomorrow,<br>Tobias Crane</p></div>";
  ASSERT_GT(html.size(), 500u);
  Email row = message("EL", "I", 300'000);
  row.set_CONVERSATION(html);
  row.set_CONVERSATIONISHTML(true);
  store_rows({}, {row});
  std::optional<kestrun::Email> email = kestrun::Api::emailWithID("EL");
  ASSERT_TRUE(email);
  ASSERT_EQ(kestrun::EmailThreadRowView::defaultHeightForHTMLEmail(*email), EmailBodyWebView::kDefaultHeight);

  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 720, 700), kui::kWindowStyleTitled);
  ASSERT_TRUE(kui::testing::showAndWait(window));
  std::shared_ptr<kestrun::EmailThreadRowView> rowView = kestrun::EmailThreadRowView::create();
  window->contentView()->addSubview(rowView);
  rowView->displayEmail(*email, kestrun::ThreadRowStateExpanded, 2);
  rowView->setFrame(kui::Rect(10, 10, 680, 600));
  std::shared_ptr<EmailBodyWebView> view = rowView->expandedView()->bodyWebView();
  ASSERT_TRUE(view);

  // Settled: the page's report is its content's height, and the card holds the view at that height.
  ASSERT_TRUE(kui::testing::waitFor([&] {
    double height = view->bodyHeight();
    return view->hasLoaded() && height != EmailBodyWebView::kDefaultHeight &&
           evaluate(*view, "kestrunLayoutHeight()", "kestrun").number_value() == height &&
           view->frame().size.height == height + 25 &&
           rowView->expandedView()->frame().maxY() < view->frame().maxY() + 100;
  }));
  EXPECT_LT(view->bodyHeight(), 300);
  EXPECT_GT(view->bodyHeight(), 100);
  EXPECT_EQ(evaluate(*view, "window.innerHeight", "kestrun").number_value(), view->bodyHeight() + 25);
  std::optional<kui::testing::Picture> picture = kui::testing::capture(*window);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "email-row-long-short");
  view->webView().stopLoading();
  view->setBodyDelegate({});
  window->close();
  kestrun::EmailWebViewCache::purgeWebViewCache();
}

}  // namespace
}  // namespace kestrun_test
