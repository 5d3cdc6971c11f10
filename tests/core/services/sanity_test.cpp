/*
 * Exercises a diagnostic trace whose state lives in small files of one directory: the trace
 * itself, its start time, a stop file and a marker for a pending upload. Most tests lay out some
 * of these files, call initialize and the logging functions, and then read the directory back. The
 * functions take no object, so what initialize sets up is shared by the whole process and the
 * order of calls matters. Redaction is checked separately on plain JSON values, and the last test
 * sends a trace through the host's HTTP bridge to a local HTTPS server.
 */
#include "core/services/sanity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/bridge/http_bridge.h"
#include "core/foundation/task_manager.h"
#include "core/foundation/thread_pool.h"
#include "core/foundation/utility.h"
#include "core/services/ks_http.h"
#include "support/damaged_files.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/test_trust_anchors.h"
#include "tools/https_test_server/https_test_server.h"

namespace libkestrun {
namespace {

namespace fs = std::filesystem;
using jsonette::Json;

// 86,400,000 ms. The LL suffix makes the constant 64-bit, so multiples such as 15 days are
// computed in 64 bits too.
const int64_t kDayMs = 24 * 3600 * 1000LL;

using kestrun_test::read_file;

// A last line without a newline still counts as a line. A file that can't be opened gives an empty
// vector, just as an empty file does, so tests that care about absence ask the file system.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> result;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Every function is a no-op until the trace exists; this must stay the first test of the file.
TEST(SanityBeforeInitializeTest, EveryFunctionDoesNothing) {
  kestrun_test::TempDir cwd;
  fs::path previous = fs::current_path();
  // The process moves into an empty directory so that a file written under a relative path would
  // show up in the check at the end.
  fs::current_path(cwd.path());
  sanity::log("early");
  sanity::log_json("early", Json::object{{"a", 1}});
  sanity::request_send_later();
  sanity::send_if_requested();
  sanity::upload();
  sanity::stop();
  // The old directory is restored before the temporary one goes out of scope, so the process isn't
  // left in a directory that is being removed.
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(cwd.path()));
}

class SanityTest : public ::testing::Test {
 protected:
  SanityTest() { libkestrun::thread_pool::start(2); }
  ~SanityTest() override {
    // The pool is stopped before the upload function is cleared, because queued work may call that
    // function. The upload test has already stopped the pool by this point, so a second stop has
    // to be accepted.
    libkestrun::thread_pool::stop();
    KSHttp::setUploadFunction(nullptr);
  }

  // The address names port 1 of the local machine: tests that go through this helper don't depend
  // on a server answering.
  void initialize() { sanity::initialize(tasks, dir.path(), "https://localhost:1/sanity/dump"); }
  std::string file(const std::string& name) const { return dir.file(name); }

