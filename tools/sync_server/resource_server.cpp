/*
 * Answers HTTPS resource requests, one per connection, each connection on its own thread.
 * accept_loop hands a connection to serve, which collects bytes until a request parses, waits
 * while the server is held, and sends what respond returns. respond tries the web services, the
 * log files and the pictures before it reads a form and finds an operation in the path. Operations
 * on the store run under the store mutex and check the signature before they look anything up for
 * the account. clients_mutex_ guards the list of connections; control_mutex_ guards the hold, the
 * counters and the picture records.
 */
#include "tools/sync_server/resource_server.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/sync_server/base64.h"
#include "tools/sync_server/html_text.h"
#include "tools/sync_server/object_signature.h"

namespace sync_server {

namespace {

// 64 MiB. Bodies are gathered in memory, so this also bounds what one upload can occupy there.
constexpr size_t kMaxBody = 64u << 20;

// Splits before decoding, so an encoded slash stays inside its segment: "/a//b%2Fc" gives "a" and
// "b/c". Empty segments are dropped.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> segments;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) segments.push_back(url_decode(path.substr(at, end - at), false));
    at = end + 1;
  }
  return segments;
}

// A missing field reads as empty, so callers cannot tell the two apart.
std::string field(const FormData& form, const char* name) {
  auto found = form.fields.find(name);
  return found == form.fields.end() ? "" : found->second;
}

const std::string kNotFound = http_response(404, "text/plain", "not found\n");
const std::string kForbidden = http_response(403, "text/plain", "forbidden\n");
const std::string kBadRequest = http_response(400, "text/plain", "bad request\n");

}  // namespace

// One connection and the thread that serves it. The flag is atomic because the serving thread sets
// it while accept_loop reads it. The object stays at one heap address, since the thread holds a
// plain pointer to it.
struct ResourceServer::Client {
  std::unique_ptr<sync_peer::Connection> connection;
  std::atomic<bool> done{false};
  std::thread thread;
};

