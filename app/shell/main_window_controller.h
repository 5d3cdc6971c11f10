// The main window's controller as the start-up states and the delegate reach it: launch, show,
// tear-down and compose windows from mailto links. A stand-in until the main window lands: a plain
// view and every call recorded in calls(); launch opens the compose window of a mailto link kept
// while no main window existed (ks_startup_options.h), as the real one will.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/view.h"

namespace kestrun {

class MainWindowController {
 public:
  // The shared controller, made on first call / or null when never made.
  static std::shared_ptr<MainWindowController> mainWindowController();
  static std::shared_ptr<MainWindowController> createdMainWindowController();
  // Drops the shared controller, as a new process would (tests).
  static void reset();

  // Shows the main window; a kept mailto link opens its compose window.
  void launch();
  void show();
  void tearDown();
  // A compose window pre-filled from the mailto link.
  void createNewComposeWindowFromURL(const std::string& url);

  // Whether launched and not torn down since.
  bool isLaunched() const { return launched_; }
  const std::shared_ptr<kui::View>& view() const { return view_; }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::shared_ptr<kui::View> view_ = std::make_shared<kui::View>();
  bool launched_ = false;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
