#include "app/analytics/client_event_schema_logger.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/analytics/device_info.h"
#include "app/analytics/event_vocabulary.h"
#include "app/bridge/lib_kestrun.h"
#include "glyphet/utf8.h"
#include "ui/kit/app_services.h"
#include "ui/kit/bundle.h"
#include "ui/kit/log.h"
#include "ui/kit/notification_center.h"

namespace kestrun {

namespace {

using jsonette::Json;

struct EnvelopeState {
  explicit EnvelopeState(EventLogConfiguration settings) : configuration(std::move(settings)) {}

  EventLogConfiguration configuration;
  bool started = false;
  bool shutDown = false;
  Json::object base;
  std::string network = vocabulary::kNetworkUnreachable;
  std::optional<Json::object> globalExtraData;
  std::unique_ptr<Ledger> ledger;
  bool ledgerFailed = false;  // no ledger could be made, or there is no upload host: records are dropped
  uint64_t recordsLogged = 0;
};

EnvelopeState& envelope_state() {
  // Until configure() there is no upload host: a process that logs before it (or never calls it)
  // neither writes to the standard folder nor posts anything.
  static auto* const envelope = new EnvelopeState(EventLogConfiguration{});  // main thread only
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
  EnvelopeState& s = envelope_state();
  if (s.ledger) s.ledger->setReachable(s.network != vocabulary::kNetworkUnreachable);
}

void reachabilityChanged(const kui::Notification& notification) {
  // The core learns the new connection type on its own thread later, so the state is taken from
  // the report itself: the desktop's reachable network counts as Wi-Fi.
  envelope_state().network = notification.userInfo["reachable"].bool_value()
                                 ? vocabulary::kNetworkWifi
                                 : vocabulary::kNetworkUnreachable;
  tellLedgerReachability();
}

void makeLedger() {
  EnvelopeState& s = envelope_state();
  const std::string& base = s.configuration.logFileBaseUrl;
  if (base.empty()) {  // not configured: quietly, since tests of other parts log without a logger
    s.ledgerFailed = true;
    return;
  }
  const std::string url = base + "/logfile/" + PVDeviceInfo::uuid();
  // Closed files recorded for another host (in a folder that several configurations name) go to
  // their own host or nowhere. The unfinished current file records no host and goes to this one:
  // that is why each host has a folder of its own (logFolder).
  libledger::LedgerSettings settings = s.configuration.ledgerSettings;
  settings.accepts_upload_url = [base](const std::string& fileUrl) {
    return EventLogConfiguration::isUploadUrlOfHost(fileUrl, base);
  };
  try {
    s.ledger = std::make_unique<Ledger>(url, PVClientEventSchemaLogger::logFolder(),
                                        Json::object{{"flush_interval", 1800}}, nullptr, std::move(settings));
  } catch (const LedgerException& e) {
    s.ledgerFailed = true;
    kui::Log::error("Could not start the event ledger, events are dropped: " + e.name() + ": " + e.reason());
  }
}

// Whether the text is UTF-8; runs of ASCII are passed over eight bytes at a time.
bool isUtf8(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  while (i < text.size()) {
    uint64_t word;
    if (i + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    bool error = false;
    glyphet::utf8_decode(text, i, error);
    if (error) return false;
  }
  return true;
}

// Whether the value holds a number that is not finite, which JSON cannot write.
bool holdsNonFiniteNumber(const Json& value) {
  switch (value.type()) {
    case Json::NUMBER:
      return !value.is_integer() && !std::isfinite(value.number_value());
    case Json::ARRAY:
      return std::any_of(value.array_items().begin(), value.array_items().end(), holdsNonFiniteNumber);
    case Json::OBJECT:
      return std::any_of(value.object_items().begin(), value.object_items().end(),
                         [](const auto& member) { return holdsNonFiniteNumber(member.second); });
    default:
      return false;
  }
}

// The host in a folder name: letters, digits, '.' and '-' as they are, every other byte "%XX", so
// that the name stands for one host alone.
std::string folderNameOfHost(const std::string& logFileBaseUrl) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : logFileBaseUrl) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '.' || c == '-') {
      name += c;
    } else {
      name += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return name;
}

// Room for a whole record of the usual size, so that writing it does not grow the text.
constexpr size_t kRecordCapacity = 1024;

}  // namespace

EventLogConfiguration EventLogConfiguration::forEnvironment(const CoreEnvironment& environment) {
  EventLogConfiguration configuration;
  configuration.logFileBaseUrl = environment.logFileBaseUrl;
  return configuration;
}

