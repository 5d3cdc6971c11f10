// The initial sync of a generated mailbox (10k and 100k conversations of three e-mails, beside the
// sample account's own) from the local sync server, running as a program of its own, over TLS on
// 127.0.0.1 into an empty keyed store, through the server client with the real managers, next to
// the bare work on the same reply: a blocking OpenSSL connection sending the same hello,
// authentication and account snapshot request, zlib inflating the server's stream, jansson parsing
// the reply, and raw sqlite3_* inserts of its items, e-mails, senders and recipient links in one
// transaction into a keyed database.
//
// Each pass starts from an empty database and a fresh client (made outside the measure); the
// measure runs from the connection to the stored snapshot, in the CPU time of this process, the
// client's (the server's is its own). Each pass checks that every row of the account is stored.
// The peak resident set of one pass of each, in a process of its own, is reported as peak_MiB,
// and the server's own high-water mark as server_MiB. The program prints ours against bare at
// the end.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <jansson.h>
#include <poll.h>
#include <spawn.h>
#include <netinet/in.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_support.h"
#include "brelt/tls_filter.h"
#include "brelt/uv_thread.h"
#include "core/accounts/account_manager_impl.h"
#include "core/accounts/user_manager_impl.h"
#include "core/data/consumer_center.h"
#include "core/data/data_center.h"
#include "core/data/managers.h"
#include "core/foundation/defaults.h"
#include "core/foundation/json_conversion.h"
#include "core/foundation/json_kv_store.h"
#include "core/foundation/memory_store.h"
#include "core/foundation/notification_center.h"
#include "core/foundation/pref_manager.h"
#include "core/foundation/task_manager.h"
#include "core/model/db_context.h"
#include "core/services/changes_manager.h"
#include "core/services/counts_manager.h"
#include "core/services/offline_manager.h"
#include "core/services/sync_status_manager.h"
#include "core/sync/server_client_impl.h"
#include "tools/sync_server/sample_mailbox.h"

namespace {

using jsonette::Json;

const char kAccount[] = "acct-example-com";
const char kCompleted[] = "com.kestrun.sync.intial.sync.completed";
// A connection that ended or never came up ends a pass. "Having trouble connecting" ends it only
// before a connection came up (a refused one reports nothing else): after one, the client posts it
// when the snapshots have not completed 30 s on, and a large mailbox takes longer than that while
// the sync goes on.
const char kClosed[] = "com.kestrun.did.close.connection";
const char kFailed[] = "com.kestrun.sync.failed.connecting";
const char kTrouble[] = "com.kestrun.sync.having.trouble.connecting";
// Longest a pass may take before it counts as not completed (a snapshot that failed for good ends
// no cycle and posts nothing more).
constexpr auto kPassBound = std::chrono::minutes(10);

std::string database_key() { return std::string(32, '\x5a'); }
std::vector<unsigned char> signing_key() {
  const std::string key = "initial-sync-bench-key";
  return {key.begin(), key.end()};
}

// A scratch directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/kestrun-initial-sync-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) abort();
    path_ = made;
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

using JsonPtr = std::unique_ptr<json_t, decltype(&json_decref)>;

// A blocking client of the sync server's wire: OpenSSL over a socket, frames signed with HMAC on
// the way out, one zlib stream of length-prefixed frames on the way in.
class BareConnection {
 public:
  BareConnection(uint16_t port, const std::string& authority_pem) {
    context_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    BIO* bio = BIO_new_mem_buf(authority_pem.data(), static_cast<int>(authority_pem.size()));
    X509* authority = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (authority == nullptr || X509_STORE_add_cert(SSL_CTX_get_cert_store(context_), authority) != 1)
      abort();
    X509_free(authority);

    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) abort();
    ssl_ = SSL_new(context_);
    SSL_set_tlsext_host_name(ssl_, "localhost");
    SSL_set1_host(ssl_, "localhost");
    SSL_set_fd(ssl_, fd_);
    if (SSL_connect(ssl_) != 1) abort();
    if (inflateInit(&stream_) != Z_OK) abort();
    send(R"({"version":"1.0","device":"macos"})");
  }
  ~BareConnection() {
    inflateEnd(&stream_);
    SSL_free(ssl_);
    close(fd_);
    SSL_CTX_free(context_);
  }
  BareConnection(const BareConnection&) = delete;
  BareConnection& operator=(const BareConnection&) = delete;

