#include "app/analytics/client_event_schema_logger.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/analytics/device_info.h"
#include "app/analytics/event_vocabulary.h"
#include "app/bridge/lib_kestrun.h"
#include "ui/kit/app_services.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"
#include "ui/kit/notification_center.h"

namespace kestrun {

namespace {

using jsonette::Json;

// Asks whether a core is installed now: after the bridge's shut-down the set-up flag stays, but
// the core's reads would have nothing to read.
struct InstalledCore : LibKestrun {
  using Api::isInstalled;
};

struct EnvelopeState {
  explicit EnvelopeState(EventLogConfiguration settings) : configuration(std::move(settings)) {}

  EventLogConfiguration configuration;
  bool started = false;
  bool shutDown = false;
  Json::object base;
  std::string network = vocabulary::kNetworkUnreachable;
  std::optional<Json::object> globalExtraData;
  std::unique_ptr<Ledger> ledger;
  bool ledgerFailed = false;  // the ledger could not be made: records are dropped
  uint64_t recordsLogged = 0;
};

EnvelopeState& state() {
  static auto* const envelope = new EnvelopeState(EventLogConfiguration::standard());  // main thread only
  return *envelope;
}

// The owner address of the reachability observer.
const int kReachabilityObserver = 0;

std::string environmentLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

Json orNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

void tellLedgerReachability() {
  EnvelopeState& s = state();
  if (s.ledger) s.ledger->setReachable(s.network != vocabulary::kNetworkUnreachable);
}

void reachabilityChanged(const kui::Notification& notification) {
  // The core learns the new connection type on its own thread later, so the state is taken from
  // the report itself: the desktop's reachable network counts as Wi-Fi.
  state().network = notification.userInfo["reachable"].bool_value() ? vocabulary::kNetworkWifi
                                                                    : vocabulary::kNetworkUnreachable;
  tellLedgerReachability();
}

void makeLedger() {
  EnvelopeState& s = state();
  const std::string url = s.configuration.logFileBaseUrl + "/logfile/" + PVDeviceInfo::uuid();
  try {
    s.ledger = std::make_unique<Ledger>(url, PVClientEventSchemaLogger::logFolder(),
                                        Json::object{{"flush_interval", 1800}}, nullptr,
                                        s.configuration.ledgerSettings);
  } catch (const LedgerException& e) {
    s.ledgerFailed = true;
    kui::Log::error("Could not start the event ledger, events are dropped: " + e.name() + ": " + e.reason());
  }
}

bool validUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t point;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, point = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and points past the last plane are not UTF-8.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

// The first reason the value cannot be written as JSON, or "".
std::string unwritable(const Json& value) {
  switch (value.type()) {
    case Json::NUMBER:
      return !value.is_integer() && !std::isfinite(value.number_value()) ? "a number that is not finite" : "";
    case Json::STRING:
      return validUtf8(value.string_value()) ? "" : "a text that is not UTF-8";
    case Json::ARRAY:
      for (const Json& item : value.array_items()) {
        if (std::string reason = unwritable(item); !reason.empty()) return reason;
      }
      return "";
    case Json::OBJECT:
      for (const auto& [key, item] : value.object_items()) {
        if (!validUtf8(key)) return "a key that is not UTF-8";
        if (std::string reason = unwritable(item); !reason.empty()) return reason;
      }
      return "";
    default:
      return "";
  }
}

}  // namespace

EventLogConfiguration EventLogConfiguration::forEnvironment(const CoreEnvironment& environment) {
  EventLogConfiguration configuration;
  configuration.logFileBaseUrl = environment.logFileBaseUrl;
  return configuration;
}

EventLogConfiguration EventLogConfiguration::standard() {
  return forEnvironment(CoreEnvironment::desktopProduction());
}

void PVClientEventSchemaLogger::configure(EventLogConfiguration configuration) {
  shutDown();
  stop();
  state() = EnvelopeState(std::move(configuration));
}

void PVClientEventSchemaLogger::start() {
  EnvelopeState& s = state();
  s.network = networkState();
  const std::optional<std::string> carrier = PVDeviceInfo::carrierName();
  const std::optional<std::string> country = countryCodeOfLocale(environmentLocale());
  std::string appVersion;
  if (s.configuration.appVersion) {
    appVersion = *s.configuration.appVersion;
  } else if (std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main()) {
    appVersion = bundle->version();
  }
  s.base = Json::object{
      {"manufacturer", "Apple"},
      {"model", PVDeviceInfo::deviceModel()},
      {"os", PVDeviceInfo::systemName()},
      {"os_version", PVDeviceInfo::systemVersion()},
      {"app_version", appVersion},
      {"carrier", orNull(carrier)},
      {"user_id", Json()},
      {"device_id", Json()},
      {"install_id", PVDeviceInfo::uuid()},
      {"country_code", orNull(country)},
  };
  if (!s.ledger && !s.ledgerFailed && !s.shutDown) makeLedger();
  tellLedgerReachability();
  kui::NotificationCenter::defaultCenter().addObserver(&kReachabilityObserver,
                                                       kui::AppServices::kReachabilityChangedNotification,
                                                       nullptr, reachabilityChanged);
  s.started = true;
}

void PVClientEventSchemaLogger::stop() {
  EnvelopeState& s = state();
  if (!s.started) return;
  s.started = false;
  kui::NotificationCenter::defaultCenter().removeObserver(&kReachabilityObserver);
  s.base.clear();
}

void PVClientEventSchemaLogger::shutDown() {
  EnvelopeState& s = state();
  s.shutDown = true;
  if (s.ledger) s.ledger->stop();
  s.ledger.reset();
}

void PVClientEventSchemaLogger::logEvent(const std::optional<std::string>& eventName,
                                         std::optional<Json::object> data) {
  EnvelopeState& s = state();
  if (!s.started) start();
  if (!eventName) return;

  Json::object body = s.base;
  if (Api::isSetup() && InstalledCore::isInstalled()) {
    if (Api::userIsHarnvikLinked()) {
      if (std::string user = Api::userID(); !user.empty()) body["user_id"] = std::move(user);
    }
    if (std::string device = Api::deviceID(); !device.empty()) body["device_id"] = std::move(device);
  }
  body["network"] = s.network;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  body["timestamp"] = std::chrono::duration<double, std::milli>(now).count();
  body["event_type"] = *eventName;
  Json::object extra = data ? std::move(*data) : Json::object{};
  if (s.globalExtraData) {
    for (const auto& [key, value] : *s.globalExtraData) extra.insert_or_assign(key, value);
  }
  body["extra_data"] = std::move(extra);

  std::string error;
  const std::optional<std::string> text =
      recordText(Json::object{{"category", "event-production"}, {"data", std::move(body)}}, &error);
  if (!text) {
    kui::Log::error("Error serializing json, log skipped. Error: " + error);
    return;
  }
  if (!s.ledger) return;  // shut down, or no ledger could be made
  s.ledger->log(*text);
  ++s.recordsLogged;
}

void PVClientEventSchemaLogger::setGlobalExtraData(std::optional<Json::object> data) {
  state().globalExtraData = std::move(data);
}

std::string PVClientEventSchemaLogger::networkState() {
  if (Api::isSetup() && InstalledCore::isInstalled()) {
    switch (Api::getCurrentConnectionType()) {
      case 2:
        return vocabulary::kNetworkWifi;
      case 1:
        return vocabulary::kNetworkCell;
      default:
        return vocabulary::kNetworkUnreachable;
    }
  }
  std::shared_ptr<kui::AppServices> services = kui::AppServices::shared();
  return services && services->isNetworkReachable() ? vocabulary::kNetworkWifi
                                                    : vocabulary::kNetworkUnreachable;
}

std::string PVClientEventSchemaLogger::standardLogFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data != nullptr && data[0] == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/kestrun/Ledger Logfiles";
}

