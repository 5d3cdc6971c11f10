// The preferences window's controller as the main window and the menu reach it. A stand-in until
// the preferences land: a labelled placeholder view, the panel shown kept, every call recorded in calls().
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/view.h"

namespace kestrun {

class PreferencesWindowController {
 public:
  static constexpr int kAutoSwipeRulesPanel = 1;

  // The shared controller, made on first call; tearDown drops it.
  static std::shared_ptr<PreferencesWindowController> sharedPreferencesWindowController();
  static std::shared_ptr<PreferencesWindowController> createdPreferencesWindowController();

  PreferencesWindowController();

  void launch();
  void switchToPanel(int panel);
  void tearDown();

  int panel() const { return panel_; }
  const std::shared_ptr<kui::View>& view() const { return view_; }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::shared_ptr<kui::View> view_;
  int panel_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace kestrun
