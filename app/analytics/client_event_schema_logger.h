// The record envelope of the analytics events: each event, a name and a JSON object of data,
// becomes one compact JSON line {"category": "event-production", "data": body} whose body adds the
// device facts (PVDeviceInfo), the user and device ids, the network state and the time, and is
// handed to the ledger, which writes it to its gzip log files and uploads them.
//
// State (process-wide, main thread only, no lock):
//
//   not started --first event, ledger() or forceUpload()--> started --stop()--> not started ...
//        any state --shutDown()--> shut down (events are dropped from then on)
//
//   - started: holds the base of every body (the ten device entries, read afresh by each start),
//     the network state and an observer of the UI layer's reachability changes;
//   - the ledger: made by the first start, then kept across stops until shutDown, which stops it
//     so that every queued record is written; its upload URL keeps the install id of that start;
//   - the global extra data: added over every event's data; kept across stops.
// configure() puts everything back to a fresh process's state under new settings (the previous
// ledger is shut down first): the program calls it once before the first event, tests per test.
// Before it there is no upload host: events are dropped, never sent to a default host.
//
// Threads: main thread; the ledger writes and uploads on its own threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/analytics/ledger/ledger.h"
#include "app/analytics/ledger/ledger_settings.h"
#include "app/bridge/server_env.h"
#include "jsonette/json.h"

namespace kestrun {

struct EventLogConfiguration {
  // The upload host as "https://host[:port]"; the path "/logfile/<install id>" is appended. Closed
  // files in the folder recorded for another host are never posted. Empty (the state before
  // configure): no ledger is made and events are dropped.
  std::string logFileBaseUrl;
  // The log folder; empty: the standard one of the upload host. A folder must serve one host
  // alone: a ledger leaves its current file unfinished, and the next ledger on the folder closes
  // it for its own host.
  std::string logFolder;
  // The application's build ("app_version"); none: the main bundle's version.
  std::optional<std::string> appVersion;
  libledger::LedgerSettings ledgerSettings;

  // The upload host of `environment`, with that host's standard folder.
  static EventLogConfiguration forEnvironment(const CoreEnvironment& environment);
  // forEnvironment of the desktop production environment.
  static EventLogConfiguration standard();
  // Whether a log file recorded for `url` may be posted to the upload host `logFileBaseUrl`: the
  // URL must begin with the host and a "/", so that another scheme or port, or a longer host name,
  // never passes ("https://h:10/..." or "https://h.example/..." for "https://h:1" or "https://h").
  static bool isUploadUrlOfHost(const std::string& url, const std::string& logFileBaseUrl);
};

class PVClientEventSchemaLogger {
 public:
  PVClientEventSchemaLogger() = delete;

  static void configure(EventLogConfiguration configuration);

  // Reads the device facts and the network state, makes the ledger when there is none and starts
  // observing reachability. Sent by logEvent, ledger and forceUpload when not started.
  static void start();
  // Stops observing and drops the device facts; the ledger and the global extra data stay.
  static void stop();
  // Stops the ledger (its queue is written first); later events are dropped. The application's
  // quit path calls it.
  static void shutDown();

  // Writes one record. No name: nothing. No data: the global extra data alone (or {}). A record
  // that cannot be JSON (text that is not UTF-8, a number that is not finite) is logged and
  // dropped.
  static void logEvent(std::optional<std::string> eventName, std::optional<jsonette::Json::object> data);
  // Replaces the entries added to every event's "extra_data"; none removes them.
  static void setGlobalExtraData(std::optional<jsonette::Json::object> data);

  // "wifi" for the core's connection type 2, "cell" for 1, else "unreachable"; without a core the
  // UI layer's reachability decides between "wifi" and "unreachable".
  static std::string networkState();
  // The log folder, made when missing (a failure is logged).
  static std::string logFolder();
  // The standard folder of an upload host: $XDG_DATA_HOME/kestrun/Ledger Logfiles for the
  // production host (XDG_DATA_HOME defaults to ~/.local/share); for any other the same name
  // followed by " (<host>)", where every byte of the host but letters, digits, '.' and '-' is
  // written "%XX", so that no two hosts share a folder.
  static std::string standardLogFolder(const std::string& logFileBaseUrl = kDefaultLogFileBaseUrl);
  // The ledger, starting first when not started; null after shutDown or when none could be made.
  static Ledger* ledger();
  // Closes the current log file at once so that it is uploaded.
  static void forceUpload();

  // The region of a locale name ("de_CH.UTF-8" gives "CH"); none for "C", "POSIX", "" or a name
  // without one.
  static std::optional<std::string> countryCodeOfLocale(const std::string& locale);
  // The compact JSON text of a record; none, with the reason in `error`, when a text in it is not
  // UTF-8 or a number is not finite.
  static std::optional<std::string> recordText(const jsonette::Json& record, std::string* error);

  // Records handed to the ledger since configure(), for waiting until they are written.
  static uint64_t recordsLogged();
  // Whether started.
  static bool isStarted();
};

}  // namespace kestrun
