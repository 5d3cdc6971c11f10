// ComposeWindow: a window of its own for one compose view: new messages, mailto links, forwards,
// drafts opened apart and inline replies popped out. The title bar holds the title control
// (ComposeWindowTitleBarButton), whose click moves the message to the next sender account; the
// compose view is the content.
//
// The window's content is 560 x 720, at least 400 x 700; it is not released when closed, does not
// take part in full screen until zoomed (zooming a compose window makes it full screen). The
// window is its compose view's delegate: a sent message closes it, a discarded one deletes the
// draft, then closes it. The compose windows controller adds it, places it and decides what
// happens to its draft when the user closes it.
//
// Ownership: made with the makers (std::make_shared); owns its compose view and title control.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/record_values.h"
#include "app/compose/compose_view.h"
#include "app/compose/compose_window_title_bar_button.h"
#include "app/compose/email_template.h"
#include "app/controls/kt_window.h"

namespace kestrun {

class Email;

class ComposeWindow : public KTWindow, public ComposeViewDelegate {
 public:
  static constexpr kui::Size kContentSize = {560, 720};
  static constexpr kui::Size kMinimumSize = {400, 700};
  // Left and right of the compose view's first frame.
  static constexpr double kComposeViewInset = 30;
  static constexpr double kTrafficLightSeparation = 5;
  static constexpr double kFullScreenButtonHorizontalMargin = 65;
  // The platform's animation behaviour of document windows.
  static constexpr int kAnimationBehaviorDocumentWindow = 3;
  // The platform's collection behaviour bits.
  static constexpr uint64_t kCollectionBehaviorManaged = 4;
  static constexpr uint64_t kCollectionBehaviorParticipatesInCycle = 32;
  static constexpr uint64_t kCollectionBehaviorFullScreenPrimary = 128;
  static constexpr uint64_t kCollectionBehaviorFullScreenAuxiliary = 256;
  // The title control: the title bar's frame inset by these, then lowered.
  static constexpr double kTitleInsetX = 80;
  static constexpr double kTitleInsetY = 10;
  static constexpr double kTitleLowered = 8;

  // A fresh draft of `options` (a ComposeViewType) answering `fromEmail` (null for a new message),
  // to `toEmailAddress` when given. The subject and the dismiss-button flag are not used.
  static std::shared_ptr<ComposeWindow> makeWithOptions(int32_t options, const Email* fromEmail,
                                                        const std::optional<std::string>& toEmailAddress,
                                                        std::optional<std::string> initialSubject,
                                                        bool showDismissButton);
  // An existing draft.
  static std::shared_ptr<ComposeWindow> makeWithDraft(Draft draft, bool showDismissButton);
  // A new message filled from a mailto template; an empty one without a template.
  static std::shared_ptr<ComposeWindow> makeWithEmailTemplate(const std::optional<EmailTemplate>& emailTemplate);

  // The empty window; the makers give it its compose view.
  ComposeWindow();
  ~ComposeWindow() override;

  const std::shared_ptr<ComposeView>& composeView() const { return composeView_; }
  // The view becomes the content; the title control goes into the title bar, acts on the view,
  // and is refreshed; the view takes the focus.
  void setComposeView(std::shared_ptr<ComposeView> view);
  const std::shared_ptr<ComposeWindowTitleBarButton>& titleBarButton() const { return titleBarButton_; }

  // Allows full screen, then toggles it.
  void zoom();
  // Whether the window may be the full-screen one (else it only joins another's).
  void setAllowFullScreen(bool allow);
  // Makes the window key and puts it in front; the flag is not used.
  void animateInModally(bool modally);

  // ComposeViewDelegate.
  void emailSent(ComposeView& view) override;
  void dismissComposeView(ComposeView& view) override;

 private:
  std::shared_ptr<ComposeView> composeView_;
  std::shared_ptr<ComposeWindowTitleBarButton> titleBarButton_ = std::make_shared<ComposeWindowTitleBarButton>();
};

}  // namespace kestrun
