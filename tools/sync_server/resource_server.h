// The server's HTTPS side on a second port: full bodies (HTML and text), attachments of received
// mail, attachments uploaded with sent mail, and uploads. One request per connection, answered
// and closed. Every request carries the device's credentials and the signature of its fields
// (object_signature.h); a bad one is answered 403, as is one for an account whose grant stands
// revoked; an unknown resource 404.
//
//   POST .../body/{account}/{email}                    signed: account_id email_id + credentials
//   POST .../text_body/{account}/{email}               the same; the body as plain text
//   POST .../attachment_download/{account}/{email}/{attachment}   signed: + part_id
//   POST .../s3_download/{account}/{email}/{attachment}/{file}    signed: + attachment_id filename
//   POST .../upload   multipart fields account_id device_id device_secret email_id filename
//                     filesize user_id uuid sig nonce, and the file; answers {"url"}
//   GET /kestrun-zero-inbox/{date}.json and .jpg      the day's empty-inbox picture and its
//                     description, unsigned, read from the pictures directory (404 when absent)
//   POST /s/{attachment}/{file}   a file shared through a link: unsigned, and refused (400)
//                     when the request carries any field; read from the shared directory,
//                     "<attachment>/<file>" (404 when absent)
//   /1/..., /provider/..., /oauth2callback   the sign-in services (web_services.h), when given
//   POST /logfile/{install id}   a ledger's log file, unsigned, kept for tests (log_file_sink.h)
// A request that asks for "Expect: 100-continue" is told to go on once its head is read.
//
// Test control: requests served are counted by operation, and answers can be held back until
// released, so that a test can start a second request while the first is still unanswered. Each
// request for a pictures-directory file is kept with its headers, so that a test sees what a
// client's page sent when it loaded a remote picture from there.
//
// Threads: one accepts, one per connection reads and answers; the store is used under the mutex
// the owner gives, the same one the sync side holds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/sync_peer/tls_transport.h"
#include "tools/sync_server/certificate_authority.h"
#include "tools/sync_server/http_request.h"
#include "tools/sync_server/log_file_sink.h"
#include "tools/sync_server/sync_store.h"
#include "tools/sync_server/web_services.h"

namespace sync_server {

class ResourceServer {
 public:
  // Throws std::runtime_error when it cannot listen. A connection that sends nothing for
  // `idle_timeout_ms` is closed, so that silent clients do not hold a thread each for ever.
  // `web`, when given, answers the paths it serves first; it must outlive this server.
  ResourceServer(SyncStore& store, std::mutex& store_mutex, std::vector<unsigned char> key,
                 const ServerIdentity& identity, uint16_t port, int idle_timeout_ms,
                 std::string pictures_directory, std::string shared_directory = "",
                 WebServices* web = nullptr);
  ~ResourceServer();
  ResourceServer(const ResourceServer&) = delete;
  ResourceServer& operator=(const ResourceServer&) = delete;

  uint16_t port() const { return listener_->port(); }

  // The whole response to one request; takes the store mutex.
  std::string respond(const HttpRequest& request);

  // Requests answered so far whose operation (the path's operation segment: "body", "text_body",
  // "attachment_download", "s3_download", "upload", "s") is `operation`.
  size_t served(const std::string& operation);
  // A request for a file of the pictures directory, as it came: the file's name and the request's
  // headers (names in lower case).
  struct PictureFetch {
    std::string name;
    std::map<std::string, std::string> headers;
  };
  // Every such request so far, answered or not (404), in the order they came. Never cleared: a
  // test's server lives as long as the test.
  std::vector<PictureFetch> picture_fetches();
  // Pictures found are answered with "Set-Cookie: `cookie`; Path=/" (none when empty), so that a
  // test can tell whether a client's page keeps cookies from one load to the next.
  void set_picture_cookie(const std::string& cookie);
  // The log files posted so far, and the statuses their next posts get.
  LogFileSink& log_files() { return log_files_; }
  // While held, every request is read and then waits before it is answered.
  void hold();
  void release();
  // Waits until `count` requests wait in a hold; false after a generous deadline.
  bool wait_for_held(size_t count);

 private:
  struct Client;

  void accept_loop();
  void serve(Client& client);
  // Answers under the store mutex; `segments` are the decoded path segments after the operation.
  std::string body(const std::vector<std::string>& segments, const FormData& form, bool as_text);
  std::string attachment(const std::vector<std::string>& segments, const FormData& form);
  std::string stored_upload(const std::vector<std::string>& segments, const FormData& form);
  std::string upload(const FormData& form);
  // A file of the pictures directory, by its plain name; a found one sets `cookie` when not empty.
  std::string picture(const std::string& name, const std::string& cookie);
  std::string shared_file(const std::vector<std::string>& segments, const FormData& form);
  void count(const std::string& operation);
  // True when the form's credentials name a device of the user and `signed_fields` (taken from the
  // form or the path) carry the form's signature.
  bool authorized(const FormData& form, json_t* signed_fields);
  // Why the form's user may not have the account's files: a 404 when the account is not theirs, a
  // 403 while its grant stands revoked; empty when they may.
  std::string account_refusal(const FormData& form, const std::string& account_id);

  SyncStore& store_;
  std::mutex& mutex_;
  std::vector<unsigned char> key_;
  const std::string pictures_directory_;
  const std::string shared_directory_;
  WebServices* const web_;
  LogFileSink log_files_;
  std::mutex control_mutex_;
  std::condition_variable control_changed_;
  std::map<std::string, size_t> served_;  // guarded by control_mutex_, as are those below
  std::vector<PictureFetch> picture_fetches_;
  std::string picture_cookie_;
  bool held_ = false;
  size_t waiting_ = 0;
  std::unique_ptr<sync_peer::TlsListener> listener_;
  std::mutex clients_mutex_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::thread acceptor_;
};

}  // namespace sync_server