  void send(const std::string& text) {
    const std::vector<unsigned char> key = signing_key();
    unsigned char mac[32];
    unsigned int mac_size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &mac_size);
    const uint32_t length = static_cast<uint32_t>(4 + text.size() + mac_size);
    std::string frame;
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
    frame += text;
    frame.append(reinterpret_cast<const char*>(mac), mac_size);
    if (SSL_write(ssl_, frame.data(), static_cast<int>(frame.size())) != static_cast<int>(frame.size()))
      abort();
  }

  // Reads until the reply to `id` and returns it parsed; the messages before it are dropped.
  JsonPtr reply(const std::string& id) {
    for (;;) {
      while (plain_.size() - offset_ >= 4) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(plain_.data() + offset_);
        const uint32_t length = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        if (plain_.size() - offset_ < length) break;
        JsonPtr message(json_loadb(plain_.data() + offset_ + 4, length - 4, 0, nullptr), &json_decref);
        offset_ += length;
        json_t* got = json_object_get(message.get(), "id");
        if (json_is_string(got) && id == json_string_value(got)) {
          plain_.erase(0, offset_);
          offset_ = 0;
          return message;
        }
      }
      read_some();
    }
  }

 private:
  void read_some() {
    char cipher[1 << 16];
    const int n = SSL_read(ssl_, cipher, sizeof(cipher));
    if (n <= 0) abort();
    stream_.next_in = reinterpret_cast<Bytef*>(cipher);
    stream_.avail_in = static_cast<uInt>(n);
    char out[1 << 16];
    while (stream_.avail_in > 0) {
      stream_.next_out = reinterpret_cast<Bytef*>(out);
      stream_.avail_out = sizeof(out);
      const int status = inflate(&stream_, Z_SYNC_FLUSH);
      if (status != Z_OK && status != Z_BUF_ERROR) abort();
      plain_.append(out, sizeof(out) - stream_.avail_out);
      if (status == Z_BUF_ERROR) break;
    }
  }

  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  z_stream stream_{};
  std::string plain_;
  size_t offset_ = 0;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sync server as a program of its own, on a state directory with `conversations` generated
// conversations; stopped with the object.
class ServerProcess {
 public:
  ServerProcess(const std::string& state, int conversations) {
    int fds[2];
    if (pipe(fds) != 0) abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::vector<unsigned char> key = signing_key();
    std::vector<std::string> args = {KESTRUN_SYNC_SERVER_PROGRAM, "--state", state, "--key",
                                      std::string(key.begin(), key.end()), "--generated-conversations",
                                      std::to_string(conversations)};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) abort();
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Seeding a large mailbox takes a while before the server listens and says where.
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (output.find("trust anchor: ") == std::string::npos || output.find('\n', output.find("trust anchor: ")) == std::string::npos) {
      pollfd readable{fds[0], POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || poll(&readable, 1, 1000) < 0) abort();
      if (readable.revents == 0) continue;
      char buffer[512];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) abort();
      output.append(buffer, static_cast<size_t>(n));
    }
    output_fd_ = fds[0];
    const size_t at = output.find("127.0.0.1:");
    port_ = static_cast<uint16_t>(std::stoi(output.substr(at + 10)));
    const size_t anchor = output.find("trust anchor: ") + 14;
    authority_pem_ = read_text(output.substr(anchor, output.find('\n', anchor) - anchor));
  }
  ~ServerProcess() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(output_fd_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  uint16_t port() const { return port_; }
  const std::string& authority_pem() const { return authority_pem_; }
  // The server's resident high-water mark so far, in MiB.
  double peak_mib() const { return bench::peak_rss_mib("/proc/" + std::to_string(pid_) + "/status"); }

 private:
  pid_t pid_ = 0;
  int output_fd_ = -1;
  uint16_t port_ = 0;
  std::string authority_pem_;
};

// Trusted by the product's TLS context, as the application trusts its servers.
void trust(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* authority = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (authority == nullptr) abort();
  X509_STORE_add_cert(SSL_CTX_get_cert_store(brelt::TlsFilter::default_context()), authority);
  X509_free(authority);
}

std::string variable(const char* what, int conversations) {
  return std::string("KESTRUN_SYNC_BENCH_") + what + "_" + std::to_string(conversations);
}

// The server with a generated mailbox of `conversations` and a device that has added its account.
// The program makes it once per size and names it in its environment, where a measured case's
// process finds it.
struct Setting {
  int conversations;
  std::unique_ptr<ScratchDir> dir;
  std::unique_ptr<ServerProcess> server;
  uint16_t port = 0;
  std::string authority_pem;
  Json state;  // the device's identity

