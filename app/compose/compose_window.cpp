/*
 * Builds a compose window and ties together three parts: the window, its compose view and the
 * title control in the title bar. Each maker creates the window first, because the view is given a
 * raw pointer to it as delegate, and then passes the view to setComposeView, which installs and
 * connects it. Control later comes back through the delegate calls, which end in close(). The view
 * and the title control hold raw pointers that the destructor clears, since either object may have
 * other owners.
 */
#include "app/compose/compose_window.h"

namespace kestrun {

namespace {

constexpr uint64_t kStyle = kui::kWindowStyleTitled | kui::kWindowStyleClosable |
                            kui::kWindowStyleMiniaturizable | kui::kWindowStyleResizable;

// The compose view's first frame: the content inset on the left and right.
kui::Rect composeViewFrame() {
  // With the present constants: x = 30, width = 560 - 2 * 30 = 500, height = 720.
  return kui::Rect(ComposeWindow::kComposeViewInset, 0,
                   ComposeWindow::kContentSize.width - 2 * ComposeWindow::kComposeViewInset,
                   ComposeWindow::kContentSize.height);
}

}  // namespace

ComposeWindow::ComposeWindow() : KTWindow(kui::Rect(kui::Point(), kContentSize), kStyle) {
  setMinSize(kMinimumSize);
  setTrafficLightSeparation(kTrafficLightSeparation);
  setFullScreenButtonHorizontalMargin(kFullScreenButtonHorizontalMargin);
  setHasSeparator(true);
  // The title control draws the title (and the sender under it); the window's own names the window.
  setTitleHidden(true);
  // Shared pointers own the window, so closing must not release it as well.
  setReleasedWhenClosed(false);
  setAnimationBehavior(kAnimationBehaviorDocumentWindow);
  setAllowFullScreen(false);
  setBackgroundColor(kui::Color::white());
  if (zoomButton()) {
    // The button stores this action, so a strong pointer to itself would keep it alive for good.
    // The window is looked up at the click, not captured.
    zoomButton()->setAction([held = std::weak_ptr<TitleBarWindowButton>(zoomButton())] {
      std::shared_ptr<TitleBarWindowButton> button = held.lock();
      if (auto* window = dynamic_cast<ComposeWindow*>(button ? button->window() : nullptr)) window->zoom();
    });
  }
}

ComposeWindow::~ComposeWindow() {
  // The view may have been given another delegate since; only a pointer to this window is cleared.
  if (composeView_ && composeView_->delegate() == this) composeView_->setDelegate(nullptr);
  titleBarButton_->setTarget(nullptr);
}

std::shared_ptr<ComposeWindow> ComposeWindow::makeWithOptions(int32_t options, const Email* fromEmail,
                                                              const std::optional<std::string>& toEmailAddress,
                                                              std::optional<std::string> initialSubject,
                                                              bool /*showDismissButton*/) {
  auto window = std::make_shared<ComposeWindow>();
  window->setComposeView(ComposeView::makeWithTypeToEmailAddress(
      composeViewFrame(), static_cast<ComposeViewType>(options), fromEmail, toEmailAddress,
      std::move(initialSubject), false, window.get()));
  return window;
}

std::shared_ptr<ComposeWindow> ComposeWindow::makeWithDraft(Draft draft, bool /*showDismissButton*/) {
  auto window = std::make_shared<ComposeWindow>();
  window->setComposeView(ComposeView::make(composeViewFrame(), std::move(draft), false, window.get()));
  return window;
}

std::shared_ptr<ComposeWindow> ComposeWindow::makeWithEmailTemplate(
    const std::optional<EmailTemplate>& emailTemplate) {
  auto window = std::make_shared<ComposeWindow>();
  std::shared_ptr<ComposeView> view = ComposeView::makeWithTypeToEmailAddress(
      composeViewFrame(), ComposeViewType::kNew, nullptr, std::nullopt, std::nullopt, false, window.get());
  // Filled before it is installed, so the title refresh and the focus in setComposeView find the
  // template's content in place.
  if (emailTemplate) view->populateWithEmailTemplate(*emailTemplate);
  window->setComposeView(std::move(view));
  return window;
}

// The view must not be null: it is dereferenced below. A later call replaces the view, and the
// same title control is placed again and aimed at the new one.
void ComposeWindow::setComposeView(std::shared_ptr<ComposeView> view) {
  composeView_ = std::move(view);

  titleBarButton_->removeFromSuperview();
  const std::shared_ptr<TitleBarView>& titleBar = titleBarView();
  // The inset applies to both sides: a title bar 560 wide leaves the control 560 - 2 * 80 = 400.
  kui::Rect frame = titleBar->frame().insetBy(kTitleInsetX, kTitleInsetY);
  frame.origin.y += kTitleLowered;
  titleBarButton_->setFrame(frame);
  titleBarButton_->setAutoresizingMask(kui::kViewWidthSizable | kui::kViewHeightSizable);
  titleBar->addSubview(titleBarButton_);

  setContentView(composeView_);

  titleBarButton_->setTarget(composeView_.get());
  titleBarButton_->setAction("titleBarButtonClicked");
  composeView_->setTitleBarButton(titleBarButton_);
  composeView_->updateTitleBarButton();
  composeView_->focus();
}

void ComposeWindow::zoom() {
  // Must precede the toggle, as the constructor left the window auxiliary only. It stays allowed
  // afterwards.
  setAllowFullScreen(true);
  toggleFullScreen();
}

void ComposeWindow::setAllowFullScreen(bool allow) {
  // The whole set is replaced, so primary and auxiliary are never on together: 4 + 32 + 128 = 164
  // when allowed, 4 + 32 + 256 = 292 otherwise.
  setCollectionBehavior(kCollectionBehaviorManaged | kCollectionBehaviorParticipatesInCycle |
                        (allow ? kCollectionBehaviorFullScreenPrimary : kCollectionBehaviorFullScreenAuxiliary));
}

void ComposeWindow::animateInModally(bool /*modally*/) { animateIn(); }

void ComposeWindow::emailSent(ComposeView& /*view*/) { close(); }

void ComposeWindow::dismissComposeView(ComposeView& view) {
  // The draft goes first, while the window is still open and holds the view; closing makes the
  // controller drop the window from its stack.
  view.deleteDraft();
  close();
}

}  // namespace kestrun
