/*
 * Tests the uploader by itself, over a real model, a local server and a manual clock, with the
 * test standing in for the writer. The uploader runs on a thread of its own; the test hands it
 * closed files, moves the clock, and watches the folder, the model and the server. A posted file
 * must leave both the folder and the model, while a file that could not be sent stays in both for
 * a later start. The fixed seed makes the random retry delays predictable.
 */
#include "app/analytics/ledger/log_file_uploader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "app/analytics/ledger/file_functions.h"
#include "app/analytics/ledger/upload_log_file.h"
#include "ledger_files.h"
#include "log_server.h"
#include "manual_clock.h"
#include "stalled_lookup.h"

namespace ledger_test {
namespace {

using libledger::LedgerModel;
using libledger::LogFileUploader;

// The order of the members matters: the port is read from the server, and the uploader holds a
// plain pointer to the model, so it is declared after the model and destroyed before it. The
// thread must be joined before the fixture goes, which TearDown sees to.
class UploaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0); }
  void TearDown() override { stop(); }

  // A model and an uploader over the folder, on the manual clock, running.
  void start(int64_t backoff_base_ms = 2000, int64_t max_pending_bytes = 16 << 20, bool reachable = true) {
    // The model adopts files already in the folder for the URL of -1, so tests write these before
    // calling start().
    model_ = std::make_unique<LedgerModel>(folder_, url("install--1"));
    libledger::LedgerSettings settings;
    settings.clock = clock_;
    settings.log = log_.function();
    settings.backoff_base_ms = backoff_base_ms;
    settings.seed = 1;
    settings.max_pending_bytes = max_pending_bytes;
    // The filter is copied at this point, so a test has to set it before start().
    settings.accepts_upload_url = accepts_upload_url_;
    uploader_ = std::make_unique<LogFileUploader>(
        model_.get(), folder_, [this](int64_t n) { return url("install-" + std::to_string(n)); }, settings);
    // This comes before the thread starts, or a first upload could slip out.
    if (!reachable) uploader_->set_unreachable();
    thread_ = std::thread([this] { uploader_->run(); });
  }
  // Stops the uploader; false when it did not return in time.
  bool stop() {
    // Without a running thread there is nothing to stop, so TearDown may call this after a test
    // already has.
    if (!thread_.joinable()) return true;
    uploader_->stop();
    // A thread's join has no time limit, so it runs in a task that can be waited for with one.
    auto joined = std::async(std::launch::async, [this] { thread_.join(); });
    bool in_time = joined.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The join is waited for even when late, because the task uses the fixture's thread. A hung
    // uploader therefore hangs the test instead of returning false.
    joined.wait();
    return in_time;
  }
  // Closes a file as the writer does.
  void close_file(const std::string& text) {
    // The text is written uncompressed, so a test can work out file sizes directly from it.
    write_plain(current_, text);
    uploader_->log_file_closed(current_);
  }
  std::vector<std::string> pending() {
    // The prefix takes in both "up_" and "upload" names and leaves out the current file and the
    // model file.
    std::vector<std::string> names = libledger::list_directory(folder_, std::string("up"));
    std::sort(names.begin(), names.end());
    return names;
  }
  // The uploader deletes a posted file before it drops the file's entry from the model, so both
  // are waited for.
  bool wait_for_no_pending() {
    return kestrun_test::wait_until([&] { return pending().empty() && model_->log_file_info_list().empty(); });
  }
  std::vector<std::string> model_names() {
    std::vector<std::string> names;
    // Only the last path component is kept and the names are sorted, so that the result compares
    // directly with pending().
    for (const auto& info : model_->log_file_info_list()) names.push_back(libledger::last_path_component(info.file_path));
    std::sort(names.begin(), names.end());
    return names;
  }
  // The server's URL for install `id`, also while it is down.
  std::string url(const std::string& id) { return "https://localhost:" + std::to_string(port_) + "/logfile/" + id; }
  std::string digits_of_second(int64_t wall_ms) {
    char text[16];
    // Gives the second as twelve digits with leading zeros, the middle part of a closed file's
    // name: 1234567 ms is second 1234, or 000000001234.
    std::snprintf(text, sizeof(text), "%.12lld", static_cast<long long>(wall_ms / 1000 % 1000000000000));
    return text;
  }

  kestrun_test::TempDir dir_;
  const std::string folder_ = dir_.file("ledger");
  const std::string current_ = folder_ + "/logfile_current";
  std::unique_ptr<LogServer> server_ = std::make_unique<LogServer>(dir_.file("state"));
  const uint16_t port_ = server_->port();
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  LogLines log_;
  std::function<bool(const std::string&)> accepts_upload_url_;  // null: every URL
  std::unique_ptr<LedgerModel> model_;
  std::unique_ptr<LogFileUploader> uploader_;
  std::thread thread_;
};

