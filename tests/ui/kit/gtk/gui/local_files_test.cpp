// A real page's local files are decided by where their paths lead: a picture and a style sheet's
// url() load from the allowed folder, and neither loads through a symbolic link in that folder
// that points out of it; a web address that redirects to a local file loads nothing. Each refusal
// is logged. A page whose web process runs without the extension that routes local files loads no
// local file.
#include <arpa/inet.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/web_view.h"

namespace kui::testing {
namespace {

namespace fs = std::filesystem;

std::string picture() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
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

// An HTTP server on 127.0.0.1 that answers every GET /<name> with a redirect to <folder>/<name>.
class Redirector {
 public:
  explicit Redirector(std::string folderURL) : folderURL_(std::move(folderURL)), fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bool listening = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                     listen(fd_, 8) == 0 && getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = listening ? ntohs(address.sin_port) : 0;
    if (listening) thread_ = std::thread([this] { serve(); });
  }
  ~Redirector() {
    shutdown(fd_, SHUT_RDWR);  // ends the accept
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

 private:
  void serve() {
    for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0; close(client)) {
      std::string request;
      char buffer[1024];
      for (ssize_t got; request.find("\r\n\r\n") == std::string::npos && (got = read(client, buffer, sizeof buffer)) > 0;) {
        request.append(buffer, static_cast<size_t>(got));
      }
      size_t start = request.find(' ') + 2;  // past "GET /"
      std::string name = request.substr(start, request.find(' ', start) - start);
      std::string answer = "HTTP/1.1 302 Found\r\nLocation: " + folderURL_ + name +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      if (write(client, answer.data(), answer.size()) < 0) continue;
    }
  }

  std::string folderURL_;
  int fd_;
  int port_ = 0;
  std::thread thread_;
};

class LoadCounter : public WebViewDelegate {
 public:
  void didFinishLoad(WebView&, bool) override { ++finished; }
  int finished = 0;
};

class LocalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installRealBackend());
    char folder[] = "/tmp/kui-local-files-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    fs::create_directories(root_ / "allowed");
    fs::create_directories(root_ / "outside");
    const std::string png = picture();
    for (const char* name : {"allowed/picture.png", "allowed/redirected.png", "outside/picture.png"}) {
      std::ofstream(root_ / name, std::ios::binary) << png;
    }
    std::ofstream(root_ / "allowed/style.css") << "#styled-in { width: 17px; }";
    std::ofstream(root_ / "outside/style.css") << "#styled-out { width: 23px; }";
    // Links in the allowed folder to the files outside it.
    for (const char* name : {"picture-out.png", "redirected-out.png"}) {
      fs::create_symlink(root_ / "outside/picture.png", root_ / "allowed" / name);
    }
    fs::create_symlink(root_ / "outside/style.css", root_ / "allowed/style-out.css");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string folderURL() const { return "file://" + (root_ / "allowed").string() + "/"; }

  // A page of the allowed folder, allowed to load from it and from the web, in a shown window.
  std::shared_ptr<WebView> showPage(const std::string& body, std::shared_ptr<Window>& window) {
    window = std::make_shared<Window>(Rect(0, 0, 300, 200), kWindowStyleTitled);
    WebView::Configuration configuration;
    configuration.ephemeral = true;
    std::shared_ptr<WebView> web = WebView::make(configuration);
    web->setFrame(Rect(0, 0, 300, 200));
    window->contentView()->addSubview(web);
    web->setDelegate(&delegate_);
    web->setSubresourceRules({{"http"}, {folderURL()}});
    web->loadHTML("<html><body>" + body + "</body></html>", folderURL());
    EXPECT_TRUE(showAndWait(window));
    EXPECT_TRUE(waitFor([&] { return delegate_.finished > 0; }));
    return web;
  }

  double evaluate(WebView& view, const std::string& script) {
    std::optional<WebResult> result;
    view.evaluate(script, "kestrun", [&](const WebResult& answer) { result = answer; });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    return result && result->value.is_number() ? result->value.number_value() : -1;
  }
  // Waits until every picture of the page has loaded or failed.
  bool picturesSettled(WebView& view) {
    return waitFor([&] { return evaluate(view, "Array.from(document.images).every(i => i.complete) ? 1 : 0") == 1; });
  }

  fs::path root_;
  LoadCounter delegate_;
};

