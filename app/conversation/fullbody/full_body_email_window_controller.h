// Opens e-mails in windows of their own (full_body_email_window.h), at most one window per e-mail:
// the conversation's e-mail row asks for one with a double click on its header.
//
// Every openEmail pushes "detail_message" on the analytics view stack and logs the opened detail
// ("message" from "none"), whether or not a window opens. An e-mail whose window is open keeps
// it (it is not brought forward); otherwise a new window is made on the main screen, placed by the
// controller's stacker (the first centred, later ones cascaded from the last placed), made key
// and put in front. When a window closes, the stacker forgets it and so does the controller, after
// which the window goes; a window the controller does not know removes nothing. Closing logs
// nothing and leaves the view stack as it is.
//
// Ownership: one process-wide controller, made on first use; it holds its open windows until they
// close, and is their window delegate. Threads: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/controls/window_stacker.h"
#include "ui/kit/window.h"

namespace kestrun {

class FullBodyEmailWindow;

class FullBodyEmailWindowController : public kui::WindowDelegate {
 public:
  static std::shared_ptr<FullBodyEmailWindowController> instance();
  // Drops the shared controller and closes nothing, as a new process would (tests; close the
  // windows first).
  static void reset();

  // Use instance(); public only for std::make_shared.
  FullBodyEmailWindowController() = default;
  ~FullBodyEmailWindowController();

  // Logs the opened detail every time; opens the e-mail's window unless it is open.
  void openEmail(const Email& email);

  // The open windows, by e-mail id.
  const std::map<std::string, std::shared_ptr<FullBodyEmailWindow>>& emailIDToWindows() const {
    return emailIDToWindows_;
  }
  const KTWindowStacker& stacker() const { return stacker_; }

  // kui::WindowDelegate: forgets the closing window.
  void windowWillClose(kui::Window& window) override;

 private:
  std::map<std::string, std::shared_ptr<FullBodyEmailWindow>> emailIDToWindows_;
  KTWindowStacker stacker_;
};

}  // namespace kestrun
