// ComposeWindowsController: the one owner of the open compose windows. It places them (the first
// of an empty set centred, each later one cascaded from the one before), finds the window of a
// draft, writes and saves or deletes a window's draft when the user closes it, and runs the focus
// backdrop.
//
// The backdrop. A window that finds no other open starts one (FocusBackdropWindow), and every
// compose window added while it is up gets the raised level (normal + 1); the window is shown
// above the dimmed screen. The backdrop fades out (stopModal) when a second window opens, and when
// any compose window moves, starts a live resize, is minimised, stops being key, enters full
// screen or closes; once faded it is closed and every compose window goes back to the normal
// level. The program going to the background, or the file chooser of a compose view, remove it at
// once (stopModalImmediately). A backdrop is never brought back for windows already open.
//
// The covered window. The backdrop dims, and every compose window is kept in front of, the main
// application window: the one the shell hands in, else the main window as the first compose
// window finds it (never a compose window, which becomes main itself once shown).
//
// Closing. The close button asks windowShouldClose. Before the page has loaded the answer is yes
// at once: the compose view writes its fields into its draft; an empty draft is deleted, any other
// saved when it has unsaved changes. Once it has loaded the answer is no, and the window waits for
// one round trip to its page (compose_page_round_trip.h, bounded in time) so that the last
// keystroke is in the draft; then it keeps or deletes the draft as above and closes itself. A
// second press while waiting does that at once. A window closed another way meanwhile (sent,
// discarded) cancels its wait. A window closed directly is not asked; windowWillClose removes
// every closing window from the set.
//
// Quitting (settleForQuit) keeps every open window's draft as closing would, the waiting closes
// first, without closing the windows. A draft is never written once the core is gone.
//
// Ownership: the shared instance lives from its first request until tearDown. The controller owns
// the windows in its set (a closing window is held until the main queue's next turn, so that it
// outlives its own close) and the backdrop; it is the delegate of both and clears those links
// when it goes, after settling every close still waiting (its draft kept or deleted, the window
// closed). Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/record_values.h"
#include "app/compose/compose_window.h"
#include "app/compose/focus_backdrop_window.h"
#include "app/controls/window_stacker.h"
#include "ui/kit/window.h"

namespace kestrun {

class Email;
class PageRoundTrip;

class ComposeWindowsController : public kui::WindowDelegate, public FocusBackdropWindowDelegate {
 public:
  // The shared instance, made on first request.
  static std::shared_ptr<ComposeWindowsController> composeWindowsController();
  // The shared instance or null, without making one.
  static std::shared_ptr<ComposeWindowsController> createdComposeWindowsController();

  ComposeWindowsController();
  ~ComposeWindowsController();
  ComposeWindowsController(const ComposeWindowsController&) = delete;
  ComposeWindowsController& operator=(const ComposeWindowsController&) = delete;

  // Stops hearing the application and drops the shared instance; the next request makes another.
  void tearDown();
  // The program quits: every close still waiting for its page finishes now, with the last body
  // the page pushed; every open window keeps or deletes its draft as a close does; then tearDown.
  // Call while the core is there, before it shuts down.
  void settleForQuit();

  // The main application window, which the backdrop dims and compose windows stay in front of.
  void setCoveredWindow(std::weak_ptr<kui::Window> window);

  std::shared_ptr<ComposeWindow> createNewComposeWindowWithOptions(int32_t options, const Email* fromEmail,
                                                                   const std::optional<std::string>& toEmailAddress,
                                                                   std::optional<std::string> initialSubject,
                                                                   bool showDismissButton);
  std::shared_ptr<ComposeWindow> createNewComposeWindowWithDraft(Draft draft, bool showDismissButton);
  // Becomes the window's delegate, places it, starts or fades the backdrop, gives it the current
  // level and shows it.
  void addComposeWindow(const std::shared_ptr<ComposeWindow>& window);
  // The open window whose compose view holds the draft `draftID`; null for none.
  std::shared_ptr<ComposeWindow> composeWindowByDraftId(const std::optional<std::string>& draftID) const;

  // Starts the backdrop over the main window (the window is not used).
  void startModalWindow(const std::shared_ptr<ComposeWindow>& window);
  // Fades the backdrop out.
  void stopModal();
  // Removes the backdrop at once while the level is raised.
  void stopModalImmediately();

  // FocusBackdropWindowDelegate: closes the backdrop and puts every window back at the normal level.
  void focusBackdropWindowDidFade() override;

  // kui::WindowDelegate.
  bool windowShouldClose(kui::Window& window) override;
  void windowWillClose(kui::Window& window) override;
  void windowWillMiniaturize(kui::Window& window) override;
  void windowDidMove(kui::Window& window) override;
  void windowDidResignKey(kui::Window& window) override;
  void windowWillStartLiveResize(kui::Window& window) override;
  void windowWillEnterFullScreen(kui::Window& window) override;
  void applicationDidResignActive();

  // The open compose windows (unordered).
  std::vector<std::shared_ptr<ComposeWindow>> windows() const;
  const KTWindowStacker& windowStack() const { return windowStack_; }
  // The backdrop while one is up.
  const std::shared_ptr<FocusBackdropWindow>& focusBackdropWindow() const { return focusBackdropWindow_; }
  int windowLevel() const { return windowLevel_; }

 private:
  // A window whose close waits for its page's answer.
  struct PendingClose {
    std::weak_ptr<kui::Window> window;
    std::shared_ptr<PageRoundTrip> wait;
  };

  // The stacked window that is `window`; null for one not (or no longer) in the set.
  std::shared_ptr<kui::Window> shared(kui::Window& window) const;
  std::shared_ptr<kui::Window> coveredWindow();
  // Finishes every close still waiting for its page: the draft kept or deleted, the window closed.
  void finishPendingCloses();

  KTWindowStacker windowStack_;
  std::weak_ptr<kui::Window> coveredWindow_;
  std::vector<PendingClose> closing_;
  std::shared_ptr<FocusBackdropWindow> focusBackdropWindow_;
  int windowLevel_ = kui::kNormalWindowLevel;
};

}  // namespace kestrun
