/*
 * Carries out HTTP exchanges with libcurl: download returns a reply in memory or as a file, and
 * upload posts fields and a file as a multipart form. Both build a Transfer on the stack and pass
 * it to run, which registers it, applies the limits of its kind and logs a failure. stop shares
 * the mutex, the stopped flag and the set of running transfers with run, so it can cancel from
 * another thread. An exchange that could not be completed comes back as a default Response.
 */
#include "app/bridge/http_bridge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/bridge/curl_handles.h"
#include "app/bridge/form_fields.h"
#include "app/bridge/transfer.h"
#include "app/bridge/url_origin.h"
#include "core/api/api.h"
#include "ui/kit/log.h"

namespace kestrun_host {
namespace {

// A file created on the first write (so a refused exchange leaves nothing behind) and removed
// again unless it is kept.
class DownloadFile {
 public:
  explicit DownloadFile(std::string path) : path_(std::move(path)) {}
  ~DownloadFile() {
    if (fd_ >= 0) ::close(fd_);
    // created_ is set by this object's own open, so a file that already stood at the path is not
    // removed.
    if (created_ && !kept_) ::unlink(path_.c_str());
  }
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  bool write(const char* data, size_t size) {
    if (!open()) return false;
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      // A signal can interrupt write before it has written anything, so the call is repeated. A
      // short write goes round the loop with the rest.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // Completes the file (an empty body still makes one); false when it cannot be written.
  bool keep() {
    if (!open() || ::close(fd_) != 0) return false;
    fd_ = -1;
    kept_ = true;
    return true;
  }

  const std::string& path() const { return path_; }

 private:
  bool open() {
    if (fd_ >= 0) return true;
    // O_EXCL makes the open fail when the path exists, so another file is not overwritten.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    created_ = fd_ >= 0;
    return created_;
  }

  const std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

// The file of an upload, sent as it stood when the upload began: a file that grows meanwhile (a
// trace still being written) would otherwise send more bytes than the request declared.
class UploadFile {
 public:
  UploadFile() = default;
  ~UploadFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;

  // Opens a regular file and takes its present size; false when it cannot be read.
  bool open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size_ = status.st_size;
    return true;
  }

  // Makes `part` the file's first size() bytes, read as the transfer goes.
  bool attach(curl_mimepart* part) {
    // curl keeps the address of this object, so it must stay in place and outlive the transfer.
    return curl_mime_data_cb(part, size_, &UploadFile::read, &UploadFile::seek, nullptr, this) == CURLE_OK;
  }

 private:
  static size_t read(char* buffer, size_t size, size_t count, void* self) {
    auto* file = static_cast<UploadFile*>(self);
    curl_off_t left = file->size_ - file->offset_;
    if (left <= 0) return 0;
    // Cuts the read down to what is left: with size_ 1000 and offset_ 900, at most 100 bytes are
    // read even if the file has grown. pread takes the offset explicitly, so the descriptor's own
    // position plays no part.
    size_t wanted = std::min(size * count, static_cast<size_t>(left));
    ssize_t n;
    do {
      n = ::pread(file->fd_, buffer, wanted, file->offset_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return CURL_READFUNC_ABORT;  // unreadable, or shrunk below its declared size
    file->offset_ += n;
    return static_cast<size_t>(n);
  }

  // curl calls this when it has to send the form again, for example after a redirect. Moving
  // offset_ is enough, because read takes its position from there. An offset equal to size_ is
  // accepted and makes the next read return 0, the end of the data.
  static int seek(void* self, curl_off_t offset, int origin) {
    auto* file = static_cast<UploadFile*>(self);
    if (origin != SEEK_SET || offset < 0 || offset > file->size_) return CURL_SEEKFUNC_FAIL;
    file->offset_ = offset;
    return CURL_SEEKFUNC_OK;
  }

  int fd_ = -1;
  curl_off_t size_ = 0;
  curl_off_t offset_ = 0;  // of the next byte to send
};

// response.body points into the string, and body_owner keeps that string alive with the response.
// Moving the shared_ptr does not move the string, so the pointer taken before stays valid.
KSHttp::Response with_body(int32_t status, std::shared_ptr<const std::string> body) {
  KSHttp::Response response;
  response.status = status;
  response.body = body->data();
  response.body_size = static_cast<int64_t>(body->size());
  response.body_owner = std::move(body);
  return response;
}

// The reply of an upload is accepted when it is a JSON object with a "url" member.
bool is_upload_reply(const std::string& body) {
  json_error_t error;
  json_t* reply = json_loadb(body.data(), body.size(), 0, &error);
  bool accepted = json_is_object(reply) && json_object_get(reply, "url") != nullptr;
  json_decref(reply);
  return accepted;
}

// An upload's reply as the log shows it: one line of compact JSON, or "(null)" for a reply that
// is not JSON (or none).
std::string reply_text(const std::string& reply) {
  json_t* value = json_loadb(reply.data(), reply.size(), JSON_DECODE_ANY, nullptr);
  char* text = value ? json_dumps(value, JSON_ENCODE_ANY | JSON_COMPACT) : nullptr;
  json_decref(value);
  std::string line = text ? text : "(null)";
  free(text);
  return line;
}

const char* kind_name(TransferKind kind) {
  switch (kind) {
    case TransferKind::kBody:
      return "body download";
    case TransferKind::kAttachment:
      return "attachment download";
    case TransferKind::kInvitationAnswer:
      return "invitation answer";
    case TransferKind::kUpload:
      return "upload";
  }
  return "transfer";
}

}  // namespace

const TransferLimits& HttpLimits::of(TransferKind kind) const {
  switch (kind) {
    case TransferKind::kBody:
      return body;
    case TransferKind::kAttachment:
      return attachment;
    case TransferKind::kInvitationAnswer:
      return invitation_answer;
    case TransferKind::kUpload:
      break;
  }
  return upload;
}

HttpBridge::HttpBridge(std::string caches_directory, HttpLimits limits, ErrorLog error_log)
    : caches_directory_(std::move(caches_directory)),
      limits_(std::move(limits)),
      error_log_(error_log ? std::move(error_log)
                           : ErrorLog([](const std::string& message) { kui::Log::error(message); })) {}

HttpBridge::~HttpBridge() { stop(); }

// Final, since stopped_ is not reset. Cancelling under the mutex keeps run from erasing a
// transfer, and so its caller from destroying it, while cancel is called on it.
void HttpBridge::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  for (Transfer* transfer : running_) transfer->cancel();
}

bool HttpBridge::run(Transfer& transfer, TransferKind kind, const std::string& url, int timeout) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return false;
    // The test and the insertion share one lock, so a concurrent stop either is seen here or finds
    // the transfer in running_ and cancels it.
    running_.insert(&transfer);
  }
  Transfer::Bounds bounds;
  bounds.max_reply_bytes = limits_.of(kind).max_reply_bytes;
  bounds.deadline = limits_.of(kind).deadline;
  bounds.connect_timeout = limits_.connect_timeout;
  if (timeout > 0) {
    bounds.low_speed_window = std::chrono::milliseconds(timeout);
    // Scales the rate to the window: 100 bytes per second and a timeout of 30000 ms ask for 3000
    // bytes. For a short window the division can give 0, as 100 * 5 / 1000 does, and max raises it
    // to 1 so that the window still asks for some data. Without a positive timeout the defaults of
    // Bounds stay.
    bounds.low_speed_bytes = std::max<int64_t>(1, limits_.low_speed_bytes_per_second * timeout / 1000);
  }
  CURLcode result = transfer.run(bounds);
  bool stopped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Must happen before the caller's Transfer is destroyed, or stop would follow a dangling
    // pointer. stopped is read under the same lock, so that a transfer ended by stop is not logged
    // as an error.
    running_.erase(&transfer);
    stopped = stopped_;
  }
  if (result != CURLE_OK && !stopped)
    error_log_(std::string(kind_name(kind)) + " from " + url_origin(url) + " failed: " + transfer.error());
  return result == CURLE_OK;
}

