/*
 * Checks how Downloader and Uploader run a transfer: a start method hands the request to a worker
 * thread, the installed hook produces a Response, and the status decides which callback gets it.
 * The fixture starts the worker pool and installs hooks that record their arguments and return a
 * chosen status; some tests replace them with hooks that block on promises, so that a transfer can
 * be stopped at a known point. Since hooks and callbacks run away from the test thread, tests wait
 * for the busy state to end before they read results or let captured locals go. The listener test
 * at the end needs no worker, as notifying is a direct call.
 */
#include "core/services/ks_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/task_manager.h"
#include "core/foundation/thread_pool.h"
#include "support/wait.h"

namespace KSHttp {
namespace {

using jsonette::Json;
using kestrun_test::wait_until;

// What one hook call was given.
struct HookCall {
  std::string url;
  std::string method;
  std::string params;  // JSON text of the jansson value
  int timeout = 0;
  int retries = 0;
  bool to_file = false;
  // The two file fields stay empty for downloads, whose hook has no such arguments.
  std::string file_path;
  std::string file_name;
};

std::string dump(json_t* value) {
  // JSON_ENCODE_ANY is needed because some values are a bare null or integer, and sorted keys make
  // the text independent of insertion order. A missing value makes json_dumps return a null
  // pointer, so it shows as "<null>", distinct from the "null" of a JSON null.
  char* text = json_dumps(value, JSON_COMPACT | JSON_ENCODE_ANY | JSON_SORT_KEYS);
  std::string result = text ? text : "<null>";
  free(text);
  return result;
}

// The worker pool and hooks that answer a scripted status and record their calls.
class KSHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two workers are the least that the overlapping-transfers test can run with: it holds one
    // transfer in the hook and waits for the second to enter as well.
    libkestrun::thread_pool::start(2);
    Downloader::initialize([this](const std::string& url, const std::string& method, json_t* params,
                                  int timeout, int retries, ProgressFunction progress, bool to_file) {
      record({url, method, dump(params), timeout, retries, to_file, "", ""});
      // One progress report of 7 for each transfer, made before the response is returned. The
      // function is empty when no progress callback is passed on.
      if (progress) progress(7);
      Response response;
      response.status = status;
      return response;
    });
    Uploader::initialize([this](const std::string& url, const std::string& method, json_t* params,
                                const std::string& file_path, const std::string& file_name, int timeout,
                                int retries) {
      record({url, method, dump(params), timeout, retries, false, file_path, file_name});
      Response response;
      response.status = status;
      return response;
    });
  }
  // The pool is stopped before the hooks are removed. This runs after the test body has returned,
  // so a test whose hook or callbacks capture its locals has to wait for its transfers itself.
  void TearDown() override {
    libkestrun::thread_pool::stop();
    setDownloadFunction(nullptr);
    setUploadFunction(nullptr);
  }

  // Runs on worker threads, hence the lock.
  void record(HookCall call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(call));
  }

  // Returns a copy made under the lock, so the caller can go through it without holding the mutex.
  std::vector<HookCall> recorded() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }

  // Read by the hooks without the mutex, so a test changes it only between transfers.
  int status = 200;
  std::mutex mutex;
  std::vector<HookCall> calls;
};

// Which callback a response reached.
struct Outcome {
  // Called on a worker while the test thread reads through get(). A 404 that reached the failure
  // callback is stored as "failure:404".
  void set(const std::string& name, const Response& response) {
    std::lock_guard<std::mutex> lock(mutex);
    reached.push_back(name + ":" + std::to_string(response.status));
  }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> lock(mutex);
    return reached;
  }
  std::mutex mutex;
  std::vector<std::string> reached;
};