  explicit Setting(int size) : conversations(size) {
    if (const char* known = std::getenv(variable("PORT", size).c_str())) {
      port = static_cast<uint16_t>(std::atoi(known));
      authority_pem = std::getenv(variable("ANCHOR", size).c_str());
      std::string error;
      state = Json::parse(std::getenv(variable("DEVICE", size).c_str()), error);
      trust(authority_pem);
      return;
    }
    dir = std::make_unique<ScratchDir>();
    server = std::make_unique<ServerProcess>(dir->file("state"), size);
    port = server->port();
    authority_pem = server->authority_pem();
    trust(authority_pem);

    BareConnection connection(port, authority_pem);
    connection.send(
        R"({"method":"USER_NEW_DEVICE","id":"new","params":{"name":"bench","type":"macos","vendor_id":"V1"}})");
    JsonPtr created = connection.reply("new");
    JsonPtr result(json_incref(json_object_get(created.get(), "result")), &json_decref);
    state = patch::json_from_jansson(result.get());
    connection.send(auth_request());
    connection.send(R"({"method":"ACCOUNT_CREATE","id":"add","params":{"credentials":{"password":)"
                    R"("sample-com-password"},"data":"maya.lind@example.com","locale":"en","type":1}})");
    JsonPtr added = connection.reply("add");
    if (!json_is_null(json_object_get(added.get(), "error"))) abort();
    setenv(variable("PORT", size).c_str(), std::to_string(port).c_str(), 1);
    setenv(variable("ANCHOR", size).c_str(), authority_pem.c_str(), 1);
    setenv(variable("DEVICE", size).c_str(), state.dump().c_str(), 1);
  }

  // Every row of the account: its sample items, e-mails and lists and the generated ones.
  int64_t rows() const {
    const sync_server::SampleCounts counts = sync_server::sample_counts(kAccount);
    return counts.items + counts.emails + counts.lists + 4LL * conversations;
  }

  std::string auth_request() const {
    return Json(Json::object{{"method", "USER_AUTH_DEVICE"},
                             {"id", "auth"},
                             {"params", Json::object{{"auth_version", 1},
                                                     {"user_id", state["user_id"]},
                                                     {"device_id", state["device_id"]},
                                                     {"device_secret", state["device_secret"]}}}})
        .dump();
  }
};

// The setting of the size asked for; the other size's server stops first, so that only one
// mailbox is in memory at a time.
Setting& setting(int conversations) {
  static std::unique_ptr<Setting> current;
  if (!current || current->conversations != conversations) {
    current.reset();
    current = std::make_unique<Setting>(conversations);
  }
  return *current;
}

// A fresh directory with an empty keyed database of the core's schema.
std::unique_ptr<ScratchDir> empty_database() {
  auto dir = std::make_unique<ScratchDir>();
  DBContext::check_schema_version(dir->file("kestrun.db"), false, database_key(), [] {});
  return dir;
}

