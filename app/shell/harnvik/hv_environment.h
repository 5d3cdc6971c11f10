// Where the maker-account SDK finds its service and who it is to it: the API and web hosts, the
// API version, the application's OAuth 1 consumer key and secret, and the display name the
// requests carry. The program uses the production values; tests and the run program hand in the
// local sync server's client settings instead.
//
// The production key and secret are not stored in plain form: both are read at run time out of one
// scrambled text (every character moved a fixed number of places along the alphabet of lower-case
// letters and digits, then fifteen listed positions for each).
//
// Threads: set at start-up on the main thread, before any request; read anywhere after.
#pragma once

#include <memory>
#include <string>

namespace harnvik {

struct HVEnvironment {
  std::string apiHost;     // "host[:port]" of the REST calls
  std::string webHost;     // "host[:port]" of the authorisation page
  std::string apiVersion;  // the path's first folder: "https://" + host + "/" + version + path
  std::string appKey;
  std::string appSecret;
  std::string appDisplayName;  // may hold spaces; requests carry it without

  static HVEnvironment production();
  // The process's environment; production() until set.
  static std::shared_ptr<const HVEnvironment> current();
  static void setCurrent(std::shared_ptr<const HVEnvironment> environment);
};

// The protocol name of every call.
inline constexpr char kHVProtocolHTTPS[] = "https";
// The session root of full access.
inline constexpr char kHVRootHarnvik[] = "harnvik";

}  // namespace harnvik
