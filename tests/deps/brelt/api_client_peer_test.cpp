// The API client and the auto-connecting client over real TLS to the scripted test peer, which
// reads frames and checks signatures with code of its own.
#include "brelt/api_client.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brelt/auto_connect_api_client.h"
#include "brelt/uv_thread.h"
#include "support/peak_resident.h"
#include "support/test_certificates.h"
#include "support/test_trust_anchors.h"
#include "support/wait.h"
#include "tools/sync_peer/scripted_peer.h"
#include "tools/sync_peer/server_stream_writer.h"
#include "tools/sync_peer/tls_transport.h"

namespace brelt {
namespace {

using jsonette::Json;

const bytes kKey = {'s', 'e', 'c', 'r', 'e', 't', '-', 'k', 'e', 'y'};

Json message(const std::string& name) { return Json(Json::object{{"method", name}}); }

Json parse(const std::string& text) {
  std::string err;
  return Json::parse(text, err);
}

// A TLS listener on a port the test chooses (0: any), so that a peer can be stopped and started
// again where its clients expect it.
class TlsListenerOnPort : public sync_peer::Listener {
 public:
  TlsListenerOnPort(const kestrun_test::KeyedCertificate& identity, uint16_t port) {
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    BIO* certificate = BIO_new_mem_buf(identity.certificate_pem.data(), -1);
    BIO* key = BIO_new_mem_buf(identity.key_pem.data(), -1);
    X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    bool identity_ok =
        SSL_CTX_use_certificate(context_, x509) == 1 && SSL_CTX_use_PrivateKey(context_, pkey) == 1;
    X509_free(x509);
    EVP_PKEY_free(pkey);
    BIO_free(certificate);
    BIO_free(key);

    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (identity_ok && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd_, 16) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~TlsListenerOnPort() override {
    ::close(fd_);
    SSL_CTX_free(context_);
  }

  uint16_t port() const override { return port_; }
  std::unique_ptr<sync_peer::Connection> accept() override {
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<sync_peer::TlsConnection>(fd, SSL_new(context_), record_);
  }
  void shutdown() override { ::shutdown(fd_, SHUT_RDWR); }

 private:
  SSL_CTX* context_;
  int fd_;
  uint16_t port_ = 0;
  std::shared_ptr<sync_peer::TlsRecord> record_ = std::make_shared<sync_peer::TlsRecord>();
};

std::unique_ptr<sync_peer::ScriptedPeer> start_peer(const kestrun_test::KeyedCertificate& identity,
                                                    uint16_t port = 0) {
  auto peer =
      std::make_unique<sync_peer::ScriptedPeer>(std::make_unique<TlsListenerOnPort>(identity, port), kKey);
  EXPECT_NE(peer->port(), 0) << "the peer could not listen";
  return peer;
}

ApiClient::Options options(const std::string& host, uint16_t port) {
  ApiClient::Options options;
  options.version = "1.2.3";
  options.device = "macos";
  options.host = host;
  options.port = std::to_string(port);
  options.hmac_key = kKey;
  return options;
}

sync_peer::ServerWrite server_write(std::vector<std::string> frames, std::vector<size_t> split_at,
                                    sync_peer::ServerWrite::Flush flush) {
  sync_peer::ServerWrite write;
  write.frames = std::move(frames);
  write.split_at = std::move(split_at);
  write.flush = flush;
  return write;
}

// The value of a socket option on the loop's TCP handle (the test has one), -1 when unreadable.
int tcp_option(uv_loop_t* loop, int level, int name) {
  struct Query {
    int level, name, value = -1;
  } query{level, name};
  uv_walk(
      loop,
      [](uv_handle_t* handle, void* arg) {
        auto* q = static_cast<Query*>(arg);
        uv_os_fd_t fd;
        if (handle->type != UV_TCP || uv_fileno(handle, &fd) != 0) return;
        socklen_t size = sizeof q->value;
        getsockopt(fd, q->level, q->name, &q->value, &size);
      },
      &query);
  return query.value;
}

// Runs a connection stream on the core thread and records what it reports, in order.
class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kestrun_test::trust_test_authority();
    // The peer's TLS side writes through plain socket calls, which raise SIGPIPE when the client
    // has already gone; as in any networked program, a broken pipe is an error value, not death.
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    thread_.post_sync([&] {
      auto_client_.reset();
      client_.reset();
    });
  }

