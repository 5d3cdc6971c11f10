/*
 * Shows the progress of mail syncing as a short centred text that fades in and out. A bridge
 * notification is turned into a state number, two counts and a message; enterState records them
 * and showState turns them into a text, a fade and, for passing states, a timer. When the timer
 * fires, the recorded state gives way to the steady state that follows it. A pull-down calls
 * showState directly and leaves the recorded state alone, so the strip can return to it when the
 * drag ends.
 */
#include "app/inbox/sidebar/sync_status_view.h"

#include <array>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/transaction.h"

namespace kestrun {

namespace {

using namespace status_bar_state;

// What showing a state does. A null text keeps the text last shown, or is worked out from the
// counts or the message (states 3, 6, 7, 19 and 21).
struct StateRow {
  // Starts fadeTimer_, which later moves the view on to a steady state. A row with neither this
  // nor `hides` stays up until another state comes.
  bool timer;
  bool hides;
  // An empty text is not the same as null: it clears the label, as kArchived does.
  const char* text;
};

// Indexed by the state's number, so the rows have to stand in the order of the status_bar_state
// values; a row added in the middle would shift the meaning of all those after it.
constexpr std::array<StateRow, 23> kStateRows{{
    {false, true, nullptr},                                             // kOther
    {false, false, "Connecting..."},                                    // kConnecting
    {false, false, "Downloading new mail..."},                          // kDownloading
    {true, false, nullptr},                                             // kNewMail
    {false, true, nullptr},                                             // kInSync
    {true, false, "Connection closed"},                                 // kConnectionClosed
    {false, false, nullptr},                                            // kSending
    {true, false, nullptr},                                             // kSent
    {true, false, "Send failure"},                                      // kSendFailed
    {true, false, "No network connection"},                             // kNoNetwork
    {false, false, "Checking for new mail..."},                         // kCheckingForMail
    {true, false, "Having trouble connecting,\n will keep trying..."},  // kHavingTrouble
    {false, false, "Syncing..."},                                       // kSyncing
    {true, false, "Kestrun in sync"},                                   // kSynced
    {true, false, "Loading..."},                                        // kLoading
    {false, true, nullptr},                                             // kSteadyNoNetwork
    {false, true, nullptr},                                             // kSteadyTrouble
    {false, false, "Archiving messages..."},                            // kArchiving
    {true, false, ""},                                                  // kArchived
    {true, false, nullptr},                                             // kMessage
    {false, true, nullptr},                                             // kSteadyAfterMessage
    {false, false, nullptr},                                            // kUpdatingAccounts
    {true, false, "Undoing last action"},                               // kUndoing
}};

// A number outside the table, such as -1 or 23, shows the strip with its last text and no timer.
StateRow rowOf(int32_t state) {
  if (state < 0 || static_cast<size_t>(state) >= kStateRows.size()) return {false, false, nullptr};
  return kStateRows[static_cast<size_t>(state)];
}

// `one` when the count is 1, else the count between `before` and `after`.
std::string byCount(int32_t count, const char* one, const std::string& before, const char* after) {
  return count == 1 ? one : before + std::to_string(count) + after;
}

// The states a pull-down may show something in.
bool isQuiet(int32_t state) {
  // All of these but kArchiving hide the strip. A pull-down in any other state is ignored, so it
  // does not replace a text that is still current.
  return state == kInSync || state == kSteadyNoNetwork || state == kSteadyTrouble || state == kArchiving ||
         state == kSteadyAfterMessage;
}

}  // namespace

SyncStatusView::SyncStatusView() : statusLabel_(std::make_shared<KSTextViewLabel>()) {
  kui::ParagraphStyle centred;
  centred.alignment = kui::TextAlignment::kCenter;
  statusLabel_->setDefaultParagraphStyle(centred);
  statusLabel_->setTextColor(PellavineColor::kestrunMediumGrayColor());
  statusLabel_->setFont(PellavineFont::p());
  statusLabel_->setAlpha(1.0);
  statusLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(statusLabel_);

  const KestrunView::Views views = {{"_statusLabel", statusLabel_.get()}};
  KestrunView::addVisualConstraintViews(*this, "H:|[_statusLabel]|", views);
  // The margins make the strip 40 + 16 = 56 higher than its text.
  KestrunView::addVisualConstraintViews(*this, "V:|-(40)-[_statusLabel]-(16)-|", views);
}

SyncStatusView::~SyncStatusView() {
  // The flag is false if the view never registered or if tearDown has already run.
  if (listening_) Api::stopListeningForIdentifier(this);
}

// Call this once a shared_ptr owns the view. Before that weak_from_this gives an empty reference,
// and the block would drop every notification.
void SyncStatusView::registerForSyncNotifications() {
  // The bridge forgets the block when the view stops listening, which its destructor does at the
  // latest; the weak reference covers a delivery reaching a view on its way out.
  std::weak_ptr<kui::View> weak = weak_from_this();
  // One block serves all the notifications below, as the state, counts and message are worked out
  // from the name and payload it is given.
  auto block = [weak](const std::string& name, const std::string& payload) {
    std::shared_ptr<kui::View> view = weak.lock();
    // With no accounts the notification is dropped, and the recorded state stays as it was.
    if (!view || !Api::hasAccounts()) return;
    static_cast<SyncStatusView&>(*view).enterState(Api::mapNotificationToStatusBarState(name),
                                                   Api::countFromNotificationWithName(name, payload),
                                                   Api::secondaryCountFromNotificationWithName(name, payload),
                                                   Api::messageFromNotificationWithName(name, payload));
  };
  Api::listenToDidStartConnectingNotificationWithNotificationBlock(block, this);
  Api::listenToFailedToConnectNotificationWithNotificationBlock(block, this);
  Api::listenToDidCloseConnectionNotificationWithNotificationBlock(block, this);
  Api::listenToDownloadingMessagesNotificationWithNotificationBlock(block, this);
  Api::listenToCheckingForMessagesNotificationWithNotificationBlock(block, this);
  Api::listenToReceivingNewMessagesNotificationWithNotificationBlock(block, this);
  Api::listenToSendingMessagesNotificationWithNotificationBlock(block, this);
  Api::listenToSentMessagesNotificationWithNotificationBlock(block, this);
  Api::listenToSendFailedNotificationWithNotificationBlock(block, this);
  Api::listenToProblemsConnectingNotificationWithNotificationBlock(block, this);
  Api::listenToInitialSyncStartedNotificationWithNotificationBlock(block, this);
  Api::listenToInitialSyncCompletedNotificationWithNotificationBlock(block, this);
  Api::listenToArchiveAllOngoingNotificationWithNotificationBlock(block, this);
  Api::listenToArchiveAllCompleteNotificationWithNotificationBlock(block, this);
  Api::listenToGenericMessageNotificationWithNotificationBlock(block, this);
  Api::listenToUpdatingAccountsNotificationWithNotificationBlock(block, this);
  Api::listenToUndoCommittedWithNotificationBlock(block, this);
  listening_ = true;
}

// Cancelling the timer as well keeps a late fadeTimerHit from changing the state after the view
// has been taken out of use.
void SyncStatusView::tearDown() {
  Api::stopListeningForIdentifier(this);
  listening_ = false;
  fadeTimer_.invalidate();
}

// The values are recorded so that userDoneDraggingToShowState can show the same state again after
// a pull-down.
void SyncStatusView::enterState(int32_t state, int32_t count, int32_t secondaryCount,
                                const std::optional<std::string>& message) {
  currentState_ = state;
  currentCount_ = count;
  currentSecondaryCount_ = secondaryCount;
  currentMessage_ = message;
  showState(state, count, secondaryCount, message);
}

void SyncStatusView::showState(int32_t state, int32_t count, int32_t secondaryCount,
                               const std::optional<std::string>& message) {
  // Cancels the timer of the state shown before, which would otherwise cut this one short.
  fadeTimer_.invalidate();
  const StateRow row = rowOf(state);
  // The timer belongs to the view, whose destruction cancels it.
  if (row.timer)
    fadeTimer_ = kui::Timer::scheduled(kui::seconds(kFadeTimerInterval), false, [this] { fadeTimerHit(); });
  setStatusBarHidden(row.hides);

  // A state with no text that matches none of the branches, such as kInSync, leaves statusString_
  // alone, so the last text stays readable while it fades out.
  if (row.text != nullptr) {
    statusString_ = row.text;
  } else if (state == kNewMail) {
    statusString_ = newMailText(count, secondaryCount);
  } else if (state == kSending) {
    statusString_ = byCount(count, "Sending message...", "Sending ", " messages...");
  } else if (state == kSent) {
    statusString_ = byCount(count, "Message sent", "", " messages sent");
  } else if (state == kMessage) {
    statusString_ = message && !message->empty() ? *message : "Hang tight!";
    // Remembered for a later pull-down that brings no message of its own.
    genericMessage_ = statusString_;
  } else if (state == kUpdatingAccounts) {
    // Only two or more accounts get the plural.
    statusString_ = Api::allAccountIDs().size() < 2 ? "Updating Account..." : "Updating Accounts...";
  }
  // fadeEnded empties the label but not statusString_, so a state that keeps the last text puts it
  // back here.
  setLabelText(statusString_);
}

// During a drag the text stays up and only the flag records that its time has run out; the end of
// the drag then restores the recorded state. After a drag that ended sooner, the timer itself
// moves on: from kInSync it enters kInSync again, which hides the strip.
void SyncStatusView::fadeTimerHit() {
  if (!userCurrentlyDragging_) enterState(steadyStateFromCurrentState(currentState_), 0, 0, std::nullopt);
  timerHitFromUserDrag_ = true;
}

void SyncStatusView::userDraggedToShowState(const std::optional<std::string>& message) {
  if (!isQuiet(currentState_)) return;
  userCurrentlyDragging_ = true;
  timerHitFromUserDrag_ = false;
  if (message && !message->empty()) {
    // Set at once, so a message passed in goes away as soon as the drag ends, without waiting for
    // the timer.
    timerHitFromUserDrag_ = true;
    showState(kMessage, 0, 0, message);
  } else if (genericMessage_) {
    // A generic message shown earlier comes before the texts chosen by the state.
    showState(kMessage, 0, 0, genericMessage_);
  } else if (currentState_ == kSteadyTrouble) {
    showState(kHavingTrouble, 0, 0, std::nullopt);
  } else if (currentState_ == kSteadyNoNetwork) {
    showState(kNoNetwork, 0, 0, std::nullopt);
  } else if (currentState_ == kInSync) {
    // kInSync itself hides the strip, so its visible counterpart is shown; currentState_ remains
    // kInSync.
    showState(kSynced, 0, 0, std::nullopt);
  }
}

// If the timer has not fired yet, the text stays and the timer finishes the job. Clearing the drag
// flag is what allows it to.
void SyncStatusView::userDoneDraggingToShowState() {
  if (userCurrentlyDragging_ && timerHitFromUserDrag_)
    showState(currentState_, currentCount_, currentSecondaryCount_, currentMessage_);
  userCurrentlyDragging_ = false;
}

// Completed work settles in kInSync, connection and send failures in kSteadyTrouble, and messages
// in kSteadyAfterMessage. All three hide the strip but let a later pull-down choose a fitting
// text.
int32_t SyncStatusView::steadyStateFromCurrentState(int32_t state) {
  switch (state) {
    case kNewMail:
    case kInSync:
    case kSent:
    case kSynced:
    case kArchived:
    case kUndoing:
      return kInSync;
    case kConnectionClosed:
    case kSendFailed:
    case kNoNetwork:
    case kHavingTrouble:
    case kSteadyNoNetwork:
    case kSteadyTrouble:
      return kSteadyTrouble;
    case kMessage:
    case kSteadyAfterMessage:
      return kSteadyAfterMessage;
    default:
      return state;
  }
}

// The order of the tests matters: 0 is caught before the number of conversations is looked at. 5
// and 1 give "5 new messages in" one conversation, 5 and 3 name three conversations, and 4 and 0
// give just "4 new messages".
std::string SyncStatusView::newMailText(int32_t count, int32_t secondaryCount) {
  const std::string n = std::to_string(count);
  if (count == 1 && secondaryCount == 1) return "1 new message in \n1 conversation";
  if (count >= 2 && secondaryCount == 1) return n + " new messages in \n1 conversation";
  if (count == 0) return "No new mail";
  if (secondaryCount > 0)
    return n + " new messages in \n" + std::to_string(secondaryCount) + " conversations";
  return byCount(count, "1 new message", "", " new messages");
}

void SyncStatusView::setStatusBarHidden(bool hidden) {
  // Where the strip is, or is on its way to.
  const bool headingHidden = fading_ == Fade::kNone ? statusHidden_ : fading_ == Fade::kOut;
  // Asking again for the direction already taken must not restart the fade.
  if (hidden == headingHidden) return;
  // The view has to be unhidden before fading in, or the change of alpha could not be seen. For
  // hiding, setHidden(true) waits until fadeEnded.
  if (!hidden) setHidden(false);
  fade(hidden ? Fade::kOut : Fade::kIn);
}

void SyncStatusView::fade(Fade direction) {
  fading_ = direction;
  // Each fade gets its own number, so a fade that was turned round can be told from the current
  // one. If fade 4 goes out and fade 5 brings the strip back, the end of 4 does not match 5 and is
  // ignored.
  const uint64_t serial = ++fadeSerial_;
  std::weak_ptr<kui::View> weak = weak_from_this();
  kui::Transaction group;
  group.setAnimationDuration(kFadeDuration);
  group.setTimingFunction(kui::TimingFunction::easeOut());
  group.setCompletion([weak, serial] {
    if (std::shared_ptr<kui::View> view = weak.lock()) static_cast<SyncStatusView&>(*view).fadeEnded(serial);
  });
  // Set while the group is open, so that the change takes the group's duration and easing.
  setAlpha(direction == Fade::kOut ? 0 : 1);
}

void SyncStatusView::fadeEnded(uint64_t serial) {
  if (serial != fadeSerial_) return;  // turned round meanwhile
  statusHidden_ = fading_ == Fade::kOut;
  fading_ = Fade::kNone;
  if (!statusHidden_) return;
  // Emptied only now, so that the text could be read during the fade.
  setLabelText("");
  setHidden(true);
}

void SyncStatusView::setLabelText(const std::string& text) {
  statusLabel_->setString(text);
  // The strip is as high as its text: its host lays it out again.
  invalidateIntrinsicContentSize();
}

void SyncStatusView::drawRect(kui::DrawContext& context, const kui::Rect&) {
  // Solid at the bottom edge, clear at the top, so the rows above show through.
  const kui::Rect b = bounds();
  const kui::Color white = kui::Color::white();
  // White is solid from the bottom edge to the middle and fades to clear over the upper half.
  const kui::Gradient gradient{{{0, white}, {0.5, white}, {1.0, white.withAlpha(0)}}};
  context.fillGradient(kui::Path::rect(b), gradient, {b.minX(), b.maxY()}, {b.minX(), b.minY()});
}

}  // namespace kestrun