TEST_F(UploaderTest, PostsPendingFilesInNameOrderAndDeletesThem) {
  // Written out of order on purpose. The underscore sorts before "l", so the "upload" name comes
  // last.
  const std::vector<std::string> names = {"up_0000000000030000", "up_0000000000010000", "up_0000000000020000",
                                          "upload_legacy"};
  for (const std::string& name : names) write_gzip(folder_ + "/" + name, "records of " + name + "\n");
  start();
  ASSERT_TRUE(server_->wait_for_kept(4));
  ASSERT_TRUE(wait_for_no_pending());
  std::vector<sync_server::KeptLogFile> kept = server_->kept();
  ASSERT_EQ(kept.size(), 4u);
  const std::vector<std::string> order = {"up_0000000000010000", "up_0000000000020000", "up_0000000000030000",
                                          "upload_legacy"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(kept[i].method, "POST");
    EXPECT_EQ(kept[i].path, "/logfile/install--1");  // adopted files go to the URL for -1
    EXPECT_EQ(kept[i].headers["content-type"], "application/octet-stream");
    EXPECT_EQ(kept[i].headers.count("expect"), 0u);
    // The name decides the header: "up_" files are announced as gzip and the "upload" one is not,
    // although its bytes here are gzip as well.
    EXPECT_EQ(kept[i].headers.count("content-encoding"), i < 3 ? 1u : 0u);
    if (i < 3) {
      EXPECT_EQ(kept[i].headers["content-encoding"], "gzip");
    }
    EXPECT_EQ(sync_server::gzip_records(kept[i].body, "\n"), std::vector<std::string>{"records of " + order[i]});
  }
  EXPECT_TRUE(model_->log_file_info_list().empty());
}

TEST_F(UploaderTest, RetriesAfterRandomDelaysBelowADoublingBackOff) {
  // Two failures and then a success, so the file goes out on the third attempt.
  server_->resources().log_files().script({503, 503, 200});
  write_gzip(folder_ + "/up_0000000000010000", "x\n");
  start(20);
  ASSERT_TRUE(server_->wait_for_kept(1));
  ASSERT_TRUE(clock_->settle(1));
  // Seed 1: the generator's next states are 48271 and 182605794, so the delays are 48271 mod 20
  // and 182605794 mod 40 milliseconds.
  EXPECT_EQ(clock_->next_deadline_in_ns(), 11 * 1000000);
  // One millisecond short of the first delay of 11, so no second attempt may show yet.
  ASSERT_TRUE(clock_->advance_ms(10, 1));
  EXPECT_EQ(server_->kept().size(), 1u);
  ASSERT_TRUE(clock_->advance_ms(1, 1));
  ASSERT_EQ(server_->kept().size(), 2u);
  EXPECT_EQ(clock_->next_deadline_in_ns(), 34 * 1000000);
  ASSERT_TRUE(clock_->advance_ms(34, 1));
  ASSERT_EQ(server_->kept().size(), 3u);
  EXPECT_TRUE(wait_for_no_pending());
  EXPECT_TRUE(model_->log_file_info_list().empty());
}

TEST_F(UploaderTest, AClientErrorGivesTheFileUp) {
  server_->resources().log_files().script({404});
  write_gzip(folder_ + "/up_0000000000010000", "x\n");
  start();
  ASSERT_TRUE(wait_for_no_pending());
  // An hour passes without a second post, so a 404 is final, unlike the 503 of the test before.
  ASSERT_TRUE(clock_->advance_ms(3600000, 1));
  EXPECT_EQ(server_->kept().size(), 1u);
  EXPECT_TRUE(model_->log_file_info_list().empty());
}

TEST_F(UploaderTest, AStoppedServerFailsBelowHttpAndTheFileGoesOnceItIsBack) {
  server_.reset();
  write_gzip(folder_ + "/up_0000000000010000", "x\n");
  // A failure without any HTTP answer comes back as a negative number.
  EXPECT_LT(libledger::upload_log_file(url("install-1"), folder_ + "/up_0000000000010000", true), 0);
  start();
  ASSERT_TRUE(clock_->settle(1));  // backing off
  EXPECT_TRUE(log_.contains("Error uploading: "));
  // The new server takes the same port, because the model has recorded URLs that contain it.
  server_ = std::make_unique<LogServer>(dir_.file("state"), port_);
  // With a base of 2000 the first delay is 48271 mod 2000, or 271 ms, so this step goes past it.
  ASSERT_TRUE(clock_->advance_ms(2000, 1));
  EXPECT_EQ(server_->kept().size(), 1u);
  EXPECT_TRUE(wait_for_no_pending());
}

