/*
 * Takes the TCP socket through its life on the loopback interface: queued writes, connecting,
 * reading, ending, failing and being destroyed half way. The fixture turns each report into a
 * string in events_ and collects received bytes in data_, so tests compare the complete, ordered
 * list of what the owner was told. Calls on the socket run on the loop thread, while the test
 * thread polls for results and steers the peer. Many tests put several calls into one run(),
 * because the loop cannot handle any network event between them.
 */
#include "brelt/socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brelt/uv_thread.h"
#include "support/on_loop.h"
#include "support/wait.h"
#include "tools/sync_peer/scripted_peer.h"
#include "tools/sync_peer/tcp_transport.h"

namespace brelt {
namespace {

using kestrun_test::to_bytes;

// Listens on 127.0.0.1 and never accepts: connections complete in the kernel and nobody reads.
class SilentListener {
 public:
  // The port is left at 0 so that the kernel picks a free one, and getsockname then reads it back.
  // If any step fails port_ stays 0, which the test checks before it connects.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentListener() { ::close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// A socket on the core thread with everything it reports recorded. Each `run` executes on the
// loop thread; the recorded values are read there too.
class SocketFixture : public testing::Test {
 protected:
  // Wires the socket but does not connect it. A socket from before is destroyed by the assignment,
  // while events_ and data_ keep their contents.
  void make_socket(const std::string& host, const std::string& port,
                   size_t max_queued = Socket::kDefaultMaxQueuedBytes) {
    thread_.post_sync([&] {
      socket_ = std::make_unique<Socket>(thread_.get_loop(), host, port, max_queued);
      socket_->on_connect = [this] {
        // The batch count is part of the event, so "batches 0" proves that nothing had been sent
        // when the owner heard of the connection.
        events_.push_back("connect, batches " + std::to_string(socket_->write_batches()));
      };
      // TCP may split or join what the peer sent, so the bytes are appended and compared as a
      // whole.
      socket_->on_data = [this](bytes b) { data_.append(b.begin(), b.end()); };
      socket_->on_end = [this] { events_.push_back("end"); };
      socket_->on_read_error = [this](Error e) { events_.push_back("read error " + e.to_string()); };
      socket_->on_write_error = [this](Error e) { events_.push_back("write error " + e.to_string()); };
    });
  }

  template <class F>
  auto run(F f) {
    return kestrun_test::run_on(thread_, f);
  }

  std::vector<std::string> events() {
    return run([&] { return events_; });
  }
  // Returns once at least this many events are there; tests compare the full list afterwards to
  // catch extra ones.
  bool wait_for_events(size_t count) {
    return kestrun_test::wait_until([&] { return events().size() >= count; });
  }
  Socket::State state() {
    return run([&] { return socket_->state(); });
  }

  void TearDown() override {
    // The socket's handle belongs to the loop, so it is destroyed on the loop's thread.
    run([&] { socket_.reset(); });
    // Lookups run on libuv's pool; let them come back so the loop closes cleanly.
    ASSERT_TRUE(kestrun_test::wait_until(
        [&] { return run([&] { return thread_.get_loop()->active_reqs.count; }) == 0; }));
  }

