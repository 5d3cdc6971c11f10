/*
 * Runs real transfers through HttpBridge against servers on this machine and checks the status,
 * the body or file, and what the server saw. The fixture trusts the test authority and gives each
 * test a server, a bridge and two directories, one for downloads and one for files to send; a test
 * scripts replies by path, makes its calls and then reads the recorded requests. An HTTP status
 * comes back as it is, while a refusal, a broken transfer or a stop gives status 0 and leaves no
 * file behind. Tests that must act in the middle of a transfer run it on a second thread and hold
 * it at a known point first.
 */
#include "app/bridge/http_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/foundation/thread_pool.h"
#include "core/services/ks_http.h"
#include "stalled_lookup.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/test_trust_anchors.h"
#include "tools/https_test_server/https_test_server.h"
#include "tools/sync_peer/tcp_transport.h"
#include "ui/kit/testing/log_capture.h"

namespace kestrun_host {
namespace {

using https_test_server::HttpsTestServer;
using https_test_server::Reply;
using kestrun_test::test_certificates;
using Fields = std::map<std::string, std::string>;

// Owns one jansson reference.
struct AnyJsonValue {
  // JSON_DECODE_ANY also accepts a bare string or number at the top level. The reference is
  // released once by the destructor, so a value must not be copied.
  explicit AnyJsonValue(const char* text) : value(json_loads(text, JSON_DECODE_ANY, nullptr)) {}
  ~AnyJsonValue() { json_decref(value); }
  json_t* value;
};

Reply answer(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.headers = std::move(headers);
  return reply;
}

// Built from the stored size, as a body may contain zero bytes; a response without a body reads as
// empty text.
std::string body_text(const KSHttp::Response& response) {
  return response.body ? std::string(response.body, static_cast<size_t>(response.body_size)) : "";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The order is whatever the file system gives, so callers look at the count or at emptiness.
std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename());
  }
  return names;
}

// The seed is fixed, so a given size yields the same bytes on each run and a failure can be
// repeated.
std::string random_bytes(size_t size) {
  std::mt19937 generator(29);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

class HttpBridgeTest : public ::testing::Test {
 protected:
  // The server and the bridge already exist here; what matters is that the authority is trusted
  // before the first transfer checks a certificate.
  HttpBridgeTest() { kestrun_test::trust_test_authority(); }

  // Fetches without fields, into memory unless told otherwise. The time-out is in milliseconds and
  // bounds a spell in which nothing moves.
  KSHttp::Response get(const std::string& url, bool to_file = false,
                       KSHttp::ProgressFunction progress = nullptr, int timeout = 60000) {
    return bridge->download(url, "GET", nullptr, timeout, 0, std::move(progress), to_file);
  }

  // The name sent is report.txt whatever the path is, and no fields go along when params is null.
  KSHttp::Response upload(const std::string& url, json_t* params, const std::string& file_path) {
    return bridge->upload(url, "POST", params, file_path, "report.txt", 60000, 0);
  }

  kestrun_test::TempDir downloads;
  kestrun_test::TempDir files;
  HttpsTestServer server{test_certificates().localhost.certificate_pem,
                         test_certificates().localhost.key_pem};
  // Built from the downloads path, so it has to stay below that member.
  std::shared_ptr<HttpBridge> bridge = std::make_shared<HttpBridge>(downloads.path());
};

TEST_F(HttpBridgeTest, FieldsArriveAsSentForGetAndPost) {
  server.script("/echo", answer(200, "hello"));
  AnyJsonValue params(R"({"s": "a b&c=d+e%", "n": 42, "o": {"x": [1, true]}, "u": "f\u00fcr", "e": ""})");
  // A string goes without its quotes, the number as its digits and the object as compact JSON with
  // the spaces gone.
  const Fields sent = {
      {"s", "a b&c=d+e%"}, {"n", "42"}, {"o", R"({"x":[1,true]})"}, {"u", "f\u00fcr"}, {"e", ""}};
  const struct {
    const char* method;
    const char* path;
    Fields extra;  // fields already in the URL
  } cases[] = {{"GET", "/echo", {}}, {"GET", "/echo?fixed=1", {{"fixed", "1"}}}, {"POST", "/echo", {}}};
  for (const auto& c : cases) {
    KSHttp::Response response =
        bridge->download(server.url(c.path), c.method, params.value, 60000, 0, nullptr, false);
    EXPECT_EQ(response.status, 200) << c.method << " " << c.path;
    EXPECT_EQ(body_text(response), "hello");
    EXPECT_TRUE(response.file_path.empty());
  }
  std::vector<https_test_server::Request> requests = server.requests();
  // Stops here if the counts differ, because the loop below uses the request's index to look up
  // its case.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < requests.size(); ++i) {
    Fields expected = sent;
    // A query already in the URL must survive next to the added fields: for "/echo?fixed=1" the
    // server sees fixed together with the five from params.
    expected.insert(cases[i].extra.begin(), cases[i].extra.end());
    EXPECT_EQ(requests[i].method, cases[i].method);
    EXPECT_EQ(requests[i].path, "/echo");
    EXPECT_EQ(requests[i].fields, expected) << i;
  }
}

