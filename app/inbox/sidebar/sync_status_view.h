// The strip at the bottom of the sidebar that tells the user what synchronisation is doing:
// connecting, checking for or downloading mail, how much new mail came, sending, failures, the
// first full sync, archive-all, account updates, undo and free-form messages from the core.
//
// The strip listens to the core's seventeen sync notifications through the bridge. Each maps to a
// status-bar state (status_bar_state below) whose text the strip shows; some states fall back,
// two seconds later, to a quiet steady state in which the strip fades out (0.38 seconds, ease-out)
// and its label empties. Notifications change nothing while no mail account exists.
//
//   state                                text                                      2 s   hides
//   0  kOther                            unchanged                                 -     yes
//   1  kConnecting                       "Connecting..."                           -     -
//   2  kDownloading                      "Downloading new mail..."                 -     -
//   3  kNewMail                          new-mail text (newMailText)               yes   -
//   4  kInSync                           unchanged                                 -     yes
//   5  kConnectionClosed                 "Connection closed"                       yes   -
//   6  kSending                          "Sending message..." / "Sending N messages..."  -  -
//   7  kSent                             "Message sent" / "N messages sent"        yes   -
//   8  kSendFailed                       "Send failure"                            yes   -
//   9  kNoNetwork                        "No network connection"                   yes   -
//   10 kCheckingForMail                  "Checking for new mail..."                -     -
//   11 kHavingTrouble                    "Having trouble connecting,\n will keep trying..."  yes  -
//   12 kSyncing                          "Syncing..."                              -     -
//   13 kSynced                           "Kestrun in sync"                         yes   -
//   14 kLoading                          "Loading..."                              yes   -
//   15 kSteadyNoNetwork                  unchanged                                 -     yes
//   16 kSteadyTrouble                    unchanged                                 -     yes
//   17 kArchiving                        "Archiving messages..."                   -     -
//   18 kArchived                         ""                                        yes   -
//   19 kMessage                          the message, "Hang tight!" when empty     yes   -
//   20 kSteadyAfterMessage               unchanged                                 -     yes
//   21 kUpdatingAccounts                 "Updating Account..." / "Updating Accounts..."  -  -
//   22 kUndoing                          "Undoing last action"                     yes   -
//
// "Unchanged" keeps the text last shown; any other number shows unchanged text without a timer.
// Entering a state records it as the current one and shows it; showing a state cancels the
// running two-second timer first. The pull-down (the user dragging the inbox list down, reported
// by the main window controller) shows the steady state's story again: "Kestrun in sync" after a
// sync, the having-trouble text after trouble, the last free-form message once one was shown.
//
// Two races are closed beyond that: a state shown while the strip is fading out (or hidden while
// it fades in) turns the fade round instead of being lost when the first fade ends; and letting go
// of a pull-down shows the current state with the counts and message it was entered with.
//
// Sizing: the label spans the strip's width, 40 points below its top and 16 above its bottom, so
// the strip is 56 points taller than its text; the host pins its edges and lets the constraints
// give the height. Drawing: white, opaque in the lower half, fading to clear at the top.
//
// Ownership: made with std::make_shared by the main window controller, which sends
// registerForSyncNotifications once and tearDown at shut-down; a strip dropped without tearDown
// stops listening in its destructor. Threads: main thread only; the bridge delivers the
// notifications on the main queue, and the timer and fades run on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/controls/text_view_label.h"
#include "ui/kit/timer.h"
#include "ui/kit/view.h"

