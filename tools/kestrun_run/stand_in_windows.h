// Real windows for the welcome and main window controllers while those are stand-ins (plain views
// that record their calls): the welcome window shows while the welcome controller shows a step,
// with the step's words; the main window shows while the main controller is launched, with the
// newest inbox conversations as the bridge reads them. Each window holds its controller's view.
// A window is shown and hidden when its controller's state changes (seen at update()), so one the
// user closed stays closed until then. They go when their controllers become real windows.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/label.h"
#include "ui/kit/window.h"

namespace kestrun_run {

class StandInWindows {
 public:
  StandInWindows();
  ~StandInWindows();
  StandInWindows(const StandInWindows&) = delete;
  StandInWindows& operator=(const StandInWindows&) = delete;

  // Brings the windows in line with the controllers.
  void update();
  // The windows shown, front first.
  std::vector<std::shared_ptr<kui::Window>> shown() const;

 private:
  void updateWelcome();
  void updateMain();

  std::shared_ptr<kui::Window> welcome_;
  std::shared_ptr<kui::Label> welcomeText_;
  std::string welcomeStep_;  // the step shown, "" while hidden
  std::shared_ptr<kui::Window> main_;
  std::vector<std::shared_ptr<kui::Label>> senders_;
  std::vector<std::shared_ptr<kui::Label>> subjects_;
  std::shared_ptr<kui::Label> inboxCount_;
  bool mainLaunched_ = false;
};

}  // namespace kestrun_run
