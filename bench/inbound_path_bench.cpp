// The client's whole inbound path (TLS, inflate, framing, parse, hand-off to the loop's thread)
// against what a hostile server sends, over a real TLS connection on 127.0.0.1 from the test peer:
//  - three frames of the largest ordinary length, sent while a snapshot reply is awaited (the
//    state an earlier connection's unanswered snapshot request leaves): zeros, small objects and
//    nesting, next to jansson parsing the same inflated bytes, and a frame of a few bytes, the
//    floor of the path;
//  - a flood of 400,000 pushed documents of about 1.9 KB, each handed to the loop's thread;
//  - a frame of 1 GiB of zeros while a snapshot reply is awaited.
// Each reports the time from the send to the end (the refusal, or the last document taken), the
// longest the loop's thread went without running a 1 ms timer (`longest_gap_ms`, wall time, which
// counts the time the thread waited for a CPU the peer's threads took: all share two) and the most
// CPU time it spent in that while (`longest_stall_ms`, the work that held the thread), and the peak
// resident growth of a process that runs the case alone.
#include <benchmark/benchmark.h>
#include <jansson.h>
#include <zlib.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_support.h"
#include "case_process.h"
#include "brelt/api_client.h"
#include "brelt/timer.h"
#include "brelt/uv_thread.h"
#include "support/test_certificates.h"
#include "support/test_trust_anchors.h"
#include "tools/sync_peer/scripted_peer.h"
#include "tools/sync_peer/server_stream_writer.h"
#include "tools/sync_peer/tls_transport.h"