EventLogConfiguration EventLogConfiguration::standard() {
  return forEnvironment(CoreEnvironment::desktopProduction());
}

bool EventLogConfiguration::isUploadUrlOfHost(const std::string& url, const std::string& logFileBaseUrl) {
  return !logFileBaseUrl.empty() && url.size() > logFileBaseUrl.size() && url.starts_with(logFileBaseUrl) &&
         url[logFileBaseUrl.size()] == '/';
}

void PVClientEventSchemaLogger::configure(EventLogConfiguration configuration) {
  shutDown();
  stop();
  envelope_state() = EnvelopeState(std::move(configuration));
}

void PVClientEventSchemaLogger::start() {
  EnvelopeState& s = envelope_state();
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
  EnvelopeState& s = envelope_state();
  if (!s.started) return;
  s.started = false;
  kui::NotificationCenter::defaultCenter().removeObserver(&kReachabilityObserver);
  s.base.clear();
}

void PVClientEventSchemaLogger::shutDown() {
  EnvelopeState& s = envelope_state();
  s.shutDown = true;
  if (s.ledger) s.ledger->stop();
  s.ledger.reset();
}

void PVClientEventSchemaLogger::logEvent(std::optional<std::string> eventName, std::optional<Json::object> data) {
  EnvelopeState& s = envelope_state();
  if (!s.started) start();
  if (!eventName) return;

  Json::object body = s.base;
  // After the bridge's shut-down the set-up flag stays, but the core would have nothing to read.
  if (Api::isSetup() && Api::isInstalled()) {
    if (Api::userIsHarnvikLinked()) {
      if (std::string user = Api::userID(); !user.empty()) body["user_id"] = std::move(user);
    }
    if (std::string device = Api::deviceID(); !device.empty()) body["device_id"] = std::move(device);
  }
  body["network"] = s.network;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  body["timestamp"] = std::chrono::duration<double, std::milli>(now).count();
  body["event_type"] = std::move(*eventName);
  Json::object extra = data ? std::move(*data) : Json::object{};
  if (s.globalExtraData) {
    for (const auto& [key, value] : *s.globalExtraData) extra.insert_or_assign(key, value);
  }
  body["extra_data"] = std::move(extra);

  Json::object record;
  record.emplace("category", "event-production");
  record.emplace("data", std::move(body));
  std::string error;
  std::optional<std::string> text = recordText(Json(std::move(record)), &error);
  if (!text) {
    kui::Log::error("Error serializing json, log skipped. Error: " + error);
    return;
  }
  if (!s.ledger) return;  // shut down, or no ledger could be made
  s.ledger->log(std::move(*text));
  ++s.recordsLogged;
}

void PVClientEventSchemaLogger::setGlobalExtraData(std::optional<Json::object> data) {
  envelope_state().globalExtraData = std::move(data);
}

std::string PVClientEventSchemaLogger::networkState() {
  if (Api::isSetup() && Api::isInstalled()) {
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

std::string PVClientEventSchemaLogger::standardLogFolder(const std::string& logFileBaseUrl) {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data != nullptr && data[0] == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  base += "/kestrun/Ledger Logfiles";
  if (logFileBaseUrl == kDefaultLogFileBaseUrl) return base;
  return base + " (" + folderNameOfHost(logFileBaseUrl) + ")";
}

std::string PVClientEventSchemaLogger::logFolder() {
  const EventLogConfiguration& configuration = envelope_state().configuration;
  const std::string folder = configuration.logFolder.empty() ? standardLogFolder(configuration.logFileBaseUrl)
                                                             : configuration.logFolder;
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
  if (!envelope_state().started) start();
  return envelope_state().ledger.get();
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
  if (holdsNonFiniteNumber(record)) {
    if (error != nullptr) *error = "the record holds a number that is not finite";
    return std::nullopt;
  }
  std::string text;
  text.reserve(kRecordCapacity);
  record.dump(text);
  // The writer copies the bytes of texts and keys as they are and escapes only ASCII, so the
  // record's texts are all UTF-8 exactly when its whole text is: one pass checks them all.
  if (!isUtf8(text)) {
    if (error != nullptr) *error = "the record holds a text that is not UTF-8";
    return std::nullopt;
  }
  return text;
}

uint64_t PVClientEventSchemaLogger::recordsLogged() { return envelope_state().recordsLogged; }

bool PVClientEventSchemaLogger::isStarted() { return envelope_state().started; }

}  // namespace kestrun
