/*
 * Runs HTTP exchanges on the thread pool through send functions installed for the whole process. A
 * transfer is counted and queued on the caller's thread; run() then calls the send function on a
 * worker, chooses a callback by status and calls it there. mutex_ guards the callbacks and the
 * count, while dispatch_mutex_ lets the callbacks of one object run one at a time. The
 * Downloader's listeners are a separate channel: run() does not touch them, and they fire only
 * through the notify methods.
 */
#include "core/services/ks_http.h"

#include <utility>

#include "core/foundation/json_conversion.h"
#include "core/foundation/process_instance.h"
#include "core/foundation/thread_pool.h"

namespace KSHttp {
namespace {

libkestrun::ProcessInstance<DownloadFunction> download_function;
libkestrun::ProcessInstance<UploadFunction> upload_function;

template <class Function>
std::shared_ptr<Function> held(Function function) {
  // An empty function becomes a null pointer, because run() tests only the pointer. Wrapped as it
  // is, it would pass that test and throw when called.
  return function ? std::make_shared<Function>(std::move(function)) : nullptr;
}

// Releases the one reference the send function holds.
struct JsonRef {
  explicit JsonRef(const jsonette::Json& value) : value(patch::jansson_from_json(value)) {}
  ~JsonRef() { json_decref(value); }
  JsonRef(const JsonRef&) = delete;
  JsonRef& operator=(const JsonRef&) = delete;
  json_t* value;
};

void add_listener(std::vector<Listener>& list, Listener listener) {
  // The notify loops call each listener untested, so an empty one must not get into a list.
  if (listener) list.push_back(std::move(listener));
}

}  // namespace

void setDownloadFunction(DownloadFunction function, const void* setter) {
  download_function.set(held(std::move(function)), setter);
}

void setUploadFunction(UploadFunction function, const void* setter) {
  upload_function.set(held(std::move(function)), setter);
}

void Downloader::initialize(DownloadHook hook, const void* setter) {
  setDownloadFunction(
      [hook = std::move(hook)](const std::string& url, const std::string& method,
                               const jsonette::Json& params, int timeout, int retries,
                               ProgressFunction progress, bool to_file) {
        // The converted parameters are released when this lambda returns; a hook that keeps them
        // longer has to take its own reference.
        JsonRef json(params);
        return hook(url, method, json.value, timeout, retries, std::move(progress), to_file);
      },
      setter);
}

void Uploader::initialize(UploadHook hook, const void* setter) {
  setUploadFunction(
      [hook = std::move(hook)](const std::string& url, const std::string& method,
                               const jsonette::Json& params, const std::string& file_path,
                               const std::string& file_name, int timeout, int retries) {
        JsonRef json(params);
        return hook(url, method, json.value, file_path, file_name, timeout, retries);
      },
      setter);
}

Downloader::Downloader(std::string url, int timeout, int retries, ResponseCallback success,
                       ResponseCallback failure, ResponseCallback client_error, ProgressFunction progress)
    : url_(std::move(url)),
      timeout_(timeout),
      retries_(retries),
      success_(std::move(success)),
      failure_(std::move(failure)),
      client_error_(std::move(client_error)),
      progress_(std::move(progress)) {}

void Downloader::setSuccessCallback(ResponseCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  success_ = std::move(callback);
}

void Downloader::setFailureCallback(ResponseCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  failure_ = std::move(callback);
}

void Downloader::setClientErrorCallback(ResponseCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  client_error_ = std::move(callback);
}

void Downloader::setProgressCallback(ProgressFunction callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  progress_ = std::move(callback);
}

void Downloader::downloadHelper(const std::string& method, const jsonette::Json& params, bool to_file) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted here and not in run(), so that isDownloading() is already true while the transfer
    // waits for a worker.
    ++in_flight_;
  }
  // The closure owns the downloader until run() returns, so the caller may let go of it at once.
  // shared_from_this requires that the object is already held by a shared_ptr; otherwise it
  // throws.
  libkestrun::thread_pool::post(
      [self = shared_from_this(), method, params, to_file] { self->run(method, params, to_file); });
}

void Downloader::run(const std::string& method, const jsonette::Json& params, bool to_file) {
  ProgressFunction progress;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A progress callback set after this copy affects later transfers only.
    progress = progress_;
  }
  Response response;
  // The local pointer keeps the function alive through the call even if another is installed
  // meanwhile. With none installed the response keeps its default status 0 and goes to the failure
  // callback.
  if (std::shared_ptr<DownloadFunction> send = download_function.get()) {
    response = (*send)(url_, method, params, timeout_, retries_, std::move(progress), to_file);
  }
  std::lock_guard<std::mutex> dispatching(dispatch_mutex_);
  // callbackFor returns a copy and has released mutex_ by now, so the callback may use the
  // setters, isDownloading() or start another transfer without deadlock. The count drops only
  // afterwards, so isDownloading() is still true inside the callback.
  if (ResponseCallback callback = callbackFor(response.status)) callback(response);
  std::lock_guard<std::mutex> lock(mutex_);
  --in_flight_;
}

