// InlineComposeView: a reply written inside the conversation, in a table row (through its
// ComposeCellView). It has no top margin, and its header never expands in place: the disclosure
// button (the "popup" image, never turned) pops the draft out into a compose window.
//
// States: in the row (holds the draft and edits it) -> popped out (the window holds the draft; the
// view holds none, so its autosave and saves do nothing, and its cell shows the note) -> back in
// the row when the window closes, holding the window's draft when that one was modified later
// than its own (a window whose message was sent or discarded has none: the view then stays
// without one). One window at a time: popping out again while popped out does nothing.
//
// Popping out first waits for one round trip to the page (compose_page_round_trip.h, bounded), so
// that the last keystroke is in the draft, saves the draft when it has unsaved changes, then opens
// the window with it. A second press while waiting pops out at once.
//
// Ownership: made with make(); holds its compose window while popped out, and hears the window's
// close until it comes back or goes. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>

#include "app/compose/compose_view.h"
#include "ui/kit/notification_center.h"

namespace kestrun {

class ComposeWindow;
class PageRoundTrip;

class InlineComposeView : public ComposeView {
 public:
  static constexpr const char* kExpanderImage = "popup";

  // Shows an existing draft, inline.
  static std::shared_ptr<InlineComposeView> make(kui::Rect frame, std::optional<Draft> draft,
                                                 ComposeViewDelegate* delegate);
  ~InlineComposeView() override;

  bool isPoppedUp() const { return popupWindow_ != nullptr; }
  // The window that edits the draft while popped out.
  const std::shared_ptr<ComposeWindow>& popupComposeWindow() const { return popupWindow_; }
  // Pops the draft out into a compose window (see above); nothing while popped out.
  void popupWindow();
  // Enters the popped-out state with the window just opened.
  void windowDidPop();
  // The window closed: takes its draft back when it is newer, and leaves the popped-out state.
  void popupWindowClosed(const kui::Notification& notification);
  // Tells the cell that hosts the view, if any.
  void setPoppedUp(bool poppedUp);

  double topMargin() const override { return 0; }
  std::string expanderImage() const override { return kExpanderImage; }
  double discloseButtonRotationAfterClicked() const override { return 0; }
  bool needToCollapseToField() const override { return true; }
  bool shouldUncollapseHeaderWhenToUncollapsed() const override { return true; }
  void expandInputFields(kui::Responder* sender) override;
  void collapseInputFields(kui::Responder* sender) override;

 private:
  InlineComposeView(kui::Rect frame, std::optional<Draft> draft, ComposeViewDelegate* delegate)
      : ComposeView(frame, std::move(draft), true, delegate) {}

  std::shared_ptr<ComposeWindow> popupWindow_;
  std::shared_ptr<PageRoundTrip> popping_;  // the wait for the page before the window opens
};

}  // namespace kestrun
