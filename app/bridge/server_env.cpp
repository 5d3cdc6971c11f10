/*
 * Builds the table of server environments and hands out its entries by enumerator. The first call
 * to serverEnv runs buildTable, which assembles the distinct environments with makeEnv, decoding a
 * signing key for each, and derives the rest by copying. Position is the only link between an
 * enumerator and its entry, so the push order must follow ServerEnvName. Later calls only index
 * the finished table.
 */
#include "app/bridge/server_env.h"

#include <array>
#include <cstdint>
#include <vector>


namespace kestrun {

namespace {

// A signing key as stored: 32 signed 16-bit steps and a seed (see server_env.h).
struct StoredKey {
  int seed;
  std::array<int16_t, 32> steps;
};

const StoredKey kLocalDevelopmentKey{
    14568, {-29893, 24124,  2791,   -20914, -25719, -10867, -1009, 24322,  -13281, 13865,  3966,
            -8284,  -24989, 5976,   -6965,  25105,  20672,  8400,  -2581,  -1461,  -15643, 25669,
            20889,  2433,   -25525, 3312,   -9462,  20419,  29058, -15597, 12665,  -9392}};
const StoredKey kStagingKey{
    17474, {28127,  -19296, 14224,  17868, 27740,  -2974, 20580, 1058,   14261,  -19332, -22755,
            -24216, -19676, 30495,  6516,  -3179,  27511, 14541, -19771, 10399,  -26624, 24637,
            3919,   -30014, -13480, 6957,  -14720, -3456, 454,   8750,   -26786, 21572}};
const StoredKey kProductionKey{
    17530, {-8334, -29609, 21496, -18982, 25343,  26216,  -7875,  388,  10677, 29874, 28773,
            27163, -17389, 24427, 3613,   -8690,  -15758, 7171,   5832, 20002, 15935, 24502,
            14063, 20248,  2009,  14604,  -19233, -29944, -21062, 3305, 7172,  20081}};

std::vector<uint8_t> decode(const StoredKey& key) {
  // The decoder takes unsigned steps. Conversion to uint16_t wraps modulo 65536 and keeps the bit
  // pattern, so -1 becomes 65535.
  const std::vector<uint16_t> steps(key.steps.begin(), key.steps.end());
  const std::vector<unsigned char> bytes = libkestrun::Utility::delta_decode(steps, key.seed);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The sync server at `host`:`port`; the three mail downloads under `downloads`, stored objects at
// `objects`, uploads under `uploads`.
libkestrun::ServerEnv makeEnv(const char* host, const char* port, const std::string& downloads,
                              const char* objects, const std::string& uploads, const StoredKey& key) {
  libkestrun::ServerEnv env;
  env.host = host;
  env.port = port;
  env.attachment_download_url = downloads + "/service/mail/attachment_download";
  env.body_url = downloads + "/service/mail/body";
  env.text_body_url = downloads + "/service/mail/text_body";
  env.object_download_url = objects;
  // The shared-link base is the same for every entry, the local one included.
  env.shared_link_url = "https://files.harnvik.com/s";
  env.upload_url = uploads + "/upload";
  env.signing_key = decode(key);
  return env;
}

libkestrun::ServerEnv withHost(libkestrun::ServerEnv env, const char* host) {
  // The environment comes in by value, so only this copy gets the new host and the source entry
  // stays as it was.
  env.host = host;
  return env;
}

// In the order of ServerEnvName.
std::vector<libkestrun::ServerEnv> buildTable() {
  std::vector<libkestrun::ServerEnv> table;
  table.push_back(makeEnv("127.0.0.1", "9005", "http://127.0.0.1:9002", "http://127.0.0.1:9002/s3_download",
                          "http://127.0.0.1:9003", kLocalDevelopmentKey));
  table.push_back(makeEnv("sync-staging.kestrun.net", "443", "https://download-staging.kestrun.net",
                          "https://download-staging.kestrun.net/s3_download",
                          "https://upload-staging.kestrun.net", kStagingKey));
  // Staging sits at index 1 and must already be there. The four copies fill 2 to 5, which puts
  // production at 6, the value of its enumerator.
  for (int copy = 0; copy < 4; ++copy) table.push_back(table[1]);
  table.push_back(makeEnv("sync.kestrun.net", "443", "https://download.kestrun.net",
                          "https://storage.kestrun.net/kestrun-attachments", "https://upload.kestrun.net",
                          kProductionKey));
  // Android, desktop and iOS production: a sync host of their own.
  const libkestrun::ServerEnv production = table.back();
  // These hosts take indexes 7, 8 and 9 in enumerator order. The loop copies from a separate
  // production value because a reference into the table could dangle when push_back reallocates.
  for (const char* host : {"sync-android.kestrun.net", "sync-desktop.kestrun.net", "sync-ios.kestrun.net"})
    table.push_back(withHost(production, host));
  return table;
}

}  // namespace

const libkestrun::ServerEnv& serverEnv(ServerEnvName name) {
  static const std::vector<libkestrun::ServerEnv> table = buildTable();
  // at() throws std::out_of_range for a value outside the ten entries; a negative one turns into a
  // huge index and throws too. A new enumerator needs its entry at the same position.
  return table.at(static_cast<size_t>(name));
}

CoreEnvironment CoreEnvironment::desktopProduction() {
  CoreEnvironment environment;
  // Copies the table entry, so callers may change their environment without touching the shared
  // one; the other fields keep their defaults.
  environment.server = serverEnv(ServerEnvName::DesktopProduction);
  return environment;
}

}  // namespace kestrun