namespace {

using brelt::bytes;
using jsonette::Json;
using Clock = std::chrono::steady_clock;
using sync_peer::ServerStreamWriter;

const std::vector<unsigned char> kKey = {'b', 'e', 'n', 'c', 'h'};
constexpr uint32_t kOrdinaryFrame = brelt::kDefaultMaxFrameLength - 1;

struct Shape {
  const char* name;
  const char* open;
  const char* unit;
};
const Shape kShapes[] = {{"zeros", "[", "0,"}, {"small-objects", "[", R"({"a":{},"b":[]},)"}, {"nesting", "", "["}};

// The text of a frame of `length` (its prefix included) of `shape`, as the server sends it.
std::string frame_text(const Shape& shape, uint32_t length) {
  std::string text = shape.open;
  const std::string unit = shape.unit;
  while (text.size() + unit.size() <= length - 4) text += unit;
  text.append(unit, 0, length - 4 - text.size());
  return text;
}

// A connection of the API client to the test peer, on a loop thread of its own. Values are
// handed to the loop's thread as the server client hands them (a posted closure each), where
// `take` sees them. A 1 ms timer on that thread measures the longest it went without running.
class Wire {
 public:
  explicit Wire(bool awaiting_snapshot, std::function<void(Json)> take = [](Json) {}) : take_(std::move(take)) {
    kestrun_test::trust_test_authority();
    sync_peer::TlsServerSettings settings;
    settings.certificate_pem = kestrun_test::test_certificates().localhost.certificate_pem;
    settings.key_pem = kestrun_test::test_certificates().localhost.key_pem;
    peer_ = std::make_unique<sync_peer::ScriptedPeer>(std::make_unique<sync_peer::TlsListener>(settings), kKey);
    brelt::ApiClient::Options options;
    options.version = "1";
    options.device = "bench";
    options.host = "localhost";
    options.port = std::to_string(peer_->port());
    options.hmac_key = kKey;
    options.large_reply_methods = {"ACCOUNT_SNAPSHOT"};
    thread_.post_sync([&] {
      client_ = std::make_unique<brelt::ApiClient>(nullptr, thread_.get_loop(), options);
      client_->on_connect = [this] { connected_ = true; };
      client_->on_data = [this](Json value) {
        thread_.post([this, value = std::move(value)]() mutable { take_(std::move(value)); });
      };
      client_->on_read_error = [this](brelt::Error) { ended_at_ = Clock::now(), ended_ = true; };
      client_->on_write_error = [this](brelt::Error) { ended_at_ = Clock::now(), ended_ = true; };
      client_->connect();
      if (awaiting_snapshot) {
        client_->write(Json(Json::object{{"method", "ACCOUNT_SNAPSHOT"}, {"id", "s1"}, {"params", Json::object{}}}));
      }
      ticker_ = std::make_unique<brelt::Timer>(thread_.get_loop(), 1, true, [this] { tick(); });
      ticker_->start();
    });
    while (!connected_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Wire() {
    thread_.post_sync([&] {
      ticker_->stop();
      ticker_.reset();
      client_.reset();
    });
  }

  // Sends `compressed` and returns its time; the longest stall is counted from here.
  Clock::time_point send(const bytes& compressed) {
    thread_.post_sync([&] {
      last_tick_ = Clock::now();
      last_cpu_ = thread_cpu_ms();
      longest_gap_ = {};
      longest_stall_ms_ = 0;
    });
    const auto sent = Clock::now();
    peer_->send_raw(compressed);
    return sent;
  }
  // Waits until the connection has failed; the time it did.
  Clock::time_point wait_end() {
    while (!ended_) std::this_thread::sleep_for(std::chrono::microseconds(200));
    thread_.post_sync([] {});
    return ended_at_;
  }
  double longest_stall_ms() {
    double ms = 0;
    thread_.post_sync([&] { ms = longest_stall_ms_; });
    return ms;
  }
  double longest_gap_ms() {
    double ms = 0;
    thread_.post_sync([&] { ms = std::chrono::duration<double, std::milli>(longest_gap_).count(); });
    return ms;
  }
  brelt::UvThread& thread() { return thread_; }

 private:
  static double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
  }
  void tick() {
    const auto now = Clock::now();
    const double cpu = thread_cpu_ms();
    longest_gap_ = std::max(longest_gap_, now - last_tick_);
    longest_stall_ms_ = std::max(longest_stall_ms_, cpu - last_cpu_);
    last_tick_ = now;
    last_cpu_ = cpu;
  }

  std::function<void(Json)> take_;
  std::unique_ptr<sync_peer::ScriptedPeer> peer_;
  brelt::UvThread thread_{true};
  std::unique_ptr<brelt::ApiClient> client_;
  std::unique_ptr<brelt::Timer> ticker_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> ended_{false};
  Clock::time_point ended_at_;          // loop thread, read after `ended_`
  Clock::time_point last_tick_;         // loop thread
  double last_cpu_ = 0;                 // loop thread
  Clock::duration longest_gap_{};       // loop thread
  double longest_stall_ms_ = 0;         // loop thread
};

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// --- Three ordinary frames while a snapshot reply is awaited ---

const bytes& compressed_frame(size_t shape) {
  static std::vector<bytes> made = [] {
    std::vector<bytes> all;
    for (const Shape& s : kShapes)
      all.push_back(ServerStreamWriter().repeated_frame(kOrdinaryFrame, s.open, s.unit, ServerStreamWriter::Flush::kSync));
    return all;
  }();
  return made[shape];
}

struct Measured {
  double ms = 0;     // from the send to the end
  double stall = 0;  // the loop thread's longest CPU time between two ticks
  double gap = 0;    // its longest wall time between two ticks
};

void refuse_once(size_t shape, Measured* m) {
  Wire wire(true);
  const auto sent = wire.send(compressed_frame(shape));
  const auto ended = wire.wait_end();
  if (m) *m = {ms_between(sent, ended), wire.longest_stall_ms(), wire.longest_gap_ms()};
}

// Runs `once` for each iteration and reports its time, and the worst stall and gap over them.
template <class Once>
void measure(benchmark::State& state, Once once) {
  double stall = 0, gap = 0;
  for (auto _ : state) {
    Measured m;
    once(&m);
    stall = std::max(stall, m.stall);
    gap = std::max(gap, m.gap);
    state.SetIterationTime(m.ms / 1000);
  }
  state.counters["longest_stall_ms"] = stall;
  state.counters["longest_gap_ms"] = gap;
}

void BM_Frame_Ours(benchmark::State& state) {
  const size_t shape = static_cast<size_t>(state.range(0));
  state.SetLabel(kShapes[shape].name);
  measure(state, [&](Measured* m) { refuse_once(shape, m); });
  state.counters["compressed_KiB"] = static_cast<double>(compressed_frame(shape).size()) / 1024;
  state.counters["peak_growth_MiB"] = bench::growth_mib_of_case(std::string("ours_") + kShapes[shape].name);
}
BENCHMARK(BM_Frame_Ours)->DenseRange(0, 2)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Frame_Jansson(benchmark::State& state) {
  const size_t shape = static_cast<size_t>(state.range(0));
  state.SetLabel(kShapes[shape].name);
  const std::string text = frame_text(kShapes[shape], kOrdinaryFrame);
  for (auto _ : state) {
    json_error_t error;
    json_t* value = json_loadb(text.data(), text.size(), 0, &error);
    benchmark::DoNotOptimize(value);
    json_decref(value);
  }
  state.counters["peak_growth_MiB"] = bench::growth_mib_of_case(std::string("jansson_") + kShapes[shape].name);
}
BENCHMARK(BM_Frame_Jansson)->DenseRange(0, 2)->Iterations(5)->Unit(benchmark::kMillisecond);

// The floor under the three: a frame of a few bytes from the peer's send to its value taken on the
// loop's thread (the TLS records, the wake-ups of the two threads).
void BM_SmallFrame_Ours(benchmark::State& state) {
  const bytes small = ServerStreamWriter().frame(R"({"type":"a"})", ServerStreamWriter::Flush::kSync);
  for (auto _ : state) {
    std::atomic<bool> taken{false};
    Clock::time_point at;
    Wire wire(true, [&](Json) {
      at = Clock::now();
      taken = true;
    });
    const auto sent = wire.send(small);
    while (!taken) std::this_thread::sleep_for(std::chrono::microseconds(50));
    wire.thread().post_sync([] {});
    state.SetIterationTime(ms_between(sent, at) / 1000);
  }
}
BENCHMARK(BM_SmallFrame_Ours)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- A flood of pushed documents ---

constexpr size_t kFloodDocuments = 400000;

std::string flood_document(size_t n) {
  std::string snippet;
  for (int i = 0; i < 84; ++i) snippet += "All work and no play. ";
  return R"({"method":"DOCUMENT","params":{"doc":{"_id":"flood-)" + std::to_string(n) +
         R"(","acct_id":"acct-flood","n":)" + std::to_string(n) + R"(,"subject":"Flood","snippet":")" + snippet +
         R"("},"doc_type":"item"},"type":"NOTIFICATION"})";
}

