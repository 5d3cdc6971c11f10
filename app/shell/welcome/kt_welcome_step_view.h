// The base of the welcome window's steps (all but the welcome screen): what a step wants of the
// window while it is shown, which the window controller reads each time it shows the step.
//
//   windowTitle            the title; none shows no title and no line under the title bar
//   windowBackgroundColor  the background; none is welcomeViewBackgroundColor
//   windowLeftBarButton    a button for the title bar; none leaves the title bar without one
//
// setupFirstResponder() puts the step into its ready-for-input state each time it is shown; the
// base does nothing.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/controls/ks_view.h"
#include "ui/kit/button.h"
#include "ui/kit/color.h"

namespace kestrun {

class KTWelcomeStepView : public KSView {
 public:
  using KSView::KSView;

  const std::optional<std::string>& windowTitle() const { return windowTitle_; }
  void setWindowTitle(std::optional<std::string> title) { windowTitle_ = std::move(title); }
  const std::optional<kui::Color>& windowBackgroundColor() const { return windowBackgroundColor_; }
  void setWindowBackgroundColor(std::optional<kui::Color> color) {
    windowBackgroundColor_ = std::move(color);
  }
  const std::shared_ptr<kui::Button>& windowLeftBarButton() const { return windowLeftBarButton_; }
  void setWindowLeftBarButton(std::shared_ptr<kui::Button> button) {
    windowLeftBarButton_ = std::move(button);
  }

  virtual void setupFirstResponder() {}

 private:
  std::optional<std::string> windowTitle_;
  std::optional<kui::Color> windowBackgroundColor_;
  std::shared_ptr<kui::Button> windowLeftBarButton_;
};

}  // namespace kestrun
