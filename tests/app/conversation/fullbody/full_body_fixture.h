// What the full-body window's tests share: the bundle as built (the header's images, the body
// page's script), one main screen, a compose window opener that records the links it is asked to
// open (and the kinds of the windows asked for), and the windows closed and the controller dropped when the test ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/conversation/compose_window_opener.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/fullbody/full_body_email_window.h"
#include "app/conversation/fullbody/full_body_email_window_controller.h"
#include "app/conversation/kt_html_printer.h"
#include "bridge_fixture.h"
#include "ui/kit/bundle.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/headless/recording_web_view.h"

namespace kestrun_test {

class RecordingOpener : public kestrun::ComposeWindowOpener {
 public:
  void createNewComposeWindowFromEmailAddress(const std::string& address) override {
    opened.push_back("address " + address);
  }
  bool createNewComposeWindowFromURL(const std::string& url) override {
    opened.push_back("url " + url);
    return true;
  }
  std::shared_ptr<kestrun::ComposeWindow> createNewComposeWindowWithOptions(
      int32_t options, const kestrun::Email* /*fromEmail*/, const std::optional<std::string>& /*toEmailAddress*/,
      std::optional<std::string> /*initialSubject*/, bool /*showDismissButton*/) override {
    opened.push_back("options " + std::to_string(options));
    return nullptr;
  }

  std::vector<std::string> opened;
};

// Set up by a fixture that has set the application services up first.
class FullBodyWindows {
 public:
  static constexpr kui::Rect kScreen{0, 0, 1440, 900};

  explicit FullBodyWindows(kui::RecordingAppServices& services) {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    services.setScreens({kui::Screen{kScreen, kScreen, 1}});
    kestrun::ComposeWindowOpener::setCurrent(opener_);
  }
  ~FullBodyWindows() {
    if (std::shared_ptr<kestrun::FullBodyEmailWindowController> controller =
            kestrun::FullBodyEmailWindowController::instance()) {
      const auto open = controller->emailIDToWindows();
      for (const auto& [emailID, window] : open) window->close();
    }
    kestrun::FullBodyEmailWindowController::reset();
    kestrun::KTHTMLPrinter::reset();
    kestrun::ComposeWindowOpener::setCurrent({});
  }

  static std::shared_ptr<kestrun::FullBodyEmailWindowController> controller() {
    return kestrun::FullBodyEmailWindowController::instance();
  }
  // Opens the e-mail's window through the controller and answers it.
  static std::shared_ptr<kestrun::FullBodyEmailWindow> open(const kestrun::Email& email) {
    controller()->openEmail(email);
    const auto& windows = controller()->emailIDToWindows();
    auto found = windows.find(email.emailID());
    return found == windows.end() ? nullptr : found->second;
  }
  // The recording web view inside an HTML body.
  static kui::RecordingWebView& page(const kestrun::FullBodyEmailWindow& window) {
    return static_cast<kui::RecordingWebView&>(window.htmlBody()->webView());
  }

  const std::shared_ptr<RecordingOpener>& opener() const { return opener_; }

 private:
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
};

}  // namespace kestrun_test
