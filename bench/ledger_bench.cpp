// The event ledger: queueing a record (the cost a view pays per analytics event) next to a push
// into a bare mutex-guarded deque, and the writer's throughput for 100,000 records next to bare
// gzwrite with one gzflush per 100 records. Bytes on disk per record are reported as a counter.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/analytics/ledger/ledger.h"
#include "app/analytics/ledger/ledger_model.h"
#include "app/analytics/ledger/log_file_writer.h"

namespace {

// Four microbenchmarks form two pairs, each setting the ledger code beside a hand-written
// equivalent. The first pair times one record being handed over per iteration; the second times
// one whole batch per iteration and reports the size of the resulting file. Records are built
// before timing starts, and file output goes to a temporary folder that lives no longer than its
// benchmark or iteration.
constexpr int kRecords = 100000;

// A 600-byte analytics record, varied by its number as real ones vary by their ids and times.
std::string record(int i) {
  // The product is computed as int: at the largest index, 99,999, it is 791,892,081. An index
  // above 271,181 would overflow.
  std::string text = R"({"category":"event-production","data":{"event":"user_archived_item","item_id":")" +
                     std::to_string(i * 7919) + R"(","ts":)" + std::to_string(1700000000000LL + i * 37) +
                     R"(,"view":"inbox","previous_state":"inbox","gesture":"swipe_long_right","extra":")";
  // The prefix is shorter than 598 bytes, so this only pads; the two closing characters bring the
  // total to exactly 600.
  text.resize(598, 'x');
  return text + "\"}";
}

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ledger-bench-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class NoDelegate : public libledger::LogFileWriterDelegate {
 public:
  void log_file_closed(const std::string& path) override { unlink(path.c_str()); }
};

// Returns 0 when stat fails, so an absent file shows up as zero bytes per record.
int64_t file_size(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

void BM_LedgerLog(benchmark::State& state) {
  // Declared before the ledger so that it is destroyed after it, and the folder outlives its user.
  TempFolder folder;
  libledger::LedgerSettings settings;
  settings.log = [](const std::string&) {};
  Ledger ledger("https://127.0.0.1:9/logfile/bench", folder.path(), jsonette::Json::object{{"flush_interval", 3600}},
                nullptr, settings);
  ledger.setReachable(false);
  const std::string text = record(1);
  for (auto _ : state) ledger.log(text);
  ledger.stop();
}
BENCHMARK(BM_LedgerLog);

void BM_BareDequePush(benchmark::State& state) {
  // The same work by hand: a copy pushed under a mutex, a waiting consumer woken and draining.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> queue;
  bool done = false;
  std::thread consumer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // Leaves only once done is set and the queue is empty, so records still queued at shutdown are
    // drained first.
    while (!done || !queue.empty()) {
      if (queue.empty()) {
        // The continue after this wait rechecks both conditions, which makes spurious wakeups
        // harmless.
        wake.wait(lock);
        continue;
      }
      std::string taken = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      benchmark::DoNotOptimize(taken.data());
      lock.lock();
    }
  });
  const std::string text = record(1);
  for (auto _ : state) {
    // Copied before the lock is taken, so the allocation does not lengthen the time the consumer
    // is shut out.
    std::string copy(text.c_str());
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(std::move(copy));
    wake.notify_one();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex: otherwise the consumer could test the flag, miss the notification, then
    // sleep forever and block join.
    done = true;
    wake.notify_one();
  }
  consumer.join();
}
BENCHMARK(BM_BareDequePush);

void BM_WriterThroughput(benchmark::State& state) {
  std::vector<std::string> records;
  for (int i = 0; i < kRecords; ++i) records.push_back(record(i));
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TempFolder folder;
    libledger::LedgerModel model(folder.path(), "u");
    NoDelegate delegate;
    libledger::LogFileWriter writer(&model, folder.path(), "\n", 0, 0, &delegate);
    for (int i = 0; i < kRecords; ++i) writer.log(records[i]);
    // Called before run, which executes on this same thread and could not be stopped from here
    // once entered.
    writer.stop();
    state.ResumeTiming();
    writer.run();  // writes everything queued, then ends
    state.PauseTiming();
    bytes = file_size(folder.path() + "/logfile_current");
    state.ResumeTiming();
  }
  state.counters["bytes_per_record"] = static_cast<double>(bytes) / kRecords;
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WriterThroughput)->Unit(benchmark::kMillisecond);

void BM_BareGzwrite(benchmark::State& state) {
  std::vector<std::string> records;
  for (int i = 0; i < kRecords; ++i) records.push_back(record(i) + "\n");
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TempFolder folder;
    const std::string path = folder.path() + "/bare";
    state.ResumeTiming();
    gzFile file = gzopen(path.c_str(), "ab");
    if (!file) {
      state.SkipWithError("gzopen");
      return;
    }
    for (int i = 0; i < kRecords; ++i) {
      gzwrite(file, records[i].data(), static_cast<unsigned>(records[i].size()));
      // True at 99, 199 and so on up to 99,999, giving 1,000 flushes. Z_FINISH ends the gzip
      // stream, and the next write starts another one in the same file.
      if (i % 100 == 99) gzflush(file, Z_FINISH);
    }
    // Closing stays inside the timed part and precedes the size check, so the file is complete
    // when measured.
    gzclose(file);
    state.PauseTiming();
    bytes = file_size(path);
    state.ResumeTiming();
  }
  state.counters["bytes_per_record"] = static_cast<double>(bytes) / kRecords;
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BareGzwrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