KSHttp::Response HttpBridge::download(const std::string& url, const std::string& method, json_t* params,
                                      int timeout, int, KSHttp::ProgressFunction progress, bool to_file) {
  if (method != "GET" && method != "POST") return {};
  auto body = std::make_shared<std::string>();
  DownloadFile file(caches_directory_ + "/" + libkestrun::Api::generate_unique_id());
  CurlUrl target(curl_url());  // declared before the transfer, whose handle refers to it
  int64_t received = 0;
  Transfer transfer([&](const char* data, size_t size) {
    if (!to_file) {
      body->append(data, size);
    } else if (!file.write(data, size)) {
      return false;
    }
    // A failed file write returns before this, so progress reports the total that was really taken
    // in.
    received += static_cast<int64_t>(size);
    if (progress) progress(received);
    return true;
  });

  std::string fields = url_encoded(form_fields(params));
  if (!target || curl_url_set(target.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  // The fields are already percent-encoded, so no encoding flag is given. CURLU_APPENDQUERY keeps
  // a query the URL already has: x=1 with b=2 added becomes x=1&b=2.
  if (method == "GET" && !fields.empty() &&
      curl_url_set(target.get(), CURLUPART_QUERY, fields.c_str(), CURLU_APPENDQUERY) != CURLUE_OK) {
    return {};
  }
  // A GET sends nothing but its URL, whose query a redirect does not carry along.
  const bool sends_content = method == "POST" && !fields.empty();
  CURL* easy = transfer.easy();
  if (!transfer.ok() || curl_easy_setopt(easy, CURLOPT_CURLU, target.get()) != CURLE_OK ||
      !transfer.set_redirect_rules(url, sends_content)) {
    return {};
  }
  // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once. Without
  // fields this still makes a POST, with an empty body.
  if (method == "POST" &&
      (curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(fields.size())) != CURLE_OK ||
       curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, fields.c_str()) != CURLE_OK)) {
    return {};
  }

  // The kind picks the limits and the wording of the log. to_file is tested first, so a POST whose
  // reply goes to a file counts as an attachment.
  const TransferKind kind = to_file            ? TransferKind::kAttachment
                            : method == "POST" ? TransferKind::kBody
                                               : TransferKind::kInvitationAnswer;
  if (!run(transfer, kind, url, timeout)) return {};
  auto status = static_cast<int32_t>(transfer.status());
  if (!to_file) return with_body(status, std::move(body));
  KSHttp::Response response;
  response.status = status;
  // Another status is returned without a path, and the destructor of file removes whatever the
  // error reply had written.
  if (status == 200) {
    if (!file.keep()) return {};
    response.file_path = file.path();
  }
  return response;
}

