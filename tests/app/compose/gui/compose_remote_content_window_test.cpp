// A compose page's remote content in a real window (WebKitGTK), over a real core's store and a
// local HTTPS server: a reply or a forward of an e-mail in spam, inline or in a compose window,
// fetches none of its pictures, while one of an e-mail in the inbox does; and the pictures a
// compose page fetches go without a cookie or a Referer, neither the program's nor one that an
// earlier compose page was given. The pictures are kept for a developer to look at.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api_store_rows.h"
#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_view.h"
#include "app/compose/compose_window.h"
#include "app/compose/compose_windows_controller.h"
#include "app/compose/inline_compose_view.h"
#include "jsonette/json.h"
#include "support/shared_session_cookie.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/bridge/test_core_config.h"
#include "tools/https_test_server/https_test_server.h"
#include "ui/kit/bundle.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/web_certificate_allowances.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using https_test_server::HttpsTestServer;
using https_test_server::Reply;
using jsonette::Json;
using kestrun::ComposeView;
namespace send_type = kestrun::email_send_type;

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

// Where the compose view is shown: inline (as a conversation shows a reply) or in a compose window.
enum class Place { kInline, kWindow };

class ComposeRemoteContentWindowTest : public ::testing::Test {
 protected:
  ComposeRemoteContentWindowTest() : caches_("XDG_CACHE_HOME", dir_.file("caches")) {}

  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{"com.kestrun.compose-remote-test", "4.1", "412", KESTRUN_BUNDLE_RESOURCES}));
    kui::allowWebCertificateForHost(test_certificates().localhost.certificate_pem, "localhost");
    libkestrun::Config config = testCoreConfig(dir_.path());
    config.in_memory_database = false;  // an in-memory one would be every core's of the process
    auto fail = [](auto&&...) { return libkestrun::HttpResponse{}; };
    auto core = std::make_unique<libkestrun::Api>(std::move(config), libkestrun::Overrides{}, fail, fail);
    kestrun::Api::setApi(core);

    Reply pixel;
    pixel.body = redPNG(dir_.file("red.png"));
    pixel.headers = {{"Content-Type", "image/png"}};
    for (const char* path :
         {"/spam.png", "/spam-set.png", "/spam-background.png", "/inbox.png", "/later.png"}) {
      server_.script(path, pixel);
    }
    pixel.headers.emplace_back("Set-Cookie", "quoted=seen; Path=/; Secure; SameSite=None");
    server_.script("/tracker.png", pixel);

    // The spam e-mail's pictures: a source, a source set and a background.
    const std::string spam = "<p>You won!</p><img src='" + server_.url("/spam.png") +
                             "' width='8' height='8'>" + "<img srcset='" + server_.url("/spam-set.png") +
                             " 1x' width='8' height='8'>" + "<div style=\"background-image: url('" +
                             server_.url("/spam-background.png") + "'); width: 8px; height: 8px\"></div>";
    store_rows(
        {conversation("I", ItemState::Inbox, 100), conversation("S", ItemState::Spam, 200)},
        {quoting("E", "I", "<p>Lunch?</p><img src='" + server_.url("/inbox.png") + "' width='8' height='8'>"),
         quoting("ET", "I",
                 "<p>News</p><img src='" + server_.url("/tracker.png") + "' width='8' height='8'>"),
         quoting("EL", "I", "<p>Later</p><img src='" + server_.url("/later.png") + "' width='8' height='8'>"),
         quoting("ES", "S", spam)});
  }

  void TearDown() override {
    for (Opened& opened : opened_) opened.window->close();
    if (auto controller = kestrun::ComposeWindowsController::createdComposeWindowsController()) {
      controller->tearDown();
    }
    opened_.clear();
    kestrun::Api::shutDown();
    kui::clearWebCertificateAllowances();
    kui::Bundle::setMain(nullptr);
  }

  // An HTML e-mail of the conversation whose full body is stored.
  static Email quoting(const std::string& id, const std::string& itemID, const std::string& html) {
    Email email = message(id, itemID, 100'000);
    email.set_CONVERSATION(html);
    email.set_CONVERSATIONISHTML(true);
    email.set_FULLBODY(html);
    email.set_FULLBODYISHTML(true);
    email.set_HASFULLBODY(true);
    return email;
  }

  struct Opened {
    std::shared_ptr<kui::Window> window;
    std::shared_ptr<ComposeView> view;
  };
  // A reply to or a forward of the e-mail, shown at `place`, its page loaded.
  Opened open(int32_t type, const std::string& emailID, const std::string& itemID, Place place) {
    kestrun::Draft draft = kestrun::LibKestrun::getNewDraft(
        type == send_type::kForward ? std::nullopt : std::optional<std::string>(itemID), emailID);
    draft.setType(type);
    Opened opened;
    if (place == Place::kInline) {
      opened.view = kestrun::InlineComposeView::make({}, draft, nullptr);
      opened.window = std::make_shared<kui::Window>(kui::Rect(0, 0, 700, 520), kui::kWindowStyleTitled);
      opened.window->setContentView(opened.view);
      EXPECT_TRUE(kui::testing::showAndWait(opened.window));
    } else {
      std::shared_ptr<kestrun::ComposeWindow> window =
          kestrun::ComposeWindowsController::composeWindowsController()->createNewComposeWindowWithDraft(
              draft, true);
      opened.window = window;
      opened.view = window->composeView();
    }
    EXPECT_TRUE(kui::testing::waitFor([&] { return opened.view->bridge().isPageLoaded(); }))
        << "the compose page did not load";
    opened_.push_back(opened);
    return opened;
  }

  // A script's result in the page's world, once it comes; null on an error or none.
  static Json evaluate(ComposeView& view, const std::string& script) {
    auto answer = std::make_shared<std::optional<Json>>();
    view.composeWebView()->webView().evaluate(script, "kestrun", [answer](const kui::WebResult& result) {
      *answer = result.ok() ? result.value : Json();
    });
    EXPECT_TRUE(kui::testing::waitFor([&] { return answer->has_value(); })) << "the page did not answer";
    return answer->value_or(Json());
  }

  // The natural widths of the quoted content's pictures once `count` are in the page and each
  // has loaded or failed (0 for one that did not load); empty when that does not come.
  static std::vector<double> quotedPictures(ComposeView& view, size_t count) {
    const std::string script =
        "var p = document.querySelectorAll('.kestrun_quote img');"
        "p.length === " +
        std::to_string(count) +
        " && Array.prototype.every.call(p, function(i) { return i.complete; })"
        " ? Array.prototype.map.call(p, function(i) { return i.naturalWidth; }) : null";
    Json widths;
    if (!kui::testing::waitFor([&] { return (widths = evaluate(view, script)).is_array(); })) return {};
    std::vector<double> found;
    for (const Json& width : widths.array_items()) found.push_back(width.number_value());
    return found;
  }

  TempDir dir_;
  ScopedEnv caches_;
  HttpsTestServer server_{test_certificates().localhost.certificate_pem,
                          test_certificates().localhost.key_pem};
  std::vector<Opened> opened_;
};