namespace kestrun {

// `StatusBarState`.
namespace status_bar_state {
inline constexpr int32_t kOther = 0;
inline constexpr int32_t kConnecting = 1;
inline constexpr int32_t kDownloading = 2;
inline constexpr int32_t kNewMail = 3;
inline constexpr int32_t kInSync = 4;  // steady
inline constexpr int32_t kConnectionClosed = 5;
inline constexpr int32_t kSending = 6;
inline constexpr int32_t kSent = 7;
inline constexpr int32_t kSendFailed = 8;
inline constexpr int32_t kNoNetwork = 9;
inline constexpr int32_t kCheckingForMail = 10;
inline constexpr int32_t kHavingTrouble = 11;
inline constexpr int32_t kSyncing = 12;  // the first full sync started
inline constexpr int32_t kSynced = 13;   // the first full sync completed
inline constexpr int32_t kLoading = 14;
inline constexpr int32_t kSteadyNoNetwork = 15;
inline constexpr int32_t kSteadyTrouble = 16;
inline constexpr int32_t kArchiving = 17;
inline constexpr int32_t kArchived = 18;
inline constexpr int32_t kMessage = 19;  // free-form
inline constexpr int32_t kSteadyAfterMessage = 20;
inline constexpr int32_t kUpdatingAccounts = 21;
inline constexpr int32_t kUndoing = 22;
}  // namespace status_bar_state

class SyncStatusView : public kui::View {
 public:
  // How long a state's text stays before the fall-back, and how long a fade takes.
  static constexpr double kFadeTimerInterval = 2.0;
  static constexpr double kFadeDuration = 0.38;

  // Shown, empty, in state 0; the label laid out by constraints.
  SyncStatusView();
  ~SyncStatusView() override;

  // Registers one block per sync notification with the bridge, under this view's address.
  void registerForSyncNotifications();
  // Stops every listener registered under this view and cancels the pending timer.
  void tearDown();

  // Makes `state` the current state and shows it.
  void enterState(int32_t state, int32_t count, int32_t secondaryCount,
                  const std::optional<std::string>& message);
  // Shows `state` without making it current: cancels the timer, starts a new one when the state
  // has one, fades the strip in or out as the state says and sets its text.
  void showState(int32_t state, int32_t count, int32_t secondaryCount,
                 const std::optional<std::string>& message);

  // The user started pulling the list down: only in the steady states and archive-all, shows the
  // message when one is given (it may be taken down at once), else the last free-form message
  // ever shown, else what the steady state stands for (nothing for 17 and 20).
  void userDraggedToShowState(const std::optional<std::string>& message);
  // The pull ended: once the text shown for it has been up long enough, the current state shows
  // again (which hides the strip in a steady state); earlier, the running timer's fall-back will.
  void userDoneDraggingToShowState();

  // The state each state falls back to: 3, 4, 7, 13, 18 and 22 to 4; 5, 8, 9, 11, 15 and 16 to
  // 16; 19 and 20 to 20; any other to itself.
  static int32_t steadyStateFromCurrentState(int32_t state);
  // The text of `count` new messages in `secondaryCount` conversations.
  static std::string newMailText(int32_t count, int32_t secondaryCount);

  const std::shared_ptr<KSTextViewLabel>& statusLabel() const { return statusLabel_; }
  int32_t currentState() const { return currentState_; }
  // The text last shown; the label empties when the strip has faded out, this stays.
  const std::string& statusString() const { return statusString_; }
  const std::optional<std::string>& genericMessage() const { return genericMessage_; }
  bool userCurrentlyDraggingToShowConnectionState() const { return userCurrentlyDragging_; }
  bool timerHitForShowingConnectionStateFromUserDrag() const { return timerHitFromUserDrag_; }

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  enum class Fade { kNone, kIn, kOut };

  void fadeTimerHit();
  void setStatusBarHidden(bool hidden);
  // Starts fading the alpha to 0 or 1 from where it is on screen.
  void fade(Fade direction);
  // The end of the fade `serial`: nothing when another fade has started since; after a fade-out
  // the label empties and the view hides.
  void fadeEnded(uint64_t serial);
  void setLabelText(const std::string& text);

  int32_t currentState_ = status_bar_state::kOther;
  // What the current state was entered with, shown again when a pull-down lets go.
  int32_t currentCount_ = 0;
  int32_t currentSecondaryCount_ = 0;
  std::optional<std::string> currentMessage_;
  std::string statusString_;
  std::shared_ptr<KSTextViewLabel> statusLabel_;
  kui::Timer fadeTimer_;
  bool statusHidden_ = false;
  Fade fading_ = Fade::kNone;
  uint64_t fadeSerial_ = 0;  // counts the fades started; a fade's end checks it is still the last
  std::optional<std::string> genericMessage_;  // never cleared once shown
  bool userCurrentlyDragging_ = false;
  bool timerHitFromUserDrag_ = false;
  bool listening_ = false;
};

}  // namespace kestrun