  void observe(JsonConnection& stream) {
    stream.on_connect = [this] { record("connect"); };
    stream.on_data = [this](Json value) { record("data " + value.dump()); };
    stream.on_end = [this] { record("end"); };
    stream.on_read_error = [this](Error error) { record("read error " + error.to_string()); };
    stream.on_write_error = [this](Error error) { record("write error " + error.to_string()); };
  }
  void make_client(ApiClient::Options options) {
    thread_.post_sync([&] {
      client_ = std::make_unique<ApiClient>(nullptr, thread_.get_loop(), options);
      observe(*client_);
    });
  }
  // A new peer, and a client connected to it whose snapshot request is unanswered: the state in
  // which a frame may be as long as a large reply. Null, with a failure added, when the request
  // was not seen to go.
  std::unique_ptr<sync_peer::ScriptedPeer> peer_awaiting_snapshot() {
    auto peer = start_peer(kestrun_test::test_certificates().localhost);
    auto settings = options("localhost", peer->port());
    settings.large_reply_methods = {"ACCOUNT_SNAPSHOT"};
    make_client(settings);
    thread_.post_sync([&] {
      client_->connect();
      client_->write(Json(Json::object{{"method", "ACCOUNT_SNAPSHOT"}, {"id", "s1"}, {"params", Json::object{}}}));
    });
    if (!wait_for_events(1)) {
      ADD_FAILURE() << "the client did not connect";
      return nullptr;
    }
    return peer;
  }
  void record(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  void clear_events() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  bool wait_for_events(size_t count) {
    return kestrun_test::wait_until([&] { return events().size() >= count; });
  }

  UvThread thread_{true};
  std::unique_ptr<ApiClient> client_;
  std::unique_ptr<AutoConnectApiClient> auto_client_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST_F(PeerTest, HelloGoesFirstThenMessagesAllSignedAfterTheHandshake) {
  auto peer = start_peer(kestrun_test::test_certificates().localhost);
  auto settings = options("localhost", peer->port());
  settings.keepalive = {.idle_s = 7, .interval_s = 3, .probes = 4, .user_timeout_ms = 4500};
  make_client(settings);
  thread_.post_sync([&] {
    client_->connect();
    client_->write(message("first"));
  });
  ASSERT_TRUE(peer->wait_for_frames(2));
  ASSERT_TRUE(wait_for_events(1));
  EXPECT_EQ(events(), std::vector<std::string>{"connect"});
  auto frames = peer->frames();
  ASSERT_EQ(frames.size(), 2u);
  for (const auto& frame : frames) EXPECT_TRUE(frame.hmac_ok) << frame.text;
  Json hello = parse(frames[0].text);
  EXPECT_EQ(hello, Json(Json::object{{"device", "macos"}, {"version", "1.2.3"}}));
  EXPECT_EQ(hello.object_items().size(), 2u);
  EXPECT_EQ(parse(frames[1].text), message("first"));
  EXPECT_EQ(peer->protocol_error(), "");

  // A server that vanishes without a word is noticed.
  thread_.post_sync([&] {
    uv_loop_t* loop = thread_.get_loop();
    EXPECT_EQ(tcp_option(loop, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(tcp_option(loop, IPPROTO_TCP, TCP_KEEPIDLE), 7);
    EXPECT_EQ(tcp_option(loop, IPPROTO_TCP, TCP_KEEPINTVL), 3);
    EXPECT_EQ(tcp_option(loop, IPPROTO_TCP, TCP_KEEPCNT), 4);
    EXPECT_EQ(tcp_option(loop, IPPROTO_TCP, TCP_USER_TIMEOUT), 4500);
  });
}

TEST_F(PeerTest, ServerValuesArriveAndTheEndOfItsStreamEndsTheClient) {
  auto peer = start_peer(kestrun_test::test_certificates().localhost);
  make_client(options("localhost", peer->port()));
  thread_.post_sync([&] { client_->connect(); });
  ASSERT_TRUE(wait_for_events(1));
  using Flush = sync_peer::ServerWrite::Flush;
  ASSERT_TRUE(peer->send(server_write({R"({"type":"a"})"}, {1, 5}, Flush::kSync)));
  ASSERT_TRUE(peer->send(server_write({R"({"type":"b"})", R"({"type":"c"})"}, {}, Flush::kFinish)));
  ASSERT_TRUE(wait_for_events(5));
  EXPECT_EQ(events(), (std::vector<std::string>{"connect", R"(data {"type":"a"})", R"(data {"type":"b"})",
                                                R"(data {"type":"c"})", "end"}));
  // Closing the connection afterwards ends nothing a second time.
  thread_.post_sync([&] { client_->end(); });
  ASSERT_TRUE(peer->wait_for_client_close());
  thread_.post_sync([] {});
  EXPECT_EQ(events().size(), 5u) << testing::PrintToString(events());
}

TEST_F(PeerTest, FailuresBeforeTheHandshakeGiveAnErrorAndNeverConnect) {
  // A port that was just free: nothing listens on it.
  uint16_t closed_port = start_peer(kestrun_test::test_certificates().localhost)->port();
  auto untrusted = start_peer(kestrun_test::test_certificates().unknown_authority);
  auto other_host = start_peer(kestrun_test::test_certificates().other_host);
  struct Case {
    const char* name;
    ApiClient::Options options;
    std::string error_prefix;
  };
  const std::vector<Case> cases = {
      {"refused", options("127.0.0.1", closed_port), "read error NetworkError::ECONNREFUSED"},
      {"lookup fails", options("nonexistent.invalid", 443), "read error DnsError::"},
      {"untrusted chain", options("localhost", untrusted->port()),
       "read error CertError::X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY"},
      {"certificate for another host", options("localhost", other_host->port()),
       "read error CertError::USER_VALIDATION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_events();
    make_client(c.options);
    thread_.post_sync([&] {
      client_->connect();
      client_->write(message("secret"));
    });
    ASSERT_TRUE(wait_for_events(1));
    thread_.post_sync([&] { client_.reset(); });
    auto seen = events();
    EXPECT_EQ(seen[0].rfind(c.error_prefix, 0), 0u) << seen[0];
    for (const auto& event : seen) EXPECT_NE(event, "connect");
  }
  EXPECT_TRUE(untrusted->frames().empty());
  EXPECT_TRUE(other_host->frames().empty());
}

TEST_F(PeerTest, MessageWrittenWhileTheServerIsDownIsDeliveredOnceItIsBack) {
  auto peer = start_peer(kestrun_test::test_certificates().localhost);
  uint16_t port = peer->port();
  thread_.post_sync([&] {
    auto_client_ = std::make_unique<AutoConnectApiClient>(
        thread_.get_loop(),
        std::make_unique<ApiClientFactory>(nullptr, thread_.get_loop(), options("localhost", port)),
        AutoConnectTimings{.ping_ms = 20, .backoff_initial_ms = 5, .backoff_maximum_ms = 40});
    observe(*auto_client_);
    auto_client_->connect_now();
    auto_client_->write(message("before"));
  });
  ASSERT_TRUE(peer->wait_for_frames(2));

  testing::internal::CaptureStdout();  // the back-off lines
  peer.reset();
  ASSERT_TRUE(kestrun_test::wait_until([&] {
    auto seen = events();
    return std::count(seen.begin(), seen.end(), "end") == 1 && seen.back() != "end";
  })) << "the client keeps trying while the server is down";
  thread_.post_sync([&] { auto_client_->write(message("while down")); });

  peer = start_peer(kestrun_test::test_certificates().localhost, port);
  ASSERT_TRUE(peer->wait_for_frames(2));
  // The first ping follows the held message on the new connection.
  ASSERT_TRUE(kestrun_test::wait_until([&] { return peer->frames().size() >= 3; }));
  thread_.post_sync([&] { auto_client_->disconnect(); });
  testing::internal::GetCapturedStdout();

  auto frames = peer->frames();
  EXPECT_EQ(parse(frames[0].text)["device"], Json("macos"));
  EXPECT_EQ(parse(frames[1].text), message("while down"));
  size_t copies = 0;
  for (const auto& frame : frames) {
    EXPECT_TRUE(frame.hmac_ok);
    copies += parse(frame.text) == message("while down");
    if (&frame != &frames[0] && &frame != &frames[1]) {
      EXPECT_EQ(parse(frame.text), message("ping"));
    }
  }
  EXPECT_EQ(copies, 1u);
}

// The server's stream is cut off by the client's own end: that is an end, not a truncation.
TEST_F(PeerTest, EndingTheClientEndsItWithoutAnError) {
  auto peer = start_peer(kestrun_test::test_certificates().localhost);
  make_client(options("localhost", peer->port()));
  thread_.post_sync([&] { client_->connect(); });
  ASSERT_TRUE(wait_for_events(1));
  ASSERT_TRUE(peer->send(server_write({R"({"type":"a"})"}, {}, sync_peer::ServerWrite::Flush::kSync)));
  ASSERT_TRUE(wait_for_events(2));
  thread_.post_sync([&] { client_->end(); });
  ASSERT_TRUE(peer->wait_for_client_close());
  thread_.post_sync([] {});
  EXPECT_EQ(events(), (std::vector<std::string>{"connect", R"(data {"type":"a"})", "end"}));
}

// The server's side of the wire compressed by hand, for bytes the scripted writer will not frame:
// `plain` (frames with their lengths) through one zlib stream, sync-flushed.
bytes compressed(const std::string& plain) {
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  bytes out(deflateBound(&stream, plain.size()) + 64);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

std::string repeated(const std::string& unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

std::string frame(const std::string& payload) {
  uint32_t length = static_cast<uint32_t>(payload.size() + 4);
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(length >> (8 * i));
  return out + payload;
}

// Whatever stage fails, the client reports that one error and ends the connection: nothing after
// it is inflated, split, parsed or delivered, and no end follows.
TEST_F(PeerTest, AnyStageErrorEndsTheConnectionAndStopsTheReadChain) {
  struct Case {
    const char* name;
    std::string plain;  // compressed and sent after the handshake
    std::string error;  // the start of the one error reported
  } cases[] = {
      // A zero length, then a run of zeros that inflates to 32 MiB over a few records.
      {"impossible frame length", frame("{\"a\":1}") + std::string(32u << 20, '\0'),
       "read error NetworkError::FRAME_TOO_SHORT (0)"},
      // About 64 KiB that would inflate to a 64 MiB message: refused once its length is in.
      {"compression bomb", frame("{\"a\":1}") + frame("[" + repeated("0,", 32u << 20) + "0]"),
       "read error NetworkError::FRAME_TOO_LONG (67108871) frame length exceeds 16777216 bytes"},
      {"unparsable frame", frame("{\"a\":1}") + frame("{\"b\"") + frame("{\"c\":3}"),
       "read error JsonError::JSON_DECODE_ERROR (0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_events();
    auto peer = start_peer(kestrun_test::test_certificates().localhost);
    make_client(options("localhost", peer->port()));
    thread_.post_sync([&] { client_->connect(); });
    ASSERT_TRUE(wait_for_events(1));
    // The client may close before it has read everything; the peer's write then fails.
    peer->send_raw(compressed(c.plain));
    ASSERT_TRUE(peer->wait_for_client_close());
    ASSERT_TRUE(wait_for_events(3));
    thread_.post_sync([] {});  // anything still on its way has arrived
    std::vector<std::string> seen = events();
    ASSERT_EQ(seen.size(), 3u) << testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "connect");
    EXPECT_EQ(seen[1], R"(data {"a":1})");
    EXPECT_EQ(seen[2].rfind(c.error, 0), 0u) << seen[2];
    thread_.post_sync([&] { client_.reset(); });
  }
}

// A reply that holds a whole account comes in one frame as large as the account. A frame above the
// usual bound is taken only while a request of a method named for such replies is unanswered; the
// reply that answers it brings the bound back.
TEST_F(PeerTest, AFrameAboveTheBoundIsTakenOnlyWhileALargeReplyIsAwaited) {
  const std::string docs = repeated("x", 20u << 20);
  auto request = [](const char* method, const char* id) {
    return Json(Json::object{{"method", method}, {"id", id}, {"params", Json::object{}}});
  };
  auto reply = [&](const char* method, const char* id) {
    return frame(std::string(R"({"type":")") + method + R"(","id":")" + id + R"(","result":")" + docs + "\"}");
  };
  const std::string small = frame(R"({"type":"a"})");
  struct Case {
    const char* name;
    std::vector<Json> requests;  // written before the server's bytes
    std::string plain;
    size_t large_delivered;  // large replies delivered between the small frame and the refusal
  } cases[] = {
      {"nothing asked", {}, small + reply("ACCOUNT_SNAPSHOT", "s1"), 0},
      {"another method asked", {request("SEARCH", "s1")}, small + reply("SEARCH", "s1"), 0},
      {"the reply comes once", {request("ACCOUNT_SNAPSHOT", "s1")},
       small + reply("ACCOUNT_SNAPSHOT", "s1") + reply("ACCOUNT_SNAPSHOT", "s1"), 1},
      {"two asked in one array",
       {Json(Json::array{request("ACCOUNT_SNAPSHOT", "s1"), request("BACKGROUND_ACCOUNT_SNAPSHOT", "s2")})},
       small + reply("BACKGROUND_ACCOUNT_SNAPSHOT", "s2") + reply("ACCOUNT_SNAPSHOT", "s1") +
           reply("ACCOUNT_SNAPSHOT", "s3"),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_events();
    auto peer = start_peer(kestrun_test::test_certificates().localhost);
    auto settings = options("localhost", peer->port());
    settings.large_reply_methods = {"ACCOUNT_SNAPSHOT", "BACKGROUND_ACCOUNT_SNAPSHOT"};
    make_client(settings);
    thread_.post_sync([&] {
      client_->connect();
      for (const Json& r : c.requests) client_->write(Json(r));
    });
    ASSERT_TRUE(wait_for_events(1));
    peer->send_raw(compressed(c.plain));
    // Each large reply is 20 MiB to inflate and parse, which takes a sanitizer build on a busy
    // machine far longer than the peer's usual wait.
    ASSERT_TRUE(peer->wait_for_client_close(180000));
    ASSERT_TRUE(wait_for_events(3 + c.large_delivered));
    thread_.post_sync([] {});
    std::vector<std::string> seen = events();
    ASSERT_EQ(seen.size(), 3 + c.large_delivered);
    EXPECT_EQ(seen[0], "connect");
    EXPECT_EQ(seen[1], R"(data {"type":"a"})");
    for (size_t i = 0; i < c.large_delivered; ++i) {
      EXPECT_EQ(seen[2 + i].rfind(R"(data {"id":)", 0), 0u) << seen[2 + i].substr(0, 80);
      EXPECT_GT(seen[2 + i].size(), docs.size());
    }
    EXPECT_EQ(seen.back().rfind("read error NetworkError::FRAME_TOO_LONG", 0), 0u) << seen.back().substr(0, 200);
    thread_.post_sync([&] { client_.reset(); });
  }
}

// `open`, then `unit` repeated, then `close`, padded with spaces before `close` to exactly `size`
// bytes: the payload of a frame of a chosen length.
std::string payload_of_size(const std::string& open, const std::string& unit, const std::string& close,
                            size_t size) {
  const size_t units = (size - open.size() - close.size()) / unit.size();
  std::string out = open + repeated(unit, units);
  out.resize(size - close.size(), ' ');
  return out + close;
}

// A document notification of about 1.9 KB, as the server pushes them; `n` tells them apart.
std::string flood_document(size_t n) {
  return R"({"method":"DOCUMENT","params":{"doc":{"_id":"flood-)" + std::to_string(n) +
         R"(","acct_id":"acct-flood","n":)" + std::to_string(n) + R"(,"subject":"Flood","snippet":")" +
         repeated("All work and no play. ", 84) + R"("},"doc_type":"item"},"type":"NOTIFICATION"})";
}

// A server pushes documents far faster than the core thread takes them: 400,000 of about 1.9 KB
// (760 MB of text, 4.6 MB compressed), each handed to the core thread's queue as the server
// client hands on its messages, where a consumer keeps the first 5,000 and counts the rest. The
// client reads no further ahead than the core thread has taken, so the process stays small, and
// every document arrives, in order.
TEST_F(PeerTest, AFloodOfDocumentsIsReadNoFasterThanTheCoreThreadTakesIt) {
  // Under a sanitizer, which bounds no resident size here and runs ten to thirty times slower, a
  // tenth of the flood checks the order and the hand-off.
  constexpr size_t kDocuments = kestrun_test::kResidentSizeIsMeaningful ? 400000 : 40000;
  constexpr size_t kPerWrite = 1000;
  auto peer = start_peer(kestrun_test::test_certificates().localhost);
  make_client(options("localhost", peer->port()));
  std::atomic<size_t> taken{0};
  size_t out_of_order = 0;        // core thread
  std::deque<Json> held;          // core thread
  thread_.post_sync([&] {
    client_->on_data = [&](Json value) {
      thread_.post([&, value = std::move(value)] {
        const size_t n = taken.load();
        if (value["params"]["doc"]["n"].int64_value() != static_cast<int64_t>(n)) ++out_of_order;
        if (held.size() < 5000) held.push_back(value);
        taken.store(n + 1);
      });
    };
    client_->connect();
  });
  ASSERT_TRUE(wait_for_events(1));

  // One zlib stream, compressed whole before any of it is sent, so that the client has as much to
  // read at once as the socket will hold.
  bytes sent;
  z_stream stream{};
  ASSERT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
  for (size_t first = 0; first < kDocuments; first += kPerWrite) {
    std::string plain;
    for (size_t n = first; n < first + kPerWrite; ++n) plain += frame(flood_document(n));
    const size_t before = sent.size();
    sent.resize(before + deflateBound(&stream, plain.size()) + 64);
    stream.next_in = reinterpret_cast<Bytef*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = sent.data() + before;
    stream.avail_out = static_cast<uInt>(sent.size() - before);
    ASSERT_EQ(deflate(&stream, first + kPerWrite < kDocuments ? Z_NO_FLUSH : Z_SYNC_FLUSH), Z_OK);
    sent.resize(sent.size() - stream.avail_out);
  }
  deflateEnd(&stream);
  kestrun_test::reset_peak_resident();
  ASSERT_TRUE(peer->send_raw(sent));
  ASSERT_TRUE(kestrun_test::wait_until([&] { return taken.load() == kDocuments; }, std::chrono::minutes(4)))
      << "took " << taken.load() << " of " << kDocuments << " documents";
  thread_.post_sync([&] {
    EXPECT_EQ(out_of_order, 0u);
    EXPECT_EQ(held.size(), 5000u);
    held.clear();
  });
  if (kestrun_test::kResidentSizeIsMeaningful) {
    EXPECT_LT(kestrun_test::peak_resident_bytes(), size_t{256} << 20);
  }
  EXPECT_EQ(events(), std::vector<std::string>{"connect"});
}

// The client ends the connection on the first value of a stream it is still reading, in turns:
// the rest, whether in the turn under way or held for the next, is cut off with the end, and
// none of it is handed on after it.
TEST_F(PeerTest, NothingIsHandedOnAfterTheClientsOwnEnd) {
  auto peer = start_peer(kestrun_test::test_certificates().localhost);
  make_client(options("localhost", peer->port()));
  thread_.post_sync([&] {
    client_->on_data = [this](Json) {
      record("data");
      if (!client_->ended) client_->end();
    };
    client_->connect();
  });
  ASSERT_TRUE(wait_for_events(1));
  std::string plain;
  for (size_t n = 0; n < 2000; ++n) plain += frame(flood_document(n));
  // The client may close before all of it is written.
  peer->send_raw(compressed(plain));
  ASSERT_TRUE(peer->wait_for_client_close());
  // A turn held for the loop's next pass runs before the posted task.
  thread_.post_sync([] {});
  EXPECT_EQ(events(), (std::vector<std::string>{"connect", "data", "end"}));
}

// Frames just within the ordinary bound whose parsed value would be large or deep, each on a
// connection where a request whose reply holds a whole account is unanswered, so that a frame may
// be far longer: such a frame is still held to the ordinary bounds. Each is refused with an error
// and a log line naming why, without taking much memory; nothing before it is lost.
TEST_F(PeerTest, AnOrdinaryFrameIsHeldToTheOrdinaryBoundsWhileALargeReplyIsAwaited) {
  constexpr size_t kPayload = kDefaultMaxFrameLength - 1 - 4;
  struct Case {
    const char* name;
    std::string payload;
    std::string error;  // the start of the error reported, and of the log line's reason
  } cases[] = {
      {"zeros", payload_of_size("[", "0,", "0]", kPayload), "JsonError::JSON_DECODE_ERROR"},
      {"small objects", payload_of_size("[", R"({"a":{},"b":[]},)", R"({"a":{},"b":[]}])", kPayload),
       "JsonError::JSON_DECODE_ERROR"},
      {"nesting", payload_of_size("", "[", "", kPayload), "JsonError::JSON_DECODE_ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.payload.size(), kPayload);
    clear_events();
    auto peer = peer_awaiting_snapshot();
    ASSERT_TRUE(peer);
    const bytes sent = compressed(frame(R"({"type":"a"})") + frame(c.payload));
    kestrun_test::reset_peak_resident();
    testing::internal::CaptureStderr();
    peer->send_raw(sent);
    ASSERT_TRUE(peer->wait_for_client_close(60000));
    ASSERT_TRUE(wait_for_events(3));
    thread_.post_sync([] {});
    const std::string logged = testing::internal::GetCapturedStderr();
    const size_t peak = kestrun_test::peak_resident_bytes();
    std::vector<std::string> seen = events();
    ASSERT_EQ(seen.size(), 3u) << testing::PrintToString(seen);
    EXPECT_EQ(seen[1], R"(data {"type":"a"})");
    EXPECT_EQ(seen[2].rfind("read error " + c.error, 0), 0u) << seen[2].substr(0, 200);
    EXPECT_NE(logged.find(c.error), std::string::npos) << logged;
    if (kestrun_test::kResidentSizeIsMeaningful) {
      EXPECT_LT(peak, size_t{256} << 20);
    }
    thread_.post_sync([&] { client_.reset(); });
  }
}

// While a snapshot reply is awaited, a frame of 1 GiB of zeros (1 MB compressed) comes: it may be
// that long, but what it costs grows only with what has arrived, and it is refused with a log line
// once its text shows that its value would pass the parse bound, long before the rest is inflated.
TEST_F(PeerTest, ALargeFrameWhileASnapshotIsAwaitedCostsOnlyWhatHasArrived) {
  // Under a sanitizer, which bounds no resident size here and inflates and scans the quarter of a
  // GiB before the refusal in minutes, a frame of 64 MiB, still four times the ordinary bound and
  // with a parse bound of its own, checks the early refusal and its log line.
  constexpr uint32_t kLength = kestrun_test::kResidentSizeIsMeaningful ? kLargeReplyMaxFrameLength : 64u << 20;
  const bytes sent =
      sync_peer::ServerStreamWriter().repeated_frame(kLength, "[", "0,", sync_peer::ServerStreamWriter::Flush::kSync);
  auto peer = peer_awaiting_snapshot();
  ASSERT_TRUE(peer);
  kestrun_test::reset_peak_resident();
  testing::internal::CaptureStderr();
  peer->send_raw(sent);
  ASSERT_TRUE(peer->wait_for_client_close(120000));
  ASSERT_TRUE(wait_for_events(2));
  thread_.post_sync([] {});
  const std::string logged = testing::internal::GetCapturedStderr();
  const size_t peak = kestrun_test::peak_resident_bytes();
  std::vector<std::string> seen = events();
  ASSERT_EQ(seen.size(), 2u) << testing::PrintToString(seen);
  EXPECT_EQ(seen[1].rfind("read error JsonError::JSON_DECODE_ERROR", 0), 0u) << seen[1];
  const size_t reason = logged.find("parsed value larger than");
  ASSERT_NE(reason, std::string::npos) << logged;
  // Refused where the text showed it, about a quarter of the way in, not at the frame's end.
  const size_t offset = logged.find(" at offset ", reason);
  ASSERT_NE(offset, std::string::npos) << logged;
  EXPECT_LT(std::stoull(logged.substr(offset + 11)), kLength / 2) << logged;
  if (kestrun_test::kResidentSizeIsMeaningful) {
    // A quarter of the frame had arrived when it was refused; the whole would be 1 GiB.
    EXPECT_LT(peak, size_t{512} << 20);
  }
}

// A host name the resolver refuses outright fails inside connect(). The bare client reports it once
// and starts nothing more: no handshake, whose deadline would report a second failure much later.
TEST(ApiClientTest, LookupThatCannotStartFailsOnceAndLeavesNothingRunning) {
  uv_loop_t loop;
  uv_loop_init(&loop);
  auto client = std::make_unique<ApiClient>(nullptr, &loop, options("\xff", 443));
  std::vector<std::string> errors;
  client->on_read_error = [&](Error error) { errors.push_back("read " + error.to_string()); };
  client->on_write_error = [&](Error error) { errors.push_back("write " + error.to_string()); };
  client->connect();
  client->write(message("after"));
  uv_run(&loop, UV_RUN_NOWAIT);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("write DnsError::", 0), 0u) << errors[0];
  // The message written to the failed connection is reported, not dropped in silence.
  EXPECT_EQ(errors[1].rfind("write NetworkError::NOT_SENT", 0), 0u) << errors[1];
  EXPECT_FALSE(uv_loop_alive(&loop)) << "something still waits on the loop";
  client.reset();
  uv_run(&loop, UV_RUN_DEFAULT);
  EXPECT_EQ(uv_loop_close(&loop), 0);
}

// A host name the resolver refuses outright fails inside connect(); the client that owns the
// connection gives it up there and then, and nothing more is attempted on it.
TEST_F(PeerTest, LookupThatCannotStartEndsTheConnectionQuietly) {
  testing::internal::CaptureStdout();
  thread_.post_sync([&] {
    auto_client_ = std::make_unique<AutoConnectApiClient>(
        thread_.get_loop(),
        std::make_unique<ApiClientFactory>(nullptr, thread_.get_loop(), options("\xff", 443)));
    observe(*auto_client_);
    auto_client_->connect_now();
    auto_client_->disconnect();
  });
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("usage error"), std::string::npos) << out;
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].rfind("write error DnsError::", 0), 0u) << events()[0];
}

}  // namespace
}  // namespace brelt
