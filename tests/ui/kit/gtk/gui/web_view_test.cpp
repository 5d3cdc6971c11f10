// A real web view shows a hostile body as the application needs it shown: none of the page's own
// scripts run (a <script>, an onerror= attribute, a javascript: link), while our script runs in its
// own world and reports through its message handler, which the page's world cannot see; a kestrun:
// picture comes from our handler, an http: one is blocked by the rules before any request leaves;
// a click on a link reaches the delegate as the user's, and the page stays.
#include <arpa/inet.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/web_view.h"
#include "ui/kit/window.h"

namespace kui::testing {
namespace {

// A 4x4 red PNG.
std::string redPicture() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

// A listening socket on 127.0.0.1 that nobody should connect to.
class Listener {
 public:
  Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(fd_, 4);
    socklen_t length = sizeof(address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }
  bool wasConnected() const {
    int accepted = accept(fd_, nullptr, nullptr);
    if (accepted < 0) return false;
    close(accepted);
    return true;
  }

 private:
  int fd_;
  int port_ = 0;
};

class Recorder : public WebViewDelegate {
 public:
  NavigationPolicy decidePolicyForNavigationAction(WebView&, const NavigationAction& action) override {
    navigations.push_back(action);
    // The body itself loads; nothing else is followed.
    return action.url.starts_with("kestrun://body/") ? NavigationPolicy::kAllow : NavigationPolicy::kIgnore;
  }
  void didFinishLoad(WebView&, bool) override { ++finished; }
  void contentHeightDidChange(WebView&, double height) override { heights.push_back(height); }

  std::vector<NavigationAction> navigations;
  std::vector<double> heights;
  int finished = 0;
};

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(installRealBackend()); }

  // Evaluates in a world and waits for the answer.
  jsonette::Json evaluate(WebView& view, const std::string& script, const std::string& world) {
    std::optional<WebResult> result;
    view.evaluate(script, world, [&](const WebResult& answer) { result = answer; });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    if (!result) return nullptr;
    EXPECT_TRUE(result->ok()) << (result->error ? result->error->description() : "");
    return result->value;
  }
};