  // Declared first and so destroyed last, after the socket that was given its loop.
  UvThread thread_{true};
  std::unique_ptr<Socket> socket_;
  std::vector<std::string> events_;
  std::string data_;
};

TEST_F(SocketFixture, WritesQueueUntilConnectedAndLeaveInBatches) {
  sync_peer::ScriptedPeer peer(std::make_unique<sync_peer::TcpListener>(), {});
  make_socket("127.0.0.1", std::to_string(peer.port()));
  // All in one task, so the connection cannot come up between the writes and a, b and c are
  // certain to wait in the queue.
  run([&] {
    socket_->write(to_bytes("dropped"));  // written before connect()
    socket_->connect();
    socket_->write(to_bytes("a"));
    socket_->write(to_bytes("b"));
    socket_->write(to_bytes("c"));
  });
  ASSERT_TRUE(peer.wait_for_bytes(3));
  ASSERT_TRUE(wait_for_events(2));
  // The early chunk is reported lost; on_connect ran before anything was sent, and everything
  // queued left in one request.
  EXPECT_EQ(events(),
            (std::vector<std::string>{"write error NetworkError::NOT_SENT (7) 7 bytes in 1 writes were "
                                      "not sent: they were written before the connection was started",
                                      "connect, batches 0"}));
  EXPECT_EQ(run([&] { return socket_->write_batches(); }), 1u);

  // The first chunk starts a write at once; those written while it is in progress leave together.
  run([&] {
    // "d" goes out alone as batch 2; "e" and "f" are written while it is in progress and share
    // batch 3. With the first batch for "abc" that makes 3.
    socket_->write(to_bytes("d"));
    socket_->write(to_bytes("e"));
    socket_->write(to_bytes("f"));
  });
  ASSERT_TRUE(peer.wait_for_bytes(6));
  EXPECT_EQ(run([&] { return socket_->write_batches(); }), 3u);
  std::vector<unsigned char> received = peer.received_bytes();
  // The order is kept across batches, and the chunk written too early is not sent later.
  EXPECT_EQ(std::string(received.begin(), received.end()), "abcdef");
}

TEST_F(SocketFixture, PeerCloseGivesOneEndAndNoError) {
  sync_peer::ScriptedPeer peer(std::make_unique<sync_peer::TcpListener>(), {});
  make_socket("localhost", std::to_string(peer.port()));
  run([&] { socket_->connect(); });
  ASSERT_TRUE(peer.wait_for_connection());
  // Waits for the connect report, so that the second event awaited below can only be the end.
  ASSERT_TRUE(wait_for_events(1));
  ASSERT_TRUE(peer.send_raw(to_bytes("from the peer")));
  ASSERT_TRUE(kestrun_test::wait_until([&] { return run([&] { return data_; }) == "from the peer"; }));
  peer.close_connection();
  ASSERT_TRUE(wait_for_events(2));
  EXPECT_EQ(state(), Socket::State::kClosed);
  run([&] { socket_->end(); });  // the owner's own end after the peer's is not reported again
  EXPECT_EQ(events(), (std::vector<std::string>{"connect, batches 0", "end"}));
}

// An owner's handler that throws would unwind through libuv's frames: the socket logs what
// escaped and reads on, also after its connect report threw.
TEST_F(SocketFixture, AHandlerThatThrowsIsLoggedAndTheSocketReadsOn) {
  sync_peer::ScriptedPeer peer(std::make_unique<sync_peer::TcpListener>(), {});
  make_socket("127.0.0.1", std::to_string(peer.port()));
  // Changed by the handler on the loop thread and therefore read through run().
  int calls = 0;
  testing::internal::CaptureStderr();
  run([&] {
    // Replaces the fixture's handler; only chunks after the first reach data_.
    socket_->on_data = [this, &calls](bytes b) {
      if (++calls == 1) throw std::runtime_error("the reader failed");
      data_.append(b.begin(), b.end());
    };
    socket_->on_connect = [] { throw std::runtime_error("the connect report failed"); };
    socket_->connect();
  });
  ASSERT_TRUE(peer.wait_for_connection());
  ASSERT_TRUE(peer.send_raw(to_bytes("first")));
  // The second chunk is sent only after the first was handled. Otherwise both could arrive in one
  // read, and the single throwing call would lose them together.
  ASSERT_TRUE(kestrun_test::wait_until([&] { return run([&] { return calls; }) == 1; }))
      << "the first chunk never reached the handler";
  ASSERT_TRUE(peer.send_raw(to_bytes("second")));
  // The result is kept and checked later, so that the captured log is collected first and can be
  // shown with a failure.
  const bool readOn = kestrun_test::wait_until([&] { return run([&] { return data_; }) == "second"; });
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(readOn) << "the second chunk never arrived";
  // Neither exception may cost the connection.
  EXPECT_EQ(state(), Socket::State::kConnected);
  for (const char* line : {"brelt::guard: a socket's connect report: the connect report failed",
                           "brelt::guard: a socket's read: the reader failed"}) {
    EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
  }
}

TEST_F(SocketFixture, EndReportsAtOnceAndClosesTheConnection) {
  sync_peer::ScriptedPeer peer(std::make_unique<sync_peer::TcpListener>(), {});
  make_socket("127.0.0.1", std::to_string(peer.port()));
  run([&] { socket_->connect(); });
  ASSERT_TRUE(wait_for_events(1));
  // The events are copied in the same task that calls end(), which proves that "end" is reported
  // from within the call and not by a later pass of the loop.
  std::vector<std::string> at_end = run([&] {
    socket_->end();
    return events_;
  });
  EXPECT_EQ(at_end, (std::vector<std::string>{"connect, batches 0", "end"}));
  EXPECT_TRUE(peer.wait_for_client_close());
  // The handle finishes closing on a later pass of the loop, so the state has to be polled.
  ASSERT_TRUE(kestrun_test::wait_until([&] { return state() == Socket::State::kClosed; }));
  EXPECT_EQ(events().size(), 2u);
  // The owner ended this socket itself, so a further write is a usage error printed to stdout and
  // not an event. After a connection that was given up, as in the queue bound test, the same write
  // is reported as NOT_SENT.
  testing::internal::CaptureStdout();
  run([&] { socket_->write(to_bytes("late")); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "brelt::Stream: usage error: write after end\n");
}

TEST_F(SocketFixture, EndWhileConnectingCancelsQuietly) {
  sync_peer::ScriptedPeer peer(std::make_unique<sync_peer::TcpListener>(), {});
  make_socket("127.0.0.1", std::to_string(peer.port()));
  // With both calls in one task the lookup cannot have been answered before the socket is ended.
  run([&] {
    socket_->connect();
    socket_->end();
  });
  ASSERT_TRUE(kestrun_test::wait_until([&] { return state() == Socket::State::kClosed; }));
  // Let the lookup come back to the ended socket: it must neither connect nor report anything.
  ASSERT_TRUE(kestrun_test::wait_until(
      [&] { return run([&] { return thread_.get_loop()->active_reqs.count; }) == 0; }));
  EXPECT_EQ(events(), std::vector<std::string>{"end"});
  EXPECT_EQ(peer.connections_accepted(), 0u);
}

TEST_F(SocketFixture, FailuresAreReportedOnceAndCloseTheHandle) {
  // The listener is gone after the block, so connecting to its port is refused.
  uint16_t closed_port;
  {
    sync_peer::TcpListener listener;
    closed_port = listener.port();
  }
  // Each case fails at a different step: the connection itself, the lookup of the host, and the
  // lookup of the service name.
  struct Case {
    std::string host;
    std::string port;
    std::string event;
  } cases[] = {
      {"127.0.0.1", std::to_string(closed_port),
       "read error NetworkError::ECONNREFUSED (-111) connection refused"},
      {"::1", "80", "read error DnsError::EAI_NONAME (-3008) unknown node or service"},
      {"127.0.0.1", "no-such-kestrun-service",
       "read error DnsError::EAI_SERVICE (-3010) service not available for socket type"},
  };
  for (const Case& c : cases) {
    // The list outlives each socket, so the event of the previous case has to go before the next
    // comparison.
    events_.clear();
    make_socket(c.host, c.port);
    run([&] { socket_->connect(); });
    ASSERT_TRUE(wait_for_events(1)) << c.host << ":" << c.port;
    // Comparing only after the close gives a second report the chance to show up.
    ASSERT_TRUE(kestrun_test::wait_until([&] { return state() == Socket::State::kClosed; }));
    EXPECT_EQ(events(), std::vector<std::string>{c.event});
  }
}

TEST_F(SocketFixture, DestroyingMidLookupOrWriteReachesNothing) {
  sync_peer::ScriptedPeer peer(std::make_unique<sync_peer::TcpListener>(), {});
  make_socket("127.0.0.1", std::to_string(peer.port()));
  // The socket is destroyed while its lookup is still out. When the answer comes back it must not
  // touch the freed object.
  run([&] {
    socket_->connect();
    socket_.reset();
  });
  make_socket("127.0.0.1", std::to_string(peer.port()));
  run([&] { socket_->connect(); });
  ASSERT_TRUE(wait_for_events(1));
  run([&] {
    // 8 MiB keep this write in progress, so "queued" has to wait behind it when the socket is
    // destroyed.
    socket_->write(bytes(8 << 20, 'w'));  // more than the kernel takes at once
    socket_->write(to_bytes("queued"));
    socket_.reset();
  });
  EXPECT_TRUE(peer.wait_for_client_close());
  // The only event is the second socket's connect. Destroying a socket reports nothing, not even
  // the bytes it still held.
  EXPECT_EQ(events(), std::vector<std::string>{"connect, batches 0"});
}

// Against a server that never reads, the kernel's buffers fill and then the socket's own queue. The
// write past the bound is refused and gives the connection up, and every byte still held is
// reported lost: nothing vanishes with only an end.
TEST_F(SocketFixture, WritePastTheQueueBoundIsRefusedAndEveryHeldByteReported) {
  SilentListener server;
  ASSERT_NE(server.port(), 0);
  // Room for four chunks of 64 KiB.
  const size_t bound = 256 * 1024;
  const size_t chunk = 64 * 1024;
  make_socket("127.0.0.1", std::to_string(server.port()), bound);
  run([&] { socket_->connect(); });
  ASSERT_TRUE(wait_for_events(1));
  // The number of writes needed depends on the size of the kernel's buffers, so the loop goes on
  // until a second event appears, for at most 2000 writes or 125 MiB. Each write is a task of its
  // own, which lets the loop send in between.
  for (int i = 0; i < 2000 && events().size() == 1; ++i) {
    run([&] { socket_->write(bytes(chunk, 'x')); });
  }
  ASSERT_TRUE(kestrun_test::wait_until([&] {
    // One copy serves both conditions, so they judge the same moment.
    std::vector<std::string> seen = events();
    return std::find(seen.begin(), seen.end(), "end") != seen.end() &&
           seen.back().find("NOT_SENT") != std::string::npos;
  }));
  std::vector<std::string> seen = events();
  EXPECT_EQ(seen[0], "connect, batches 0");
  // rfind with position 0 tests for a prefix. The number in brackets is the size of the refused
  // write, one chunk of 65536 bytes.
  EXPECT_EQ(seen[1].rfind(
                "write error NetworkError::SEND_QUEUE_FULL (65536) a write of 65536 bytes was not sent", 0),
            0u)
      << seen[1];
  size_t reported = 0;
  for (size_t i = 2; i < seen.size(); ++i) {
    // Where the end falls among the loss reports is left open.
    if (seen[i] == "end") continue;
    EXPECT_EQ(seen[i].rfind("write error NetworkError::NOT_SENT (", 0), 0u) << seen[i];
    // Reads the byte count after the bracket: "NOT_SENT (131072) ..." adds 131072, as stoul stops
    // at the closing bracket.
    reported += std::stoul(seen[i].substr(seen[i].find('(') + 1));
  }
  EXPECT_GT(reported, 0u);
  // The refused write was reported on its own and is not part of this sum, so what was held cannot
  // exceed the bound.
  EXPECT_LE(reported, bound);
  EXPECT_EQ(reported % chunk, 0u);  // whole writes
  EXPECT_EQ(state(), Socket::State::kClosed);
  run([&] { socket_->write(to_bytes("late")); });
  // A write after the close is reported with its own 4 bytes and is not dropped in silence.
  EXPECT_EQ(
      events().back(),
      "write error NetworkError::NOT_SENT (4) 4 bytes in 1 writes were not sent: the connection is closed");
}

}  // namespace
}  // namespace brelt
