// A real window for the welcome window controller while that is a stand-in (a plain view that
// records its calls): it shows while the controller shows a step, with the step's words, and
// holds the controller's view. It is shown and hidden when the controller's step changes (seen at
// update()), so one the user closed stays closed until then. It goes when the welcome window lands.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/kit/label.h"
#include "ui/kit/window.h"

namespace kestrun_run {

class StandInWindows {
 public:
  StandInWindows();
  ~StandInWindows();
  StandInWindows(const StandInWindows&) = delete;
  StandInWindows& operator=(const StandInWindows&) = delete;

  // Brings the window in line with the controller.
  void update();
  const std::shared_ptr<kui::Window>& welcome() const { return welcome_; }

 private:
  std::shared_ptr<kui::Window> welcome_;
  std::shared_ptr<kui::Label> welcomeText_;
  std::string welcomeStep_;  // the step shown, "" while hidden
};

}  // namespace kestrun_run