// A missing specific callback falls back to failure_: 404 goes to client_error_ if that is set and
// otherwise to failure_, as does 200 without a success callback. Statuses such as 0, 302 and 503
// go to failure_ directly. The result may be empty, which run() checks.
ResponseCallback Downloader::callbackFor(int32_t status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status == 200 && success_) return success_;
  if (status >= 400 && status <= 499 && client_error_) return client_error_;
  return failure_;
}

bool Downloader::isDownloading() {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_flight_ > 0;
}

void Downloader::addSuccessListener(Listener listener) {
  add_listener(success_listeners_, std::move(listener));
}
void Downloader::addFailureListener(Listener listener) {
  add_listener(failure_listeners_, std::move(listener));
}
void Downloader::addClientErrorListener(Listener listener) {
  add_listener(client_error_listeners_, std::move(listener));
}
void Downloader::addProgressListener(Listener listener) {
  add_listener(progress_listeners_, std::move(listener));
}

void Downloader::notifySuccess(json_t* value) {
  // Iterating over a copy lets a listener add others without invalidating the loop. Those
  // additions are not called, and the clearing below removes them too. All four lists are emptied,
  // since one outcome ends the wait for the others.
  std::vector<Listener> listeners = success_listeners_;
  for (const Listener& listener : listeners) listener(value);
  clearListeners();
}

void Downloader::notifyFailure(json_t* value) {
  std::vector<Listener> listeners = failure_listeners_;
  for (const Listener& listener : listeners) listener(value);
  clearListeners();
}

void Downloader::notifyClientError(json_t* value) {
  std::vector<Listener> listeners = client_error_listeners_;
  for (const Listener& listener : listeners) listener(value);
  clearListeners();
}

void Downloader::notifyProgress(json_t* value) {
  // Progress can be reported repeatedly, so the lists stay until an outcome clears them.
  std::vector<Listener> listeners = progress_listeners_;
  for (const Listener& listener : listeners) listener(value);
}

void Downloader::clearListeners() {
  success_listeners_.clear();
  failure_listeners_.clear();
  client_error_listeners_.clear();
  progress_listeners_.clear();
}

// The task is started from the member because the parameter has been moved from by then, which
// relies on task_manager_ being declared before task_. The manager must not be null, as it is
// dereferenced here.
Uploader::Uploader(std::string url, std::shared_ptr<libkestrun::TaskManager> task_manager, int timeout,
                   int retries, ResponseCallback success, ResponseCallback failure)
    : task_manager_(std::move(task_manager)),
      task_(task_manager_->start_task()),
      url_(std::move(url)),
      timeout_(timeout),
      retries_(retries),
      success_(std::move(success)),
      failure_(std::move(failure)) {}

void Uploader::setSuccessCallback(ResponseCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  success_ = std::move(callback);
}

void Uploader::setFailureCallback(ResponseCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  failure_ = std::move(callback);
}

void Uploader::post(const jsonette::Json& params, const std::string& file_path,
                    const std::string& file_name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++in_flight_;
  }
  // The parameters and both names are copied into the closure, so the caller's objects need not
  // outlive this call; self keeps the uploader, and with it task_, until run() is done.
  libkestrun::thread_pool::post(
      [self = shared_from_this(), params, file_path, file_name] { self->run(params, file_path, file_name); });
}

void Uploader::run(const jsonette::Json& params, const std::string& file_path, const std::string& file_name) {
  Response response;
  if (std::shared_ptr<UploadFunction> send = upload_function.get()) {
    response = (*send)(url_, "POST", params, file_path, file_name, timeout_, retries_);
  }
  std::lock_guard<std::mutex> dispatching(dispatch_mutex_);
  // As in Downloader::run, the callback runs without mutex_ held and before the count drops.
  if (ResponseCallback callback = callbackFor(response.status)) callback(response);
  std::lock_guard<std::mutex> lock(mutex_);
  --in_flight_;
}

ResponseCallback Uploader::callbackFor(int32_t status) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Uploads have no separate client-error callback: 404 ends in failure_ just like 0 or 500, and
  // so does 200 when no success callback is set.
  return status == 200 && success_ ? success_ : failure_;
}

bool Uploader::isUploading() {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_flight_ > 0;
}

}  // namespace KSHttp
