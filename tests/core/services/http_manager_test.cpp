#include "core/services/http_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge/http_bridge.h"
#include "core/foundation/thread_pool.h"
#include "services_fixtures.h"
#include "support/on_loop.h"
#include "support/test_certificates.h"
#include "support/test_trust_anchors.h"
#include "support/wait.h"
#include "tools/https_test_server/https_test_server.h"

namespace libkestrun {
namespace {

using jsonette::Json;
using kestrun_test::run_on;
using kestrun_test::wait_until;

https_test_server::Reply status(int code) {
  https_test_server::Reply reply;
  reply.status = code;
  return reply;
}

// The manager over a LevelDB store, the host's real download hook and the local HTTPS server. The
// hook is wrapped so the test also sees every URL that reached it.
class HttpManagerTest : public ::testing::Test {
 protected:
  HttpManagerTest() : server(certificate().certificate_pem, certificate().key_pem) {
    thread_pool::start(2);
    KSHttp::Downloader::initialize([this](const std::string& url, const std::string& method, json_t* params,
                                          int timeout, int retries, KSHttp::ProgressFunction progress,
                                          bool to_file) {
      std::shared_ptr<kestrun_host::HttpBridge> current;
      {
        std::lock_guard<std::mutex> lock(mutex);
        fetched.push_back(url);
        current = bridge;
      }
      return current->download(url, method, params, timeout, retries, std::move(progress), to_file);
    });
  }
  ~HttpManagerTest() override {
    manager.reset();
    thread_pool::stop();
    KSHttp::setDownloadFunction(nullptr);
  }

  static const kestrun_test::KeyedCertificate& certificate() {
    kestrun_test::trust_test_authority();
    return kestrun_test::test_certificates().localhost;
  }

  void open(HttpManager::RandomSource random = [] { return 0.0; }) {
    manager = std::make_unique<HttpManager>(dir.store(), thread, std::move(random));
  }
  void add(const std::string& email_id, const std::string& url, int32_t bound = 1) {
    run_on(thread, [&] { manager->add_request(email_id, url, bound); });
  }

  // The saved requests, by id.
  Json::object saved() {
    std::optional<Json> queue = JsonKvStore(dir.store()).get_json(HttpManager::kSavedUrlsKey);
    return queue ? (*queue)["requests"].object_items() : Json::object{};
  }
  // The one saved request's bound; 0 unless exactly one is saved.
  int32_t saved_bound() {
    Json::object requests = saved();
    return requests.size() == 1 ? requests.begin()->second["max_delay_time"].int_value() : 0;
  }
  size_t requests_for(const std::string& path) { return server.requests(path).size(); }
  std::vector<std::string> fetched_urls() {
    std::lock_guard<std::mutex> lock(mutex);
    return fetched;
  }
  // Every transfer handed to the pool has reported, and the core thread has handled the reports.
  void settle() {
    thread_pool::stop();
    run_on(thread, [] {});
    thread_pool::start(2);
  }

  // The application quits while transfers run: the manager goes, then the host's hooks end what
  // they still run, whose outcomes no manager sees. The next start has hooks of its own.
  void quit() {
    manager.reset();
    std::shared_ptr<kestrun_host::HttpBridge> ended;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = std::exchange(bridge, std::make_shared<kestrun_host::HttpBridge>(dir.path()));
    }
    ended->stop();
    settle();
  }

