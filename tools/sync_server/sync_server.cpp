#include "tools/sync_server/sync_server.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>

#include "tools/sync_peer/client_frame_reader.h"
#include "tools/sync_peer/server_stream_writer.h"
#include "tools/sync_server/sample_mailbox.h"

namespace sync_server {

namespace {

// What a connection may have waiting to be sent before it counts as not reading and is closed.
constexpr size_t kMaxQueuedBytes = 256u << 20;

void close_chunk_file(std::FILE* file) {
  if (file) std::fclose(file);
}

}  // namespace

// What waits to be sent: compressed bytes in memory, or, for a message too large to hold, in a
// file read from its start.
struct SyncServer::Chunk {
  std::vector<unsigned char> bytes;
  std::shared_ptr<std::FILE> file;
  uint64_t file_size = 0;

  size_t size() const { return file ? static_cast<size_t>(file_size) : bytes.size(); }
};

// Messages are compressed in the order they are written and sent by the connection's own writer
// thread, so a client that stops reading holds up nobody but itself.
struct SyncServer::Session {
  std::unique_ptr<sync_peer::Connection> connection;
  SessionState state;     // guarded by the server's mutex
  bool finished = false;  // the reader has ended; guarded by the server's mutex

  std::mutex write_mutex;  // guards the members below
  std::condition_variable wake;
  sync_peer::ServerStreamWriter stream;  // the connection's one zlib stream
  std::deque<Chunk> queue;
  size_t queued_bytes = 0;
  bool stopping = false;
  // Takes no more messages, and its frames are no longer served (what they would have answered
  // could not be sent); closes once the queue is sent.
  bool closing = false;
  bool sending = false;  // the writer holds a chunk taken from the queue
  std::thread writer;

  void send_loop() {
    std::unique_lock<std::mutex> lock(write_mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      Chunk chunk = std::move(queue.front());
      queue.pop_front();
      queued_bytes -= chunk.size();
      sending = true;
      lock.unlock();
      const bool sent = chunk.file ? send_file(chunk.file.get(), chunk.file_size)
                                   : connection->write_all(chunk.bytes.data(), chunk.bytes.size());
      lock.lock();
      sending = false;
      if (!sent || (closing && queue.empty())) {
        stopping = true;
        connection->shutdown();
        wake.notify_all();  // the reader of a closing connection waits for this
      }
    }
  }

  // Lets what is queued reach the client before the connection closes, so that a notice pushed
  // just before is not lost to the close. Reading ends now: the reader wakes and waits, a limited
  // time, for the queue to be sent.
  void close_when_sent() {
    std::lock_guard<std::mutex> lock(write_mutex);
    closing = true;
    if (stopping) return;
    if (queue.empty() && !sending) {
      stopping = true;
      connection->shutdown();
    } else {
      connection->shutdown_read();
    }
  }

  bool is_closing() {
    std::lock_guard<std::mutex> lock(write_mutex);
    return closing;
  }

  // Waits up to `limit` for a closing connection's queue to be sent; a connection that is not
  // closing does not wait.
  void wait_sent(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(write_mutex);
    if (closing) wake.wait_for(lock, limit, [&] { return stopping; });
  }

  bool send_file(std::FILE* file, uint64_t size) {
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    unsigned char buffer[65536];
    for (uint64_t left = size; left > 0;) {
      const size_t n =
          std::fread(buffer, 1, static_cast<size_t>(std::min<uint64_t>(left, sizeof buffer)), file);
      if (n == 0 || !connection->write_all(buffer, n)) return false;
      left -= n;
    }
    return true;
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(write_mutex);
      stopping = true;
    }
    wake.notify_all();
    if (writer.joinable()) writer.join();
  }
};

// The service's way out, over the server's open connections; called under the server's mutex.
class SyncServer::Writer : public Outbox {
 public:
  explicit Writer(SyncServer& server) : server_(server) {}

  void to_session(uint64_t session, const std::string& text) override {
    for (const auto& open : server_.sessions_) {
      if (open->state.id == session) server_.write(*open, text);
    }
  }
  void to_session(uint64_t session, const SpooledText& text) override {
    for (const auto& open : server_.sessions_) {
      if (open->state.id == session) server_.write(*open, text);
    }
  }
  void to_device(const std::string& device_id, const std::string& text, uint64_t except_session) override {
    for (const auto& open : server_.sessions_) {
      if (open->state.authenticated && open->state.device_id == device_id && open->state.id != except_session)
        server_.write(*open, text);
    }
  }

 private:
  SyncServer& server_;
};

namespace {

void make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot make the state directory " + path);
}

}  // namespace

