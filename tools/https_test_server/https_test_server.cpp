/*
 * Serves scripted replies over TLS and records what clients send, for tests that need slow,
 * stalled or broken-off answers. One thread accepts, and each connection gets its own thread,
 * which reads one request, records it, answers by the script for its path and closes. The scripts,
 * records, counters and flags are guarded by mutex_, and changed_ wakes both the waiting test and
 * the held or pausing replies. The destructor ends these waits before it joins the threads.
 */
#include "tools/https_test_server/https_test_server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace https_test_server {
namespace {

const auto kDeadline = std::chrono::seconds(20);
const size_t kReadSize = 16 * 1024;

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

bool write_text(sync_peer::Connection& connection, const std::string& text) {
  return connection.write_all(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace

HttpsTestServer::HttpsTestServer(const std::string& certificate_pem, const std::string& key_pem)
    : listener_(sync_peer::TlsServerSettings{certificate_pem, key_pem}) {
  // Started in the body, when the other members have been built, because accept_loop uses them at
  // once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters: closing_ and release end pauses and holds, and joining the acceptor ensures
// that no thread is added after the lists are read. The connections are then shut down to end
// reads and writes in progress.
HttpsTestServer::~HttpsTestServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  release();
  listener_.shutdown();
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& connection : open_) connection->shutdown();
    // Taken out under the lock but joined without it, since the serving threads need mutex_ to
    // finish.
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

std::string HttpsTestServer::url(const std::string& path) const {
  return "https://localhost:" + std::to_string(port()) + path;
}

void HttpsTestServer::script(const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = std::move(reply);
}

std::vector<Request> HttpsTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<Request> HttpsTestServer::requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Request> found;
  for (const Request& request : requests_) {
    if (request.path == path) found.push_back(request);
  }
  return found;
}

bool HttpsTestServer::wait_for_requests(size_t count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts the requests recorded since the server started, not since this call; false when
  // kDeadline passes first.
  return changed_.wait_for(lock, kDeadline, [&] { return requests_.size() >= count; });
}

size_t HttpsTestServer::received_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_bytes_;
}

size_t HttpsTestServer::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

bool HttpsTestServer::wait_for_hold() const {
  std::unique_lock<std::mutex> lock(mutex_);
  // holds_ only grows, so this is also true for a hold that has since been released.
  return changed_.wait_for(lock, kDeadline, [&] { return holds_ > 0; });
}

void HttpsTestServer::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stays set, so a reply that reaches its hold point later does not wait.
  released_ = true;
  changed_.notify_all();
}

void HttpsTestServer::accept_loop() {
  while (std::unique_ptr<sync_peer::Connection> accepted = listener_.accept()) {
    // Shared between open_ and the serving thread, so the destructor can shut a connection down
    // while it is being served.
    std::shared_ptr<sync_peer::Connection> connection = std::move(accepted);
    // Held until the thread is stored. The new thread needs the same lock to record anything, so
    // its connection is counted before its request shows up.
    std::lock_guard<std::mutex> lock(mutex_);
    ++connections_;
    open_.push_back(connection);
    threads_.emplace_back([this, connection] {
      serve(*connection);
      connection->shutdown();
    });
    changed_.notify_all();
  }
}

void HttpsTestServer::serve(sync_peer::Connection& connection) {
  std::optional<Request> request = read_request(connection);
  if (!request) return;
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto scripted = replies_.find(request->path);
    // The reply is copied so that answer can run without the lock; a path without a script gets a
    // default Reply.
    if (scripted != replies_.end()) reply = scripted->second;
    // Recorded before the answer goes out, so a client that has its reply can rely on finding the
    // request here. The move must follow the path lookup above.
    requests_.push_back(std::move(*request));
    changed_.notify_all();
  }
  if (!reply.drop) answer(connection, reply);
}

std::optional<Request> HttpsTestServer::read_request(sync_peer::Connection& connection) {
  std::string data;
  size_t head_end = std::string::npos;
  std::optional<Request> request;
  size_t body_size = 0;
  unsigned char buffer[kReadSize];
  for (;;) {
    if (!request) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        request = parse_head(data.substr(0, head_end));
        if (!request) return std::nullopt;
        auto length = request->headers.find("content-length");
        if (length != request->headers.end()) body_size = std::strtoull(length->second.c_str(), nullptr, 10);
        auto expect = request->headers.find("expect");
        if (expect != request->headers.end() && expect->second == "100-continue") {
          // Sent at most once, because this block is skipped as soon as the head has been parsed.
          write_text(connection, "HTTP/1.1 100 Continue\r\n\r\n");
        }
      }
    }
    // With the head ending at 50 and a Content-Length of 10, the request is complete at 50 + 4 +
    // 10 = 64 bytes. Without that header body_size is 0 and the blank line completes it; bytes
    // beyond the length are ignored.
    if (request && data.size() - head_end - 4 >= body_size) {
      request->body = data.substr(head_end + 4, body_size);
      parse_fields(*request);
      return request;
    }
    long n = connection.read(buffer, sizeof buffer);
    // A connection that ends early gives no request, so nothing is recorded, though its bytes were
    // counted.
    if (n <= 0) return std::nullopt;
    data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(mutex_);
    received_bytes_ += static_cast<size_t>(n);
  }
}

void HttpsTestServer::answer(sync_peer::Connection& connection, const Reply& reply) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
  // An endless reply has no length, so only the close ends it. declared_length may differ from the
  // real body size, to announce more or less than is sent.
  if (!reply.endless)
    head += "Content-Length: " + std::to_string(reply.declared_length.value_or(reply.body.size())) + "\r\n";
  head += "Connection: close\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  if (!write_text(connection, head)) return;
  // Several writes, so that the client sees the body arrive in steps.
  const size_t step = std::max<size_t>(1, reply.write_size);
  auto write_body = [&](size_t from, size_t to) {
    for (size_t at = from; at < to; at += step) {
      if (!write_text(connection, reply.body.substr(at, std::min(step, to - at)))) return false;
      if (reply.pause.count() > 0 && !rest(reply.pause)) return false;
    }
    return true;
  };
  // Without hold_after this is the whole body, and the second write_body has nothing to send; a
  // hold_after beyond the end holds after the last byte.
  size_t hold_at = std::min(reply.hold_after.value_or(reply.body.size()), reply.body.size());
  if (!write_body(0, hold_at)) return;
  if (reply.hold_after) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++holds_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  if (!write_body(hold_at, reply.body.size())) return;
  // Repeats the body until a write fails or the server closes during a pause. An empty body is
  // excluded, as it would loop without writing.
  while (reply.endless && !reply.body.empty() && write_body(0, reply.body.size())) {
  }
}

bool HttpsTestServer::rest(std::chrono::milliseconds pause) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True when the pause ran its full length, false as soon as the destructor sets closing_; other
  // notifications on changed_ do not cut it short.
  return !changed_.wait_for(lock, pause, [&] { return closing_; });
}

}  // namespace https_test_server