// One bare pass into a fresh database: the client CPU seconds from the connection to the stored
// snapshot, or -1 when a statement failed; `rows` gets the rows it stored.
double bare_sync_once(const Setting& s, int64_t* stored) {
  std::unique_ptr<ScratchDir> database = empty_database();
  DBContext context;
  context.open(database->file("kestrun.db"), database_key());
  sqlite3* db = context.database().handle();
  bool failed = false;
  int64_t rows = 0;
  const double start = bench::process_cpu_seconds();
    BareConnection connection(s.port, s.authority_pem);
    connection.send(s.auth_request());
    connection.send(
        R"({"method":"ACCOUNT_SNAPSHOT","id":"snapshot","params":{"account_id":"acct-example-com","sync_state":{)"
        R"("item":{"since":0,"exclude_ids":{}},"email":{"since":0,"exclude_ids":{}},)"
        R"("list":{"since":0,"exclude_ids":{}}}}})");
    JsonPtr reply = connection.reply("snapshot");
    json_t* docs = json_object_get(json_object_get(reply.get(), "result"), "docs");

    auto prepare = [&](const char* sql) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        failed = true;
      return statement;
    };
    auto text = [](sqlite3_stmt* statement, int index, json_t* value) {
      const char* chars = json_string_value(value);
      if (chars == nullptr) {
        sqlite3_bind_null(statement, index);
        return;
      }
      sqlite3_bind_text(statement, index, chars, static_cast<int>(json_string_length(value)), SQLITE_STATIC);
    };
    auto run = [&](sqlite3_stmt* statement) {
      if (sqlite3_step(statement) != SQLITE_DONE) failed = true;
      sqlite3_reset(statement);
    };
    sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* list =
        prepare("INSERT OR REPLACE INTO KSACCOUNTLIST (LISTID, ACCOUNTID, SAVEDAT) VALUES (?,?,?);");
    sqlite3_stmt* item = prepare(
        "INSERT INTO KSITEM (ITEMID, ACCOUNTID, STATE, SUBJECT, MODIFIEDAT, SAVEDAT) VALUES (?,?,?,?,?,?);");
    sqlite3_stmt* email = prepare(
        "INSERT INTO KSEMAIL (EMAILID, ACCOUNTID, PARENTITEMID, SUBJECT, PREVIEW, CONVERSATION, CREATEDAT, "
        "MFROMID, SAVEDAT) VALUES (?,?,?,?,?,?,?,?,?);");
    sqlite3_stmt* contact =
        prepare("INSERT OR IGNORE INTO KSCONTACT (CONTACTID, EMAILADDRESS, NAME, SCORE) VALUES (?,?,?,1);");
    sqlite3_stmt* link = prepare("INSERT INTO TOEMAILS (CONTACTID, EMAILID) VALUES (?,?);");
    size_t index;
    json_t* doc;
    json_array_foreach(json_object_get(docs, "list"), index, doc) {
      text(list, 1, json_object_get(doc, "_id"));
      text(list, 2, json_object_get(doc, "acct_id"));
      sqlite3_bind_int64(list, 3, json_integer_value(json_object_get(doc, "saved_at")));
      run(list);
      ++rows;
    }
    json_array_foreach(json_object_get(docs, "item"), index, doc) {
      text(item, 1, json_object_get(doc, "_id"));
      text(item, 2, json_object_get(doc, "acct_id"));
      sqlite3_bind_int64(item, 3, json_integer_value(json_object_get(doc, "state")));
      text(item, 4, json_object_get(doc, "subject"));
      sqlite3_bind_int64(item, 5, json_integer_value(json_object_get(doc, "modified_at")));
      sqlite3_bind_int64(item, 6, json_integer_value(json_object_get(doc, "saved_at")));
      run(item);
      ++rows;
    }
    // Contacts are keyed by address here; the core makes its own ids.
    auto person = [&](json_t* name) {
      json_t* address = json_object_get(name, "address");
      text(contact, 1, address);
      text(contact, 2, address);
      text(contact, 3, json_object_get(name, "name"));
      run(contact);
      return address;
    };
    json_array_foreach(json_object_get(docs, "email"), index, doc) {
      json_t* id = json_object_get(doc, "_id");
      text(email, 1, id);
      text(email, 2, json_object_get(doc, "acct_id"));
      text(email, 3, json_object_get(doc, "p_id"));
      text(email, 4, json_object_get(doc, "subject"));
      text(email, 5, json_object_get(doc, "preview"));
      text(email, 6, json_object_get(doc, "conversation"));
      sqlite3_bind_int64(email, 7, json_integer_value(json_object_get(doc, "created_at")));
      text(email, 8, person(json_object_get(doc, "from")));
      sqlite3_bind_int64(email, 9, json_integer_value(json_object_get(doc, "saved_at")));
      run(email);
      size_t r;
      json_t* to;
      json_array_foreach(json_object_get(doc, "to"), r, to) {
        text(link, 1, person(to));
        text(link, 2, id);
        run(link);
      }
      ++rows;
    }
    for (sqlite3_stmt* statement : {list, item, email, contact, link}) sqlite3_finalize(statement);
    if (sqlite3_exec(db, "END TRANSACTION;", nullptr, nullptr, nullptr) != SQLITE_OK) failed = true;
  const double spent = bench::process_cpu_seconds() - start;
  context.close();
  *stored = rows;
  return failed ? -1 : spent;
}

class BenchManagers : public libkestrun::Managers {
 public:
  BenchManagers(libkestrun::AccountManager* accounts, libkestrun::CountsManager& counts,
                libkestrun::PrefManager* prefs, libkestrun::UserManager* users)
      : accounts_(accounts), counts_(counts), prefs_(prefs), users_(users) {}
  libkestrun::AccountManager* accountManager() override { return accounts_; }
  libkestrun::CountsManager& countsManager() override { return counts_; }
  libkestrun::PrefManager* prefManager() override { return prefs_; }
  libkestrun::UserManager* userManager() override { return users_; }

