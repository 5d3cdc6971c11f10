// The hooks against servers that try to hold memory or a worker: bodies without end, false
// lengths, drips, stalls before the first byte and redirects that would take the device's
// credentials elsewhere. Every such exchange ends with status 0 and a line in the error log, well
// within its bounds, and leaves no partial file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/bridge/http_bridge.h"
#include "support/peak_resident.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/test_trust_anchors.h"
#include "tools/https_test_server/https_test_server.h"
#include "tools/sync_peer/tcp_transport.h"

namespace kestrun_host {
namespace {

using https_test_server::HttpsTestServer;
using https_test_server::Reply;
using kestrun_test::test_certificates;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Far beyond every bound the tests set, so that only a hook that ignores them comes near it.
const auto kEnded = std::chrono::seconds(10);
const int kTimeout = 2000;  // the low-speed window the tests pass as the call's time-out

// Owns one jansson reference.
struct JsonValue {
  explicit JsonValue(const char* text) : value(json_loads(text, 0, nullptr)) {}
  ~JsonValue() { json_decref(value); }
  json_t* value;
};

// The error log's lines; any thread.
class ErrorLines {
 public:
  void add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  std::string all() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

Reply hostile_reply(size_t body_size) {
  Reply reply;
  reply.body = std::string(body_size, 'x');
  return reply;
}

Reply upload_accepted() {
  Reply reply;
  reply.body = R"({"url": "u"})";
  return reply;
}

class HostileServerTest : public ::testing::Test {
 protected:
  HostileServerTest() {
    kestrun_test::trust_test_authority();
    std::ofstream(files.file("report.txt")) << "data";
  }

  // Small limits, so that a hook that keeps to them ends each case in a moment. Connecting has
  // time to spare: a loaded machine can take seconds over a handshake, and only the stalled
  // handshake case is about that limit.
  static HttpLimits test_limits() {
    HttpLimits limits;
    limits.body = limits.attachment = limits.invitation_answer =
        limits.upload = {1 << 20, milliseconds(3000)};
    limits.connect_timeout = milliseconds(10000);
    return limits;
  }

  // The four kinds of transfer, each with the fields the core sends.
  struct Kind {
    const char* name;
    std::function<KSHttp::Response(HttpBridge&, const std::string& url, int timeout)> call;
  };
  std::vector<Kind> kinds() {
    return {
        {"body download",
         [this](HttpBridge& b, const std::string& url, int timeout) {
           return b.download(url, "POST", credentials.value, timeout, 0, nullptr, false);
         }},
        {"attachment download",
         [this](HttpBridge& b, const std::string& url, int timeout) {
           return b.download(url, "POST", credentials.value, timeout, 0, nullptr, true);
         }},
        {"invitation answer",
         [](HttpBridge& b, const std::string& url, int timeout) {
           return b.download(url, "GET", nullptr, timeout, 0, nullptr, false);
         }},
        {"upload",
         [this](HttpBridge& b, const std::string& url, int timeout) {
           return b.upload(url, "POST", credentials.value, files.file("report.txt"), "report.txt", timeout,
                           0);
         }},
    };
  }

  bool downloads_empty() const { return std::filesystem::is_empty(downloads.path()); }