  kestrun_test::StoreDir dir;
  brelt::UvThread thread{true};
  https_test_server::HttpsTestServer server;
  std::mutex mutex;
  std::vector<std::string> fetched;  // guarded by mutex
  std::shared_ptr<kestrun_host::HttpBridge> bridge =
      std::make_shared<kestrun_host::HttpBridge>(dir.path());  // guarded by mutex
  std::unique_ptr<HttpManager> manager;
};

TEST(HttpManagerBackoff, BoundsDoubleUpToTheCapAndWaitBelowTheBound) {
  std::vector<int32_t> bounds{1};
  while (bounds.size() < 7) bounds.push_back(HttpManager::backoff(bounds.back(), 0.5).next_bound);
  EXPECT_EQ(bounds, (std::vector<int32_t>{1, 2, 4, 8, 16, 32, 32}));

  struct Case {
    int32_t bound;
    double random;
    int64_t wait_ms;
    int32_t next;
  };
  const std::vector<Case> cases = {
      {1, 0.0, 0, 2},      {1, 0.9999, 999, 2}, {2, 0.5, 1000, 4}, {29, 0.0, 0, 58},
      {30, 0.1, 3000, 30}, {0, 0.7, 0, 2},      {-3, 0.5, 0, 2},
  };
  for (const Case& c : cases) {
    HttpManager::Backoff backoff = HttpManager::backoff(c.bound, c.random);
    EXPECT_EQ(backoff.wait_ms, c.wait_ms) << c.bound << " " << c.random;
    EXPECT_EQ(backoff.next_bound, c.next) << c.bound;
  }
}

TEST_F(HttpManagerTest, TwoServiceErrorsThenSuccessRetryWithGrowingBoundsAndRemoveTheRequest) {
  server.script("/rsvp", status(503));
  std::mt19937_64 engine(39);
  std::vector<HttpManager::Backoff> waits;  // touched on the core thread only
  std::vector<int32_t> bounds;
  open([&] {
    // Called when a failure is to be retried, with the failed request still saved.
    double r = std::generate_canonical<double, 53>(engine);
    bounds.push_back(saved_bound());
    waits.push_back(HttpManager::backoff(bounds.back(), r));
    if (bounds.size() == 2) server.script("/rsvp", status(200));
    return r;
  });
  manager->start();
  add("E1", server.url("/rsvp"));

  ASSERT_TRUE(wait_until([&] { return requests_for("/rsvp") == 3 && saved().empty(); }));
  settle();
  EXPECT_EQ(bounds, (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_LT(waits[0].wait_ms, 1000);
  EXPECT_EQ(waits[0].next_bound, 2);
  EXPECT_LT(waits[1].wait_ms, 2000);
  EXPECT_EQ(waits[1].next_bound, 4);
  EXPECT_EQ(dir.stored(HttpManager::kSavedUrlsKey), R"({"requests":{}})");
}

TEST_F(HttpManagerTest, AFailureBelowHttpIsRetried) {
  std::atomic<int> retries{0};
  open([&] {
    ++retries;
    return 0.0;
  });
  manager->start();
  add("E1", "https://localhost:1/rsvp");  // nothing listens: the hook answers 0
  ASSERT_TRUE(wait_until([&] { return retries >= 2; }));
  manager.reset();
  EXPECT_GE(fetched_urls().size(), 2u);
}

TEST_F(HttpManagerTest, NotFoundIsNotRetriedAndIsIssuedAgainAfterReopening) {
  server.script("/rsvp", status(404));
  std::atomic<int> retries{0};
  open([&] {
    ++retries;
    return 0.0;
  });
  manager->start();
  add("E1", server.url("/rsvp"));
  ASSERT_TRUE(server.wait_for_requests(1));
  settle();
  EXPECT_EQ(retries, 0);
  Json::object before = saved();
  ASSERT_EQ(before.size(), 1u);

  manager.reset();
  dir.reopen();
  open();
  manager->start();
  ASSERT_TRUE(server.wait_for_requests(2));
  settle();
  Json::object after = saved();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after.begin()->first, before.begin()->first);  // re-issued under a new id
  EXPECT_EQ(after.begin()->second["url"], before.begin()->second["url"]);
  EXPECT_EQ(retries, 0);
}

// One URL that always fails costs a bounded effort: a few attempts at each start, then it is
// dropped. Service errors are retried within a start, a missing page waits for the next one.
TEST_F(HttpManagerTest, AnAnswerThatKeepsFailingIsDroppedAfterABoundedNumberOfAttempts) {
  server.script("/busy", status(503));
  server.script("/missing", status(404));
  auto saved_tries = [&](const std::string& url) {
    for (const auto& [id, request] : saved()) {
      if (request["url"] == Json(url)) return request["num_errored_tries"].int_value();
    }
    return -1;  // not saved
  };
  auto reopen = [&] {
    manager.reset();
    dir.reopen();
    open();
    manager->start();
  };
  open();
  manager->start();
  add("E1", server.url("/busy"));
  add("E2", server.url("/missing"));
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    if (start > 1) reopen();
    const int32_t busy_tries = start * HttpManager::kAttemptsPerStart;
    const bool dropped = busy_tries >= HttpManager::kMaxAttempts;
    ASSERT_TRUE(wait_until([&] {
      return requests_for("/busy") == static_cast<size_t>(busy_tries) &&
             requests_for("/missing") == static_cast<size_t>(start) &&
             saved_tries(server.url("/busy")) == (dropped ? -1 : busy_tries) &&
             saved_tries(server.url("/missing")) == start;
    }));
    settle();
    EXPECT_EQ(requests_for("/busy"), static_cast<size_t>(busy_tries)) << "retried past its share";
  }
  // The answer that fails once at every start goes once it has failed as often.
  manager.reset();
  {
    JsonKvStore store(dir.store());
    Json::object queue = store.get_json(HttpManager::kSavedUrlsKey)->object_items();
    Json::object requests = queue["requests"].object_items();
    ASSERT_EQ(requests.size(), 1u);
    Json::object last_try = requests.begin()->second.object_items();
    last_try["num_errored_tries"] = HttpManager::kMaxAttempts - 1;
    requests.begin()->second = last_try;
    queue["requests"] = requests;
    store.set_json(HttpManager::kSavedUrlsKey, queue);
  }
  reopen();
  ASSERT_TRUE(wait_until([&] { return requests_for("/missing") == 4u && saved().empty(); }));
  reopen();
  settle();
  EXPECT_EQ(requests_for("/missing"), 4u);
  EXPECT_EQ(requests_for("/busy"), static_cast<size_t>(HttpManager::kMaxAttempts));
}

// An answer whose server never ends the exchange before the application quits fails no attempt,
// yet each start spends a worker on it: an attempt counts once it starts, so such an answer goes
// as surely as one that fails.
TEST_F(HttpManagerTest, AnAnswerCutShortAtEveryQuitIsStillDroppedAfterItsAttempts) {
  https_test_server::Reply endless;
  endless.body = std::string(100, 'x');
  endless.hold_after = 0;  // the head, then nothing until the server closes
  server.script("/endless", endless);
  open();
  manager->start();
  add("E1", server.url("/endless"));
  ASSERT_TRUE(server.wait_for_hold());
  const int32_t first = HttpManager::kMaxAttempts - 2;
  quit();
  {  // as if it had been cut short at many quits before
    JsonKvStore store(dir.store());
    Json::object queue = store.get_json(HttpManager::kSavedUrlsKey)->object_items();
    Json::object requests = queue["requests"].object_items();
    ASSERT_EQ(requests.size(), 1u);
    Json::object request = requests.begin()->second.object_items();
    request["num_errored_tries"] = first;
    requests.begin()->second = request;
    queue["requests"] = requests;
    store.set_json(HttpManager::kSavedUrlsKey, queue);
  }
  for (int32_t tries = first + 1; tries <= HttpManager::kMaxAttempts; ++tries) {
    SCOPED_TRACE(tries);
    const size_t before = requests_for("/endless");
    open();
    manager->start();
    ASSERT_TRUE(wait_until([&] {
      Json::object requests = saved();
      return requests_for("/endless") == before + 1 && requests.size() == 1 &&
             requests.begin()->second["num_errored_tries"].int_value() == tries;
    }));
    quit();
  }
  const size_t made = requests_for("/endless");
  open();
  manager->start();
  settle();
  EXPECT_TRUE(saved().empty()) << "dropped once its attempts are spent";
  EXPECT_EQ(requests_for("/endless"), made) << "and not issued again";
}

TEST_F(HttpManagerTest, ALaterAnswerForTheSameEmailSupersedesTheEarlierRetry) {
  server.script("/first", status(503));
  server.script("/second", status(503));
  open();
  manager->start();
  run_on(thread, [&] {
    manager->add_request("E1", server.url("/first"), 1);
    manager->add_request("E1", server.url("/second"), 1);
  });
  auto saved_urls = [&] {
    std::vector<std::string> urls;
    for (const auto& [id, request] : saved()) urls.push_back(request["url"].string_value());
    return urls;
  };
  // The earlier request's retry fires, issues nothing and removes it; the later one keeps going.
  ASSERT_TRUE(wait_until([&] {
    return requests_for("/second") >= 3 && saved_urls() == std::vector<std::string>{server.url("/second")};
  }));
  manager.reset();
  EXPECT_EQ(requests_for("/first"), 1u);
}

// An answer that failed for good stays saved for the next start only while it is the e-mail's
// latest: issued again after a newer answer went through, it would undo that one.
TEST_F(HttpManagerTest, AnEarlierAnswerThatFailedForGoodIsNotIssuedAgainAfterALaterOne) {
  server.script("/parked", status(404));
  https_test_server::Reply held = status(404);
  held.body = "gone";
  held.hold_after = 0;
  server.script("/held", held);
  open();
  manager->start();
  add("E1", server.url("/parked"));  // fails before the later answer
  ASSERT_TRUE(server.wait_for_requests(1));
  settle();
  add("E2", server.url("/held"));  // fails after the later answer
  ASSERT_TRUE(server.wait_for_hold());
  add("E1", server.url("/later-1"));
  add("E2", server.url("/later-2"));
  server.release();
  ASSERT_TRUE(wait_until([&] { return saved().empty(); }));

  manager.reset();
  dir.reopen();
  open();
  manager->start();
  settle();
  EXPECT_EQ(requests_for("/parked"), 1u);
  EXPECT_EQ(requests_for("/held"), 1u);
}

TEST_F(HttpManagerTest, RequestsAreSavedWithSixMembersAndHeldUntilStart) {
  open();
  EXPECT_EQ(dir.stored(HttpManager::kSavedUrlsKey), "null");  // an empty store reads as empty

  add("E1", "file:///etc/passwd");
  add("E1", "ftp://localhost/rsvp");
  EXPECT_EQ(dir.stored(HttpManager::kSavedUrlsKey), "null");

  add("E1", server.url("/rsvp"));
  Json::object requests = saved();
  ASSERT_EQ(requests.size(), 1u);
  const auto& [id, request] = *requests.begin();
  EXPECT_EQ(request.object_items().size(), 6u);
  EXPECT_EQ(request, (Json::object{{"email_id", "E1"},
                                   {"id", id},
                                   {"max_delay_time", 1},
                                   {"method", "GET"},
                                   {"num_errored_tries", 0},
                                   {"url", server.url("/rsvp")}}));
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_EQ(manager->get_saved_request(id)->url, server.url("/rsvp"));

  // Nothing reaches the hook before start(); a restored request neither.
  settle();
  EXPECT_TRUE(fetched_urls().empty());
  manager.reset();
  open();
  settle();
  EXPECT_TRUE(fetched_urls().empty());
  manager->start();
  ASSERT_TRUE(server.wait_for_requests(1));
  settle();
  EXPECT_EQ(fetched_urls(), std::vector<std::string>{server.url("/rsvp")});
  EXPECT_TRUE(saved().empty());

  manager->clear_saved_requests();
  EXPECT_EQ(dir.stored(HttpManager::kSavedUrlsKey), R"({"requests":null})");
}

TEST_F(HttpManagerTest, OutcomesAfterTheManagerIsGoneTouchNothing) {
  https_test_server::Reply held = status(503);
  held.body = "busy";
  held.hold_after = 0;
  server.script("/held", held);
  server.script("/retry", status(503));
  std::atomic<int> retries{0};
  open([&] {
    ++retries;
    return 0.99;  // a retry timer pending when the manager goes
  });
  manager->start();
  add("E1", server.url("/retry"));
  add("E2", server.url("/held"));
  ASSERT_TRUE(server.wait_for_hold());
  ASSERT_TRUE(wait_until([&] { return retries >= 1; }));
  manager.reset();
  server.release();
  settle();
  EXPECT_EQ(requests_for("/retry"), 1u);
}

}  // namespace
}  // namespace libkestrun
