// Handlers that GTK, GIO and the web engine call through their C frames may throw: a link handed
// over by another run, a request to come forward, a web view's delegate told of a response. Each
// throw is logged with its what() and the program goes on to the next event.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_app_services.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/web_view.h"
#include "ui/kit/window.h"

namespace kui::testing {
namespace {

bool errorLogged(const LogCapture& log, const std::string& what) {
  std::vector<std::string> errors = log.messages(LogLevel::kError);
  return std::any_of(errors.begin(), errors.end(),
                     [&](const std::string& message) { return message.find(what) != std::string::npos; });
}

// Calls `method` of the application interface on the program's own name, as a second run does,
// without waiting: the answer needs this loop to turn. `answer` gets "" on success, else the error.
void callOwnApplication(const gtk::GtkAppServices& services, const char* method, GVariant* parameters,
                        std::optional<std::string>& answer) {
  gtk::GObjectRef<GDBusConnection> bus =
      gtk::GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  ASSERT_TRUE(bus);
  std::string path = "/" + services.applicationID();
  std::replace(path.begin(), path.end(), '.', '/');
  answer.reset();
  g_dbus_connection_call(
      bus.get(), services.applicationID().c_str(), path.c_str(), "org.freedesktop.Application", method, parameters,
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        *static_cast<std::optional<std::string>*>(data) = error ? error->message : "";
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
      },
      &answer);
}

TEST(ThrowingHandlersTest, AHandedOverLinkOrComeForwardThatThrowsIsLoggedAndTheRunGoesOn) {
  ASSERT_TRUE(installRealBackend());
  const std::shared_ptr<gtk::GtkAppServices> services = gtk::appServices();
  ASSERT_TRUE(services->sendsNotifications()) << "the run holds the application's name";
  LogCapture log;
  std::vector<std::string> links;
  services->setURLHandler([&](const std::string& url) {
    links.push_back(url);
    throw std::invalid_argument("no compose window for " + url);
  });
  int reopened = 0;
  services->setReopenHandler([&] {
    ++reopened;
    throw std::logic_error("no core to show");
  });

  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
  g_variant_builder_add(&uris, "s", "mailto:ola@example.com");
  std::optional<std::string> answer;
  callOwnApplication(*services, "Open", g_variant_new("(asa{sv})", &uris, nullptr), answer);
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); })) << "waited for the answer to the link";
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(errorLogged(log, "std::invalid_argument: no compose window for mailto:ola@example.com"));
  callOwnApplication(*services, "Activate", g_variant_new("(a{sv})", nullptr), answer);
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); })) << "waited for the answer to the come-forward";
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(errorLogged(log, "std::logic_error: no core to show"));

  // The next request is served as the first was.
  callOwnApplication(*services, "Activate", g_variant_new("(a{sv})", nullptr), answer);
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); })) << "waited for the second come-forward";
  EXPECT_EQ(reopened, 2);
  EXPECT_EQ(links, std::vector<std::string>{"mailto:ola@example.com"});
  services->setURLHandler(nullptr);
  services->setReopenHandler(nullptr);
}

// Throws when told of a response; counts the loads finished.
class ThrowingResponses : public WebViewDelegate {
 public:
  void didReceiveResponse(WebView&, const WebResponse& response) override {
    ++responses;
    throw std::runtime_error("no reader for " + response.url);
  }
  void didFinishLoad(WebView&, bool) override { ++finished; }
  int responses = 0;
  int finished = 0;
};

TEST(ThrowingHandlersTest, AResponseDelegateThatThrowsIsLoggedAndThePageLoadsOn) {
  ASSERT_TRUE(installRealBackend());
  LogCapture log;
  auto window = std::make_shared<Window>(Rect(0, 0, 200, 120), kWindowStyleTitled);
  std::shared_ptr<WebView> web = WebView::make();
  web->setFrame(Rect(0, 0, 200, 120));
  window->contentView()->addSubview(web);
  ThrowingResponses delegate;
  web->setDelegate(&delegate);
  web->registerSchemeHandler("kestrun", [](const std::string&) { return SchemeResponse{200, "text/css", "p {}"}; });
  web->setSubresourceRules({{"kestrun"}, {}});
  web->loadHTML("<link rel='stylesheet' href='kestrun:first.css'><p>page</p>", "kestrun://body/");
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(waitFor([&] { return errorLogged(log, "std::runtime_error: no reader for kestrun:first.css"); }))
      << "waited for the response's throw to be logged";

  // The view goes on: a second page loads and its response reaches the delegate too.
  const int before = delegate.finished;
  web->loadHTML("<link rel='stylesheet' href='kestrun:second.css'><p>again</p>", "kestrun://body/");
  ASSERT_TRUE(waitFor([&] { return delegate.finished > before && errorLogged(log, "no reader for kestrun:second.css"); }))
      << "waited for the second page and its response";
  web->setDelegate(nullptr);
  window->close();
}

}  // namespace
}  // namespace kui::testing
