// The auto-connecting client's state logic, over connections the test drives by hand. The real
// connection chain is exercised against the test peer in api_client_peer_test.cpp.
#include "brelt/auto_connect_api_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace brelt {
namespace {

using namespace std::chrono_literals;
using jsonette::Json;

Json method_message(const std::string& name) { return Json(Json::object{{"method", name}}); }
// Compared whole against what the client writes on its own when the ping timer fires, so it has to
// match that message exactly.
const Json kPing = method_message("ping");

// What the client did to one connection; outlives the connection, which the client destroys.
struct Trace {
  int connects = 0;
  std::vector<Json> written;
  bool ended = false;
  // Cleared by the destructor of HandDriven, which lets live() tell whether the raw pointer kept
  // in Made still refers to an object.
  bool alive = true;
};

// A connection the test drives: it reports what the client asks for and raises the events the
// test calls. Like the real chain, ending it reports its end at once.
class HandDriven : public JsonConnection {
 public:
  explicit HandDriven(std::shared_ptr<Trace> trace) : trace_(std::move(trace)) {}
  ~HandDriven() override { trace_->alive = false; }

  void connect() override { ++trace_->connects; }
  void up() { on_connect(); }
  void receive(Json value) { _notify_data(std::move(value)); }
  void finish() { _notify_end(); }
  void fail_read() { _notify_read_error(Error(ErrorCode::NetworkError, -111, "ECONNREFUSED")); }
  void fail_write() { _notify_write_error(Error(ErrorCode::TlsError, 1, "SSL_ERROR_SSL")); }
  // Raises the same event as fail_write() but with the not-sent tag. The client passes this one on
  // even from a connection it has retired, while it ignores the other.
  void lose_writes() { _notify_write_error(Error(ErrorCode::NetworkError, 40, kNotSentTag)); }

  // Set to false to hold the client in the Ending state: _end() then just records the request, and
  // the test delivers the end later with finish().
  bool reports_end_at_once = true;

 protected:
  void _write(Json&& value) override { trace_->written.push_back(std::move(value)); }
  void _end() override {
    trace_->ended = true;
    if (reports_end_at_once) _notify_end();
  }

 private:
  std::shared_ptr<Trace> trace_;
};

// Hands ownership of every new connection to the client and keeps a raw pointer and the shared
// trace for the test. The index in the list is therefore the number of the connection attempt,
// starting at 0.
class HandDrivenFactory : public JsonConnectionFactory {
 public:
  struct Made {
    HandDriven* connection;
    std::shared_ptr<Trace> trace;
  };
  explicit HandDrivenFactory(std::vector<Made>* made) : made_(made) {}
  std::unique_ptr<JsonConnection> create() override {
    auto trace = std::make_shared<Trace>();
    auto connection = std::make_unique<HandDriven>(trace);
    made_->push_back({connection.get(), trace});
    return connection;
  }

 private:
  // Borrowed from the fixture, so the list has to outlive the factory and the client that owns it.
  std::vector<Made>* made_;
};

// The client on a loop of the test's own thread; the loop runs only when the test says so.
class AutoConnectTest : public ::testing::Test {
 public:
  void SetUp() override { uv_loop_init(&loop_); }
  void TearDown() override {
    // The client goes first, because libuv finishes closing a handle only while the loop runs. The
    // run that follows completes those closes, and uv_loop_close() then returns nonzero if any
    // handle is still open.
    client_.reset();
    uv_run(&loop_, UV_RUN_DEFAULT);
    EXPECT_EQ(uv_loop_close(&loop_), 0) << "a handle was left open";
  }

  // Builds a client whose events are appended to events_ as short strings, so one comparison
  // checks both which events were raised and their order. Neither made_ nor events_ is cleared
  // here; tests that build several clients clear what they check.
  void make(AutoConnectTimings timings = {}, size_t max_held = AutoConnectApiClient::kDefaultMaxHeldBytes) {
    client_ = std::make_unique<AutoConnectApiClient>(&loop_, std::make_unique<HandDrivenFactory>(&made_),
                                                     std::move(timings), max_held);
    client_->on_connect = [this] { events_.push_back("connect"); };
    client_->on_data = [this](Json value) { events_.push_back("data " + value.dump()); };
    client_->on_end = [this] { events_.push_back("end"); };
    client_->on_read_error = [this](Error error) { events_.push_back("read error " + error.tag); };
    client_->on_write_error = [this](Error error) { events_.push_back("write error " + error.tag); };
  }