  kestrun_test::TempDir dir;
  std::shared_ptr<LoggingTaskManager> tasks = std::make_shared<LoggingTaskManager>();
};

TEST_F(SanityTest, ANewDirectoryGetsTheStartTimeAndATraceOfOneLine) {
  // These two leftovers must be gone after initialize. The file that does keep the trace off is
  // sanity_stop2, used further down.
  std::ofstream(file("sanity_stop")) << "old";
  std::ofstream(file("sanity_count")) << "3";
  // Clock readings on both sides of the call give the range in which the stored start time must
  // lie.
  int64_t before = Utility::now_ms();
  initialize();
  int64_t after = Utility::now_ms();
  int64_t start = std::stoll(read_file(file("sanity_inittime")));
  EXPECT_GE(start, before);
  EXPECT_LE(start, after);
  EXPECT_EQ(read_file(file("sanity_inittime")), std::to_string(start));  // no newline
  std::vector<std::string> trace = lines(file("sanity"));
  ASSERT_EQ(trace.size(), 1u);
  // A trace line has four parts divided by bars: a hexadecimal number, two decimal numbers and the
  // message. The last part is what the other tests look for.
  EXPECT_TRUE(std::regex_match(trace[0], std::regex(R"(0x[0-9a-f]+\|\d+\|\d+\|Initialized2)"))) << trace[0];
  EXPECT_FALSE(fs::exists(file("sanity_stop")));
  EXPECT_FALSE(fs::exists(file("sanity_count")));

  // A restart keeps the start time and begins an empty trace.
  sanity::log("first process");
  initialize();
  EXPECT_EQ(read_file(file("sanity_inittime")), std::to_string(start));
  trace = lines(file("sanity"));
  // Had the restart appended to the old trace, there would be three lines: the first Initialized2,
  // "first process" and the second Initialized2.
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NE(trace[0].find("|Initialized2"), std::string::npos);
}

// A sensitive key hides its whole value whatever the type, be it a number, null, a list or an
// object. The key decides, not the word: "to" as a list element stays, while "from" as a key is
// hidden. Independently of keys, a string holding an address is hidden even in a list or under an
// id. A content key with an object as its value stays readable, unlike the content string of a
// draft.
TEST(SanityRedactTest, SensitiveValuesReadRedacted) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"subject": "s", "to": [{"address": "a"}], "data": {"preview": "p"}, "id": "x"})",
       R"({"data": {"preview": "[redacted]"}, "id": "x", "subject": "[redacted]", "to": "[redacted]"})"},
      // A draft: its text and every person on it, whatever form they take.
      {R"({"data": {"content": "<p>body</p>", "to": [{"name": "N", "address": "n@x"}], "cc": [],
           "bcc": [{"name": "B", "address": "b@x"}], "from": {"name": "F", "address": "f@x"},
           "reply_to": {"address": "r@x"}, "original_email_participants": "p@x", "draft_type": 1}})",
       R"({"data": {"content": "[redacted]", "to": "[redacted]", "cc": "[redacted]", "bcc": "[redacted]",
           "from": "[redacted]", "reply_to": "[redacted]", "original_email_participants": "[redacted]",
           "draft_type": 1}})"},
      {R"({"password": 5, "access_token": "t", "list": [{"query": "q"}, "plain"]})",
       R"({"access_token": "[redacted]", "list": [{"query": "[redacted]"}, "plain"], "password": 5})"},
      {R"({"device_secret": "s", "token": "t", "push_token": "p", "harnvik_credentials": {"type": 2, "token": "x"}})",
       R"({"device_secret": "[redacted]", "harnvik_credentials": "[redacted]", "push_token": "[redacted]",
           "token": "[redacted]"})"},
      {R"({"params": {"harnvik_credentials": null, "user_id": "u"}})",
       R"({"params": {"harnvik_credentials": "[redacted]", "user_id": "u"}})"},
      {R"(["to", {"from": "f"}])", R"(["to", {"from": "[redacted]"}])"},
      {R"({"content": {"text": "t"}})", R"({"content": {"text": "t"}})"},
      // The people of contacts, aliases, accounts and rules, and every address under another key
      // or inside an id.
      {R"({"doc": {"name": "Ola Berg", "address": "ola@x", "count": 3}, "aliases": [{"address": "a@x"}]})",
       R"({"aliases": [{"address": "[redacted]"}], "doc": {"address": "[redacted]", "count": 3, "name": "[redacted]"}})"},
      {R"({"name": "Taxes 2024", "prev_name": "Taxes"})", R"({"name": "[redacted]", "prev_name": "[redacted]"})"},
      {R"({"rules": [{"_id": "u||1||news@x", "sender": "news@x", "pattern": {"value": "news@x"}, "state": 5}]})",
       R"({"rules": [{"_id": "[redacted]", "pattern": {"value": "[redacted]"}, "sender": "[redacted]", "state": 5}]})"},
      {R"(["plain", "a@b", {"id": "x"}])", R"(["plain", "[redacted]", {"id": "x"}])"},
      {R"("subject")", R"("subject")"},
  };
  for (const auto& c : cases) {
    std::string error;
    Json in = Json::parse(c.in, error);
    Json out = Json::parse(c.out, error);
    ASSERT_TRUE(error.empty()) << c.out;
    // Parsed values are compared, not text, so the spacing and line breaks of the expected JSON
    // play no part.
    EXPECT_EQ(sanity::redact(in), out) << c.in;
  }
}