TEST_F(WebViewTest, PageScriptsStayOffAndOnlyOurWorldAndHandlersRun) {
  Listener remote;
  auto window = std::make_shared<Window>(Rect(0, 0, 420, 320), kWindowStyleTitled);
  std::shared_ptr<WebView> web = WebView::make();
  web->setFrame(Rect(10, 10, 400, 300));
  window->contentView()->addSubview(web);
  Recorder delegate;
  web->setDelegate(&delegate);

  std::vector<std::string> served;
  std::string picture = redPicture();
  web->registerSchemeHandler("kestrun", [&](const std::string& url) {
    served.push_back(url);
    return SchemeResponse{200, "image/png", picture};
  });
  web->setSubresourceRules({{"kestrun"}, {}});
  std::vector<jsonette::Json> reports;
  web->addMessageHandler("height", "kestrun", [&](const jsonette::Json& body) { reports.push_back(body); });
  web->addUserScript({"window.webkit.messageHandlers.height.postMessage(document.body.scrollHeight);", "kestrun",
                      UserScriptInjectionTime::kAtDocumentEnd, true});

  std::string remoteURL = "http://127.0.0.1:" + std::to_string(remote.port()) + "/remote.png";
  web->loadHTML(
      "<html><body style='margin:0; font: 16px Helvetica Neue'>"
      "<script>document.title = 'script ran';</script>"
      "<img id='broken' src='nowhere:x' onerror=\"document.title = 'onerror ran'\">"
      "<p><a id='js' href=\"javascript:document.title = 'javascript ran'\">run a script</a></p>"
      "<p><a id='link' href='https://example.com/next'>next page</a></p>"
      "<img id='local' src='kestrun:picture.png' width='40' height='40'>"
      "<img id='remote' src='" + remoteURL + "'>"
      "<div style='height: 400px'>tall</div></body></html>",
      "kestrun://body/");
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(waitFor([&] { return !reports.empty() && delegate.finished > 0; }));

  // Our world's script ran and reported through its handler; the backend knows the height too.
  ASSERT_TRUE(reports[0].is_number());
  EXPECT_GT(reports[0].number_value(), 400);
  ASSERT_TRUE(waitFor([&] { return web->contentHeight() > 400; }));
  EXPECT_FALSE(delegate.heights.empty());

  // The page's world has no window.webkit, and none of its own scripts ran.
  EXPECT_EQ(evaluate(*web, "typeof window.webkit", "").string_value(), "undefined");
  EXPECT_EQ(evaluate(*web, "typeof window.webkit", "kestrun").string_value(), "object");
  EXPECT_EQ(evaluate(*web, "document.title", "").string_value(), "");

  // The kestrun: picture came from our handler; the http: one was never asked for.
  EXPECT_EQ(served, std::vector<std::string>{"kestrun:picture.png"});
  EXPECT_EQ(evaluate(*web, "document.getElementById('local').naturalWidth", "kestrun").number_value(), 4);
  EXPECT_EQ(evaluate(*web, "document.getElementById('remote').naturalWidth", "kestrun").number_value(), 0);
  EXPECT_FALSE(remote.wasConnected());

  std::optional<Picture> shot = capture(*window);
  ASSERT_TRUE(shot);
  savePicture(*shot, "web-view-body");

  // Clicks, through XTEST: the javascript: link runs nothing; the link reaches the delegate as the
  // user's gesture and is not followed.
  auto centre = [&](const std::string& id) {
    jsonette::Json box = evaluate(
        *web, "var r = document.getElementById('" + id + "').getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]",
        "kestrun");
    return web->convertPointToView({box[0].number_value(), box[1].number_value()}, nullptr);
  };
  RealInput input(*window);
  size_t before = delegate.navigations.size();
  ASSERT_TRUE(input.click(centre("js")));
  ASSERT_TRUE(input.click(centre("link")));
  ASSERT_TRUE(waitFor([&] { return delegate.navigations.size() > before; }));
  const NavigationAction& clicked = delegate.navigations.back();
  EXPECT_EQ(clicked.url, "https://example.com/next");
  EXPECT_TRUE(clicked.isUserGesture);
  EXPECT_TRUE(clicked.isMainFrame);
  EXPECT_EQ(clicked.navigationType, NavigationType::kLinkActivated);
  for (size_t i = before; i < delegate.navigations.size(); ++i) {
    EXPECT_FALSE(delegate.navigations[i].url.starts_with("javascript:")) << delegate.navigations[i].url;
  }
  EXPECT_EQ(evaluate(*web, "document.title", "").string_value(), "");
  EXPECT_EQ(evaluate(*web, "location.href", "kestrun").string_value(), "kestrun://body/");
  web->setDelegate(nullptr);
  window->close();
}

// A user style sheet styles the page beneath the page's own rules: what the page says of a
// property wins, what it leaves open the sheet decides; removed, it styles the next page no more.
TEST_F(WebViewTest, UserStyleSheetsStyleBeneathThePage) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 200), kWindowStyleTitled);
  std::shared_ptr<WebView> web = WebView::make();
  web->setFrame(Rect(0, 0, 320, 200));
  window->contentView()->addSubview(web);
  Recorder delegate;
  web->setDelegate(&delegate);
  web->addUserStyleSheet({"p { color: rgb(255, 0, 0); margin-top: 7px; } body { margin: 0; }"});
  const std::string page =
      "<html><head><style>p.own { color: rgb(0, 0, 255); }</style></head>"
      "<body><p id='plain'>plain</p><p id='own' class='own'>own</p></body></html>";
  web->loadHTML(page, "kestrun://body/");
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(waitFor([&] { return delegate.finished > 0; }));

  auto style = [&](const std::string& id, const std::string& property) {
    return evaluate(*web, "getComputedStyle(document.getElementById('" + id + "'))." + property, "kestrun")
        .string_value();
  };
  EXPECT_EQ(style("plain", "color"), "rgb(255, 0, 0)");
  EXPECT_EQ(style("own", "color"), "rgb(0, 0, 255)") << "the page's rule wins";
  EXPECT_EQ(style("own", "marginTop"), "7px") << "what the page leaves open";

  web->removeAllUserStyleSheets();
  web->loadHTML(page, "kestrun://body/");
  ASSERT_TRUE(waitFor([&] { return delegate.finished > 1; }));
  EXPECT_EQ(style("plain", "color"), "rgb(0, 0, 0)");
  web->setDelegate(nullptr);
  window->close();
}

}  // namespace
}  // namespace kui::testing