  // Runs the loop until `done` holds, failing after a generous deadline.
  template <class Pred>
  bool run_until(Pred done) {
    // The predicate is tested before the deadline, so a condition that already holds returns true
    // without running the loop. The passes do not block, which keeps the deadline effective even
    // when no event ever arrives.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      uv_run(&loop_, UV_RUN_NOWAIT);
    }
    return true;
  }

  // Tests also call this on a connection that has just ended or failed. That works because the
  // client must keep a retired connection alive at least until the loop runs again; destroying it
  // inside its own callback would fail this check.
  HandDriven& live(size_t i) {
    EXPECT_TRUE(made_.at(i).trace->alive);
    return *made_.at(i).connection;
  }
  Trace& trace(size_t i) { return *made_.at(i).trace; }

  // Runs a back-off attempt and the reconnect it schedules, with the output it prints.
  void reconnect() {
    // Taken before the loop runs, so call this after the failure or end but before any other loop
    // pass. A reconnect that had already happened would be counted here, and the wait would be for
    // yet another one.
    size_t before = made_.size();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run_until([&] { return made_.size() == before + 1; }));
    testing::internal::GetCapturedStdout();
  }

  uv_loop_t loop_;
  std::vector<HandDrivenFactory::Made> made_;
  std::vector<std::string> events_;
  // Declared last and so destroyed first: its factory points at made_, its handlers append to
  // events_, and its handles belong to loop_.
  std::unique_ptr<AutoConnectApiClient> client_;
};

TEST_F(AutoConnectTest, FirstWriteConnectsAndIsSentOnceConnectedAheadOfTheOwnersWrites) {
  make();
  EXPECT_EQ(client_->state(), AutoConnectApiClient::State::Disconnected);
  EXPECT_TRUE(made_.empty());

  client_->write(method_message("first"));
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(trace(0).connects, 1);
  EXPECT_TRUE(client_->is_connecting());
  EXPECT_TRUE(trace(0).written.empty()) << "nothing goes to a connection that is not up";

  // Replaces the recording handler before the connection comes up. The order expected below shows
  // that held messages are sent before the owner hears of the connection, so a write made in the
  // handler cannot overtake them.
  client_->on_connect = [this] { client_->write(method_message("from on_connect")); };
  live(0).up();
  EXPECT_TRUE(client_->is_connected());
  EXPECT_EQ(trace(0).written,
            (std::vector<Json>{method_message("first"), method_message("from on_connect")}));

  live(0).receive(method_message("reply"));
  client_->write(method_message("later"));
  EXPECT_EQ(trace(0).written.back(), method_message("later"));
  EXPECT_EQ(made_.size(), 1u);
}

