/*
 * Names what happens in the app as analytics events and hands them, with their JSON data, to
 * PVClientEventSchemaLogger. The event methods pass through logEvent, which activates the logger
 * on demand and shows the event to the observer first. Flags of the current activation, and data
 * gathered for a later event, live in one process-wide LoggerState; the onboarding and
 * first-launch marks live in Defaults instead. willBeSuspended ends an activation, after which
 * didBecomeActiveWithLocale logs a launch again.
 */
#include "app/analytics/event_logger.h"

#include <chrono>

#include "app/analytics/client_event_schema_logger.h"
#include "app/analytics/device_info.h"
#include "app/analytics/event_vocabulary.h"
#include "ui/kit/defaults.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace {

using jsonette::Json;

constexpr char kOnboardedKey[] = "analytics.onboarded";
constexpr char kLaunchedKey[] = "analytics.launched";

struct LoggerState {
  bool active = false;
  bool activationLogged = false;
  // Read by the launch event, so receivedNotification must run before didBecomeActiveWithLocale to
  // show in it; willBeSuspended clears it.
  bool launchedFromPush = false;
  PVLogEventData pending;
};

PVEventLogger::Observer& observer() {
  static auto* const held = new PVEventLogger::Observer;  // main thread only
  return *held;
}

LoggerState& logger_state() {
  static auto* const logger = new LoggerState;  // main thread only
  return *logger;
}

// Only logs and returns: the caller itself must leave without logging the event.
void assertionFailure(const std::string& what) {
  kui::Log::error("Assertion failure in PVEventLogger: " + what + ". Event will not be logged.");
}

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void PVEventLogger::logEvent(std::string eventName, std::optional<Json::object> data) {
  // The logger becomes active even when the event is then dropped for want of data.
  if (!logger_state().active) start();
  if (!data) {
    assertionFailure("logEvent:withData called with data=nil");
    return;
  }
  // The observer must run before the hand-over below, which moves the name and the data away.
  if (observer()) observer()(eventName, *data);
  PVClientEventSchemaLogger::logEvent(std::move(eventName), std::move(data));
}

void PVEventLogger::setObserverForTesting(Observer watcher) { observer() = std::move(watcher); }

// Sets only the flag; the schema logger starts itself at its first event.
void PVEventLogger::start() { logger_state().active = true; }

void PVEventLogger::stop() {
  PVClientEventSchemaLogger::stop();
  logger_state().active = false;
}

bool PVEventLogger::isActive() { return logger_state().active; }

bool PVEventLogger::isOnboarding() { return !kui::Defaults::standard()->boolForKey(kOnboardedKey); }

void PVEventLogger::markOnboarded() {
  kui::Defaults::standard()->setBool(kOnboardedKey, true);
  // Starts the schema logger when it is stopped, without making this one active.
  PVClientEventSchemaLogger::forceUpload();
}

std::string PVEventLogger::currentOrientation() { return PVDeviceInfo::currentOrientation(); }

std::optional<std::string> PVEventLogger::eventFromState(int itemState) {
  switch (itemState) {
    case 1:
      return "user_deferred_item";
    case 2:
      return "user_activated_item";
    case 3:
      return "user_archived_item";
    case 4:
      return "user_deleted_item";
    case 5:
      return "user_listed_item";
    case 9:
      return "user_spamified_item";
    default:
      return std::nullopt;
  }
}

// State 9 has a name for a single item but none for a batch, so a state that eventFromState knows
// can still give nothing here.
std::optional<std::string> PVEventLogger::batchEventFromState(int itemState) {
  switch (itemState) {
    case 1:
      return "user_deferred_all";
    case 2:
      return "user_activated_all";
    case 3:
      return "user_archived_all";
    case 4:
      return "user_deleted_all";
    case 5:
      return "user_listed_all";
    default:
      return std::nullopt;
  }
}

std::string PVEventLogger::autoSwipeTypeFromField(int autoSwipeField) {
  switch (autoSwipeField) {
    case 30:
      return vocabulary::kAutoSwipeThread;
    case 31:
      return vocabulary::kAutoSwipeSender;
    case 32:
      return vocabulary::kAutoSwipeRecipient;
    default:
      return vocabulary::kAutoSwipeUnknown;
  }
}

std::string PVEventLogger::emailAccountTypeName(int emailAccountType) {
  switch (emailAccountType) {
    case 1:
      return "gmail";
    case 2:
      return "icloud";
    case 4:
      return "outlook";
    case 5:
      return "exchange";
    case 6:
      return "yahoo";
    default:
      return "unknown";
  }
}

PVLogEventData& PVEventLogger::pendingData() { return logger_state().pending; }

const std::vector<std::string>& PVEventLogger::defaultListNames() {
  static const auto* const names = new std::vector<std::string>{"To Buy", "To Read", "To Watch"};
  return *names;
}