const bytes& compressed_flood() {
  static const bytes made = [] {
    ServerStreamWriter writer;
    bytes all;
    for (size_t n = 0; n < kFloodDocuments; ++n) {
      const bytes out = writer.frame(flood_document(n), n + 1 == kFloodDocuments ? ServerStreamWriter::Flush::kSync
                                                                                   : ServerStreamWriter::Flush::kNone);
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  }();
  return made;
}

// Sends the flood; the consumer on the loop's thread keeps the first 5,000 documents, as the
// server client holds them for an account not yet syncing, and counts the rest.
void flood_once(Measured* m) {
  std::atomic<size_t> taken{0};
  std::deque<Json> held;
  Clock::time_point last;
  Wire wire(false, [&](Json value) {
    if (held.size() < 5000) held.push_back(std::move(value));
    last = Clock::now();
    taken.fetch_add(1);
  });
  const auto sent = wire.send(compressed_flood());
  while (taken.load() < kFloodDocuments) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  wire.thread().post_sync([&] { held.clear(); });
  if (m) *m = {ms_between(sent, last), wire.longest_stall_ms(), wire.longest_gap_ms()};
}

void BM_Flood_Ours(benchmark::State& state) {
  measure(state, flood_once);
  state.counters["compressed_KiB"] = static_cast<double>(compressed_flood().size()) / 1024;
  state.counters["peak_growth_MiB"] = bench::growth_mib_of_case("flood");
}
BENCHMARK(BM_Flood_Ours)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- A frame of 1 GiB while a snapshot reply is awaited ---

const bytes& compressed_snapshot_frame() {
  static const bytes made =
      ServerStreamWriter().repeated_frame(brelt::kLargeReplyMaxFrameLength, "[", "0,", ServerStreamWriter::Flush::kSync);
  return made;
}

void snapshot_once(Measured* m) {
  Wire wire(true);
  const auto sent = wire.send(compressed_snapshot_frame());
  const auto ended = wire.wait_end();
  if (m) *m = {ms_between(sent, ended), wire.longest_stall_ms(), wire.longest_gap_ms()};
}

void BM_SnapshotFrame_Ours(benchmark::State& state) {
  compressed_snapshot_frame();
  measure(state, snapshot_once);
  state.counters["compressed_KiB"] = static_cast<double>(compressed_snapshot_frame().size()) / 1024;
  state.counters["peak_growth_MiB"] = bench::growth_mib_of_case("snapshot_frame");
}
BENCHMARK(BM_SnapshotFrame_Ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The cases measured in a process of their own. The connection is made, and the input
// compressed, in the preparation: the growth is what the input costs.
std::unique_ptr<Wire>& prepared_wire() {
  static std::unique_ptr<Wire> wire;
  return wire;
}

void send_and_wait_end(const bytes& compressed) {
  prepared_wire()->send(compressed);
  prepared_wire()->wait_end();
}

const bool kCasesRegistered = [] {
  for (size_t shape = 0; shape < std::size(kShapes); ++shape) {
    bench::cases()[std::string("ours_") + kShapes[shape].name] = {
        [shape] {
          compressed_frame(shape);
          prepared_wire() = std::make_unique<Wire>(true);
        },
        [shape] { send_and_wait_end(compressed_frame(shape)); }};
    auto text = std::make_shared<std::string>();
    bench::cases()[std::string("jansson_") + kShapes[shape].name] = {
        [shape, text] { *text = frame_text(kShapes[shape], kOrdinaryFrame); },
        [text] {
          json_error_t error;
          json_decref(json_loadb(text->data(), text->size(), 0, &error));
        }};
  }
  bench::cases()["flood"] = {[] { compressed_flood(); }, [] { flood_once(nullptr); }};
  bench::cases()["snapshot_frame"] = {[] {
                                        compressed_snapshot_frame();
                                        prepared_wire() = std::make_unique<Wire>(true);
                                      },
                                      [] { send_and_wait_end(compressed_snapshot_frame()); }};
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  // The peer writes to clients that have gone; a broken pipe is an error value, not death.
  signal(SIGPIPE, SIG_IGN);
  return bench::main(argc, argv, {{"BM_Frame_Ours", "BM_Frame_Jansson"}});
}