 private:
  libkestrun::AccountManager* accounts_;
  libkestrun::CountsManager& counts_;
  libkestrun::PrefManager* prefs_;
  libkestrun::UserManager* users_;
};

// One installation of the core, fresh: its stores, managers and the server client, all on `core`.
struct Installation {
  brelt::UvThread& core;
  std::unique_ptr<ScratchDir> database = empty_database();
  std::shared_ptr<libkestrun::NotificationCenter> center =
      std::make_shared<libkestrun::NotificationCenter>(core);
  std::shared_ptr<libkestrun::KvStore> store = std::make_shared<libkestrun::MemoryStore>();
  std::shared_ptr<libkestrun::AccountManagerImpl> accounts =
      std::make_shared<libkestrun::AccountManagerImpl>(center, store);
  std::shared_ptr<libkestrun::ChangesManager> changes = std::make_shared<libkestrun::ChangesManager>(store);
  std::shared_ptr<libkestrun::LoggingTaskManager> tasks = std::make_shared<libkestrun::LoggingTaskManager>();
  std::shared_ptr<libkestrun::UserManagerImpl> users;
  std::shared_ptr<libkestrun::SyncStatusManager> status =
      std::make_shared<libkestrun::SyncStatusManager>(center, store);
  std::shared_ptr<libkestrun::OfflineManager> offline;
  std::unique_ptr<libkestrun::PrefManager> prefs;
  libkestrun::CountsManager counts{center, store};
  std::unique_ptr<BenchManagers> managers;
  std::shared_ptr<libkestrun::internal::ServerClientImpl> client;
  std::mutex ended_mutex;
  std::condition_variable ended_changed;
  bool connected = false;  // ended_mutex
  bool ended = false;      // ended_mutex
  bool completed = false;  // ended_mutex

  Installation(brelt::UvThread& thread, const Setting& s) : core(thread) {
    KestrunDataCenter::initialize(&core, center, database->file("kestrun.db"), database_key());
    KestrunConsumerCenter::initialize(&core, database->file("kestrun.db"), database_key());
    libkestrun::JsonKvStore(store).set_json(libkestrun::kUserDocKey,
                                            Json::object{{"user_id", s.state["user_id"]},
                                                         {"device_id", s.state["device_id"]},
                                                         {"device_secret", s.state["device_secret"]}});
    core.post_sync([&] {
      accounts->load();
      patch::JanssonPtr account(patch::jansson_from_json(
          Json::object{{"account_id", kAccount}, {"data", "maya.lind@example.com"}, {"type", 1}}));
      accounts->updateFromStateDoc(account.get());
      users = std::make_shared<libkestrun::UserManagerImpl>(center, store, *accounts);
    });
    offline = std::make_shared<libkestrun::OfflineManager>(libkestrun::OfflineManager::kConnectionWifi,
                                                           std::make_shared<libkestrun::Defaults>(store),
                                                           tasks, status.get());
    prefs = std::make_unique<libkestrun::PrefManager>(&core, center, store, accounts.get());
    managers = std::make_unique<BenchManagers>(accounts.get(), counts, prefs.get(), users.get());
    libkestrun::account_manager_set_instance(accounts);
    libkestrun::changes_manager_set_instance(changes);
    libkestrun::user_manager_set_instance(users);
    libkestrun::sync_status_manager_set_instance(status);
    libkestrun::offline_manager_set_instance(offline);
    center->listen_all([this](const std::string& name, const Json&) {
      if (name != kCompleted && name != kClosed && name != kFailed && name != kTrouble) return;
      std::lock_guard<std::mutex> lock(ended_mutex);
      if (ended || (name == kTrouble && connected)) return;
      ended = true;
      completed = name == kCompleted;
      ended_changed.notify_all();
    });

    libkestrun::ServerEnv env;
    env.host = "localhost";
    env.port = std::to_string(s.port);
    const std::vector<unsigned char> key = signing_key();
    env.signing_key.assign(key.begin(), key.end());
    client = std::make_shared<libkestrun::internal::ServerClientImpl>(
        core, env, libkestrun::DEVICE_TYPE_MACOS, "com.kestrun.bench", "1.0", center, store, managers.get(),
        std::make_shared<libkestrun::PerfLogger>("macos", "1.0"));
    client->connected_listeners.push_back([this] {
      std::lock_guard<std::mutex> lock(ended_mutex);
      connected = true;
    });
  }

