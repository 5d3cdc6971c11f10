// The local sync server: TLS 1.2 on 127.0.0.1 under a certificate of its own authority, client
// frames checked for length and signature, one zlib stream back per connection, and the protocol
// of `SyncService` over a SQLite store in the state directory; beside it, on a second port, the
// HTTPS side of `ResourceServer` over the same store. Tests run it in process; the
// program in main.cpp wraps it with a control socket.
//
// Threads: one accepts; per connection, one reads and serves its frames and one sends. Every frame
// is served under `mutex_`, which also guards the connection list; a message for a connection is
// compressed and queued under that connection's own lock (taken inside `mutex_`) and sent by its
// sending thread, so no lock is held while the network is slow. A message too large to hold (an
// account snapshot) is compressed from its file into another, which the sending thread reads. The
// control calls may come from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/sync_peer/tls_transport.h"
#include "tools/sync_server/certificate_authority.h"
#include "tools/sync_server/resource_server.h"
#include "tools/sync_server/sync_service.h"
#include "tools/sync_server/sync_store.h"
#include "tools/sync_server/web_services.h"

namespace sync_peer {
class ServerStreamWriter;
}

namespace sync_server {

struct ServerOptions {
  std::string state_directory;           // made when missing; holds the database and the identity
  std::vector<unsigned char> hmac_key;   // the key every client frame is signed with
  uint16_t port = 0;                     // 0: one the system picks
  uint16_t resource_port = 0;            // the HTTPS side; 0: one the system picks
  size_t max_reply_bytes = 4u << 20;     // the documents of a search, rule or drafts reply
  uint32_t max_frame_bytes = 64u << 20;  // a client frame above this closes its connection
  int resource_idle_ms = 30000;          // an HTTPS connection silent this long is closed
  // How long a connection being closed (a revoke) may take to send what it has queued before it is
  // cut off, so a device that stops reading cannot keep it open.
  int close_drain_ms = 5000;
  // Conversations of three e-mails each added to the first sample account when the state is new,
  // for measuring large mailboxes.
  int generated_conversations = 0;
  // Keep the params of every request clients send, for tests to read (received). Off for a server
  // that runs long: the record only grows.
  bool record_requests = false;
  WebOptions web;                        // the HTTPS side's sign-in services
};

class SyncServer {
 public:
  // Starts listening at once. Throws std::runtime_error when the state directory, the identity,
  // the store or the listener cannot be set up.
  explicit SyncServer(ServerOptions options);
  // Closes every connection and joins every thread.
  ~SyncServer();
  SyncServer(const SyncServer&) = delete;
  SyncServer& operator=(const SyncServer&) = delete;

  uint16_t port() const { return listener_->port(); }
  // Where the HTTPS side (bodies, attachments, uploads) listens.
  uint16_t resource_port() const { return resources_->port(); }
  // Where the HTTPS side reads the empty-inbox pictures ("<date>.json", "<date>.jpg"): the
  // "zero-inbox" folder of the state directory, which the owner fills.
  std::string pictures_directory() const { return options_.state_directory + "/zero-inbox"; }
  // Where the HTTPS side reads files shared by link ("<attachment>/<file>"): the "shared" folder
  // of the state directory, which the owner fills.
  std::string shared_directory() const { return options_.state_directory + "/shared"; }
  // The HTTPS side, for tests' counts and holds.
  ResourceServer& resources() { return *resources_; }
  // The sign-in services on the HTTPS side: their control and what the client needs to reach them.
  WebServices& web() { return *web_; }
  // The certificate clients add as their trust anchor.
  const std::string& authority_pem() const { return identity_.authority_pem; }

  // Control; see `SyncService`. `params` is JSON text (an object).
  bool notify_user(const std::string& user_id, const std::string& method, const std::string& params);
  std::string deliver_mail(const NewMail& mail);
  void fail_next(const std::string& method, int count, const std::string& code);
  void drop_next(const std::string& method, int count);
  void lose_next(const std::string& method, int count);
  std::vector<std::string> devices_of(const std::string& user_id);
  std::vector<SyncService::LinkedAccount> accounts_of(const std::string& user_id);
  std::map<int64_t, int64_t> item_states_of(const std::string& account_id);
  // See SyncService::items_in_state.
  std::vector<SyncService::ItemSummary> items_in_state(const std::string& account_id, int64_t state);
  std::string device_doc(const std::string& device_id);
  // What the client sent, when the options ask for a record or it was turned on since; see
  // SyncService::received.
  std::vector<std::string> received(const std::string& method);
  void record_requests(bool on);
  // SyncService::suggest_rule.
  SyncService::Suggestion suggest_rule(const std::string& account_id, const std::string& item_id,
                                       const std::string& user_id, int64_t destination);
  // SyncService::revoke_account. The connections of the devices that lost the account serve no
  // further request and are closed once all they have queued, the user's state last, is sent, or
  // when the options' close_drain_ms runs out first; the devices ask for the account's snapshot
  // when they connect again.
  bool revoke_account(const std::string& account_id);
  // How many frames connections being closed received and did not serve.
  size_t frames_refused_while_closing() const;
  // The connections open now.
  size_t open_connections() const;
  std::vector<std::string> devices_of_account(const std::string& account_id);
  // SyncService::add_alias and SyncService::uploads_of.
  bool add_alias(const std::string& user_id, const std::string& account_id, const std::string& address);
  std::vector<SyncService::Upload> uploads_of(const std::string& account_id);
  // SyncService::unread_items.
  std::set<std::string> unread_items(const std::string& account_id);
  // SyncService::rules_of.
  std::vector<std::string> rules_of(const std::string& user_id);

 private:
  struct Session;
  struct Chunk;
  class Writer;

  void accept_loop();
  void read_loop(const std::shared_ptr<Session>& session);
  void write(Session& session, const std::string& text);
  void write(Session& session, const SpooledText& text);
  void queue(Session& session, Chunk chunk, bool compressed);
  static Chunk compress_spooled(sync_peer::ServerStreamWriter& stream, const SpooledText& text);

  ServerOptions options_;
  ServerIdentity identity_;
  std::unique_ptr<SyncStore> store_;
  std::unique_ptr<Writer> writer_;
  std::unique_ptr<SyncService> service_;
  std::unique_ptr<sync_peer::TlsListener> listener_;
  std::unique_ptr<WebServices> web_;  // before resources_, which uses it until it is destroyed
  std::unique_ptr<ResourceServer> resources_;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Session>> sessions_;  // open connections
  std::vector<std::pair<std::shared_ptr<Session>, std::thread>> readers_;
  uint64_t next_session_ = 1;
  size_t frames_refused_ = 0;  // see frames_refused_while_closing
  std::thread acceptor_;
};

}  // namespace sync_server