std::string PVClientEventSchemaLogger::logFolder() {
  const EventLogConfiguration& configuration = state().configuration;
  const std::string folder = configuration.logFolder.empty() ? standardLogFolder() : configuration.logFolder;
  try {
    Ledger::validateLogFolder(folder, [](const std::string& line) {
      kui::Log::error("Error excluding logfile directory from backup: " + line);
    });
  } catch (const LedgerException& e) {
    kui::Log::error("Error creating logfile directory: " + e.reason());
  }
  return folder;
}

Ledger* PVClientEventSchemaLogger::ledger() {
  if (!state().started) start();
  return state().ledger.get();
}

void PVClientEventSchemaLogger::forceUpload() {
  if (Ledger* current = ledger()) current->forceUpload(0);
}

std::optional<std::string> PVClientEventSchemaLogger::countryCodeOfLocale(const std::string& locale) {
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  const size_t separator = name.find_first_of("_-");
  if (separator == std::string::npos) return std::nullopt;
  std::string region = name.substr(separator + 1);
  // A script may stand before the region ("zh_Hant_TW"): the region is the last part.
  if (const size_t last = region.find_last_of("_-"); last != std::string::npos)
    region = region.substr(last + 1);
  const bool letters = region.size() == 2 && std::isalpha(static_cast<unsigned char>(region[0])) &&
                       std::isalpha(static_cast<unsigned char>(region[1]));
  const bool digits = region.size() == 3 && std::isdigit(static_cast<unsigned char>(region[0])) &&
                      std::isdigit(static_cast<unsigned char>(region[1])) &&
                      std::isdigit(static_cast<unsigned char>(region[2]));
  if (!letters && !digits) return std::nullopt;
  for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return region;
}

std::optional<std::string> PVClientEventSchemaLogger::recordText(const Json& record, std::string* error) {
  if (std::string reason = unwritable(record); !reason.empty()) {
    if (error != nullptr) *error = "the record holds " + reason;
    return std::nullopt;
  }
  return record.dump();
}

uint64_t PVClientEventSchemaLogger::recordsLogged() { return state().recordsLogged; }

bool PVClientEventSchemaLogger::isStarted() { return state().started; }

}  // namespace kestrun
