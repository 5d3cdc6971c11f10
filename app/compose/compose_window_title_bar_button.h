// ComposeWindowTitleBarButton: the compose window's title, a text that acts as a button: the
// message's title and, under it, the sender address when there is a choice. A click sends the
// action to the target (the compose view, which moves to the next sender). A press whose mouse up
// lands anywhere but exactly where it went down (a drag) sends nothing. The title bar around the
// control still moves the window; the control itself keeps its presses.
//
// Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/kit/geometry.h"
#include "ui/kit/text_field.h"

namespace kestrun {

class ComposeWindowTitleBarButton : public kui::TextField {
 public:
  ComposeWindowTitleBarButton() : ComposeWindowTitleBarButton(kui::Rect()) {}
  // No border, no background, not editable nor selectable; up to two lines.
  explicit ComposeWindowTitleBarButton(const kui::Rect& frame);

  // The title in the composer's title font, black; with a subtitle, a line break and the subtitle
  // in the body font and medium grey. Centred, lines at most 16 high with a subtitle and 24
  // without, truncated at the tail.
  void updateWithTitle(const std::string& title, const std::optional<std::string>& subtitle);

  // Window coordinates of the last mouse down.
  kui::Point lastClicked() const { return lastClicked_; }

  void mouseDown(const kui::Event& event) override;
  void mouseUp(const kui::Event& event) override;

 private:
  kui::Point lastClicked_;
};

}  // namespace kestrun