TEST_F(LocalFilesTest, OnlyFilesWhosePathsLeadIntoTheAllowedFolderLoad) {
  LogCapture log;
  Redirector redirector(folderURL());
  struct Case {
    const char* what;
    const char* file;   // in the allowed folder
    std::string markup;
    std::string loaded;  // a script that answers what the page shows of the file
    double expected;     // what it shows when the file loaded
    bool loads;
  };
  auto image = [](const std::string& id, const std::string& src) { return "<img id='" + id + "' src='" + src + "'>"; };
  auto width = [](const std::string& id) { return "document.getElementById('" + id + "').naturalWidth"; };
  auto styled = [](const std::string& id) { return "document.getElementById('" + id + "').getBoundingClientRect().width"; };
  const std::string folder = folderURL();
  const Case cases[] = {
      {"a picture", "picture.png", image("in", folder + "picture.png"), width("in"), 4, true},
      {"a picture through a link out", "picture-out.png", image("out", folder + "picture-out.png"), width("out"), 4,
       false},
      {"a style sheet's url()", "style.css",
       "<style>@import url('" + folder + "style.css');</style><div id='styled-in' style='display:inline-block'></div>",
       styled("styled-in"), 17, true},
      {"a style sheet's url() through a link out", "style-out.css",
       "<style>@import url('" + folder + "style-out.css');</style><div id='styled-out' style='display:inline-block'></div>",
       styled("styled-out"), 23, false},
      // The engine would carry on a redirected load with its own file loader: none is read.
      {"a redirect", "redirected.png", image("redirected", redirector.url("redirected.png")), width("redirected"), 4,
       false},
      {"a redirect to a link out", "redirected-out.png", image("redirected-out", redirector.url("redirected-out.png")),
       width("redirected-out"), 4, false},
      // The page's own address, its folder, is not its document: the request is routed, and a
      // folder is no file (no picture loads either way: the log tells the two apart).
      {"the page's own address", "", image("own", "."), width("own"), -1, false},
  };
  std::string body;
  for (const Case& c : cases) body += c.markup;
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> web = showPage(body, window);
  ASSERT_TRUE(picturesSettled(*web));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refusal = "a page's local file was refused: " + folder + c.file + " (";
    bool logged = false;
    for (const std::string& message : log.messages(LogLevel::kError)) logged |= message.starts_with(refusal);
    if (c.loads) {
      EXPECT_EQ(evaluate(*web, c.loaded), c.expected);
      EXPECT_FALSE(logged);
    } else {
      EXPECT_NE(evaluate(*web, c.loaded), c.expected);
      EXPECT_TRUE(logged);
    }
  }
  web->setDelegate(nullptr);
  window->close();
}

// The engine reads a local document with its own loader: the main frame goes to none but the one
// the view loaded, though the delegate allows every navigation.
TEST_F(LocalFilesTest, TheMainFrameGoesToNoOtherLocalDocument) {
  LogCapture log;
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> web =
      showPage("<meta http-equiv='refresh' content='0;url=picture-out.png'><p id='own'></p>", window);
  const std::string refusal =
      "a page's local file was refused: " + folderURL() + "picture-out.png (a navigation the view did not start)";
  EXPECT_TRUE(waitFor([&] {
    for (const std::string& message : log.messages(LogLevel::kError)) {
      if (message == refusal) return true;
    }
    return false;
  }));
  EXPECT_EQ(evaluate(*web, "document.getElementById('own') ? 1 : 0"), 1);
  web->setDelegate(nullptr);
  window->close();
}

// A page loaded again at the same address, in the same web process or in the one that replaced
// it after it ended (asked again), is its own document again and loads its files.
TEST_F(LocalFilesTest, APageLoadedAgainLoadsItsFiles) {
  const std::string body = "<img id='in' src='" + folderURL() + "picture.png'>";
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> web = showPage(body, window);
  ASSERT_TRUE(picturesSettled(*web));
  ASSERT_EQ(evaluate(*web, "document.getElementById('in').naturalWidth"), 4);
  for (bool processEnds : {false, true}) {
    SCOPED_TRACE(processEnds ? "after its process ended" : "in the same process");
    if (processEnds) webkit_web_view_terminate_web_process(static_cast<gtk::GtkWebView&>(*web).webView());
    const int finished = delegate_.finished;
    web->loadHTML("<html><body>" + body + "<p id='again'></p></body></html>", folderURL());
    ASSERT_TRUE(waitFor([&] { return delegate_.finished > finished; }));
    ASSERT_TRUE(picturesSettled(*web));
    EXPECT_EQ(evaluate(*web, "document.getElementById('again') ? 1 : 0"), 1);
    EXPECT_EQ(evaluate(*web, "document.getElementById('in').naturalWidth"), 4);
  }
  web->setDelegate(nullptr);
  window->close();
}

TEST_F(LocalFilesTest, APageWithoutTheRouterLoadsNoLocalFile) {
  LogCapture log;
  const fs::path empty = root_ / "no-extensions";
  fs::create_directories(empty);
  // Read as each web process starts: only this view's process starts without the extension. That
  // assumes the engine starts a process for this (ephemeral) view while the variable is set, and
  // reuses or prewarms none: the logged probe failure below checks it first, so that a failure
  // tells which half broke.
  ASSERT_EQ(setenv("KUI_WEB_PROCESS_EXTENSION_DIR", empty.c_str(), 1), 0);
  std::shared_ptr<Window> window;
  std::shared_ptr<WebView> web = showPage("<img id='in' src='" + folderURL() + "picture.png'>", window);
  unsetenv("KUI_WEB_PROCESS_EXTENSION_DIR");
  bool logged = false;
  for (const std::string& message : log.messages(LogLevel::kError)) {
    logged |= message.starts_with("the local-file router does not run in a page's web process");
  }
  ASSERT_TRUE(logged) << "the page's web process was not one started without the extension";
  ASSERT_TRUE(picturesSettled(*web));
  EXPECT_EQ(evaluate(*web, "document.getElementById('in').naturalWidth"), 0);
  web->setDelegate(nullptr);
  window->close();
}

}  // namespace
}  // namespace kui::testing