TEST_F(KSHttpTest, DownloadDispatchesByStatusAndByTheCallbacksThatAreSet) {
  // The rows pin the edges: 399 is not a client error, 499 is, and 500 is not. If the callback for
  // a 200 or a 4xx is not set, the response falls back to the failure callback; if that is not set
  // either, nothing is called, even when another callback is. So 404 with only success set reaches
  // nobody.
  struct Case {
    int status;
    bool success, failure, client_error;
    const char* reached;  // empty: no callback
  } cases[] = {
      {200, true, true, true, "success"},   {399, true, true, true, "failure"},
      {404, true, true, true, "client"},    {499, true, true, true, "client"},
      {500, true, true, true, "failure"},   {0, true, true, true, "failure"},
      {200, false, true, false, "failure"}, {404, false, true, false, "failure"},
      {499, false, true, false, "failure"}, {200, false, false, true, ""},
      {404, true, false, false, ""},        {500, true, false, true, ""},
      {399, false, false, false, ""},
  };
  for (const Case& c : cases) {
    status = c.status;
    Outcome outcome;
    auto callback = [&outcome](bool set, const char* name) -> ResponseCallback {
      // Returning nullptr makes an empty callback, which stands for one that was never set.
      if (!set) return nullptr;
      return [&outcome, name](Response response) { outcome.set(name, response); };
    };
    auto downloader =
        std::make_shared<Downloader>("https://host/x", 60000, 0, callback(c.success, "success"),
                                     callback(c.failure, "failure"), callback(c.client_error, "client"));
    downloader->get(Json::object{});
    // The callbacks hold a reference to this iteration's outcome, so the transfer must be over
    // before the loop moves on.
    ASSERT_TRUE(wait_until([&] { return !downloader->isDownloading(); }));
    std::vector<std::string> expected;
    // An empty name leaves the expected list empty, which asserts that no callback ran.
    if (*c.reached) expected.push_back(std::string(c.reached) + ":" + std::to_string(c.status));
    EXPECT_EQ(outcome.get(), expected) << c.status << " " << c.success << c.failure << c.client_error;
  }
}

TEST_F(KSHttpTest, DownloadsHandTheHookTheirMethodParamsAndSettings) {
  auto downloader = std::make_shared<Downloader>("https://host/file", 1234, 5);
  std::vector<int64_t> progress;
  // The vector is filled on a worker without a lock; that works because each transfer is waited
  // for before the next one starts.
  downloader->setProgressCallback([&progress](int64_t bytes) { progress.push_back(bytes); });
  const Json params = Json::object{{"id", "a1"}, {"n", 3}};
  const struct {
    // A pointer to member lets one loop drive the four start methods, which differ only in HTTP
    // method and in the to_file flag.
    void (Downloader::*start)(const Json&);
    const char* method;
    bool to_file;
  } cases[] = {{&Downloader::get, "GET", false},
               {&Downloader::post, "POST", false},
               {&Downloader::getToFile, "GET", true},
               {&Downloader::postToFile, "POST", true}};
  for (const auto& c : cases) {
    ((*downloader).*c.start)(params);
    ASSERT_TRUE(wait_until([&] { return !downloader->isDownloading(); }));
  }
  downloader->get(Json());
  ASSERT_TRUE(wait_until([&] { return !downloader->isDownloading(); }));

  std::vector<HookCall> seen = recorded();
  ASSERT_EQ(seen.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].url, "https://host/file");
    EXPECT_EQ(seen[i].method, cases[i].method);
    EXPECT_EQ(seen[i].to_file, cases[i].to_file);
    EXPECT_EQ(seen[i].params, R"({"id":"a1","n":3})");
    EXPECT_EQ(seen[i].timeout, 1234);
    EXPECT_EQ(seen[i].retries, 5);
  }
  EXPECT_EQ(seen[4].params, "null");  // a JSON null, not a missing value
  // The parentheses matter: this is five elements of value 7, one for each transfer, whereas
  // braces would give the two elements 5 and 7.
  EXPECT_EQ(progress, std::vector<int64_t>(5, 7));
}

TEST_F(KSHttpTest, IsDownloadingFromTheStartUntilTheCallbackHasReturned) {
  // Two pairs of signals: entered and leave bracket the hook, in_callback and may_return bracket
  // the callback. The test can thus look at the state while each is held.
  std::promise<void> entered, leave, in_callback, may_return;
  std::shared_future<void> may_leave = leave.get_future().share();
  Downloader::initialize(
      [&](const std::string&, const std::string&, json_t*, int, int, ProgressFunction, bool) {
        // A promise can be set only once, so this hook serves a single transfer.
        entered.set_value();
        may_leave.wait();
        // A default Response carries no success status, so it goes to the failure callback, on
        // which the rest of the test depends.
        return Response{};
      });
  std::shared_future<void> returning = may_return.get_future().share();
  auto downloader = std::make_shared<Downloader>("https://host/x");
  downloader->setFailureCallback([&](Response) {
    in_callback.set_value();
    returning.wait();
  });
  downloader->get(Json::object{});
  // Must hold as soon as get() returns, whether or not a worker has picked up the transfer.
  EXPECT_TRUE(downloader->isDownloading());
  entered.get_future().wait();
  EXPECT_TRUE(downloader->isDownloading());
  leave.set_value();
  in_callback.get_future().wait();
  EXPECT_TRUE(downloader->isDownloading()) << "while the callback runs";
  may_return.set_value();
  // Polled, because the state changes on the worker some time after the callback has been
  // released.
  EXPECT_TRUE(wait_until([&] { return !downloader->isDownloading(); }));
}

