// A real web view shows a hostile body as the application needs it shown: none of the page's own
// scripts run (a <script>, an onerror= attribute, a javascript: link), while our script runs in its
// own world and reports through its message handler, which the page's world cannot see; a kestrun:
// picture comes from our handler, an http: one is blocked by the rules before any request leaves;
// a click on a link reaches the delegate as the user's, and the page stays; an inner frame's load
// never passes as the main frame's, while a script of a page with scripts moves the main frame.
#include <arpa/inet.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/fonts.h"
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

// Evaluates in a world and waits for the answer.
jsonette::Json evaluate(WebView& view, const std::string& script, const std::string& world) {
  std::optional<WebResult> result;
  view.evaluate(script, world, [&](const WebResult& answer) { result = answer; });
  EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
  if (!result) return nullptr;
  EXPECT_TRUE(result->ok()) << (result->error ? result->error->description() : "");
  return result->value;
}

// A window whose content is one web view, which a recorder hears.
struct PageWindow {
  explicit PageWindow(Size size)
      : window(std::make_shared<Window>(Rect(0, 0, size.width, size.height), kWindowStyleTitled)),
        web(WebView::make()) {
    web->setFrame(Rect(0, 0, size.width, size.height));
    window->contentView()->addSubview(web);
    web->setDelegate(&delegate);
  }
  ~PageWindow() {
    web->setDelegate(nullptr);
    window->close();
  }
  // Loads `html` as a body page and shows the window; true once the page has loaded.
  bool show(const std::string& html) {
    web->loadHTML(html, "kestrun://body/");
    return showAndWait(window) && waitFor([&] { return delegate.finished > 0; });
  }

  Recorder delegate;
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> web;
};

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(installRealBackend()); }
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

// An inner frame's load reaches the delegate as an inner frame's, named or not, so that no rule of
// the main frame (its own load, a place in its page) lets a frame of the page through; the view's
// own load is the main frame's, with a base address or without.
TEST_F(WebViewTest, InnerFramesNeverNavigateAsTheMainFrame) {
  PageWindow shown(Size(320, 200));
  ASSERT_TRUE(shown.show(
      "<p>Frames</p><iframe src='#frag'></iframe><iframe name='named' src='inner.html'></iframe>"));
  const std::vector<NavigationAction>& navigations = shown.delegate.navigations;
  auto asked = [&](const std::string& url) {
    return std::find_if(navigations.begin(), navigations.end(),
                        [&](const NavigationAction& action) { return action.url == url; });
  };
  ASSERT_TRUE(waitFor([&] {
    return asked("kestrun://body/#frag") != navigations.end() &&
           asked("kestrun://body/inner.html") != navigations.end();
  })) << "the frames' loads were not asked for";
  ASSERT_NE(asked("kestrun://body/"), navigations.end());
  EXPECT_TRUE(asked("kestrun://body/")->isMainFrame);
  EXPECT_FALSE(asked("kestrun://body/#frag")->isMainFrame);
  EXPECT_FALSE(asked("kestrun://body/inner.html")->isMainFrame);

  // A page loaded without a base address: its own load is the engine's "about:blank".
  PageWindow bare(Size(320, 200));
  bare.web->loadHTML("<p>Bare</p>", "");
  ASSERT_TRUE(waitFor([&] { return !bare.delegate.navigations.empty(); })) << "the load was not asked for";
  EXPECT_EQ(bare.delegate.navigations.front().url, "about:blank");
  EXPECT_TRUE(bare.delegate.navigations.front().isMainFrame);
}

// Where the page's own scripts run (a provider's sign-in pages), a script moves the main frame by
// itself, as a sign-in page hands its answer to the redirect address: that is the main frame's.
TEST_F(WebViewTest, AScriptOfAPageWithScriptsMovesTheMainFrame) {
  WebView::Configuration configuration;
  configuration.javaScriptEnabled = true;
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 200), kWindowStyleTitled);
  std::shared_ptr<WebView> web = WebView::make(configuration);
  web->setFrame(Rect(0, 0, 320, 200));
  window->contentView()->addSubview(web);
  Recorder delegate;
  web->setDelegate(&delegate);
  web->loadHTML(
      "<p>Signing in</p><script>"
      "setTimeout(function() { location.href = 'https://redirect.example/done?code=1'; }, 0);"
      "</script>",
      "kestrun://body/");
  ASSERT_TRUE(showAndWait(window));
  auto moved = [&] {
    return std::find_if(
        delegate.navigations.begin(), delegate.navigations.end(),
        [](const NavigationAction& action) { return action.url.starts_with("https://redirect."); });
  };
  ASSERT_TRUE(waitFor([&] { return moved() != delegate.navigations.end(); }))
      << "the script's navigation was not asked for";
  EXPECT_FALSE(moved()->isUserGesture);
  EXPECT_TRUE(moved()->isMainFrame);
  web->setDelegate(nullptr);
  window->close();
}