struct HttpBridge::UploadOutcome {
  KSHttp::Response response;
  std::string error;  // empty on success
  std::string reply;  // the reply's body, as far as it came
};

KSHttp::Response HttpBridge::upload(const std::string& url, const std::string&, json_t* params,
                                    const std::string& file_path, const std::string& file_name, int timeout,
                                    int) {
  kui::Log::info("Uploading to url " + url);
  UploadOutcome outcome = send_upload(url, params, file_path, file_name, timeout);
  if (!outcome.error.empty())
    kui::Log::error("Error: " + outcome.error + ", response: " + reply_text(outcome.reply));
  return std::move(outcome.response);
}

HttpBridge::UploadOutcome HttpBridge::send_upload(const std::string& url, json_t* params,
                                                  const std::string& file_path, const std::string& file_name,
                                                  int timeout) {
  const UploadOutcome unsent{{}, "the request could not be made", {}};
  auto body = std::make_shared<std::string>();
  UploadFile upload_file;  // declared before the transfer, whose handle refers to them
  // Declared after upload_file, because its file part calls back into that object: destruction
  // runs in reverse, so the transfer goes first, then the form, then the file.
  CurlMime form;
  if (!upload_file.open(file_path)) return {{}, "the file to upload cannot be read", {}};
  Transfer transfer([&](const char* data, size_t size) {
    body->append(data, size);
    return true;
  });
  CURL* easy = transfer.easy();
  if (!transfer.ok()) return unsent;
  form.reset(curl_mime_init(easy));
  if (!form) return unsent;
  // curl copies the name and the value into the part, so the temporary vector may end with the
  // loop.
  for (const auto& [name, value] : form_fields(params)) {
    curl_mimepart* part = curl_mime_addpart(form.get());
    if (!part || curl_mime_name(part, name.c_str()) != CURLE_OK ||
        curl_mime_data(part, value.data(), value.size()) != CURLE_OK) {
      return unsent;
    }
  }
  curl_mimepart* file = curl_mime_addpart(form.get());
  if (!file || curl_mime_name(file, file_name.c_str()) != CURLE_OK || !upload_file.attach(file) ||
      curl_mime_filename(file, file_name.c_str()) != CURLE_OK ||
      curl_mime_type(file, "application/octet-stream") != CURLE_OK) {
    return unsent;
  }
  if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK ||
      !transfer.set_redirect_rules(url, true) ||
      curl_easy_setopt(easy, CURLOPT_MIMEPOST, form.get()) != CURLE_OK) {
    return unsent;
  }

  // run also returns false without starting when the bridge is stopped; a transfer with no error
  // text is reported as "stopped".
  if (!run(transfer, TransferKind::kUpload, url, timeout))
    return {{}, transfer.error().empty() ? "stopped" : transfer.error(), *body};
  auto status = static_cast<int32_t>(transfer.status());
  if (status != 200) {
    KSHttp::Response response;
    response.status = status;
    return {std::move(response), "HTTP status " + std::to_string(status), *body};
  }
  // A 200 with an unexpected body comes back as a default Response, so its status is not passed
  // on; the body goes into the outcome for the log.
  if (!is_upload_reply(*body)) return {{}, "the reply is not a JSON object with \"url\"", *body};
  return {with_body(200, body), {}, {}};
}

// The hooks share ownership of the bridge, so it lives at least as long as a copy of one of them,
// and a running call cannot lose it.
HttpBridge::Hooks HttpBridge::hooks(std::shared_ptr<HttpBridge> bridge) {
  Hooks hooks;
  hooks.download = [bridge](const std::string& url, const std::string& method, json_t* params, int timeout,
                            int retries, KSHttp::ProgressFunction progress, bool to_file) {
    return bridge->download(url, method, params, timeout, retries, std::move(progress), to_file);
  };
  hooks.upload = [bridge](const std::string& url, const std::string& method, json_t* params,
                          const std::string& file_path, const std::string& file_name, int timeout,
                          int retries) {
    return bridge->upload(url, method, params, file_path, file_name, timeout, retries);
  };
  hooks.stop = [bridge] { bridge->stop(); };
  return hooks;
}

}  // namespace kestrun_host