// Touches neither the schema logger, the observer nor the marks in Defaults.
void PVEventLogger::reset() { logger_state() = LoggerState{}; }

void PVEventLogger::didBecomeActiveWithLocale(const std::string& locale) {
  LoggerState& s = logger_state();
  // One launch event per activation: later calls do nothing until willBeSuspended or reset clears
  // the flag.
  if (s.activationLogged) return;
  s.activationLogged = true;
  logEvent("user_launched_app", Json::object{{"launched_from_push", s.launchedFromPush},
                                             {"device_orientation", currentOrientation()},
                                             {"locale", locale}});
  if (!kui::Defaults::standard()->boolForKey(kLaunchedKey)) {
    logEvent("first_launch", Json::object{});
    kui::Defaults::standard()->setBool(kLaunchedKey, true);
  }
}

void PVEventLogger::willBeSuspended() {
  LoggerState& s = logger_state();
  if (s.active) {
    // Must come before stop: forceUpload starts a stopped schema logger, so the other order would
    // leave it started through the suspension.
    if (isOnboarding()) PVClientEventSchemaLogger::forceUpload();
    stop();
  }
  s.activationLogged = false;
  s.launchedFromPush = false;
}

void PVEventLogger::stateChanged(const std::string& appState) {
  // Read once, before markOnboarded can change it: the inbox state that ends onboarding is logged
  // with is_onboarding true, the next state with false.
  const bool onboarding = isOnboarding();
  logEvent("state_change", Json::object{{"state", appState}, {"is_onboarding", onboarding}});
  if (onboarding && appState == vocabulary::kStateInbox) markOnboarded();
  // Kept for cancelledHVAuth, whose event then tells the latest state the app was in; each change
  // overwrites the one before.
  pendingData()["user_cancelled_hvauth"]["state"] = appState;
}

void PVEventLogger::receivedNotification() {
  logger_state().launchedFromPush = true;
  logEvent("notification_received", Json::object{{"application_state", applicationStateForLogging()}});
}

void PVEventLogger::anonAuthAllowedForDevice(bool allowed) {
  logEvent("anon_auth_allowed", Json::object{{"value", allowed}});
}

void PVEventLogger::tutorialViewed(const Json& page) {
  logEvent("tutorial_viewed", Json::object{{"page", page}});
}

void PVEventLogger::authGateTriggered(const std::string& reason, bool willAllow) {
  logEvent("user_triggered_auth_gate", Json::object{{"reason", reason}, {"will_allow", willAllow}});
}

void PVEventLogger::authGateCancelled(const std::string& reason) {
  logEvent("user_cancelled_auth_gate", Json::object{{"reason", reason}});
}

void PVEventLogger::initiatedHVAuth(const std::string& reason) {
  logEvent("user_initiated_hvauth", Json::object{{"reason", reason}});
}

void PVEventLogger::cancelledHVAuth() {
  logEvent("user_cancelled_hvauth", pendingData().popDataForEvent("user_cancelled_hvauth"));
}

void PVEventLogger::startedTutorialManually(bool manually, bool allowed) {
  Json::object& data = pendingData()["user_finished_first_tutorial"];
  // Holds the start time for now; finishedTutorialOnPage replaces it by the elapsed seconds.
  // Starting again overwrites it, so only the last start counts.
  data["duration"] = nowSeconds();
  data["manually"] = manually;
  data["allowed"] = allowed;
}

void PVEventLogger::finishedTutorialOnPage(uint64_t page, bool wasFirst) {
  const char* name = "user_finished_first_tutorial";
  PVLogEventData& pending = pendingData();
  const Json::object* stored = pending.hasDataForEvent(name) ? &pending[name] : nullptr;
  // With nothing stored, start is an empty iterator; the null test below comes first, so it is
  // never compared or read.
  const auto start = stored ? stored->find("duration") : Json::object::const_iterator();
  if (stored == nullptr || start == stored->end() || !start->second.is_number()) {
    assertionFailure("finishedTutorialOnPage:wasFirst: called before startedTutorial");
    return;
  }
  Json::object data = pending.popDataForEvent(name);
  // Subtract in double and narrow only the difference: a float near 1.7 billion seconds moves in
  // steps of 128. A start at 1000.0 and a finish at 1012.5 give 12.5.
  const float elapsed = static_cast<float>(nowSeconds() - data["duration"].number_value());
  data["duration"] = static_cast<double>(elapsed);
  data["page"] = static_cast<long long>(page);
  // Both outcomes use the data stored under the first tutorial's name; wasFirst picks only the
  // name of the event.
  logEvent(wasFirst ? "user_finished_first_tutorial" : "user_retook_tutorial", std::move(data));
}

void PVEventLogger::badDataReceivedWithId(const std::string& id) {
  logEvent("bad_data_received", Json::object{{"id", id}});
}

}  // namespace kestrun