// An owner sets callbacks while holding its own lock, and its callbacks take that lock: setting a
// callback must not wait for a callback that is running.
TEST_F(KSHttpTest, ACallbackMayBeSetWhileACallbackWaitsForTheSettersLock) {
  Downloader::initialize([](const std::string&, const std::string&, json_t*, int, int, ProgressFunction,
                            bool) { return Response{}; });
  std::mutex owner;
  std::promise<void> dispatched;
  auto downloader = std::make_shared<Downloader>("https://host/x");
  downloader->setFailureCallback([&](Response) {
    // Signalled before the lock is requested, since the callback cannot get past the next line
    // while the test holds the mutex.
    dispatched.set_value();
    std::lock_guard<std::mutex> lock(owner);
  });
  // Taken before the download starts; otherwise the callback could finish before the setter is
  // tried.
  std::unique_lock<std::mutex> held(owner);
  downloader->get(Json::object{});
  dispatched.get_future().wait();
  // The setter runs on its own thread, so that one which blocks shows up as a failed 30-second
  // wait instead of hanging the test here.
  auto set = std::async(std::launch::async, [&] { downloader->setFailureCallback(nullptr); });
  EXPECT_EQ(set.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Released before waiting for the setter: the callback needs this mutex to return, and a setter
  // that did wait for the callback could then finish too.
  held.unlock();
  set.wait();
  EXPECT_TRUE(wait_until([&] { return !downloader->isDownloading(); }));
}

TEST_F(KSHttpTest, IsDownloadingUntilTheLastOfTwoOverlappingTransfersHasFinished) {
  // The hook holds each transfer until its own signal; params {"n": 0} and {"n": 1} tell them apart.
  std::promise<void> entered[2], leave[2];
  std::shared_future<void> may_leave[2] = {leave[0].get_future().share(), leave[1].get_future().share()};
  Downloader::initialize(
      [&](const std::string&, const std::string&, json_t* params, int, int, ProgressFunction, bool) {
        // The number in the params picks the pair of promises, so each transfer can be released on
        // its own.
        auto n = static_cast<size_t>(json_integer_value(json_object_get(params, "n")));
        entered[n].set_value();
        may_leave[n].wait();
        return Response{};
      });
  std::mutex mutex;
  int finished = 0;
  std::promise<void> first_finished;
  auto downloader = std::make_shared<Downloader>("https://host/x");
  downloader->setFailureCallback([&](Response) {
    // The two callbacks may run on different workers, so the counter is locked. Only the first one
    // sets the promise, as setting it again would throw.
    std::lock_guard<std::mutex> lock(mutex);
    if (++finished == 1) first_finished.set_value();
  });
  downloader->get(Json::object{{"n", 0}});
  downloader->get(Json::object{{"n", 1}});
  // Both transfers must be inside the hook before the first is released, or they might not overlap
  // at all.
  entered[0].get_future().wait();
  entered[1].get_future().wait();
  leave[0].set_value();
  first_finished.get_future().wait();
  // Answered once the first transfer has let go of the downloader; the second is still held.
  EXPECT_TRUE(downloader->isDownloading());
  leave[1].set_value();
  // Waits for both callbacks first, because they use the local mutex and counter.
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return finished == 2;
  }));
  EXPECT_TRUE(wait_until([&] { return !downloader->isDownloading(); }));
}

TEST_F(KSHttpTest, ATransferWithoutAnInstalledHookFails) {
  setDownloadFunction(nullptr);
  Outcome outcome;
  auto downloader = std::make_shared<Downloader>("https://host/x");
  downloader->setFailureCallback([&outcome](Response response) { outcome.set("failure", response); });
  downloader->get(Json::object{});
  ASSERT_TRUE(wait_until([&] { return !downloader->isDownloading(); }));
  // With no hook to answer, the failure callback still runs, with status 0, so the caller is not
  // left waiting.
  EXPECT_EQ(outcome.get(), std::vector<std::string>{"failure:0"});
}