  ~Installation() {
    client.reset();
    core.post_sync([&] { KestrunDataCenter::getMemoryContext()->clearStore(); });
    libkestrun::offline_manager_set_instance(nullptr);
    libkestrun::sync_status_manager_set_instance(nullptr);
    libkestrun::user_manager_set_instance(nullptr);
    libkestrun::changes_manager_set_instance(nullptr);
    libkestrun::account_manager_set_instance(nullptr);
    core.post_sync([&] { users.reset(); });
    prefs.reset();
  }
};

// One pass of ours into a fresh installation: the client CPU seconds from the connection to
// "initial sync completed", or -1 when the connection ended or the pass outlasted its bound
// instead; `stored` gets the rows stored.
double ours_sync_once(brelt::UvThread& core, const Setting& s, int64_t* stored) {
  auto installation = std::make_unique<Installation>(core, s);
  const double start = bench::process_cpu_seconds();
  core.post([&] { installation->client->connect(); });
  bool completed = false;
  {
    std::unique_lock<std::mutex> lock(installation->ended_mutex);
    installation->ended_changed.wait_for(lock, kPassBound, [&] { return installation->ended; });
    completed = installation->completed;
  }
  const double spent = bench::process_cpu_seconds() - start;
  KestrunDataCenter::performSyncDataTask([&](std::vector<std::string>&, DBContext& context) {
    *stored = static_cast<int64_t>(context.itemSavedTimesSince(kAccount, 0, 1 << 30).size() +
                                   context.emailSavedTimesSince(kAccount, 0, 1 << 30).size() +
                                   context.accountListSavedTimesSince(kAccount, 0, 1 << 30).size());
  });
  installation.reset();
  return completed ? spent : -1;
}

constexpr int kSizes[] = {10000, 100000};

const bool kCasesRegistered = [] {
  for (int size : kSizes) {
    bench::cases()["bare_" + std::to_string(size)] = {[size] { setting(size); }, [size] {
                                                        int64_t rows = 0;
                                                        bare_sync_once(setting(size), &rows);
                                                      }};
    bench::cases()["ours_" + std::to_string(size)] = {[size] { setting(size); }, [size] {
                                                        brelt::UvThread core(true);
                                                        int64_t rows = 0;
                                                        ours_sync_once(core, setting(size), &rows);
                                                      }};
  }
  return true;
}();

// Every row of the account stored, or the pass does not count.
void check_rows(benchmark::State& state, const Setting& s, int64_t rows) {
  state.counters["rows"] = static_cast<double>(rows);
  if (rows != s.rows()) state.SkipWithError("not every row of the account was stored");
}

void BM_BareInitialSync(benchmark::State& state) {
  Setting& s = setting(static_cast<int>(state.range(0)));
  int64_t rows = 0;
  for (auto _ : state) {
    const double spent = bare_sync_once(s, &rows);
    if (spent < 0) state.SkipWithError("a statement failed");
    state.SetIterationTime(std::max(spent, 0.0));
  }
  check_rows(state, s, rows);
  state.counters["peak_MiB"] = bench::peak_mib_of_case("bare_" + std::to_string(state.range(0)));
  state.counters["server_MiB"] = s.server ? s.server->peak_mib() : -1;
}

void BM_ServerClientInitialSync(benchmark::State& state) {
  Setting& s = setting(static_cast<int>(state.range(0)));
  brelt::UvThread core(true);
  int64_t rows = 0;
  for (auto _ : state) {
    const double spent = ours_sync_once(core, s, &rows);
    if (spent < 0) state.SkipWithError("the initial sync did not complete");
    state.SetIterationTime(std::max(spent, 0.0));
  }
  check_rows(state, s, rows);
  state.counters["peak_MiB"] = bench::peak_mib_of_case("ours_" + std::to_string(state.range(0)));
  state.counters["server_MiB"] = s.server ? s.server->peak_mib() : -1;
}

// The larger mailbox makes one pass of each: a pass takes long enough to measure alone.
BENCHMARK(BM_BareInitialSync)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerClientInitialSync)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInitialSync)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerClientInitialSync)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  return bench::main(argc, argv, {{"BM_ServerClientInitialSync", "BM_BareInitialSync"}});
}