TEST_F(UploaderTest, StopEndsALongBackOffOrAHeldAnswerAndTheNextStartUploads) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held answer" : "long back-off");
    // The server is shared by both rounds, so the count starts from what the first one left.
    const size_t before = server_->kept().size();
    write_gzip(folder_ + "/up_0000000000010000", "x\n");
    if (held) {
      server_->resources().hold();
    } else {
      server_->resources().log_files().script({503});
    }
    // The delay becomes 48271 mod 600000, which is 48271 ms. The clock is not moved, so only
    // stop() can end it.
    start(600000);
    if (held) {
      ASSERT_TRUE(server_->resources().wait_for_held(1));
    } else {
      ASSERT_TRUE(server_->wait_for_kept(before + 1));
      ASSERT_TRUE(clock_->settle(1));
    }
    EXPECT_TRUE(stop());  // the answer is still held, the back-off far from over
    EXPECT_EQ(pending(), std::vector<std::string>{"up_0000000000010000"});
    EXPECT_EQ(model_->log_file_info_list().size(), 1u);
    server_->resources().release();
    // The old uploader points at the model that start() is about to replace, so it has to go
    // first.
    uploader_.reset();
    start();
    ASSERT_TRUE(wait_for_no_pending());
    stop();
  }
}

TEST_F(UploaderTest, StopEndsAnUploadWhoseHostNameLookupStalls) {
  // Built by hand and not through start(), since both the adopted file's URL and the callback must
  // name the stalled host.
  const std::string stalled = std::string("https://") + kestrun_host::kStalledHost + "/logfile/x";
  write_gzip(folder_ + "/up_0000000000010000", "x\n");
  model_ = std::make_unique<LedgerModel>(folder_, stalled);
  libledger::LedgerSettings settings;
  settings.clock = clock_;
  settings.log = log_.function();
  uploader_ = std::make_unique<LogFileUploader>(model_.get(), folder_, [&](int64_t) { return stalled; }, settings);
  thread_ = std::thread([this] { uploader_->run(); });
  // Stopping any earlier might end the uploader before the lookup had begun, and the test would
  // prove nothing.
  ASSERT_TRUE(kestrun_host::wait_for_stalled_lookup());
  uploader_->stop();
  // Quitting must not wait for the resolver; the lookup is let go only afterwards.
  auto joined = std::async(std::launch::async, [this] { thread_.join(); });
  // The result is taken before the lookups are released, and the release comes before the last
  // wait so that a failing run still ends.
  const bool in_time = joined.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  kestrun_host::release_stalled_lookups();
  joined.wait();
  EXPECT_TRUE(in_time);
  EXPECT_EQ(pending(), std::vector<std::string>{"up_0000000000010000"});
  EXPECT_EQ(model_->log_file_info_list().size(), 1u);
}

TEST_F(UploaderTest, AnUnreachableNetworkHoldsUploadsBack) {
  write_gzip(folder_ + "/up_0000000000010000", "x\n");
  start(2000, 16 << 20, false);
  ASSERT_TRUE(clock_->settle(1));
  // The uploader is already asleep at this point, so the empty list means that it held back and
  // not that it was slow.
  EXPECT_TRUE(server_->kept().empty());
  uploader_->set_reachable();
  ASSERT_TRUE(server_->wait_for_kept(1));
}

TEST_F(UploaderTest, APendingFileThatVanishedEndsItsUploadLikeASuccess) {
  write_gzip(folder_ + "/up_0000000000010000", "x\n");
  write_gzip(folder_ + "/up_0000000000020000", "y\n");
  start(2000, 16 << 20, false);
  ASSERT_TRUE(clock_->settle(1));
  // The file goes after the model has listed it and before an upload can start, which the
  // unreachable network makes certain.
  ASSERT_EQ(unlink((folder_ + "/up_0000000000010000").c_str()), 0);
  uploader_->set_reachable();
  ASSERT_TRUE(server_->wait_for_kept(1));
  ASSERT_TRUE(wait_for_no_pending());
  // Neither posted nor retried: its entry is gone and the file behind it went on.
  ASSERT_EQ(server_->kept().size(), 1u);
  EXPECT_EQ(sync_server::gzip_records(server_->kept()[0].body, "\n"), std::vector<std::string>{"y"});
  EXPECT_TRUE(model_->log_file_info_list().empty());
}

