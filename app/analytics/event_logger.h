// The application's analytics vocabulary: one operation per user action or application moment,
// each building an event name and a small JSON object of data and passing both through logEvent to
// the record envelope (PVClientEventSchemaLogger). Events are named in the past tense, data keys
// in lower case joined by "_"; the "view" of most events is the view stack's top.
//
// State (process-wide, main thread only, no lock):
//   - active: set by the first event, cleared by a suspension, which also stops the envelope;
//   - activation logged / launched from push: one "user_launched_app" per activation, cleared at
//     suspension;
//   - the pending data (PVLogEventData): data waiting for a later event: the latest triage event
//     for the empty-inbox screen and the undo shake, the source of unmarking spam for the next
//     single-item event, how an auto-swipe rule came about, the latest application state, the
//     start of the tutorial, the file type of a viewed photo. A quit loses it;
//   - in the standard settings: "analytics.onboarded" (the inbox was reached once; until then the
//     user is onboarding) and "analytics.launched" (the first launch was reported).
// reset() forgets the in-memory state, as a new process would; the settings stay.
//
// Callers: views, controllers and the shell, on the main thread (completion blocks and
// notification listeners hop there first).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/analytics/log_event_data.h"
#include "jsonette/json.h"

namespace kestrun {

class PVEventLogger {
 public:
  PVEventLogger() = delete;

  // --- Common machinery. ---

  // Starts when inactive, then hands the event to the envelope; no data is a caller's fault: it is
  // logged and the event dropped.
  static void logEvent(std::string eventName, std::optional<jsonette::Json::object> data);
  // Called with each event as it is logged, before it is handed on, so that a test sees what the
  // program had done by then; none stops it. reset() leaves it in place.
  using Observer = std::function<void(const std::string& eventName, const jsonette::Json::object& data)>;
  static void setObserverForTesting(Observer observer);
  static void start();
  // Stops the envelope and becomes inactive.
  static void stop();
  static bool isActive();
  static bool isOnboarding();
  // Ends onboarding and uploads its events at once.
  static void markOnboarded();
  static std::string currentOrientation();
  static std::string applicationStateForLogging() { return "unknown"; }
  // The single-item and batch event names of an item state; none for states without one.
  static std::optional<std::string> eventFromState(int itemState);
  static std::optional<std::string> batchEventFromState(int itemState);
  static std::string autoSwipeTypeFromField(int autoSwipeField);
  static std::string emailAccountTypeName(int emailAccountType);
  // The shared pending data.
  static PVLogEventData& pendingData();
  // The built-in list names "To Buy", "To Read", "To Watch".
  static const std::vector<std::string>& defaultListNames();
  static void reset();

  // --- The application's life. ---

  // Once per activation: "user_launched_app", and "first_launch" the first time ever.
  static void didBecomeActiveWithLocale(const std::string& locale);
  // Uploads while onboarding, stops, and ends the activation.
  static void willBeSuspended();
  // "state_change"; the first arrival in the inbox ends onboarding.
  static void stateChanged(const std::string& state);
  static void receivedNotification();
  static void anonAuthAllowedForDevice(bool allowed);
  static void tutorialViewed(const jsonette::Json& page);
  static void authGateTriggered(const std::string& reason, bool willAllow);
  static void authGateCancelled(const std::string& reason);
  static void initiatedHVAuth(const std::string& reason);
  static void cancelledHVAuth();
  static void startedTutorialManually(bool manually, bool allowed);
  static void finishedTutorialOnPage(uint64_t page, bool wasFirst);
  static void badDataReceivedWithId(const std::string& id);

  // --- Triage and navigation. ---

  static void changedItemToNewState(int newState, int fromState, const std::string& gesture,
                                    const std::optional<std::string>& deferralType);
  static void batchedItemsToNewState(int newState, int fromState, uint64_t count,
                                     const std::optional<std::string>& deferralType);
  static void manuallyTriggeredAutoSwipePopupWithState(int itemState, const std::string& gesture);
  static void tappedAutoSwipeSuggestionOfType(int autoSwipeField, int itemState);
  static void createdAutoSwipeRuleOfType(int autoSwipeField);
  static void startedToUnmarkAsSpamFromSource(const std::string& source);
  static void cancelledUnmarkAsSpam();
  static void shookToUndo(bool confirmed);
  static void reachedZeroScreen();
  static void fullDeletedItemWithGesture(const std::string& gesture);
  static void fullDeletedBatchWithCount(uint64_t count);
  static void fullDeletedAllTrash();
  static void archivedAllOfType(const jsonette::Json& type);
  static void undoAction();
  static void viewedInboxZeroPhotoExpanded();
  static void viewedInboxZeroPhotoDetails();
  static void sharedInboxZeroScreenTo(const std::string& destination);
  static void sharedAutoSwipeCountTo(const std::string& destination);
  // Nothing without a destination.
  static void sharedKestrunTo(const std::optional<std::string>& destination);
  static void navigatedToView(const std::string& view, const std::string& way);
  static void openedDetailOfType(const std::string& type, const std::string& source);
  // These three log nothing.
  static void openedDetailAtIndex(int64_t) {}
  static void openedMessageAtIndex(int64_t) {}
  static void openedMessageWithGesture(const std::string&) {}
  // The view is the stack's root, so a search from a message window reports the place.
  static void searchFinishedWithQuery(const std::optional<std::string>& query);
  static void viewedMessageDetails();
  static void loadedMoreMessagesWithSuccess(bool success);
  static void toggledReadTo(bool value, const std::string& source);
  static void toggledStarredTo(bool value, const std::string& source);
  static void openedOverflowMenu();
  static void dismissedOverflowMenu();
  static void openedPrintOption();
  static void cancelledPrintOption();
  static void viewedAttachmentOfType(const jsonette::Json& fileType);
  static void viewedPhotoOfType(const jsonette::Json& fileType);
  static void viewedHarnvikAttachment();
  static void photoAttchmentSaved();

  // --- Accounts, lists, settings and compose. ---

  static void createdAccount();
  static void linkedEmailOfType(int emailAccountType, int64_t numExisting);
  static void unlinkedEmailOfType(int emailAccountType, uint64_t numExisting, bool globally);
  static void linkedHarnvik();
  static void unlinkedHarnvikWithReason(const std::string& reason);
  static void createdAlias();
  static void deletedAlias();
  static void createdListWithStatus(int status);
  // A name other than a built-in list's is reported as "custom".
  static void deletedList(const std::string& name, uint64_t count);
  static void renamedList();
  static void editedSignatureToLength(uint64_t length);
  static void changedSetting(const std::string& name, const jsonette::Json& value);
  static void sentMessageWithType(const std::string& type, uint64_t numTo, uint64_t numCC, uint64_t numBCC,
                                  uint64_t messageLength, bool photoAttached, bool harnvikAttached,
                                  bool fromAlias, bool fromDefault, bool noteToSelf);
  static void changedFromAddress();
  static void addedRecipientVia(const std::string& source);
  static void dismissedCompose();
  static void viewedExternalHelpPage(const jsonette::Json& value, const std::string& source);
};

}  // namespace kestrun