SyncServer::SyncServer(ServerOptions options) : options_(std::move(options)) {
  if (options_.hmac_key.empty()) throw std::runtime_error("the signing key is empty");
  make_directory(options_.state_directory);
  identity_ = load_or_make_identity(options_.state_directory);
  store_ = std::make_unique<SyncStore>(options_.state_directory + "/sync.sqlite");
  writer_ = std::make_unique<Writer>(*this);
  service_ = std::make_unique<SyncService>(*store_, *writer_, options_.max_reply_bytes);
  service_->set_record_requests(options_.record_requests);
  if (options_.generated_conversations > 0 && !store_->meta("generated")) {
    SyncStore::Transaction transaction(*store_);
    seed_generated_conversations(*store_, sample_accounts().front().account_id,
                                 options_.generated_conversations);
    store_->set_meta("generated", "1");
    transaction.commit();
  }

  sync_peer::TlsServerSettings settings;
  settings.certificate_pem = identity_.certificate_pem;
  settings.key_pem = identity_.key_pem;
  settings.port = options_.port;
  listener_ = std::make_unique<sync_peer::TlsListener>(settings);
  if (listener_->port() == 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  web_ = std::make_unique<WebServices>(*store_, mutex_, options_.web);
  service_->set_access_code_redeemer(
      [web = web_.get()](const std::string& code) { return web->redeem_access_code(code); });
  resources_ = std::make_unique<ResourceServer>(*store_, mutex_, options_.hmac_key, identity_,
                                                options_.resource_port, options_.resource_idle_ms,
                                                pictures_directory(), shared_directory(), web_.get());
  web_->set_endpoint(resources_->port(), identity_.leaf_pem);
  acceptor_ = std::thread([this] { accept_loop(); });
}

SyncServer::~SyncServer() {
  listener_->shutdown();
  acceptor_.join();
  std::vector<std::pair<std::shared_ptr<Session>, std::thread>> readers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& session : sessions_) session->connection->shutdown();
    readers.swap(readers_);
  }
  for (auto& reader : readers) reader.second.join();
}

void SyncServer::accept_loop() {
  while (std::unique_ptr<sync_peer::Connection> connection = listener_->accept()) {
    auto session = std::make_shared<Session>();
    session->connection = std::move(connection);
    session->writer = std::thread([raw = session.get()] { raw->send_loop(); });
    std::vector<std::thread> done;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      session->state.id = next_session_++;
      sessions_.push_back(session);
      // Readers of closed connections are joined as new ones come, so a long run does not gather them.
      for (auto it = readers_.begin(); it != readers_.end();) {
        if (it->first->finished) {
          done.push_back(std::move(it->second));
          it = readers_.erase(it);
        } else {
          ++it;
        }
      }
      readers_.emplace_back(session, std::thread([this, session] { read_loop(session); }));
    }
    for (std::thread& thread : done) thread.join();
  }
}

void SyncServer::read_loop(const std::shared_ptr<Session>& session) {
  sync_peer::ClientFrameReader reader(options_.hmac_key, options_.max_frame_bytes);
  unsigned char buffer[65536];
  bool open = true;
  while (open) {
    long n = session->connection->read(buffer, sizeof(buffer));
    if (n <= 0) break;
    std::vector<sync_peer::ClientFrame> frames = reader.feed(buffer, static_cast<size_t>(n));
    for (const sync_peer::ClientFrame& frame : frames) {
      // A frame signed with another key is not from our client: nothing it says is served. Its
      // JSON is judged by the service, which reads more than the reader's check accepts.
      if (!frame.hmac_ok) {
        open = false;
        break;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked under the server's mutex, which a revoke holds while it marks the connection.
      if (session->is_closing()) {
        ++frames_refused_;
        open = false;
        continue;
      }
      bool served = false;
      try {
        served = service_->handle(session->state, frame.text);
      } catch (const std::exception&) {
        // Only a failing store gets here (a request's own failures become error replies); the
        // client reconnects and sends again.
      }
      if (!served) {
        open = false;
        break;
      }
    }
    if (!reader.error().empty()) open = false;
  }
  session->wait_sent(std::chrono::milliseconds(options_.close_drain_ms));
  session->connection->shutdown();
  session->stop();
  std::lock_guard<std::mutex> lock(mutex_);
  session->finished = true;
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

void SyncServer::write(Session& session, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(session.write_mutex);
    if (session.stopping || session.closing) return;
    Chunk chunk;
    bool compressed = true;
    try {
      chunk.bytes = session.stream.frame(text, sync_peer::ServerStreamWriter::Flush::kSync);
    } catch (const std::exception&) {
      compressed = false;
    }
    queue(session, std::move(chunk), compressed);
  }
  session.wake.notify_all();
}

// A spooled message is compressed piece by piece from its file into another, which the writer
// thread sends: neither the text nor its compressed form is ever in memory whole.
void SyncServer::write(Session& session, const SpooledText& text) {
  {
    std::lock_guard<std::mutex> lock(session.write_mutex);
    if (session.stopping || session.closing) return;
    Chunk chunk;
    bool compressed = true;
    try {
      chunk = compress_spooled(session.stream, text);
    } catch (const std::exception&) {
      compressed = false;
    }
    queue(session, std::move(chunk), compressed);
  }
  session.wake.notify_all();
}

SyncServer::Chunk SyncServer::compress_spooled(sync_peer::ServerStreamWriter& stream,
                                               const SpooledText& text) {
  using Flush = sync_peer::ServerStreamWriter::Flush;
  const uint64_t payload = text.head.size() + text.body_size + text.tail.size();
  if (payload > UINT32_MAX - 4) throw std::runtime_error("a message too large for one frame");
  Chunk chunk;
  chunk.file = std::shared_ptr<std::FILE>(std::tmpfile(), &close_chunk_file);
  if (!chunk.file) throw std::runtime_error("no temporary file for a message");
  auto out = [&](const std::vector<unsigned char>& bytes) {
    // A feed that yields nothing has no buffer, and fwrite takes none.
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), chunk.file.get()) != bytes.size())
      throw std::runtime_error("a message could not be spooled");
    chunk.file_size += bytes.size();
  };
  out(stream.begin_frame(static_cast<uint32_t>(payload)));
  out(stream.feed(text.head.data(), text.head.size()));
  if (std::fseek(text.body.get(), 0, SEEK_SET) != 0) throw std::runtime_error("a message could not be read");
  unsigned char buffer[65536];
  for (uint64_t left = text.body_size; left > 0;) {
    const size_t n =
        std::fread(buffer, 1, static_cast<size_t>(std::min<uint64_t>(left, sizeof buffer)), text.body.get());
    if (n == 0) throw std::runtime_error("a message could not be read");
    out(stream.feed(buffer, n));
    left -= n;
  }
  out(stream.feed(text.tail.data(), text.tail.size(), Flush::kSync));
  if (std::fflush(chunk.file.get()) != 0) throw std::runtime_error("a message could not be spooled");
  return chunk;
}