ResourceServer::ResourceServer(SyncStore& store, std::mutex& store_mutex, std::vector<unsigned char> key,
                               const ServerIdentity& identity, uint16_t port, int idle_timeout_ms,
                               std::string pictures_directory, std::string shared_directory,
                               WebServices* web)
    : store_(store),
      mutex_(store_mutex),
      key_(std::move(key)),
      pictures_directory_(std::move(pictures_directory)),
      shared_directory_(std::move(shared_directory)),
      web_(web) {
  sync_peer::TlsServerSettings settings;
  settings.certificate_pem = identity.certificate_pem;
  settings.key_pem = identity.key_pem;
  settings.port = port;
  settings.idle_timeout_ms = idle_timeout_ms;
  listener_ = std::make_unique<sync_peer::TlsListener>(settings);
  // Checked before the acceptor starts: throwing while a joinable thread member exists would end
  // the program.
  if (listener_->port() == 0) throw std::runtime_error("cannot listen for resource requests");
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. Releasing wakes the requests that are held, and shutting the listener ends
// accept_loop, so after the first join no client can be added. Connections are then all shut
// before any thread is joined, so that reads end together. Joining under clients_mutex_ cannot
// deadlock, because serve does not take it.
ResourceServer::~ResourceServer() {
  release();
  listener_->shutdown();
  acceptor_.join();
  std::lock_guard<std::mutex> lock(clients_mutex_);
  for (auto& client : clients_) client->connection->shutdown();
  for (auto& client : clients_) client->thread.join();
}

void ResourceServer::accept_loop() {
  while (std::unique_ptr<sync_peer::Connection> connection = listener_->accept()) {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    // Threads of answered connections are joined as new ones come.
    for (auto it = clients_.begin(); it != clients_.end();) {
      // The flag is the last thing serve sets, so this join waits only for the thread to return.
      if ((*it)->done) {
        (*it)->thread.join();
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
    auto client = std::make_unique<Client>();
    client->connection = std::move(connection);
    // Taken before the owning pointer moves into the list; the thread keeps using this address.
    Client* raw = client.get();
    client->thread = std::thread([this, raw] { serve(*raw); });
    clients_.push_back(std::move(client));
  }
}

// Reads, answers once and closes. A connection that ends before its request is complete gets no
// answer, as the response is still empty then.
void ResourceServer::serve(Client& client) {
  std::string bytes;
  std::string error;
  unsigned char buffer[65536];
  std::string response;
  bool continued = false;
  for (;;) {
    long n = client.connection->read(buffer, sizeof(buffer));
    if (n <= 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    // A client that asked for this holds its body back until the interim reply comes; it is sent
    // once per connection.
    if (!continued && expects_continue(bytes)) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      client.connection->write_all(reinterpret_cast<const unsigned char*>(kContinue), sizeof(kContinue) - 1);
      continued = true;
    }
    // Parses everything received so far on each round. No request and an empty error together mean
    // that more bytes are needed.
    std::optional<HttpRequest> request = parse_http_request(bytes, kMaxBody, &error);
    if (request) {
      {
        // The block ends the lock before respond runs, since respond takes control_mutex_ itself
        // for pictures and counting.
        std::unique_lock<std::mutex> lock(control_mutex_);
        // Counted and announced before the wait, so wait_for_held can see this request while it is
        // still stopped.
        ++waiting_;
        control_changed_.notify_all();
        control_changed_.wait(lock, [this] { return !held_; });
        --waiting_;
      }
      response = respond(*request);
      break;
    }
    if (!error.empty()) {
      response = kBadRequest;
      break;
    }
  }
  if (!response.empty())
    client.connection->write_all(reinterpret_cast<const unsigned char*>(response.data()), response.size());
  client.connection->shutdown();
  client.done = true;
}

std::string ResourceServer::respond(const HttpRequest& request) {
  // The web services come first and are optional; without a reply from them the request goes on to
  // the checks below.
  if (web_) {
    if (std::optional<std::string> reply = web_->respond(request)) return *reply;
  }
  if (LogFileSink::serves(request.path)) return log_files_.respond(request);
  constexpr char kPictures[] = "/kestrun-zero-inbox/";
  if (request.method == "GET" && request.path.rfind(kPictures, 0) == 0) {
    const std::string name = request.path.substr(sizeof(kPictures) - 1);
    std::string cookie;
    {
      // Noted before the file is looked up, so fetches that end in "not found" are recorded too.
      // The cookie is copied so that the file is read without the lock.
      std::lock_guard<std::mutex> lock(control_mutex_);
      picture_fetches_.push_back({name, request.headers});
      cookie = picture_cookie_;
    }
    return picture(name, cookie);
  }
  if (request.method != "POST") return kBadRequest;
  FormData form;
  if (!parse_form(request, &form)) return kBadRequest;
  std::vector<std::string> segments = split_path(request.path);
  // The operation is the last segment of its name in the path; what follows are its arguments.
  for (size_t i = segments.size(); i-- > 0;) {
    // Runs from the back, so the rightmost match wins. For /v1/body/A/M the segments "M" and "A"
    // match nothing, then "body" is reached with two arguments left. The prefix before an
    // operation is not looked at.
    const std::string& name = segments[i];
    std::vector<std::string> rest(segments.begin() + static_cast<std::ptrdiff_t>(i) + 1, segments.end());
    // A request is counted once its answer is made, so a test that saw it counted also sees what it
    // stored (an upload is downloadable from then on).
    std::optional<std::string> answer;
    // Shared files answer only at the start of the path and read no store data, so they do without
    // the store mutex.
    if (i == 0 && name == "s" && rest.size() == 2) {
      answer = shared_file(rest, form);
    } else {
      // Held through the whole operation, so the checks and the read or write that follow see one
      // state of the store.
      std::lock_guard<std::mutex> lock(mutex_);
      try {
        if (name == "body" && rest.size() == 2) answer = body(rest, form, false);
        if (name == "text_body" && rest.size() == 2) answer = body(rest, form, true);
        if (name == "attachment_download" && rest.size() == 3) answer = attachment(rest, form);
        if (name == "s3_download" && rest.size() == 4) answer = stored_upload(rest, form);
        if (name == "upload" && rest.empty()) answer = upload(form);
      } catch (const std::exception&) {
        // An exception that left the thread's function would end the process. The reply counts as
        // an answer, so it is counted like the others.
        answer = http_response(500, "text/plain", "server error\n");
      }
    }
    if (answer) {
      // Refusals are counted as well as successes, under the operation's name.
      count(name);
      return *answer;
    }
  }
  return kNotFound;
}

// Serves one file straight from the pictures directory. The name must end in .jpg or .json, and
// the ending also picks the content type.
std::string ResourceServer::picture(const std::string& name, const std::string& cookie) {
  const bool image = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
  const bool description = name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
  // The ending checks come first and guarantee a name that is not empty, so reading its first
  // character is valid.
  if ((!image && !description) || name.find('/') != std::string::npos || name[0] == '.') return kNotFound;
  std::ifstream file(pictures_directory_ + "/" + name, std::ios::binary);
  if (!file) return kNotFound;
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  HeaderList headers;
  if (!cookie.empty()) headers.emplace_back("Set-Cookie", cookie + "; Path=/");
  return http_response(200, image ? "image/jpeg" : "application/json", content, headers);
}

std::string ResourceServer::shared_file(const std::vector<std::string>& segments, const FormData& form) {
  // Shared links are public: a request that sends credentials (or anything else) is not one.
  if (!form.fields.empty() || !form.file_name.empty()) return kBadRequest;
  for (const std::string& segment : segments) {
    // The segments are already decoded, so an encoded slash shows up here as a real one, and ".."
    // is caught by its leading dot.
    if (segment.empty() || segment[0] == '.' || segment.find('/') != std::string::npos) return kNotFound;
  }
  // With an empty directory the path built below would begin at the root of the file system.
  if (shared_directory_.empty()) return kNotFound;
  std::ifstream file(shared_directory_ + "/" + segments[0] + "/" + segments[1], std::ios::binary);
  if (!file) return kNotFound;
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return http_response(200, "application/octet-stream", content);
}

void ResourceServer::count(const std::string& operation) {
  std::lock_guard<std::mutex> lock(control_mutex_);
  ++served_[operation];
}

size_t ResourceServer::served(const std::string& operation) {
  std::lock_guard<std::mutex> lock(control_mutex_);
  auto found = served_.find(operation);
  return found == served_.end() ? 0 : found->second;
}

// Returns a copy, so the caller can read it while further fetches are recorded.
std::vector<ResourceServer::PictureFetch> ResourceServer::picture_fetches() {
  std::lock_guard<std::mutex> lock(control_mutex_);
  return picture_fetches_;
}

void ResourceServer::set_picture_cookie(const std::string& cookie) {
  std::lock_guard<std::mutex> lock(control_mutex_);
  picture_cookie_ = cookie;
}

// Stops requests at the gate in serve from now on; those already past it are still answered.
void ResourceServer::hold() {
  std::lock_guard<std::mutex> lock(control_mutex_);
  held_ = true;
}

void ResourceServer::release() {
  std::lock_guard<std::mutex> lock(control_mutex_);
  held_ = false;
  control_changed_.notify_all();
}

// Waits until that many requests stand at the gate in serve, or gives up with false after 60
// seconds.
bool ResourceServer::wait_for_held(size_t count) {
  std::unique_lock<std::mutex> lock(control_mutex_);
  return control_changed_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ >= count; });
}

// Checks the device and its secret, then the signature. The caller passes the operation's own
// fields, and the three credentials are added to that object here, so it must hold exactly what
// the client signed. Their order does not matter, as canonical_text sorts the keys. Needs the
// store mutex, which respond holds.
bool ResourceServer::authorized(const FormData& form, json_t* signed_fields) {
  const std::string user_id = field(form, "user_id");
  const std::string device_id = field(form, "device_id");
  const std::string secret = field(form, "device_secret");
  std::optional<StoredRecord> device = store_.record("device", device_id);
  JsonPtr doc = device ? json_parse(device->doc) : nullptr;
  // The document is null only when there is no device, which is tested first. An empty secret is
  // refused because a device document without one would read as empty and match.
  if (!device || device->parent != user_id || secret.empty() || member_string(doc.get(), "secret") != secret)
    return false;
  json_object_set_new(signed_fields, "user_id", json_string(user_id.c_str()));
  json_object_set_new(signed_fields, "device_id", json_string(device_id.c_str()));
  json_object_set_new(signed_fields, "device_secret", json_string(secret.c_str()));
  const std::string expected = object_signature(key_, signed_fields, field(form, "nonce"));
  const std::string given = field(form, "sig");
  // Hex digits may come in either case.
  return given.size() == expected.size() && strcasecmp(given.c_str(), expected.c_str()) == 0;
}

// An empty result means the user may go on. An account not linked to the user answers like one
// that does not exist, while a revoked link answers "forbidden".
std::string ResourceServer::account_refusal(const FormData& form, const std::string& account_id) {
  std::optional<StoredRecord> link = store_.record("user_account", field(form, "user_id") + "/" + account_id);
  if (!link) return kNotFound;
  JsonPtr account = json_parse(link->doc);
  return member_bool(account.get(), "revoked") ? kForbidden : std::string();
}

std::string ResourceServer::body(const std::vector<std::string>& segments, const FormData& form,
                                 bool as_text) {
  const std::string& account_id = segments[0];
  const std::string& email_id = segments[1];
  // The path's arguments are among the signed fields, so a signature made for one email does not
  // fit another.
  JsonPtr fields(json_pack("{s:s, s:s}", "account_id", account_id.c_str(), "email_id", email_id.c_str()));
  if (!authorized(form, fields.get())) return kForbidden;
  if (std::string refusal = account_refusal(form, account_id); !refusal.empty()) return refusal;
  std::optional<StoredObject> email = store_.object(account_id, "email", email_id);
  if (!email) return kNotFound;
  JsonPtr doc = json_parse(email->doc);
  // The HTML is the stored form; the text variant is derived from it for each request.
  const std::string html = member_string(doc.get(), "conversation");
  if (as_text) return http_response(200, "text/plain; charset=utf-8", html_text(html));
  return http_response(200, "text/html; charset=utf-8", html);
}

std::string ResourceServer::attachment(const std::vector<std::string>& segments, const FormData& form) {
  const std::string& account_id = segments[0];
  const std::string& email_id = segments[1];
  const std::string& attachment_id = segments[2];
  // The attachment id is signed under the name "part_id" here, unlike in stored_upload.
  JsonPtr fields(json_pack("{s:s, s:s, s:s}", "account_id", account_id.c_str(), "email_id", email_id.c_str(),
                           "part_id", attachment_id.c_str()));
  if (!authorized(form, fields.get())) return kForbidden;
  if (std::string refusal = account_refusal(form, account_id); !refusal.empty()) return refusal;
  std::optional<StoredObject> attachment = store_.object(account_id, "attachment", attachment_id);
  JsonPtr doc = attachment ? json_parse(attachment->doc) : nullptr;
  // The attachment is looked up by its own id alone, so its email must be compared with the one in
  // the path.
  if (!doc || member_string(doc.get(), "email_id") != email_id) return kNotFound;
  // The sample's attachments are text; delivered ones are kept as base64.
  const json_t* encoded = json_object_get(doc.get(), "content_base64");
  return http_response(200, member_string(doc.get(), "mime_type", "application/octet-stream"),
                       encoded ? unbase64(member_string(doc.get(), "content_base64"))
                               : member_string(doc.get(), "content"));
}

// Returns the bytes that upload stored, under the same "email/attachment" id. The file name in the
// last segment is only signed; it plays no part in the lookup.
std::string ResourceServer::stored_upload(const std::vector<std::string>& segments, const FormData& form) {
  const std::string& account_id = segments[0];
  const std::string& email_id = segments[1];
  const std::string& attachment_id = segments[2];
  JsonPtr fields(json_pack("{s:s, s:s, s:s, s:s}", "account_id", account_id.c_str(), "email_id",
                           email_id.c_str(), "attachment_id", attachment_id.c_str(), "filename",
                           segments[3].c_str()));
  if (!authorized(form, fields.get())) return kForbidden;
  if (std::string refusal = account_refusal(form, account_id); !refusal.empty()) return refusal;
  std::optional<StoredObject> upload = store_.object(account_id, "upload", email_id + "/" + attachment_id);
  if (!upload) return kNotFound;
  JsonPtr doc = json_parse(upload->doc);
  return http_response(200, "application/octet-stream", unbase64(member_string(doc.get(), "content_base64")));
}

std::string ResourceServer::upload(const FormData& form) {
  const std::string account_id = field(form, "account_id");
  const std::string email_id = field(form, "email_id");
  const std::string uuid = field(form, "uuid");
  JsonPtr fields(json_object());
  // A missing field is signed as an empty string, so the client must sign all five names.
  for (const char* name : {"account_id", "email_id", "filename", "filesize", "uuid"})
    json_object_set_new(fields.get(), name, json_string(field(form, name).c_str()));
  if (!authorized(form, fields.get())) return kForbidden;
  // The size is compared as text, so for a file of 7 bytes "7" passes and "07" does not. A
  // truncated file fails here before anything is stored.
  if (account_id.empty() || email_id.empty() || uuid.empty() || form.file_name.empty() ||
      field(form, "filesize") != std::to_string(form.file.size()))
    return kBadRequest;
  if (std::string refusal = account_refusal(form, account_id); !refusal.empty()) return refusal;
  // Base64 because a JSON string cannot carry arbitrary bytes; stored_upload decodes it.
  JsonPtr doc(json_pack("{s:s, s:s, s:s, s:s}", "_id", (email_id + "/" + uuid).c_str(), "email_id",
                        email_id.c_str(), "name", field(form, "filename").c_str(), "content_base64",
                        base64(form.file).c_str()));
  SyncStore::Transaction transaction(store_);
  store_.save(account_id, "upload", email_id + "/" + uuid, doc.get());
  // Committed before the reply is made, so the URL in it already leads to stored data.
  transaction.commit();
  // Lists the ids in the order that s3_download takes them in a path; the file name that the
  // download expects as a fourth segment is not included.
  const std::string url = "kestrun://s3_download/" + account_id + "/" + email_id + "/" + uuid;
  return http_response(200, "application/json",
                       json_text(JsonPtr(json_pack("{s:s}", "url", url.c_str())).get()));
}

}  // namespace sync_server