// A user style sheet styles the page beneath the page's own rules: what the page says of a
// property wins, what it leaves open the sheet decides; removed, it styles the next page no more.
TEST_F(WebViewTest, UserStyleSheetsStyleBeneathThePage) {
  PageWindow shown(Size(320, 200));
  WebView* web = shown.web.get();
  Recorder& delegate = shown.delegate;
  web->addUserStyleSheet({"p { color: rgb(255, 0, 0); margin-top: 7px; } body { margin: 0; }"});
  const std::string page =
      "<html><head><style>p.own { color: rgb(0, 0, 255); }</style></head>"
      "<body><p id='plain'>plain</p><p id='own' class='own'>own</p></body></html>";
  ASSERT_TRUE(shown.show(page));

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
}

// Pages lay out the families the application names with our fonts ("Helvetica Neue" is Liberation
// Sans) wherever the font file lies: here one named by FONTCONFIG_FILE in a folder of its own, as
// the backend leaves a file named before it is installed. The engine reads the variable as it is
// made, with the first web view, so the test needs a process of its own (ctest gives each test
// one); the file stays, named, for whatever runs after it in the process.
TEST(WebViewFontsTest, PagesUseTheFontFileWhereverItLies) {
  if (gtk::isInstalled()) GTEST_SKIP() << "a test before this one in the process made the engine";
  // Kept after the test (in the folder it runs in), for any later test of the same process.
  const std::filesystem::path folder = std::filesystem::current_path() / "fonts-test";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "fonts.conf") << gtk::fontConfiguration();
  ASSERT_EQ(setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1), 0);
  ASSERT_TRUE(installRealBackend());

  PageWindow shown(Size(320, 200));
  ASSERT_TRUE(shown.show("<html><body></body></html>"));

  auto width = [&](const std::string& family) {
    return evaluate(*shown.web,
                    "(() => { const s = document.createElement('span');"
                    " s.style.cssText = 'font: 16px \"" + family + "\"; white-space: nowrap';"
                    " s.textContent = 'Hello wonderful world of mail'; document.body.appendChild(s);"
                    " return s.getBoundingClientRect().width; })()",
                    "kestrun")
        .number_value();
  };
  const double liberation = width("Liberation Sans");
  EXPECT_GT(liberation, 0);
  EXPECT_EQ(width("Helvetica Neue"), liberation);
  EXPECT_NE(width("DejaVu Sans"), liberation) << "the fonts differ, so the comparison means something";
}

// The tests' display has no GPU, GDK's GL and the engine's compositing off: the page is drawn from
// the bitmaps its web process sends, and no GL driver comes into this process for it (the
// software one would hold tens of MiB for nothing that draws).
TEST_F(WebViewTest, APageDrawsWithNoGlDriverInTheProcess) {
  const char* gdkKeys = g_getenv("GDK_DEBUG");
  if (gdkKeys == nullptr || std::string(gdkKeys).find("gl-disable") == std::string::npos) {
    GTEST_SKIP() << "GL is on here (not the tests' display)";
  }
  PageWindow shown(Size(200, 120));
  ASSERT_TRUE(shown.show("<body style='margin: 0; background: rgb(0, 0, 255)'></body>"));
  auto pageShown = [&] {
    std::optional<Picture> picture = capture(*shown.window);
    if (!picture) return false;
    const uint32_t pixel = picture->at(100, 60);
    return Picture::channel(pixel, 1) < 30 && Picture::channel(pixel, 2) < 30 &&
           Picture::channel(pixel, 3) > 225;
  };
  EXPECT_TRUE(waitFor(pageShown));

  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::vector<std::string> drivers;
  while (std::getline(maps, line)) {
    if (line.find("libLLVM") != std::string::npos || line.find("_dri.so") != std::string::npos ||
        line.find("libEGL_mesa") != std::string::npos) {
      drivers.push_back(line);
    }
  }
  EXPECT_TRUE(drivers.empty()) << drivers.front();
}

// A view made related to another shares its web process but does not keep it: once its owner lets
// go of the first, that view and its page are gone, and the relative still loads and answers.
TEST_F(WebViewTest, ARelatedViewIsNotKeptByItsRelative) {
  WebView::Configuration firstConfiguration;
  firstConfiguration.ephemeral = true;
  std::shared_ptr<WebView> first = WebView::make(firstConfiguration);
  Recorder firstDelegate;
  first->setDelegate(&firstDelegate);
  first->setFrame(Rect(0, 0, 300, 200));
  first->loadHTML("<p>first</p>", "kestrun://body/first");
  ASSERT_TRUE(waitFor([&] { return firstDelegate.finished > 0; }));

  std::shared_ptr<WebView> relative = WebView::make({.ephemeral = true, .relatedView = first});
  EXPECT_EQ(relative->configuration().relatedView, nullptr);
  const std::weak_ptr<WebView> gone = first;
  first->setDelegate(nullptr);
  first.reset();
  EXPECT_TRUE(gone.expired());

  Recorder delegate;
  relative->setDelegate(&delegate);
  relative->setFrame(Rect(0, 0, 300, 200));
  relative->loadHTML("<p id='p'>relative</p>", "kestrun://body/relative");
  ASSERT_TRUE(waitFor([&] { return delegate.finished > 0; }));
  EXPECT_EQ(evaluate(*relative, "document.getElementById('p').textContent", "kestrun").string_value(), "relative");
  relative->setDelegate(nullptr);
}