// Under the session's write lock. A message that could not be compressed would leave the zlib
// stream half way through a frame, and a client that lets too much wait is not reading: either
// closes the connection.
void SyncServer::queue(Session& session, Chunk chunk, bool compressed) {
  if (!compressed || session.queued_bytes + chunk.size() > kMaxQueuedBytes) {
    session.stopping = true;
    session.connection->shutdown();
    return;
  }
  session.queued_bytes += chunk.size();
  session.queue.push_back(std::move(chunk));
}

bool SyncServer::notify_user(const std::string& user_id, const std::string& method,
                             const std::string& params) {
  JsonPtr parsed = json_parse(params);
  if (!json_is_object(parsed.get())) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->notify_user(user_id, method, parsed.get());
}

std::string SyncServer::deliver_mail(const NewMail& mail) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->deliver_mail(mail);
}

void SyncServer::fail_next(const std::string& method, int count, const std::string& code) {
  std::lock_guard<std::mutex> lock(mutex_);
  service_->fail_next(method, count, code);
}

void SyncServer::drop_next(const std::string& method, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  service_->drop_next(method, count);
}

void SyncServer::lose_next(const std::string& method, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  service_->lose_next(method, count);
}

std::vector<std::string> SyncServer::devices_of(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->devices_of(user_id);
}

std::vector<SyncService::LinkedAccount> SyncServer::accounts_of(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->accounts_of(user_id);
}

std::map<int64_t, int64_t> SyncServer::item_states_of(const std::string& account_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->item_states_of(account_id);
}

void SyncServer::record_requests(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  service_->set_record_requests(on);
}

std::string SyncServer::device_doc(const std::string& device_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->device_doc(device_id);
}

std::vector<std::string> SyncServer::received(const std::string& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->received(method);
}

std::vector<SyncService::ItemSummary> SyncServer::items_in_state(const std::string& account_id, int64_t state) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->items_in_state(account_id, state);
}

SyncService::Suggestion SyncServer::suggest_rule(const std::string& account_id, const std::string& item_id,
                                                 const std::string& user_id, int64_t destination) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->suggest_rule(account_id, item_id, user_id, destination);
}

bool SyncServer::revoke_account(const std::string& account_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> devices;
  if (!service_->revoke_account(account_id, devices)) return false;
  for (const auto& session : sessions_) {
    if (std::find(devices.begin(), devices.end(), session->state.device_id) != devices.end())
      session->close_when_sent();
  }
  return true;
}

size_t SyncServer::frames_refused_while_closing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_refused_;
}

size_t SyncServer::open_connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

std::vector<std::string> SyncServer::devices_of_account(const std::string& account_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->devices_of_account(account_id);
}

bool SyncServer::add_alias(const std::string& user_id, const std::string& account_id, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->add_alias(user_id, account_id, address);
}

std::vector<SyncService::Upload> SyncServer::uploads_of(const std::string& account_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->uploads_of(account_id);
}

std::set<std::string> SyncServer::unread_items(const std::string& account_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->unread_items(account_id);
}

std::vector<std::string> SyncServer::rules_of(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return service_->rules_of(user_id);
}

}  // namespace sync_server
