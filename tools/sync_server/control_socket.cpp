#include "tools/sync_server/control_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tools/sync_server/ascii.h"
#include "tools/sync_server/base64.h"
#include "tools/sync_server/log_file_sink.h"

namespace sync_server {

namespace {

// Appends `value` (taking it) to `array`; a value that could not be made (text not UTF-8) or kept
// ends the answer with `what`.
void append_or_throw(json_t* array, json_t* value, const std::string& what) {
  if (value == nullptr || json_array_append_new(array, value) != 0)
    throw std::runtime_error("cannot tell " + what);
}

// The "log_files" answer's list. A file is read as its post's content-encoding says; a body that
// cannot be read so is "readable": false, with no records, unlike an empty one.
JsonPtr log_files_answer(const std::vector<KeptLogFile>& kept) {
  JsonPtr files(json_array());
  for (const KeptLogFile& file : kept) {
    const auto encoding = file.headers.find("content-encoding");
    const bool gzip = encoding != file.headers.end() && ascii_lower(encoding->second) == "gzip";
    const std::optional<std::vector<std::string>> read = log_file_records(file.body, gzip, "\n");
    JsonPtr records(json_array());
    for (const std::string& record : read.value_or(std::vector<std::string>{}))
      append_or_throw(records.get(), json_stringn(record.data(), record.size()),
                      "a record of " + file.path + " (not UTF-8)");
    append_or_throw(files.get(),
                    json_pack("{s:s%, s:i, s:b, s:o}", "path", file.path.data(), file.path.size(), "status",
                              file.status, "readable", read.has_value(), "records", records.release()),
                    "the log file " + file.path);
  }
  return files;
}

// `value` as a JSON string. Header values come from the network: one that is not UTF-8 is told
// with each byte from 0x80 up as \xNN and each backslash doubled, so that nothing is lost.
json_t* header_value(const std::string& value) {
  if (json_t* exact = json_stringn(value.data(), value.size())) return exact;
  std::string escaped;
  for (const unsigned char byte : value) {
    if (byte == '\\') {
      escaped += "\\\\";
    } else if (byte >= 0x80) {
      static constexpr char kHex[] = "0123456789abcdef";
      escaped += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
    } else {
      escaped += static_cast<char>(byte);
    }
  }
  return json_stringn(escaped.data(), escaped.size());
}

// Whether mail can be delivered into `state`: the places a conversation stands in.
bool deliverable_state(int64_t state) {
  for (const int64_t known : {1, 2, 3, 4, 5, 9})
    if (state == known) return true;
  return false;
}

}  // namespace

ControlSocket::ControlSocket(SyncServer& server, std::string path) : server_(server), path_(std::move(path)) {
  sockaddr_un address{};
  if (path_.size() >= sizeof(address.sun_path)) throw std::runtime_error("control socket path too long");
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  ::unlink(path_.c_str());
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd_, 4) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot listen on the control socket " + path_);
  }
  thread_ = std::thread([this] { serve(); });
}

ControlSocket::~ControlSocket() {
  ::shutdown(fd_, SHUT_RDWR);
  thread_.join();
  ::close(fd_);
  ::unlink(path_.c_str());
}

void ControlSocket::serve() {
  for (;;) {
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    std::string pending;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      bool alive = true;
      for (size_t end; alive && (end = pending.find('\n')) != std::string::npos;) {
        std::string answer = run(pending.substr(0, end)) + "\n";
        pending.erase(0, end + 1);
        alive =
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
      }
      if (!alive) break;
    }
    ::close(client);
  }
}