  kestrun_test::TempDir downloads;
  kestrun_test::TempDir files;
  JsonValue credentials{R"({"user_id": "U", "device_id": "D", "device_secret": "SECRET", "sig": "S"})"};
  ErrorLines errors;
  std::shared_ptr<HttpBridge> bridge = std::make_shared<HttpBridge>(
      downloads.path(), test_limits(), [this](const std::string& line) { errors.add(line); });
  HttpsTestServer server{test_certificates().localhost.certificate_pem,
                         test_certificates().localhost.key_pem};
};

TEST_F(HostileServerTest, HostileRepliesEndWithAnErrorWithinTheirBounds) {
  Reply endless = hostile_reply(16 * 1024);
  endless.endless = true;
  Reply declared = hostile_reply(1000);
  declared.declared_length = 1ull << 40;
  declared.hold_after = 1000;  // the rest of the terabyte never comes
  Reply drip = hostile_reply(1);
  drip.endless = true;
  drip.pause = milliseconds(100);  // 10 bytes a second
  Reply trickle = hostile_reply(8 * 1024);
  trickle.endless = true;
  trickle.pause = milliseconds(200);  // 40 KiB a second: fast enough, but it never ends
  Reply mute = hostile_reply(100);
  mute.hold_after = 0;  // the head, then nothing
  const struct {
    const char* path;
    Reply reply;
    const char* error;
  } cases[] = {{"/endless", endless, "the reply is larger than the 1048576 bytes allowed"},
               {"/declared", declared, "the reply is larger than the 1048576 bytes allowed"},
               {"/drip", drip, "fewer than 2048 bytes moved in 2000 ms"},
               {"/trickle", trickle, "not done within the 3000 ms allowed"},
               {"/mute", mute, "fewer than 2048 bytes moved in 2000 ms"}};
  for (const auto& c : cases) server.script(c.path, c.reply);
  // Every kind meets every case at once, each through a bridge of its own whose log it reads.
  struct Run {
    std::string expected_error;
    std::unique_ptr<ErrorLines> log = std::make_unique<ErrorLines>();
    std::future<KSHttp::Response> result;
  };
  std::vector<Run> runs;
  const Clock::time_point start = Clock::now();
  for (const Kind& kind : kinds()) {
    for (const auto& c : cases) {
      Run run;
      run.expected_error = std::string(kind.name) +
                           " from https://localhost:" + std::to_string(server.port()) +
                           " failed: " + c.error + "\n";
      auto bridge =
          std::make_shared<HttpBridge>(downloads.path(), test_limits(),
                                       [log = run.log.get()](const std::string& line) { log->add(line); });
      run.result = std::async(std::launch::async, [bridge, call = kind.call, url = server.url(c.path)] {
        return call(*bridge, url, kTimeout);
      });
      runs.push_back(std::move(run));
    }
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.expected_error);
    ASSERT_EQ(run.result.wait_until(start + kEnded), std::future_status::ready);
    EXPECT_EQ(run.result.get().status, 0);
    EXPECT_EQ(run.log->all(), run.expected_error);
  }
  EXPECT_TRUE(downloads_empty()) << "a partial file stayed";
  server.release();
}

// The connection's handshake never completes: only the connect timeout can end the exchange in
// time, the low-speed window and the deadline being a minute.
TEST_F(HostileServerTest, AStalledHandshakeEndsAtTheConnectTimeout) {
  sync_peer::TcpListener silent;
  const std::string origin = "https://localhost:" + std::to_string(silent.port());
  HttpLimits limits = test_limits();
  limits.connect_timeout = milliseconds(1000);
  limits.body.deadline = limits.attachment.deadline = limits.invitation_answer.deadline =
      limits.upload.deadline = std::chrono::minutes(1);
  HttpBridge patient(downloads.path(), limits, [this](const std::string& line) { errors.add(line); });
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    std::future<KSHttp::Response> running =
        std::async(std::launch::async, [&] { return kind.call(patient, origin + "/x", 60000); });
    ASSERT_EQ(running.wait_for(kEnded), std::future_status::ready);
    EXPECT_EQ(running.get().status, 0);
    EXPECT_NE(errors.all().find(std::string(kind.name) + " from " + origin + " failed: "), std::string::npos)
        << errors.all();
  }
  EXPECT_TRUE(downloads_empty());
}

// A reply body with no end, under the limits the host uses: the body kind's limit bounds the
// memory it takes.
TEST_F(HostileServerTest, AnEndlessBodyTakesNoMoreMemoryThanItsLimitAllows) {
  Reply endless = hostile_reply(64 * 1024);
  endless.endless = true;
  server.script("/endless", endless);
  const int64_t limit = HttpLimits().body.max_reply_bytes;
  HttpBridge defaults(downloads.path(), HttpLimits(), [this](const std::string& line) { errors.add(line); });
  kestrun_test::reset_peak_resident();
  const size_t before = kestrun_test::peak_resident_bytes();
  EXPECT_EQ(
      defaults.download(server.url("/endless"), "POST", credentials.value, 60000, 0, nullptr, false).status,
      0);
  const size_t grown = kestrun_test::peak_resident_bytes() - before;
  std::printf("peak resident set: %.1f MiB (grew by %.1f MiB; body limit %.0f MiB)\n",
              kestrun_test::peak_resident_bytes() / 1048576.0, grown / 1048576.0, limit / 1048576.0);
  EXPECT_NE(errors.all().find("larger than the " + std::to_string(limit) + " bytes allowed"),
            std::string::npos)
      << errors.all();
  if (kestrun_test::kResidentSizeIsMeaningful) {
    EXPECT_LT(grown, static_cast<size_t>(3 * limit));
  }
}

// A request that carries the device's credentials or a file never reaches another origin, whatever
// the redirect; one that carries nothing but its URL may go there.
TEST_F(HostileServerTest, RedirectsNeverTakeCredentialsToAnotherOrigin) {
  HttpsTestServer elsewhere{test_certificates().localhost.certificate_pem,
                            test_certificates().localhost.key_pem};
  elsewhere.script("/target", upload_accepted());
  server.script("/target", upload_accepted());
  auto redirect = [](int status, const std::string& to) {
    Reply reply;
    reply.status = status;
    reply.headers = {{"Location", to}};
    return reply;
  };
  server.script("/307-away", redirect(307, elsewhere.url("/target")));
  server.script("/302-away", redirect(302, elsewhere.url("/target")));
  server.script("/307-here", redirect(307, server.url("/target")));
  std::vector<Kind> all = kinds();
  const Kind& body = all[0];  // in the order of kinds()
  const Kind& attachment = all[1];
  const Kind& answer = all[2];
  const Kind& upload = all[3];
  auto shared_link = [](HttpBridge& b, const std::string& url, int timeout) {  // POST, no fields
    return b.download(url, "POST", nullptr, timeout, 0, nullptr, true);
  };
  const struct {
    const char* name;
    std::function<KSHttp::Response(HttpBridge&, const std::string&, int)> call;
    const char* path;
    int status;
  } cases[] = {{"body", body.call, "/307-away", 0},
               {"body", body.call, "/302-away", 0},
               {"body", body.call, "/307-here", 200},
               {"attachment", attachment.call, "/307-away", 0},
               {"attachment", attachment.call, "/302-away", 0},
               {"upload", upload.call, "/307-away", 0},
               {"upload", upload.call, "/302-away", 0},
               {"upload", upload.call, "/307-here", 200},
               {"shared link", shared_link, "/307-away", 200},
               {"invitation answer", answer.call, "/302-away", 200}};
  size_t expected_elsewhere = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.path);
    EXPECT_EQ(c.call(*bridge, server.url(c.path), kTimeout).status, c.status);
    if (c.status == 200 && std::string(c.path).find("away") != std::string::npos) ++expected_elsewhere;
    EXPECT_EQ(elsewhere.requests().size(), expected_elsewhere);
  }
  for (const https_test_server::Request& request : elsewhere.requests()) {
    EXPECT_TRUE(request.fields.empty());
    EXPECT_EQ(request.body.find("SECRET"), std::string::npos);
  }
  // Followed within the origin, a 307 sends the fields again.
  std::vector<https_test_server::Request> here = server.requests();
  size_t resent = 0;
  for (const auto& request : here)
    resent += request.path == "/target" && request.fields.count("device_secret");
  EXPECT_EQ(resent, 2u);
  EXPECT_NE(errors.all().find("redirected to another origin"), std::string::npos) << errors.all();
  EXPECT_EQ(errors.all().find("SECRET"), std::string::npos) << "the log shows no field";
}

}  // namespace
}  // namespace kestrun_host
