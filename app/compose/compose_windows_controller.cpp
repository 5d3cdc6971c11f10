#include "app/compose/compose_windows_controller.h"

#include <algorithm>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/compose_page_round_trip.h"
#include "ui/kit/app_services.h"
#include "ui/kit/application.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/notification_center.h"

namespace kestrun {

namespace {

std::shared_ptr<ComposeWindowsController>& sharedInstance() {
  static std::shared_ptr<ComposeWindowsController> controller;
  return controller;
}

kui::Screen mainScreen() {
  std::vector<kui::Screen> screens = kui::AppServices::shared()->screens();
  return screens.empty() ? kui::Screen{} : screens.front();
}

// Writes the view's fields into its draft; deletes an empty draft, saves any other with changes.
void keepOrDeleteDraft(ComposeView& view) {
  // The last owner of a window may go at exit, after the core has shut down: nothing to write to.
  if (!Api::isInstalled()) return;
  if (!view.bridge().isPageLoaded()) view.keepTypingInDraft();
  view.persistToDraft();
  if (!view.draft()) return;
  if (view.draft()->isEmpty()) {
    view.deleteDraft();
  } else {
    view.saveDraftIfNeeded();
  }
}

}  // namespace

std::shared_ptr<ComposeWindowsController> ComposeWindowsController::composeWindowsController() {
  if (!sharedInstance()) sharedInstance() = std::make_shared<ComposeWindowsController>();
  return sharedInstance();
}

std::shared_ptr<ComposeWindowsController> ComposeWindowsController::createdComposeWindowsController() {
  return sharedInstance();
}

ComposeWindowsController::ComposeWindowsController() {
  kui::NotificationCenter::defaultCenter().addObserver(this, kui::kApplicationDidResignActiveNotification, nullptr,
                                                       [this](const kui::Notification&) {
                                                         applicationDidResignActive();
                                                       });
}

ComposeWindowsController::~ComposeWindowsController() {
  kui::NotificationCenter::defaultCenter().removeObserver(this);
  finishPendingCloses();
  for (const std::shared_ptr<kui::Window>& window : windowStack_.windows()) {
    if (window->delegate() == this) window->setDelegate(nullptr);
  }
  if (focusBackdropWindow_) focusBackdropWindow_->close();
}

void ComposeWindowsController::tearDown() {
  kui::NotificationCenter::defaultCenter().removeObserver(this);
  if (sharedInstance().get() == this) sharedInstance().reset();
}

void ComposeWindowsController::settleForQuit() {
  finishPendingCloses();
  for (const std::shared_ptr<ComposeWindow>& window : windows()) {
    if (window->composeView()) keepOrDeleteDraft(*window->composeView());
  }
  tearDown();
}

void ComposeWindowsController::finishPendingCloses() {
  // A close still waiting for its page keeps the last body the page pushed, now. (Each close
  // removes its entry, so the waits are taken out of the list first.)
  std::vector<std::shared_ptr<PageRoundTrip>> waiting;
  for (const PendingClose& pending : closing_) waiting.push_back(pending.wait);
  for (const std::shared_ptr<PageRoundTrip>& wait : waiting) wait->finish();
}

std::shared_ptr<ComposeWindow> ComposeWindowsController::createNewComposeWindowWithOptions(
    int32_t options, const Email* fromEmail, const std::optional<std::string>& toEmailAddress,
    std::optional<std::string> initialSubject, bool showDismissButton) {
  std::shared_ptr<ComposeWindow> window = ComposeWindow::makeWithOptions(options, fromEmail, toEmailAddress,
                                                                         std::move(initialSubject), showDismissButton);
  addComposeWindow(window);
  return window;
}

std::shared_ptr<ComposeWindow> ComposeWindowsController::createNewComposeWindowWithDraft(Draft draft,
                                                                                         bool showDismissButton) {
  std::shared_ptr<ComposeWindow> window = ComposeWindow::makeWithDraft(std::move(draft), showDismissButton);
  addComposeWindow(window);
  return window;
}

void ComposeWindowsController::addComposeWindow(const std::shared_ptr<ComposeWindow>& window) {
  window->setDelegate(this);
  // Compose windows stay in front of the window their backdrop dims.
  if (std::shared_ptr<kui::Window> covered = coveredWindow()) window->setTransientParent(covered);
  windowStack_.addAndPositionWindow(window);
  if (windowStack_.count() == 1) {
    startModalWindow(window);
  } else {
    stopModal();
  }
  window->setLevel(windowLevel_);
  window->animateInModally(windowStack_.count() == 1);
}

std::shared_ptr<ComposeWindow> ComposeWindowsController::composeWindowByDraftId(
    const std::optional<std::string>& draftID) const {
  if (!draftID) return nullptr;
  for (const std::shared_ptr<ComposeWindow>& window : windows()) {
    const std::shared_ptr<ComposeView>& view = window->composeView();
    if (view && view->draft() && view->draft()->draftId() == draftID) return window;
  }
  return nullptr;
}

void ComposeWindowsController::startModalWindow(const std::shared_ptr<ComposeWindow>& /*window*/) {
  if (focusBackdropWindow_) focusBackdropWindow_->close();
  focusBackdropWindow_ = std::make_shared<FocusBackdropWindow>(mainScreen(), this, coveredWindow());
  focusBackdropWindow_->fadeIn();
  windowLevel_ = kui::kNormalWindowLevel + 1;
}

void ComposeWindowsController::stopModal() {
  if (focusBackdropWindow_) focusBackdropWindow_->fadeOut();
}

void ComposeWindowsController::stopModalImmediately() {
  if (windowLevel_ > kui::kNormalWindowLevel) focusBackdropWindowDidFade();
}

void ComposeWindowsController::focusBackdropWindowDidFade() {
  if (focusBackdropWindow_) {
    focusBackdropWindow_->close();
    focusBackdropWindow_.reset();
  }
  for (const std::shared_ptr<kui::Window>& window : windowStack_.windows()) window->setLevel(kui::kNormalWindowLevel);
  windowLevel_ = kui::kNormalWindowLevel;
}

bool ComposeWindowsController::windowShouldClose(kui::Window& window) {
  auto* compose = dynamic_cast<ComposeWindow*>(&window);
  if (compose == nullptr || !compose->composeView()) return true;
  ComposeView& view = *compose->composeView();
  if (!view.bridge().isPageLoaded()) {
    keepOrDeleteDraft(view);
    return true;
  }
  // A second press while the page has not answered closes at once, with the last body pushed.
  // (The close removes the entry, so the wait is taken out of the list first.)
  const auto pending = std::find_if(closing_.begin(), closing_.end(), [&window](const PendingClose& each) {
    return each.window.lock().get() == &window;
  });
  if (pending != closing_.end()) {
    std::shared_ptr<PageRoundTrip> wait = pending->wait;
    wait->finish();
    return false;
  }
  // The page's last keystroke is in the view once the page has answered; the window closes then.
  std::weak_ptr<kui::Window> held = window.shared_from_this();
  std::shared_ptr<PageRoundTrip> wait = afterPageRoundTrip(view, [held] {
    std::shared_ptr<kui::Window> closing = held.lock();
    auto* composeWindow = dynamic_cast<ComposeWindow*>(closing.get());
    if (composeWindow == nullptr || !composeWindow->composeView()) return;
    keepOrDeleteDraft(*composeWindow->composeView());
    composeWindow->close();
  });
  closing_.push_back({held, std::move(wait)});
  return false;
}

void ComposeWindowsController::windowWillClose(kui::Window& window) {
  // A window closed another way (sent, discarded) while its close waited: the late answer does
  // nothing.
  std::erase_if(closing_, [&window](const PendingClose& pending) {
    std::shared_ptr<kui::Window> waiting = pending.window.lock();
    if (waiting && waiting.get() != &window) return false;
    pending.wait->cancel();
    return true;
  });
  if (std::shared_ptr<kui::Window> held = shared(window)) {
    windowStack_.removeWindow(held);
    // The window is inside its own close: it goes once that call is over.
    kui::MainQueue::post([held] {});
  }
  stopModal();
}

void ComposeWindowsController::windowWillMiniaturize(kui::Window&) { stopModal(); }
void ComposeWindowsController::windowDidMove(kui::Window&) { stopModal(); }
void ComposeWindowsController::windowDidResignKey(kui::Window&) { stopModal(); }
void ComposeWindowsController::windowWillStartLiveResize(kui::Window&) { stopModal(); }
void ComposeWindowsController::windowWillEnterFullScreen(kui::Window&) { stopModal(); }
void ComposeWindowsController::applicationDidResignActive() { stopModalImmediately(); }

std::vector<std::shared_ptr<ComposeWindow>> ComposeWindowsController::windows() const {
  std::vector<std::shared_ptr<ComposeWindow>> windows;
  for (const std::shared_ptr<kui::Window>& window : windowStack_.windows()) {
    if (auto compose = std::dynamic_pointer_cast<ComposeWindow>(window)) windows.push_back(std::move(compose));
  }
  return windows;
}

void ComposeWindowsController::setCoveredWindow(std::weak_ptr<kui::Window> window) { coveredWindow_ = std::move(window); }

std::shared_ptr<kui::Window> ComposeWindowsController::coveredWindow() {
  if (std::shared_ptr<kui::Window> covered = coveredWindow_.lock()) return covered;
  // Nobody handed one in: the main window as the first compose window finds it, kept, since the
  // compose windows become main themselves.
  std::shared_ptr<kui::Window> main = kui::Application::shared().mainWindow();
  if (!main || dynamic_cast<ComposeWindow*>(main.get()) != nullptr) return nullptr;
  coveredWindow_ = main;
  return main;
}

std::shared_ptr<kui::Window> ComposeWindowsController::shared(kui::Window& window) const {
  for (const std::shared_ptr<kui::Window>& each : windowStack_.windows()) {
    if (each.get() == &window) return each;
  }
  return nullptr;
}

}  // namespace kestrun