// A page lays itself out at its view's size wherever the view stands: loaded in no window, resized
// in a window where nothing of it shows (its native widget is not placed then), shown, and moved to
// another window. Without a size of its own the engine would lay it out 0 pixels wide.
TEST_F(WebViewTest, PageTakesItsViewsSizeWhereverTheViewStands) {
  std::shared_ptr<WebView> web = WebView::make();
  Recorder delegate;
  web->setDelegate(&delegate);
  // The size the page had when it was laid out first.
  web->addUserScript({"var firstSize = [window.innerWidth, window.innerHeight];", "kestrun",
                      UserScriptInjectionTime::kAtDocumentEnd, true});
  auto pageSize = [&](const std::string& script) {
    jsonette::Json size = evaluate(*web, script, "kestrun");
    return size.is_array() ? Size{size[0].number_value(), size[1].number_value()} : Size{-1, -1};
  };
  web->setFrame(Rect(0, 0, 300, 200));
  web->loadHTML("<p>Words that wrap on a narrow page and would stand one to a line at no width.</p>",
                "kestrun://body/");
  ASSERT_TRUE(waitFor([&] { return delegate.finished > 0; }));
  EXPECT_EQ(pageSize("firstSize"), (Size{300, 200}));

  auto first = std::make_shared<Window>(Rect(0, 0, 400, 300), kWindowStyleTitled);
  auto second = std::make_shared<Window>(Rect(0, 0, 400, 300), kWindowStyleTitled);
  ASSERT_TRUE(showAndWait(first));
  ASSERT_TRUE(showAndWait(second));
  struct Step {
    const char* name;
    Window* window;
    Rect frame;
  };
  const Step steps[] = {
      {"resized in no window", nullptr, Rect(0, 0, 320, 210)},
      {"resized where nothing of it shows", first.get(), Rect(1000, 0, 340, 220)},
      {"shown", first.get(), Rect(10, 10, 360, 230)},
      {"moved to another window", second.get(), Rect(20, 20, 280, 190)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.window != web->window()) {
      web->removeFromSuperview();
      if (step.window != nullptr) step.window->contentView()->addSubview(web);
    }
    web->setFrame(step.frame);
    if (step.window != nullptr) {
      ASSERT_TRUE(waitForFrame(*step.window));
    }
    const std::string shownSize = "[window.innerWidth, window.innerHeight]";
    EXPECT_TRUE(waitFor([&] { return pageSize(shownSize) == step.frame.size; })) << pageSize(shownSize);
  }
  web->setDelegate(nullptr);
  first->close();
  second->close();
}

// With a print destination the page prints into that PDF file at once, without a dialog, also
// from a view in no window; a file there is replaced, and `finished` runs once it is written.
TEST_F(WebViewTest, PrintsIntoTheDestinationFileWithoutAsking) {
  char folder[] = "/tmp/kui-print-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string pdf = std::string(folder) + "/page.pdf";
  { std::ofstream(pdf) << "an older file"; }
  WebView::setPrintDestination(pdf);
  // The destination is the process's: no later test may print into it.
  struct Reset {
    ~Reset() { WebView::setPrintDestination(std::nullopt); }
  } reset;
  std::shared_ptr<WebView> web = WebView::make();
  Recorder delegate;
  web->setDelegate(&delegate);
  web->loadHTML("<h1>Printed page</h1><p>A line to print.</p>", "kestrun://body/");
  ASSERT_TRUE(waitFor([&] { return delegate.finished > 0; }));
  int ended = 0;
  web->print([&] { ++ended; });
  EXPECT_TRUE(waitFor([&] { return ended > 0; }));
  std::ifstream in(pdf, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written.starts_with("%PDF-")) << written.substr(0, 40);
  EXPECT_NE(written.find("/Type /Page"), std::string::npos);
  EXPECT_EQ(ended, 1);

  // A path that names no file prints nothing, rather than into a default file of the working
  // folder, and still ends the print.
  WebView::setPrintDestination("page.pdf");
  web->print([&] { ++ended; });
  EXPECT_TRUE(waitFor([&] { return ended == 2; }));
  EXPECT_FALSE(std::filesystem::exists("page.pdf"));
  EXPECT_FALSE(std::filesystem::exists("output.pdf"));
  web->setDelegate(nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kui::testing