TEST_F(HttpBridgeTest, ToFileDownloadWritesTheExactBytesToAFileNamedByAUuid) {
  const std::string body = random_bytes(300 * 1024);
  server.script("/picture", answer(200, body));
  for (bool to_file : {true, false}) {
    std::vector<int64_t> progress;
    KSHttp::Response response =
        get(server.url("/picture"), to_file, [&progress](int64_t bytes) { progress.push_back(bytes); });
    ASSERT_EQ(response.status, 200);
    ASSERT_FALSE(progress.empty());
    // Reports are running totals, not the size of each piece, so they never fall and the last one
    // equals the whole body, 307200 bytes.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), static_cast<int64_t>(body.size()));
    if (to_file) {
      std::filesystem::path path(response.file_path);
      EXPECT_EQ(path.parent_path(), downloads.path());
      // An upper-case version 4 UUID, with 4 opening the third group and 8, 9, A or B the fourth,
      // and no extension after it.
      EXPECT_TRUE(
          std::regex_match(path.filename().string(),
                           std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
          << path;
      EXPECT_EQ(read_file(response.file_path), body);
      EXPECT_EQ(response.body_size, 0);
    } else {
      EXPECT_TRUE(response.file_path.empty());
      EXPECT_EQ(body_text(response), body);
    }
  }
  // The pass that kept the body in memory must not have written a file as well.
  EXPECT_EQ(entries(downloads.path()).size(), 1u);
}

// An empty body is a success like any other: an empty file for a to-file download.
TEST_F(HttpBridgeTest, AnEmptyReplyIsAnEmptyBodyOrAnEmptyFile) {
  server.script("/empty", answer(200, ""));
  KSHttp::Response in_memory = get(server.url("/empty"));
  EXPECT_EQ(in_memory.status, 200);
  EXPECT_EQ(in_memory.body_size, 0);
  KSHttp::Response to_file = get(server.url("/empty"), true);
  EXPECT_EQ(to_file.status, 200);
  ASSERT_FALSE(to_file.file_path.empty());
  EXPECT_EQ(std::filesystem::file_size(to_file.file_path), 0u);
}

// A method the hooks do not send fails at once, with nothing sent.
TEST_F(HttpBridgeTest, ADownloadWithAnotherMethodSendsNothing) {
  // Methods are compared with case, so "get" is refused just as PUT is.
  for (const char* method : {"PUT", "DELETE", "get", ""}) {
    KSHttp::Response response =
        bridge->download(server.url("/echo"), method, nullptr, 60000, 0, nullptr, true);
    EXPECT_EQ(response.status, 0) << method;
    EXPECT_TRUE(response.file_path.empty());
  }
  // No connection at all, which shows the method is checked before the network is touched.
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(HttpBridgeTest, HttpStatusesArriveAsTheyAreAndLeaveNoFile) {
  server.script("/missing", answer(404, "gone"));
  server.script("/busy", answer(503, "later"));
  std::ofstream(files.file("report.txt")) << "data";
  const struct {
    const char* path;
    int status;
  } cases[] = {{"/missing", 404}, {"/busy", 503}};
  for (const auto& c : cases) {
    EXPECT_EQ(get(server.url(c.path)).status, c.status);
    KSHttp::Response to_file = get(server.url(c.path), true);
    EXPECT_EQ(to_file.status, c.status);
    EXPECT_TRUE(to_file.file_path.empty());
    // An error reply to an upload keeps its status but hands back no body, although the server
    // sent some text.
    KSHttp::Response uploaded = upload(server.url(c.path), nullptr, files.file("report.txt"));
    EXPECT_EQ(uploaded.status, c.status);
    EXPECT_EQ(uploaded.body_size, 0);
  }
  EXPECT_TRUE(entries(downloads.path()).empty());
}

TEST_F(HttpBridgeTest, UploadSendsFieldsAndTheFileAndNeedsAUrlInTheReply) {
  const std::string content = random_bytes(40 * 1024);
  std::ofstream(files.file("trace"), std::ios::binary) << content;
  AnyJsonValue params(R"({"device": "d1", "size": 7})");
  // A 200 is not enough for an upload: the reply must be a JSON object with a "url" member. An
  // array that holds the word does not count, and such replies turn into status 0 without a body.
  const struct {
    const char* reply;
    int status;
  } cases[] = {{R"({"url": "https://files.example/x", "id": 1})", 200},
               {R"({"id": 1})", 0},
               {R"(["url"])", 0},
               {"not json", 0}};
  for (const auto& c : cases) {
    server.script("/upload", answer(200, c.reply));
    // PUT is asked for here, yet the server is expected to see POST below.
    KSHttp::Response response =
        bridge->upload(server.url("/upload"), "PUT", params.value, files.file("trace"), "sanity", 60000, 0);
    EXPECT_EQ(response.status, c.status) << c.reply;
    EXPECT_EQ(body_text(response), c.status == 200 ? c.reply : "");
  }
  std::vector<https_test_server::Request> requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  const https_test_server::Request& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.fields, (Fields{{"device", "d1"}, {"size", "7"}}));
  // The two fields come first and the file last. Both its part name and its file name are the name
  // passed in, not trace, the name on disk.
  ASSERT_EQ(request.parts.size(), 3u);
  EXPECT_EQ(request.parts[2].name, "sanity");
  EXPECT_EQ(request.parts[2].filename, "sanity");
  EXPECT_EQ(request.parts[2].content, content);
}

// A trace keeps growing while it is uploaded. The client is held on full socket buffers far
// before the end of the file while a line is added, and must still send the declared length.
TEST_F(HttpBridgeTest, AnUploadSendsTheFileAsItStoodWhenTheUploadBegan) {
  const std::string content = random_bytes(32 << 20);  // far more than the socket buffers hold
  std::ofstream(files.file("trace"), std::ios::binary) << content;
  // A bare listener instead of the scripted server, because the test itself has to decide when the
  // bytes are read.
  sync_peer::TcpListener listener;
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/upload";
  std::future<KSHttp::Response> running = std::async(std::launch::async, [&] {
    return bridge->upload(url, "POST", nullptr, files.file("trace"), "sanity", 60000, 0);
  });
  std::unique_ptr<sync_peer::Connection> connection = listener.accept();
  ASSERT_TRUE(connection);
  // Nothing has been read from the connection yet, so the client cannot have sent the whole file
  // when this line is added to it.
  std::ofstream(files.file("trace"), std::ios::binary | std::ios::app) << "a line logged meanwhile\n";

  std::string received;
  // Reads until at least size bytes are there, and gives false if the peer closes or fails first.
  // It may take more than asked, so body bytes can already be in received when the head is
  // complete.
  auto read_until = [&](size_t size) {
    std::vector<unsigned char> buffer(1 << 16);
    while (received.size() < size) {
      long n = connection->read(buffer.data(), buffer.size());
      if (n <= 0) return false;
      received.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
    return true;
  };
  size_t head_end = std::string::npos;
  // Asks for one byte more than it has each time, which returns after any new data and lets the
  // search run again.
  while (head_end == std::string::npos && read_until(received.size() + 1))
    head_end = received.find("\r\n\r\n");
  std::optional<https_test_server::Request> request;
  if (head_end != std::string::npos) request = https_test_server::parse_head(received.substr(0, head_end));
  // The body starts 4 bytes after head_end, past the blank line's \r\n\r\n. Waiting for the
  // declared length proves the client sends all it promised.
  if (request && read_until(head_end + 4 + std::stoul(request->headers["content-length"]))) {
    request->body = received.substr(head_end + 4, std::stoul(request->headers["content-length"]));
    https_test_server::parse_fields(*request);
  }
  const std::string reply = "{\"url\": \"https://files.example/x\"}";
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) +
                             "\r\nConnection: close\r\n\r\n" + reply;
  // Answered even if the request could not be read, so that the upload can end before the checks
  // below.
  connection->write_all(reinterpret_cast<const unsigned char*>(answer.data()), answer.size());
  connection->shutdown();
  running.wait();

  ASSERT_TRUE(request);
  // With null params the file is the sole part.
  ASSERT_EQ(request->parts.size(), 1u);
  EXPECT_EQ(request->parts[0].filename, "sanity");
  EXPECT_TRUE(request->parts[0].content == content);  // not printed: 32 MiB
}

TEST_F(HttpBridgeTest, AnUploadOfAMissingFileSendsNothing) {
  EXPECT_EQ(upload(server.url("/upload"), nullptr, files.file("absent")).status, 0);
  // The file is opened before a connection is made, so a missing one costs the server nothing.
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(HttpBridgeTest, FailuresBelowHttpGiveStatusZeroAndSendNoRequest) {
  // Takes a port the system has just given out and closes the listener at the end of the block,
  // leaving a port where nothing listens.
  uint16_t closed_port;
  {
    sync_peer::TcpListener listener;
    closed_port = listener.port();
  }
  std::ofstream(files.file("report.txt")) << "data";
  const auto& certificates = test_certificates();
  // Each certificate is at fault in a different way, and each must be refused although the fixture
  // trusts the test authority.
  const struct {
    const char* name;
    const kestrun_test::KeyedCertificate* certificate;  // null: nothing listens
  } cases[] = {{"closed port", nullptr},
               {"self-signed", &certificates.self_signed},
               {"wrong host", &certificates.other_host},
               {"unknown authority", &certificates.unknown_authority},
               {"expired", &certificates.expired}};
  for (const auto& c : cases) {
    std::unique_ptr<HttpsTestServer> peer;
    std::string url = "https://localhost:" + std::to_string(closed_port) + "/x";
    if (c.certificate) {
      peer = std::make_unique<HttpsTestServer>(c.certificate->certificate_pem, c.certificate->key_pem);
      url = peer->url("/x");
    }
    EXPECT_EQ(get(url).status, 0) << c.name;
    EXPECT_EQ(get(url, true).status, 0) << c.name;
    EXPECT_EQ(upload(url, nullptr, files.file("report.txt")).status, 0) << c.name;
    if (peer) {
      // One connection for each of the three calls: a refused certificate is not tried again. That
      // no bytes were received shows the fields and the file were held back until the peer had
      // proved itself.
      EXPECT_EQ(peer->connections(), 3u) << c.name;
      EXPECT_EQ(peer->received_bytes(), 0u) << c.name;
    }
  }
  EXPECT_TRUE(entries(downloads.path()).empty());
}

// A progress report that throws ends the download as a failure: the exception does not cross
// libcurl, and the next download goes as usual.
TEST_F(HttpBridgeTest, AProgressReportThatThrowsFailsTheDownload) {
  server.script("/picture", answer(200, random_bytes(64 * 1024)));
  for (bool to_file : {false, true}) {
    KSHttp::Response failed =
        get(server.url("/picture"), to_file, [](int64_t) { throw std::runtime_error("the reader is gone"); });
    EXPECT_EQ(failed.status, 0) << to_file;
  }
  EXPECT_TRUE(entries(downloads.path()).empty());
  // Same bridge, same path: the failure must leave nothing behind that spoils a later transfer.
  EXPECT_EQ(get(server.url("/picture")).status, 200);
}

TEST_F(HttpBridgeTest, ADroppedConnectionGivesStatusZero) {
  Reply drop;
  drop.drop = true;
  server.script("/drop", drop);
  EXPECT_EQ(get(server.url("/drop")).status, 0);
  EXPECT_EQ(get(server.url("/drop"), true).status, 0);
  EXPECT_TRUE(entries(downloads.path()).empty());
  // Each download reached the server once. The dropped reply is reported, not requested again.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(HttpBridgeTest, OnlyHttpAndHttpsUrlsAreFetchedAlsoAfterRedirects) {
  std::ofstream(files.file("secret")) << "local file";
  const std::string file_url = "file://" + files.file("secret");
  // Aimed at the test server's own port, so that an attempt to speak FTP would show up there as a
  // connection.
  const std::string ftp_url = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x";
  server.script("/to-file", answer(302, "", {{"Location", file_url}}));
  server.script("/to-ftp", answer(302, "", {{"Location", ftp_url}}));
  server.script("/to-https", answer(302, "", {{"Location", server.url("/target")}}));
  // From https, not even a redirect to the same server over plain http is followed.
  server.script(
      "/to-http",
      answer(307, "", {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/target"}}));
  server.script("/target", answer(200, "reached"));
  // The first three are refused as given; the next three are fetched over https and refused at the
  // redirect. The last stays within https and shows that redirects as such are followed.
  const struct {
    std::string url;
    int status;
  } cases[] = {{file_url, 0},
               {ftp_url, 0},
               {"gopher://127.0.0.1/x", 0},
               {server.url("/to-file"), 0},
               {server.url("/to-ftp"), 0},
               {server.url("/to-http"), 0},
               {server.url("/to-https"), 200}};
  for (const auto& c : cases) {
    KSHttp::Response response = get(c.url);
    EXPECT_EQ(response.status, c.status) << c.url;
    EXPECT_EQ(body_text(response), c.status == 200 ? "reached" : "") << c.url;
    EXPECT_EQ(get(c.url, true).status, c.status) << c.url;
  }
  // Only the redirect from /to-https was fetched to the end, and no other protocol reached the port.
  EXPECT_EQ(entries(downloads.path()).size(), 1u);
  // Each request has a connection of its own here, so a connection opened for another protocol
  // would bring no request and make the two counts differ.
  EXPECT_EQ(server.connections(), server.requests().size());
  for (const auto& request : server.requests()) EXPECT_EQ(request.method, "GET");
}

// The stop the core calls on its way down, with the hooks it was given: a download held by the
// server ends at once rather than at its time-out, ten minutes away.
TEST_F(HttpBridgeTest, TheHooksStopEndsAStalledDownloadAndRefusesLaterCalls) {
  Reply stall = answer(200, random_bytes(10000));
  // The server sends 1000 of the 10000 bytes and then holds, which leaves a partial file for the
  // stop to deal with.
  stall.hold_after = 1000;
  server.script("/stall", stall);
  HttpBridge::Hooks hooks = HttpBridge::hooks(bridge);
  std::future<KSHttp::Response> running = std::async(std::launch::async, [&] {
    return hooks.download(server.url("/stall"), "GET", nullptr, 600000, 0, nullptr, true);
  });
  // Without this wait the stop could come before the download had begun, and the test would show
  // just a refusal.
  ASSERT_TRUE(server.wait_for_hold());
  hooks.stop();
  // Half a minute is generous for a loaded machine and still far below the 600000 ms time-out, so
  // ending in time can be credited to the stop.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  server.release();
  EXPECT_EQ(running.get().status, 0);
  EXPECT_EQ(get(server.url("/echo")).status, 0);
  // Still the one connection of the stalled download: the call after the stop was refused without
  // reaching the server.
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_TRUE(entries(downloads.path()).empty());
}

TEST_F(HttpBridgeTest, StopEndsADownloadWhoseHostNameLookupStalls) {
  std::future<KSHttp::Response> running = std::async(
      std::launch::async, [&] { return get(std::string("https://") + kStalledHost + "/x", true); });
  // Makes sure the transfer is inside the name lookup, before any connection exists, when the stop
  // arrives.
  ASSERT_TRUE(wait_for_stalled_lookup());
  bridge->stop();
  // The transfer must not wait for the resolver; the lookup is let go only afterwards.
  bool ended = running.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Released before the result is checked, since get() below would hang if the transfer were in
  // fact waiting for the resolver.
  release_stalled_lookups();
  EXPECT_TRUE(ended);
  EXPECT_EQ(running.get().status, 0);
  EXPECT_TRUE(entries(downloads.path()).empty());
}

TEST_F(HttpBridgeTest, ATransferInWhichNothingMovesForTheTimeoutEnds) {
  Reply stall = answer(200, random_bytes(10000));
  stall.hold_after = 1000;
  server.script("/stall", stall);
  std::vector<int64_t> progress;
  auto record = [&progress](int64_t bytes) { progress.push_back(bytes); };
  // The window is one second here. The transfer ends because nothing moves for that long, not
  // because of its total time.
  EXPECT_EQ(get(server.url("/stall"), false, record, 1000).status, 0);
  ASSERT_FALSE(progress.empty());
  // The last report stands at the 1000 bytes that came before the stall, so bytes that never
  // arrived are not counted.
  EXPECT_EQ(progress.back(), 1000);
}

// The core's downloader picks its callback by the status the hook returns: a server error is a
// failure, never a missing resource, and a failure below HTTP is status 0.
TEST_F(HttpBridgeTest, TheDownloaderReachesTheCallbackOfTheRealStatusThroughTheHook) {
  libkestrun::thread_pool::start(2);
  // Gives the downloader the bridge's own hook, so the statuses below pass through the same path
  // the core uses.
  KSHttp::Downloader::initialize(HttpBridge::hooks(bridge).download);
  server.script("/body", answer(200, "full body"));
  server.script("/missing", answer(404, ""));
  server.script("/broken", answer(500, "oops"));
  uint16_t closed_port;
  {
    sync_peer::TcpListener listener;
    closed_port = listener.port();
  }
  // A 404 alone goes to the client error callback. A 500 and a refused connection both count as
  // failure and are told apart by the status, 500 or 0; the 500 also keeps its body.
  const struct {
    std::string url;
    const char* callback;
    int status;
    std::string body;
  } cases[] = {{server.url("/body"), "success", 200, "full body"},
               {server.url("/missing"), "client error", 404, ""},
               {server.url("/broken"), "failure", 500, "oops"},
               {"http://127.0.0.1:" + std::to_string(closed_port) + "/x", "failure", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Shared with the callbacks, which may still be returning from set_value when the test goes on.
    auto reached = std::make_shared<std::promise<std::pair<std::string, KSHttp::Response>>>();
    // All three callbacks fill the same promise, so the name tells which one ran. A second call
    // would throw, as a promise takes one value.
    auto callback = [reached](const char* name) {
      return [reached, name](KSHttp::Response response) { reached->set_value({name, std::move(response)}); };
    };
    std::future<std::pair<std::string, KSHttp::Response>> result = reached->get_future();
    // The callbacks go in the order success, failure, client error.
    auto downloader = std::make_shared<KSHttp::Downloader>(c.url, 60000, 0, callback("success"),
                                                           callback("failure"), callback("client error"));
    downloader->post(jsonette::Json::object{{"id", "m1"}});
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto [name, response] = result.get();
    EXPECT_EQ(name, c.callback);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(body_text(response), c.body);
  }
  // Stopped first, while the bridge still exists, and then the shared download function is cleared
  // so that later tests do not inherit it.
  libkestrun::thread_pool::stop();
  KSHttp::setDownloadFunction(nullptr);
  EXPECT_EQ(server.requests()[0].fields, (Fields{{"id", "m1"}}));
}

// An upload the stop ends fails as stopped, and the log says so, not how libcurl was told.
TEST_F(HttpBridgeTest, AnUploadEndedByTheStopIsLoggedAsStopped) {
  std::ofstream(files.file("report.txt")) << "data";
  Reply held = answer(200, R"({"url": "https://files.example/x"})");
  // Holds before the first body byte: the request has arrived, and the client is waiting for the
  // reply when the stop comes.
  held.hold_after = 0;
  server.script("/held", held);
  AnyJsonValue params(R"({"device_id": "D"})");
  // Starts before the upload thread does, so that none of its lines are missed.
  kui::testing::LogCapture log;
  std::future<KSHttp::Response> running = std::async(std::launch::async, [&] {
    return bridge->upload(server.url("/held"), "POST", params.value, files.file("report.txt"), "report.txt",
                          600000, 0);
  });
  ASSERT_TRUE(server.wait_for_hold());
  bridge->stop();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  server.release();
  EXPECT_EQ(running.get().status, 0);
  // Exactly one error line, giving the stop as the reason. The response prints as (null) because
  // no reply was there to parse.
  EXPECT_EQ(log.messages(kui::LogLevel::kError),
            std::vector<std::string>{"Error: stopped, response: (null)"});
}

// An upload names its URL in the log, never its params (they carry the device secret), and says
// why it failed, with the reply, only when it failed.
TEST_F(HttpBridgeTest, AnUploadLogsItsUrlAndWhyItFailed) {
  std::ofstream(files.file("report.txt")) << "data";
  server.script("/accepted", answer(200, R"({"url": "https://files.example/x"})"));
  server.script("/broken", answer(500, R"({"error": "disk full"})"));
  server.script("/no-url", answer(200, R"({"id": 1})"));
  server.script("/not-json", answer(200, "<html>"));
  uint16_t closed_port;
  {
    sync_peer::TcpListener listener;
    closed_port = listener.port();
  }
  // The secret is a word that occurs nowhere else, so finding it in a log line can only mean that
  // params were printed.
  AnyJsonValue params(R"({"device_id": "D", "device_secret": "SECRET"})");
  // The reply is logged as parsed JSON, not as received: the server's "error": "disk full" loses
  // its space, and "<html>" does not parse and shows as (null). For the closed port the reason is
  // matched loosely, as its wording is not the bridge's own.
  const struct {
    std::string url;
    const char* file;
    const char* error;  // the last error line, as a pattern; null: none
  } cases[] = {
      {server.url("/accepted"), "report.txt", nullptr},
      {server.url("/broken"), "report.txt", R"(Error: HTTP status 500, response: \{"error":"disk full"\})"},
      {server.url("/no-url"), "report.txt",
       R"(Error: the reply is not a JSON object with "url", response: \{"id":1\})"},
      {server.url("/not-json"), "report.txt",
       R"(Error: the reply is not a JSON object with "url", response: \(null\))"},
      {server.url("/accepted"), "absent", R"(Error: the file to upload cannot be read, response: \(null\))"},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/upload", "report.txt",
       R"(Error: .+, response: \(null\))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A fresh capture for each case, which is why the check below can ask for exactly one info
    // line.
    kui::testing::LogCapture log;
    bridge->upload(c.url, "POST", params.value, files.file(c.file), "report.txt", 60000, 0);
    // Expected for the absent file too, so the URL is logged even when nothing can be sent.
    EXPECT_EQ(log.messages(kui::LogLevel::kInfo), std::vector<std::string>{"Uploading to url " + c.url});
    std::vector<std::string> errors = log.messages(kui::LogLevel::kError);
    // The last error line is compared as a whole; others may come before it. An accepted upload
    // must log none at all.
    if (c.error) {
      ASSERT_FALSE(errors.empty());
      EXPECT_TRUE(std::regex_match(errors.back(), std::regex(c.error))) << errors.back();
    } else {
      EXPECT_TRUE(errors.empty());
    }
    // Covers the captured records of all levels, not just the two checked above.
    for (const kui::LogRecord& record : log.records()) {
      EXPECT_EQ(record.message.find("SECRET"), std::string::npos) << record.message;
    }
  }
}

}  // namespace
}  // namespace kestrun_host