TEST_F(KSHttpTest, UploadsPostTheFileAndReachOnlySuccessOrFailure) {
  auto tasks = std::make_shared<libkestrun::LoggingTaskManager>();
  // An uploader has no client-error callback, so 404 and 499 land in failure alongside 503.
  const struct {
    int status;
    const char* reached;
  } cases[] = {{200, "success:200"}, {404, "failure:404"}, {499, "failure:499"}, {503, "failure:503"}};
  for (const auto& c : cases) {
    status = c.status;
    Outcome outcome;
    {
      auto uploader = std::make_shared<Uploader>(
          "https://host/upload", tasks, 1000, 1, [&outcome](Response r) { outcome.set("success", r); },
          [&outcome](Response r) { outcome.set("failure", r); });
      // The task exists from construction, before anything is posted.
      EXPECT_TRUE(tasks->has_tasks());
      uploader->post(Json::object{{"k", "v"}}, "/tmp/trace", "sanity");
      ASSERT_TRUE(wait_until([&] { return !uploader->isUploading(); }));
    }
    // The uploader's task ends with it, once the worker has let go of it too.
    EXPECT_TRUE(wait_until([&] { return !tasks->has_tasks(); }));
    EXPECT_EQ(outcome.get(), std::vector<std::string>{c.reached});
  }
  for (const HookCall& call : recorded()) {
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.params, R"({"k":"v"})");
    EXPECT_EQ(call.file_path, "/tmp/trace");
    EXPECT_EQ(call.file_name, "sanity");
    EXPECT_EQ(call.timeout, 1000);
    EXPECT_EQ(call.retries, 1);
  }
}

TEST_F(KSHttpTest, AnUploaderOutlivesItsOwnerUntilItsTransferHasFinished) {
  std::promise<void> leave;
  std::shared_future<void> may_leave = leave.get_future().share();
  Uploader::initialize(
      [&](const std::string&, const std::string&, json_t*, const std::string&, const std::string&, int, int) {
        may_leave.wait();
        Response response;
        response.status = 200;
        return response;
      });
  auto tasks = std::make_shared<libkestrun::LoggingTaskManager>();
  std::promise<void> called;
  auto uploader = std::make_shared<Uploader>("https://host/upload", tasks);
  uploader->setSuccessCallback([&called](Response) { called.set_value(); });
  uploader->post(Json::object{}, "/tmp/x", "x");
  // Drops the test's only reference while the hook is still blocked, so only the running transfer
  // keeps the uploader alive.
  uploader.reset();
  // Cannot race with the end of the transfer, because the hook returns only after leave is set
  // below.
  EXPECT_TRUE(tasks->has_tasks());
  leave.set_value();
  called.get_future().wait();
  EXPECT_TRUE(wait_until([&] { return !tasks->has_tasks(); }));
}

TEST(KSHttpListenersTest, NotifyCallsInOrderThenClearsEveryList) {
  // Lives on the stack, as no transfer is started on it. The listeners run on this thread, inside
  // the notify calls, so the results are checked without waiting.
  Downloader downloader("https://host/x");
  std::vector<std::string> calls;
  auto listener = [&calls](std::string name) {
    return [&calls, name](json_t* value) { calls.push_back(name + ":" + dump(value)); };
  };
  downloader.addSuccessListener(nullptr);  // ignored
  downloader.addSuccessListener(listener("s1"));
  downloader.addSuccessListener([&](json_t*) {
    calls.push_back("s2");
    downloader.addSuccessListener(listener("late"));  // added while notifying: dropped too
  });
  downloader.addSuccessListener(listener("s3"));
  downloader.addFailureListener(listener("f"));
  downloader.addClientErrorListener(listener("c"));
  downloader.addProgressListener(listener("p"));

  json_t* value = json_integer(5);
  // Progress may be notified repeatedly and keeps the lists; success is final and empties the
  // failure, client-error and progress lists along with its own.
  downloader.notifyProgress(value);
  downloader.notifyProgress(value);
  downloader.notifySuccess(value);
  // "late" is missing: a listener added during a notification does not run in that same round.
  EXPECT_EQ(calls, (std::vector<std::string>{"p:5", "p:5", "s1:5", "s2", "s3:5"}));

  calls.clear();
  downloader.notifySuccess(value);
  downloader.notifyFailure(value);
  downloader.notifyClientError(value);
  downloader.notifyProgress(value);
  EXPECT_TRUE(calls.empty());  // every list was emptied, the late listener included

  downloader.addFailureListener(listener("f"));
  downloader.addProgressListener(listener("p"));
  // Empties the lists without calling anyone, so the two notifications that follow find nobody.
  downloader.clearListeners();
  downloader.notifyFailure(value);
  downloader.notifyProgress(value);
  EXPECT_TRUE(calls.empty());
  // Releases the reference from json_integer, kept until the last notification has used the value.
  json_decref(value);
}

}  // namespace
}  // namespace KSHttp
