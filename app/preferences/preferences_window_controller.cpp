#include "app/preferences/preferences_window_controller.h"

#include "ui/kit/label.h"

namespace kestrun {
namespace {

std::shared_ptr<PreferencesWindowController>& shared() {
  static std::shared_ptr<PreferencesWindowController> controller;
  return controller;
}

}  // namespace

std::shared_ptr<PreferencesWindowController>
PreferencesWindowController::sharedPreferencesWindowController() {
  if (!shared()) shared() = std::make_shared<PreferencesWindowController>();
  return shared();
}

std::shared_ptr<PreferencesWindowController>
PreferencesWindowController::createdPreferencesWindowController() {
  return shared();
}

PreferencesWindowController::PreferencesWindowController() : view_(std::make_shared<kui::View>()) {
  view_->addSubview(kui::Label::labelWithString("Preferences"));
}

void PreferencesWindowController::launch() { calls_.push_back("launch"); }

void PreferencesWindowController::switchToPanel(int panel) {
  calls_.push_back("switchToPanel " + std::to_string(panel));
  panel_ = panel;
}

void PreferencesWindowController::tearDown() {
  calls_.push_back("tearDown");
  if (shared().get() == this) shared().reset();
}

}  // namespace kestrun