// Whatever the state at the time of the write, the value reaches the next established connection
// exactly once and never a connection that is ending or has failed.
TEST_F(AutoConnectTest, WritesWaitForAnEstablishedConnection) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this pointer type. They reach the fixture through the
    // reference, which is why its members are public.
    void (*before)(AutoConnectTest&);
  };
  const std::vector<Case> cases = {
      {"connecting", [](AutoConnectTest&) {}},
      {"connecting, then refused",
       [](AutoConnectTest& t) {
         t.live(0).fail_read();
         t.reconnect();
       }},
      {"connected, then the server ends it",
       [](AutoConnectTest& t) {
         t.live(0).up();
         t.live(0).finish();
         t.reconnect();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    made_.clear();
    make({.backoff_initial_ms = 1});
    client_->connect_now();
    c.before(*this);
    client_->write(method_message("held"));
    // Index 0 when the first attempt is still connecting, and 1 in the cases that went through
    // reconnect().
    size_t last = made_.size() - 1;
    live(last).up();
    size_t sent = 0;
    for (auto& m : made_) {
      // Counts over every connection made, including destroyed ones, whose traces survive. A copy
      // sent to the old connection as well as the new one would give 2.
      for (auto& v : m.trace->written) sent += v == method_message("held");
    }
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(trace(last).written, std::vector<Json>{method_message("held")});
    client_.reset();
    uv_run(&loop_, UV_RUN_DEFAULT);
  }
}

TEST_F(AutoConnectTest, HeldMessagesAreBoundedAndAWriteBeyondIsRefusedWithAnError) {
  // {"method":"held"} is 17 bytes of text: two fit in 40, a third does not.
  make({}, 40);
  client_->connect_now();
  client_->write(method_message("held"));
  client_->write(method_message("held"));
  // Two messages hold 34 bytes, and a third would make 51, above the limit of 40. The refusal is
  // reported during the call, and the two already held are kept.
  client_->write(method_message("over"));
  EXPECT_EQ(events_, std::vector<std::string>{"write error SEND_QUEUE_FULL"});
  live(0).up();
  EXPECT_EQ(trace(0).written, (std::vector<Json>{method_message("held"), method_message("held")}));
  // Sent messages no longer count, and a connected client holds nothing.
  client_->write(method_message("sent"));
  client_->write(method_message("sent"));
  client_->write(method_message("sent"));
  // Two held and three direct writes make five. The direct ones alone come to 51 bytes, so they
  // would have hit the limit of 40 had they been counted against it.
  EXPECT_EQ(trace(0).written.size(), 5u);
  EXPECT_EQ(events_, (std::vector<std::string>{"write error SEND_QUEUE_FULL", "connect"}));
}

// Writes a connection lost are reported even when it was already replaced.
TEST_F(AutoConnectTest, WritesLostByARetiredConnectionAreStillReported) {
  make();
  client_->connect_now();
  live(0).up();
  live(0).finish();
  // No loop pass has run since the end, so the retired connection still exists and can report.
  live(0).lose_writes();
  live(0).fail_write();  // other failures of a retired connection are ignored
  EXPECT_EQ(events_, (std::vector<std::string>{"connect", "end", "write error NOT_SENT"}));
}

TEST_F(AutoConnectTest, WriteWhileBackingOffWaitsForTheReconnect) {
  make({.backoff_initial_ms = 1});
  client_->connect_now();
  live(0).up();
  // Takes an established client into backing off. The next write must then be held, although the
  // failed connection object is still there.
  live(0).fail_write();
  client_->write(method_message("held"));
  EXPECT_TRUE(trace(0).written.empty());
  reconnect();
  live(1).up();
  EXPECT_EQ(trace(1).written, std::vector<Json>{method_message("held")});
}

TEST_F(AutoConnectTest, WriteWhileEndingWaitsAndWakesTheClient) {
  make({.backoff_initial_ms = 1});
  client_->connect_now();
  live(0).up();
  live(0).reports_end_at_once = false;
  client_->disconnect();
  ASSERT_EQ(client_->state(), AutoConnectApiClient::State::Ending);
  // Besides being held, this write cancels the sleep that disconnect() asked for. Without that,
  // the end would leave the client asleep and reconnect() would time out.
  client_->write(method_message("held"));
  live(0).finish();
  reconnect();
  live(1).up();
  EXPECT_TRUE(trace(0).written.empty());
  EXPECT_EQ(trace(1).written, std::vector<Json>{method_message("held")});
  EXPECT_EQ(events_, (std::vector<std::string>{"connect", "end", "connect"}));
}

TEST_F(AutoConnectTest, FailureIsReportedAfterTheEndAndTheConnectionIsEndedAndIgnored) {
  struct Case {
    const char* name;
    // Decides whether the connection comes up before it fails. The owner is told of an end only if
    // it was told of a connect, so the refused case expects the error alone.
    bool established;
    void (*fail)(HandDriven&);
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"refused while connecting", false, [](HandDriven& c) { c.fail_read(); }, {"read error ECONNREFUSED"}},
      {"read error while connected",
       true,
       [](HandDriven& c) { c.fail_read(); },
       {"connect", "end", "read error ECONNREFUSED"}},
      {"write error while connected",
       true,
       [](HandDriven& c) { c.fail_write(); },
       {"connect", "end", "write error SSL_ERROR_SSL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    made_.clear();
    events_.clear();
    make();
    client_->connect_now();
    if (c.established) live(0).up();
    // Bound before the failure and used after it, so the loop must not run until the last use
    // below.
    HandDriven& failed = live(0);
    c.fail(failed);
    EXPECT_EQ(events_, c.events);
    EXPECT_EQ(client_->state(), AutoConnectApiClient::State::Disconnected);
    // HandDriven answers this by reporting its end at once, yet the events above hold no second
    // "end": the client has stopped listening by then.
    EXPECT_TRUE(trace(0).ended) << "a failed connection is closed at once";
    // Whatever the failed connection still reports goes nowhere.
    failed.receive(method_message("late"));
    failed.finish();
    failed.fail_read();
    EXPECT_EQ(events_, c.events);
    client_.reset();
    uv_run(&loop_, UV_RUN_DEFAULT);
  }
}

TEST_F(AutoConnectTest, FailuresReconnectWithTheBackOff) {
  // The clock stands still for the whole test, so the second failure comes zero time after the
  // first and the printed wait does not depend on the speed of the machine.
  auto now = std::chrono::steady_clock::time_point(1h);
  make({.clock = [&now] { return now; }});
  client_->connect_now();
  live(0).fail_read();
  ASSERT_TRUE(run_until([&] { return made_.size() == 2; })) << "the first reconnect is immediate";
  EXPECT_TRUE(client_->is_connecting());
  testing::internal::CaptureStdout();
  live(1).fail_read();
  // Had this been handled, a second back-off line would appear in the output, which is compared
  // exactly.
  live(1).fail_read();  // ignored: the connection is already retired
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "reconnect is too soon, backing off 125 ms\n\n");
  EXPECT_EQ(made_.size(), 2u);
  client_->connect_now();  // cancels the wait and connects at once
  EXPECT_EQ(made_.size(), 3u);
  EXPECT_TRUE(client_->is_connecting());
}

TEST_F(AutoConnectTest, DisconnectWhileConnectingEndsOnceConnectedAndStaysAsleep) {
  make({.backoff_initial_ms = 1});
  client_->connect_now();
  // Does not abort the attempt. The connection is allowed to come up, and the owner sees a connect
  // followed by an end.
  client_->disconnect();
  EXPECT_TRUE(client_->is_connecting());
  live(0).up();
  EXPECT_EQ(events_, (std::vector<std::string>{"connect", "end"}));
  EXPECT_TRUE(trace(0).ended);
  EXPECT_EQ(client_->state(), AutoConnectApiClient::State::Disconnected);
  uv_run(&loop_, UV_RUN_NOWAIT);
  EXPECT_EQ(made_.size(), 1u) << "a sleeping client does not reconnect";
}

TEST_F(AutoConnectTest, ConnectOnASleepingClientEndsRightAfterConnecting) {
  make();
  // Unlike connect_now(), this opens a connection without waking the client, so the connection is
  // ended as soon as it is up.
  client_->connect();
  client_->connect();  // already connecting: nothing
  ASSERT_EQ(made_.size(), 1u);
  live(0).up();
  EXPECT_EQ(events_, (std::vector<std::string>{"connect", "end"}));
  EXPECT_TRUE(trace(0).ended);
}

TEST_F(AutoConnectTest, DisconnectWhileConnectingSendsHeldMessagesBeforeTheEnd) {
  make();
  client_->write(method_message("held"));
  client_->disconnect();
  live(0).up();
  EXPECT_EQ(trace(0).written, std::vector<Json>{method_message("held")});
  EXPECT_TRUE(trace(0).ended);
}

TEST_F(AutoConnectTest, DisconnectWhileBackingOffKeepsHeldMessagesForTheNextWake) {
  make({.backoff_initial_ms = 1});
  client_->write(method_message("held"));
  live(0).fail_read();
  client_->disconnect();
  // Returns when no active handle is left, so a reconnect timer still pending would have fired and
  // made a second connection.
  uv_run(&loop_, UV_RUN_DEFAULT);
  ASSERT_EQ(made_.size(), 1u) << "asleep: no reconnect";
  client_->connect_now();
  live(1).up();
  EXPECT_EQ(trace(1).written, std::vector<Json>{method_message("held")});
}

TEST_F(AutoConnectTest, DroppedHeldMessagesNeverLeave) {
  // Held while connecting, and held across a sleep while backing off.
  make({.backoff_initial_ms = 1});
  client_->write(method_message("connecting"));
  client_->disconnect();
  client_->drop_held();
  live(0).up();
  EXPECT_TRUE(trace(0).written.empty());
  uv_run(&loop_, UV_RUN_DEFAULT);

  // The client is asleep with nothing held, so this write wakes it and makes connection 1;
  // connect_now() below makes connection 2.
  client_->write(method_message("old"));
  live(1).fail_read();
  client_->disconnect();
  client_->drop_held();
  client_->connect_now();
  client_->write(method_message("new"));
  live(2).up();
  EXPECT_EQ(trace(2).written, std::vector<Json>{method_message("new")});
}

TEST_F(AutoConnectTest, PingsWhileConnectedOnly) {
  make({.ping_ms = 2});
  client_->connect_now();
  live(0).up();
  auto pings = [&](size_t i) {
    size_t n = 0;
    for (auto& v : trace(i).written) n += v == kPing;
    return n;
  };
  ASSERT_TRUE(run_until([&] { return pings(0) >= 2; }));
  // The number of pings depends on timing, so the expected list takes its length from the actual
  // one and checks just that nothing else was written.
  EXPECT_EQ(trace(0).written, std::vector<Json>(trace(0).written.size(), kPing));
  live(0).finish();
  size_t after_end = pings(0);
  // Puts the client to sleep. Otherwise it would go on to reconnect after the end, and the run
  // below might not return.
  client_->disconnect();
  uv_run(&loop_, UV_RUN_DEFAULT);  // returns only once no timer is left running
  EXPECT_EQ(pings(0), after_end);
}

TEST_F(AutoConnectTest, LazilyOpenedConnectionIsClosedAfterTheIdlePeriod) {
  make({.idle_ms = 2});
  client_->write(method_message("wake"));
  live(0).up();
  ASSERT_TRUE(run_until([&] { return trace(0).ended; }));
  EXPECT_EQ(events_, (std::vector<std::string>{"connect", "end"}));
  EXPECT_EQ(client_->state(), AutoConnectApiClient::State::Disconnected);
  uv_run(&loop_, UV_RUN_DEFAULT);
  EXPECT_EQ(made_.size(), 1u) << "asleep again: no reconnect";
}

// The idle period closes a connection that has done its work; it does not put the client to sleep
// on messages it was woken to send while the server was unreachable.
TEST_F(AutoConnectTest, IdlePeriodWaitsForHeldMessagesToGoOut) {
  make({.idle_ms = 1, .backoff_initial_ms = 1});
  client_->write(method_message("held"));
  live(0).fail_read();
  reconnect();
  // Each pass blocks until the next timer is due: only the idle timer is left.
  for (int i = 0; i < 3; ++i) uv_run(&loop_, UV_RUN_ONCE);
  // The idle period has run out by now with the message still unsent. The client must have stayed
  // awake, and the close has to come from a later expiry.
  live(1).up();
  EXPECT_EQ(trace(1).written, std::vector<Json>{method_message("held")});
  ASSERT_TRUE(run_until([&] { return trace(1).ended; }))
      << "closed when the period in which it delivered ends";
  EXPECT_EQ(events_, (std::vector<std::string>{"read error ECONNREFUSED", "connect", "end"}));
}

TEST_F(AutoConnectTest, ConnectNowKeepsTheConnectionPastTheIdlePeriod) {
  make({.idle_ms = 2});
  client_->write(method_message("wake"));
  client_->connect_now();
  live(0).up();
  // The result tells whether an idle timer was already running. False here means the one started
  // by the write is gone; the call then starts a 60 second timer, too long to fire in this test,
  // which is why the next call returns true.
  EXPECT_FALSE(client_->idle_after(60000)) << "connect_now stopped the idle timer";
  EXPECT_TRUE(client_->idle_after(5000)) << "already running: unchanged";
  uv_run(&loop_, UV_RUN_NOWAIT);
  EXPECT_FALSE(trace(0).ended);
  client_->disconnect();
}

TEST_F(AutoConnectTest, EndIsRefusedAndLaterWritesAreDropped) {
  make();
  testing::internal::CaptureStdout();
  client_->end();
  client_->write(method_message("after"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "brelt::AutoConnectApiClient: .end is not supported, call disconnect\n"
            "brelt::Stream: usage error: write after end\n");
  // Although end() is refused, it still closes the client to writes: the later message is dropped
  // rather than held, so it does not open a connection.
  EXPECT_TRUE(made_.empty());
}

}  // namespace
}  // namespace brelt