TEST_F(SanityTest, LoggedJsonNeverShowsSecrets) {
  initialize();
  sanity::log_json("USER_NEW_DEVICE",
                   Json::object{{"device_secret", "ds-123"},
                                {"token", "tk-456"},
                                {"harnvik_credentials", Json::object{{"token_secret", "ts-789"}}},
                                {"type", 5}});
  std::vector<std::string> trace = lines(file("sanity"));
  // One line comes from initialize and one from log_json.
  ASSERT_EQ(trace.size(), 2u);
  // The match starts at the bar before the label, so it covers the complete message. The
  // credentials object becomes a single redacted string, and its inner token_secret key isn't
  // shown either.
  EXPECT_TRUE(trace[1].ends_with(
      R"(|USER_NEW_DEVICE: {"device_secret":"[redacted]","harnvik_credentials":"[redacted]","token":"[redacted]","type":5})"))
      << trace[1];
  // The whole file is searched, so a secret would also be found outside the line checked above.
  for (const char* secret : {"ds-123", "tk-456", "ts-789"}) {
    EXPECT_EQ(read_file(file("sanity")).find(secret), std::string::npos);
  }
}

// The trace holds what the user's servers said: only its owner may read it, whatever the process's
// umask and whatever mode an earlier run left it with.
TEST_F(SanityTest, OnlyItsOwnerMayReadTheTrace) {
  // With a umask of 0 the process removes no permission bits from new files, so the 0600 seen
  // below has to come from the trace code itself.
  const mode_t umask_before = ::umask(0);
  std::ofstream(file("sanity")) << "an earlier run";
  // Mode 0644 lets everybody read the earlier file; reusing it without changing its mode would
  // fail the check below.
  ASSERT_EQ(::chmod(file("sanity").c_str(), 0644), 0);
  for (int start = 0; start < 2; ++start) {  // over the earlier file, then over its own
    initialize();
    sanity::log("line");
    struct stat status {};
    ASSERT_EQ(::stat(file("sanity").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << start;
    // The two lines are Initialized2 and "line": neither the earlier run's text nor the previous
    // round's lines remain.
    EXPECT_EQ(lines(file("sanity")).size(), 2u);
  }
  ::umask(umask_before);
}

// A link standing where the trace goes (left by anything) is replaced by the trace: the file it
// leads to is neither emptied, nor written, nor opened to others.
TEST_F(SanityTest, ALinkAtTheTracesPathIsReplacedNotFollowed) {
  const std::string elsewhere = file("elsewhere");
  std::ofstream(elsewhere) << "kept\n";
  // 0640 differs from the 0600 a trace gets, so a mode change made through the link would be
  // noticed.
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0640), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), file("sanity").c_str()), 0);
  initialize();
  sanity::log("line");
  EXPECT_EQ(read_file(elsewhere), "kept\n");
  struct stat status {};
  ASSERT_EQ(::stat(elsewhere.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // lstat looks at the path itself where stat would follow a link, so a regular file here shows
  // that the link has gone.
  ASSERT_EQ(::lstat(file("sanity").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(lines(file("sanity")).size(), 2u);
}

TEST_F(SanityTest, TheStopFileKeepsTheTraceOffButAPendingRequestIsStillCleared) {
  std::ofstream(file("sanity_stop2")) << "stop\n";
  initialize();
  sanity::log("hidden");
  sanity::request_send_later();
  EXPECT_FALSE(fs::exists(file("sanity")));
  EXPECT_FALSE(fs::exists(file("sanity_send_later")));

  // The marker is written by hand, because request_send_later has just been shown to write none
  // while the trace is off.
  std::ofstream(file("sanity_send_later")) << "send\n";
  sanity::send_if_requested();
  EXPECT_FALSE(fs::exists(file("sanity_send_later")));
  sanity::upload();
  EXPECT_FALSE(tasks->has_tasks());  // no uploader was made
}

TEST_F(SanityTest, SendIfRequestedEndsTheTraceAfterFourteenDays) {
  // The limit is 14 days, or 1,209,600,000 ms. A start 15 days back is 1,296,000,000 ms old and
  // ends the trace; one 13 days back is 1,123,200,000 ms old and doesn't. The day of margin on
  // either side keeps the test's own running time out of the result. A start time that can't be
  // read as a number counts as expired.
  const struct {
    std::string start_time;
    bool ends;
  } cases[] = {{std::to_string(Utility::now_ms() - 15 * kDayMs), true},
               {std::to_string(Utility::now_ms() - 13 * kDayMs), false},
               {"not a number", true},
               {"", true}};
  for (const auto& c : cases) {
    // Each case needs its own directory: the stop file written by one that ends would keep the
    // trace off in the next.
    kestrun_test::TempDir fresh;
    // Written before initialize, which keeps a start time it finds.
    std::ofstream(fresh.file("sanity_inittime")) << c.start_time;
    sanity::initialize(tasks, fresh.path(), "https://localhost:1/sanity/dump");
    std::ofstream(fresh.file("sanity_send_later")) << "send\n";
    if (c.ends) {
      // The marker is present here, so this also shows that the age check wins over the pending
      // upload.
      sanity::send_if_requested();
      EXPECT_EQ(read_file(fresh.file("sanity_stop2")), "stop\n") << c.start_time;
      EXPECT_FALSE(fs::exists(fresh.file("sanity_inittime")));
      EXPECT_FALSE(fs::exists(fresh.file("sanity")));
      EXPECT_FALSE(fs::exists(fresh.file("sanity_send_later")));
      EXPECT_FALSE(tasks->has_tasks());  // the pending request uploaded nothing
      sanity::log("after the end");
      EXPECT_FALSE(fs::exists(fresh.file("sanity")));
    } else {
      // Without this the call would start an upload, and the uploader it leaves in the task
      // manager would break the has_tasks check of the cases that follow.
      fs::remove(fresh.file("sanity_send_later"));
      sanity::send_if_requested();
      EXPECT_FALSE(fs::exists(fresh.file("sanity_stop2")));
      sanity::log("still tracing");
      EXPECT_EQ(lines(fresh.file("sanity")).size(), 2u);
    }
  }
}

TEST_F(SanityTest, TwoUploadsPostTheTraceOnceToTheDumpEndpoint) {
  // The test authority is trusted before the client connects, so the server's certificate can be
  // verified.
  kestrun_test::trust_test_authority();
  const auto& certificate = kestrun_test::test_certificates().localhost;
  https_test_server::HttpsTestServer server(certificate.certificate_pem, certificate.key_pem);
  https_test_server::Reply reply;
  reply.body = R"({"url": "https://diagnostics/1"})";
  server.script("/sanity/dump", reply);
  auto bridge = std::make_shared<kestrun_host::HttpBridge>(dir.path());
  // Uploads now take the host's path through the bridge, so the request on the server is a real
  // one.
  KSHttp::Uploader::initialize(kestrun_host::HttpBridge::hooks(bridge).upload);

  sanity::initialize(tasks, dir.path(), server.url("/sanity/dump"));
  sanity::log("Api::connect");
  sanity::request_send_later();
  EXPECT_EQ(read_file(file("sanity_send_later")), "send\n");
  sanity::send_if_requested();  // the first upload
  EXPECT_FALSE(fs::exists(file("sanity_send_later")));
  // Asked for right after the first upload. The server must still see a single request in the end.
  sanity::upload();
  ASSERT_TRUE(server.wait_for_requests(1));
  // Once both workers have taken what was queued and finished it, every request is in.
  std::promise<void> drained;
  libkestrun::thread_pool::post([&drained] { drained.set_value(); });
  drained.get_future().wait();
  // The posted job shows that the queue ahead of it was taken, but the other worker may still be
  // busy. Stopping the pool settles that before the requests are counted.
  libkestrun::thread_pool::stop();

  std::vector<https_test_server::Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/sanity/dump");
  EXPECT_TRUE(requests[0].fields.empty());
  ASSERT_EQ(requests[0].parts.size(), 1u);
  EXPECT_EQ(requests[0].parts[0].name, "sanity");
  // Equality with the file as it stands now also means that sending added no line to the trace.
  EXPECT_EQ(requests[0].parts[0].content, read_file(file("sanity")));  // the trace stays
  EXPECT_NE(requests[0].parts[0].content.find("|Api::connect\n"), std::string::npos);
  EXPECT_TRUE(tasks->has_tasks());  // the uploader is kept
}

}  // namespace
}  // namespace libkestrun