TEST_F(UploaderTest, AFileForARefusedUrlStaysWithItsEntryAndTheNextGoes) {
  // Refuses only the URL of adopted files, so the file closed later, numbered 1, is accepted.
  accepts_upload_url_ = [this](const std::string& upload_url) { return upload_url != url("install--1"); };
  write_gzip(folder_ + "/up_0000000000010000", "adopted\n");  // recorded for the refused URL
  start();
  write_gzip(current_, "closed\n");
  uploader_->log_file_closed(current_);
  ASSERT_TRUE(server_->wait_for_kept(1));
  // The server has the post before the uploader drops the entry, so the list is given time to
  // shrink to the refused file.
  ASSERT_TRUE(kestrun_test::wait_until([&] { return model_->log_file_info_list().size() == 1; }));
  ASSERT_TRUE(stop());
  ASSERT_EQ(server_->kept().size(), 1u);
  EXPECT_EQ(server_->kept()[0].path, "/logfile/install-1");
  EXPECT_EQ(sync_server::gzip_records(server_->kept()[0].body, "\n"), std::vector<std::string>{"closed"});
  EXPECT_EQ(pending(), std::vector<std::string>{"up_0000000000010000"});
  // The entry keeps its refused URL as well, so it is not quietly turned over to another address.
  EXPECT_EQ(model_->log_file_info_list()[0].upload_url, url("install--1"));
  EXPECT_TRUE(log_.contains("Ledger: leaving "));
}

TEST_F(UploaderTest, NamesClosedFilesBySecondAndSequence) {
  write_gzip(folder_ + "/up_0000000000010000", "x\n");
  write_gzip(folder_ + "/up_0000000000020000", "x\n");
  write_gzip(folder_ + "/upload_a", "x\n");
  // With the network away nothing is posted, so the names stay in the folder to be looked at.
  start(2000, 16 << 20, false);
  ASSERT_TRUE(clock_->settle(1));
  // The clock has not moved since the start, so this is also the second of the uploader's scan.
  const int64_t scan = clock_->wall_ms();
  close_file("a\n");  // in the scan's second, after three found
  ASSERT_TRUE(clock_->advance_ms(20000, 1));
  close_file("b\n");
  close_file("c\n");
  const std::string first = "up_" + digits_of_second(scan);
  const std::string later = "up_" + digits_of_second(scan + 20000);
  // A name is the second and a four-digit sequence. In the scan's second the sequence goes on
  // after the three files found, giving 0004; a later second starts at 0000.
  EXPECT_EQ(pending(), (std::vector<std::string>{"up_0000000000010000", "up_0000000000020000", first + "0004",
                                                 later + "0000", later + "0001", "upload_a"}));
  // A wall clock set back onto used names takes the next free one.
  ASSERT_TRUE(clock_->set_wall_ms(scan + 21000, 1));
  close_file("d\n");
  // Back in the second where b and c hold 0000 and 0001, so e must become 0002 and overwrite
  // neither.
  ASSERT_TRUE(clock_->set_wall_ms(scan + 20000, 1));
  close_file("e\n");
  EXPECT_EQ(pending().size(), 8u);
  // Index 5 follows the two old files, 0004, 0000 and 0001; the name of d, a second later, sorts
  // behind it.
  EXPECT_EQ(pending()[5], later + "0002");
  EXPECT_EQ(model_names(), pending());
  uploader_->set_reachable();
  ASSERT_TRUE(server_->wait_for_kept(8));
  ASSERT_TRUE(wait_for_no_pending());
  std::vector<std::string> paths;
  for (const auto& kept : server_->kept()) paths.push_back(kept.path);
  // Adopted files go to the URL for -1, closed ones to the URL of their number.
  EXPECT_EQ(paths, (std::vector<std::string>{"/logfile/install--1", "/logfile/install--1", "/logfile/install--1",
                                             "/logfile/install-1", "/logfile/install-2", "/logfile/install-3",
                                             "/logfile/install-4", "/logfile/install-5"}));
}

TEST_F(UploaderTest, PendingFilesStayWithinTheirBudgetOldestGoneFirst) {
  // There are far more failures than files, so no file leaves the folder by being posted.
  std::vector<int> statuses(100, 503);
  server_->resources().log_files().script(statuses);
  start(600000, 10 * 1024);
  // Thirty files of 1024 bytes against a budget of ten, so old ones have to be deleted along the
  // way.
  for (int i = 0; i < 30; ++i) close_file(std::string(1024, static_cast<char>('a' + i % 26)));
  std::vector<std::string> names = pending();
  int64_t total = 0;
  for (const std::string& name : names) total += static_cast<int64_t>(read_plain(folder_ + "/" + name).size());
  // The bounds leave room for one file more or less than the ten that fit the budget.
  EXPECT_LE(total, 11 * 1024);
  EXPECT_GE(names.size(), 9u);
  const std::string last = names.back();
  EXPECT_EQ(last.substr(last.size() - 4), "0030");  // the newest stay (the scan's second, after none found)
  // A deleted file must lose its entry too, or the model would list files that no longer exist.
  EXPECT_EQ(model_names(), names);
  EXPECT_TRUE(log_.contains("Ledger: deleted "));
}

}  // namespace
}  // namespace ledger_test