std::string ControlSocket::run(const std::string& line) {
  JsonPtr command = json_parse(line);
  const std::string op = member_string(command.get(), "op");
  JsonPtr answer(json_pack("{s:b}", "ok", 1));
  auto refuse = [&](const std::string& why) {
    return json_text(JsonPtr(json_pack("{s:b, s:s}", "ok", 0, "error", why.c_str())).get());
  };
  try {
    if (op == "address") {
      json_put(answer.get(), "host", json_string("127.0.0.1"));
      json_put(answer.get(), "port", json_integer(server_.port()));
      json_put(answer.get(), "resource_port", json_integer(server_.resource_port()));
    } else if (op == "notify") {
      const json_t* params = json_object_get(command.get(), "params");
      if (!server_.notify_user(member_string(command.get(), "user_id"),
                               member_string(command.get(), "method"),
                               json_text(json_is_object(params) ? params : nullptr)))
        return refuse("no such user, or params is not an object");
    } else if (op == "deliver") {
      const json_t* c = command.get();
      const int64_t state = member_int(c, "state", 2);
      if (!deliverable_state(state)) return refuse("\"state\" is not a place of conversations (1-5 or 9)");
      const std::string attachment_name = member_string(c, "attachment_name");
      const json_t* base64_content = json_object_get(c, "attachment_base64");
      if (attachment_name.empty() && (json_object_get(c, "attachment_type") != nullptr ||
                                      json_object_get(c, "attachment_content") != nullptr || base64_content))
        return refuse("an attachment needs a name");
      // Text content is UTF-8 without NUL, as JSON text is; any bytes come as base64.
      std::string content = member_string(c, "attachment_content");
      if (base64_content != nullptr) {
        const std::string encoded = member_string(c, "attachment_base64");
        content = unbase64(encoded);
        if (!json_is_string(base64_content) || (content.empty() && !encoded.empty()))
          return refuse("\"attachment_base64\" is not base64");
      }
      std::string item = server_.deliver_mail({member_string(c, "account_id"), member_string(c, "from_name"),
                                               member_string(c, "from_address"), member_string(c, "subject"),
                                               member_string(c, "html"), member_string(c, "item_id"),
                                               !json_is_false(json_object_get(c, "announce")), state,
                                               attachment_name,
                                               member_string(c, "attachment_type", "application/octet-stream"),
                                               content});
      if (item.empty()) return refuse("no such account");
      json_put(answer.get(), "item_id", json_string(item.c_str()));
    } else if (op == "fail" || op == "drop" || op == "lose") {
      const std::string method = member_string(command.get(), "method");
      const int64_t count = member_int(command.get(), "count", 1);
      if (method.empty() || count < 0 || count > 1000000) return refuse("needs a method and a count");
      if (op == "fail")
        server_.fail_next(method, static_cast<int>(count), member_string(command.get(), "code", "S1"));
      else if (op == "drop")
        server_.drop_next(method, static_cast<int>(count));
      else
        server_.lose_next(method, static_cast<int>(count));
    } else if (op == "twofactor_code") {
      std::optional<std::string> code = server_.web().twofactor_code(
          member_string(command.get(), "checkpoint_token"), member_string(command.get(), "email"));
      if (!code) return refuse("no pending checkpoint");
      json_put(answer.get(), "code", json_string(code->c_str()));
    } else if (op == "fail_rest") {
      const std::string path = member_string(command.get(), "path");
      const int64_t count = member_int(command.get(), "count", 1);
      const int64_t status = member_int(command.get(), "status", 500);
      if (path.empty() || count < 0 || count > 1000000 || status < 100 || status > 599)
        return refuse("needs a path, a count and a status from 100 to 599");
      if (!server_.web().fail_rest(path, static_cast<int>(count), static_cast<int>(status),
                                   member_string(command.get(), "body")))
        return refuse("not a path of the sign-in services");
    } else if (op == "certificate" || op == "client_settings") {
      const ClientSettings settings = server_.web().client_settings();
      if (op == "certificate") {
        json_put(answer.get(), "pem", json_string(settings.certificate_pem.c_str()));
        json_put(answer.get(), "hosts", json_pack("[s, s]", "localhost", "127.0.0.1"));
      } else {
        for (const auto& [key, value] :
             {std::pair{"api_host", settings.api_host}, {"web_host", settings.web_host},
              {"api_version", settings.api_version}, {"consumer_key", settings.consumer_key},
              {"consumer_secret", settings.consumer_secret}, {"provider_endpoint", settings.provider_endpoint},
              {"client_id", settings.client_id}, {"redirect_url", settings.redirect_url},
              {"scopes", settings.scopes}})
          json_put(answer.get(), key, json_string(value.c_str()));
      }
    } else if (op == "devices") {
      JsonPtr devices(json_array());
      for (const std::string& device : server_.devices_of(member_string(command.get(), "user_id")))
        json_array_append_new(devices.get(), json_string(device.c_str()));
      json_put(answer.get(), "devices", devices.release());
    } else if (op == "accounts") {
      JsonPtr accounts(json_array());
      for (const auto& account : server_.accounts_of(member_string(command.get(), "user_id")))
        json_array_append_new(
            accounts.get(), json_pack("{s:s, s:s, s:b}", "account_id", account.account_id.c_str(), "address",
                                      account.address.c_str(), "authorized", account.authorized));
      json_put(answer.get(), "accounts", accounts.release());
    } else if (op == "item_states") {
      JsonPtr states(json_object());
      for (const auto& [state, count] : server_.item_states_of(member_string(command.get(), "account_id")))
        json_put(states.get(), std::to_string(state).c_str(), json_integer(count));
      json_put(answer.get(), "states", states.release());
    } else if (op == "record") {
      const json_t* on = json_object_get(command.get(), "on");
      if (!json_is_boolean(on)) return refuse("needs \"on\": true or false");
      server_.record_requests(json_is_true(on));
    } else if (op == "received") {
      const std::string method = member_string(command.get(), "method");
      if (method.empty()) return refuse("needs a method");
      JsonPtr params(json_array());
      for (const std::string& text : server_.received(method))
        json_array_append_new(params.get(), json_parse(text).release());
      json_put(answer.get(), "params", params.release());
    } else if (op == "log_files") {
      json_put(answer.get(), "files", log_files_answer(server_.resources().log_files().kept()).release());
    } else if (op == "picture_fetches") {
      JsonPtr fetches(json_array());
      for (const ResourceServer::PictureFetch& fetch : server_.resources().picture_fetches()) {
        JsonPtr headers(json_object());
        for (const auto& [name, value] : fetch.headers) {
          json_t* told = header_value(value);
          if (told == nullptr || json_object_set_new(headers.get(), name.c_str(), told) != 0)
            throw std::runtime_error("cannot tell the header " + name + " of the request for " + fetch.name);
        }
        append_or_throw(fetches.get(),
                        json_pack("{s:s, s:o}", "name", fetch.name.c_str(), "headers", headers.release()),
                        "the request for " + fetch.name);
      }
      json_put(answer.get(), "fetches", fetches.release());
    } else if (op == "picture_cookie") {
      server_.resources().set_picture_cookie(member_string(command.get(), "value"));
    } else if (op == "items") {
      const json_t* state = json_object_get(command.get(), "state");
      if (!json_is_integer(state)) return refuse("needs a \"state\" number");
      JsonPtr items(json_array());
      for (const auto& item : server_.items_in_state(member_string(command.get(), "account_id"),
                                                     json_integer_value(state)))
        json_array_append_new(items.get(), json_pack("{s:s, s:s}", "id", item.id.c_str(), "subject",
                                                     item.subject.c_str()));
      json_put(answer.get(), "items", items.release());
    } else if (op == "suggest") {
      const json_t* state = json_object_get(command.get(), "state");
      if (!json_is_integer(state)) return refuse("needs a \"state\" number");
      const std::string user = member_string(command.get(), "user_id");
      if (user.empty()) return refuse("needs a \"user_id\"");
      const SyncService::Suggestion suggestion =
          server_.suggest_rule(member_string(command.get(), "account_id"),
                               member_string(command.get(), "item_id"), user, json_integer_value(state));
      if (suggestion.rule_id.empty()) return refuse(suggestion.refusal);
      json_put(answer.get(), "rule_id", json_string(suggestion.rule_id.c_str()));
    } else if (op == "revoke") {
      if (!server_.revoke_account(member_string(command.get(), "account_id")))
        return refuse("no such account");
    } else if (op == "account_devices") {
      JsonPtr devices(json_array());
      for (const std::string& device : server_.devices_of_account(member_string(command.get(), "account_id")))
        json_array_append_new(devices.get(), json_string(device.c_str()));
      json_put(answer.get(), "devices", devices.release());
    } else if (op == "add_alias") {
      if (!server_.add_alias(member_string(command.get(), "user_id"), member_string(command.get(), "account_id"),
                             member_string(command.get(), "address")))
        return refuse("the user is not linked to the account, or no address");
    } else if (op == "uploads") {
      JsonPtr uploads(json_array());
      for (const SyncService::Upload& upload : server_.uploads_of(member_string(command.get(), "account_id")))
        json_array_append_new(uploads.get(),
                              json_pack("{s:s, s:s, s:s}", "email_id", upload.email_id.c_str(), "name",
                                        upload.name.c_str(), "content_base64", base64(upload.content).c_str()));
      json_put(answer.get(), "uploads", uploads.release());
    } else if (op == "unread_items") {
      JsonPtr items(json_array());
      for (const std::string& id : server_.unread_items(member_string(command.get(), "account_id")))
        json_array_append_new(items.get(), json_string(id.c_str()));
      json_put(answer.get(), "items", items.release());
    } else if (op == "rules") {
      JsonPtr rules(json_array());
      for (const std::string& text : server_.rules_of(member_string(command.get(), "user_id")))
        json_array_append_new(rules.get(), json_parse(text).release());
      json_put(answer.get(), "rules", rules.release());
    } else {
      return refuse("unknown op");
    }
  } catch (const std::exception& error) {
    return refuse(error.what());
  }
  return json_text(answer.get());
}

}  // namespace sync_server