TEST_F(ComposeRemoteContentWindowTest, SpamRepliedToOrForwardedFetchesNothing) {
  const struct {
    const char* name;
    int32_t type;
    Place place;
  } cases[] = {
      {"reply-inline", send_type::kReply, Place::kInline},
      {"forward-inline", send_type::kForward, Place::kInline},
      {"reply-window", send_type::kReply, Place::kWindow},
      {"forward-window", send_type::kForward, Place::kWindow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Opened opened = open(c.type, "ES", "S", c.place);
    // The pictures are in the page, a reply's folded away, and none loaded.
    EXPECT_EQ(quotedPictures(*opened.view, 2), (std::vector<double>{0, 0}));
    ASSERT_TRUE(kui::testing::waitForFrame(*opened.window));
    if (std::optional<kui::testing::Picture> picture = kui::testing::capture(*opened.window)) {
      kui::testing::savePicture(*picture, std::string("compose-spam-") + c.name);
    }
  }

  // The same in the inbox fetches its picture; by then the spam pages would have asked for theirs.
  Opened inbox = open(send_type::kReply, "E", "I", Place::kInline);
  EXPECT_EQ(quotedPictures(*inbox.view, 1), std::vector<double>{8});
  EXPECT_EQ(server_.requests("/inbox.png").size(), 1u);
  for (const char* path : {"/spam.png", "/spam-set.png", "/spam-background.png"}) {
    EXPECT_TRUE(server_.requests(path).empty()) << path;
  }
}

// A cookie of localhost in the program's shared session, as a page the user visited would leave,
// and one that a compose page's picture is given: neither reaches a later compose page's picture.
TEST_F(ComposeRemoteContentWindowTest, PicturesGoWithoutCookiesOrReferer) {
  ASSERT_NO_FATAL_FAILURE(leaveSharedSessionCookie(server_));

  Opened tracked = open(send_type::kForward, "ET", "I", Place::kWindow);
  EXPECT_EQ(quotedPictures(*tracked.view, 1), std::vector<double>{8});
  Opened later = open(send_type::kReply, "EL", "I", Place::kInline);
  EXPECT_EQ(quotedPictures(*later.view, 1), std::vector<double>{8});

  for (const char* path : {"/tracker.png", "/later.png"}) {
    std::vector<https_test_server::Request> pictures = server_.requests(path);
    ASSERT_EQ(pictures.size(), 1u) << path;
    EXPECT_EQ(pictures[0].headers.count("cookie"), 0u) << path;
    EXPECT_EQ(pictures[0].headers.count("referer"), 0u) << path;
  }
}

}  // namespace
}  // namespace kestrun_test
