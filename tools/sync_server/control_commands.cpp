/*
 * Carries out named commands against a running server: control_handler finds the function for an
 * op in a table, and the caller then runs it with the server, the command's JSON and an answer to
 * fill. A handler checks the members it needs, makes its call on the server and puts the result
 * into the answer. It returns nothing on success and a text with the reason on refusal, and the
 * log and picture reports throw when something cannot be told as JSON. The handlers keep no state
 * of their own; what they read or change lives in the server.
 */
#include "tools/sync_server/control_commands.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/sync_server/ascii.h"
#include "tools/sync_server/base64.h"
#include "tools/sync_server/log_file_sink.h"

namespace sync_server {

namespace {

// Appends `value` (taking it) to `array`; a value that could not be made (text not UTF-8) or kept
// ends the answer with `what`.
void append_or_throw(json_t* array, json_t* value, const std::string& what) {
  // Jansson gives null for text that is not UTF-8, and json_array_append_new takes over the value
  // even when it fails, so nothing is left to free here.
  if (value == nullptr || json_array_append_new(array, value) != 0)
    throw std::runtime_error("cannot tell " + what);
}

// Puts one value per element of `values`, made by `pack` (taking it), in order, as the array
// `key` of `answer`.
template <typename Values, typename Pack>
void put_array(json_t* answer, const char* key, const Values& values, Pack pack) {
  JsonPtr array(json_array());
  for (const auto& value : values) json_array_append_new(array.get(), pack(value));
  // The release hands the array over to the answer, so JsonPtr does not free it as well.
  json_put(answer, key, array.release());
}

json_t* string_value(const std::string& text) { return json_string(text.c_str()); }

json_t* parsed_value(const std::string& text) { return json_parse(text).release(); }

// `value` as a JSON string. Header values come from the network: one that is not UTF-8 is told
// with each byte from 0x80 up as \xNN and each backslash doubled, so that nothing is lost.
json_t* header_value(const std::string& value) {
  // json_stringn takes the length, so a NUL inside the value does not cut it short, and it gives
  // null when the bytes are not UTF-8.
  if (json_t* exact = json_stringn(value.data(), value.size())) return exact;
  std::string escaped;
  // The loop variable is unsigned so that the comparison with 0x80 and the shift work for high
  // bytes. The three bytes 'a', 0xe9 and a backslash come out as a\xe9\\, which is plain ASCII and
  // so valid UTF-8 for the string made below.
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
  // The list has gaps: 6, 7 and 8 are refused, as is 0.
  for (const int64_t known : {1, 2, 3, 4, 5, 9})
    if (state == known) return true;
  return false;
}

// One handler per op, named after it; kept apart from the names of the other files compiled in
// the same batch.
namespace control_op {

// --- The server's address and the sign-in services.

Refusal address(SyncServer& server, const json_t*, json_t* answer) {
  json_put(answer, "host", json_string("127.0.0.1"));
  json_put(answer, "port", json_integer(server.port()));
  json_put(answer, "resource_port", json_integer(server.resource_port()));
  return std::nullopt;
}

Refusal certificate(SyncServer& server, const json_t*, json_t* answer) {
  const ClientSettings settings = server.web().client_settings();
  json_put(answer, "pem", json_string(settings.certificate_pem.c_str()));
  // These are the two names that make_certificate writes into the server's certificate; a change
  // there needs one here.
  json_put(answer, "hosts", json_pack("[s, s]", "localhost", "127.0.0.1"));
  return std::nullopt;
}

Refusal client_settings(SyncServer& server, const json_t*, json_t* answer) {
  const ClientSettings settings = server.web().client_settings();
  // The first element spells out std::pair and so fixes the type for the braced ones after it.
  for (const auto& [key, value] : {std::pair{"api_host", settings.api_host},
                                   {"web_host", settings.web_host},
                                   {"api_version", settings.api_version},
                                   {"consumer_key", settings.consumer_key},
                                   {"consumer_secret", settings.consumer_secret},
                                   {"provider_endpoint", settings.provider_endpoint},
                                   {"client_id", settings.client_id},
                                   {"redirect_url", settings.redirect_url},
                                   {"scopes", settings.scopes}})
    json_put(answer, key, json_string(value.c_str()));
  return std::nullopt;
}

Refusal twofactor_code(SyncServer& server, const json_t* command, json_t* answer) {
  std::optional<std::string> code = server.web().twofactor_code(member_string(command, "checkpoint_token"),
                                                                member_string(command, "email"));
  if (!code) return "no pending checkpoint";
  json_put(answer, "code", json_string(code->c_str()));
  return std::nullopt;
}

Refusal fail_rest(SyncServer& server, const json_t* command, json_t*) {
  const std::string path = member_string(command, "path");
  const int64_t count = member_int(command, "count", 1);
  const int64_t status = member_int(command, "status", 500);
  // The ranges are tested on the 64-bit values, before the casts to int below, which therefore
  // cannot change them. A count of 0 is allowed.
  if (path.empty() || count < 0 || count > 1000000 || status < 100 || status > 599)
    return "needs a path, a count and a status from 100 to 599";
  if (!server.web().fail_rest(path, static_cast<int>(count), static_cast<int>(status),
                              member_string(command, "body")))
    return "not a path of the sign-in services";
  return std::nullopt;
}

// --- Faults in the sync protocol, and what clients sent.

// The method and count of "fail", "drop" and "lose"; nothing when either is missing or wrong.
std::optional<std::pair<std::string, int>> faulted_requests(const json_t* command) {
  const std::string method = member_string(command, "method");
  const int64_t count = member_int(command, "count", 1);
  // One empty result stands for both mistakes, so the three handlers share one refusal text. A
  // missing count has become 1 by now, and a count of 0 passes.
  if (method.empty() || count < 0 || count > 1000000) return std::nullopt;
  return std::pair{method, static_cast<int>(count)};
}

constexpr const char* kNeedsMethodAndCount = "needs a method and a count";

Refusal fail(SyncServer& server, const json_t* command, json_t*) {
  const auto requests = faulted_requests(command);
  if (!requests) return kNeedsMethodAndCount;
  // The code "S1" is used when the command names none.
  server.fail_next(requests->first, requests->second, member_string(command, "code", "S1"));
  return std::nullopt;
}

Refusal drop(SyncServer& server, const json_t* command, json_t*) {
  const auto requests = faulted_requests(command);
  if (!requests) return kNeedsMethodAndCount;
  server.drop_next(requests->first, requests->second);
  return std::nullopt;
}

Refusal lose(SyncServer& server, const json_t* command, json_t*) {
  const auto requests = faulted_requests(command);
  if (!requests) return kNeedsMethodAndCount;
  server.lose_next(requests->first, requests->second);
  return std::nullopt;
}

Refusal record(SyncServer& server, const json_t* command, json_t*) {
  const json_t* on = json_object_get(command, "on");
  // A missing "on" or a text such as "true" is refused instead of being read as false.
  if (!json_is_boolean(on)) return "needs \"on\": true or false";
  server.record_requests(json_is_true(on));
  return std::nullopt;
}

Refusal received(SyncServer& server, const json_t* command, json_t* answer) {
  const std::string method = member_string(command, "method");
  if (method.empty()) return "needs a method";
  // Each kept text is parsed again, so that the answer holds nested JSON rather than quoted
  // strings.
  put_array(answer, "params", server.received(method), parsed_value);
  return std::nullopt;
}

// --- Users, their devices and rules.

Refusal notify(SyncServer& server, const json_t* command, json_t*) {
  const json_t* params = json_object_get(command, "params");
  // Anything but an object is passed on as null; notify_user tells just true or false, so the
  // refusal names both causes.
  if (!server.notify_user(member_string(command, "user_id"), member_string(command, "method"),
                          json_text(json_is_object(params) ? params : nullptr)))
    return "no such user, or params is not an object";
  return std::nullopt;
}

Refusal devices(SyncServer& server, const json_t* command, json_t* answer) {
  put_array(answer, "devices", server.devices_of(member_string(command, "user_id")), string_value);
  return std::nullopt;
}

Refusal accounts(SyncServer& server, const json_t* command, json_t* answer) {
  put_array(answer, "accounts", server.accounts_of(member_string(command, "user_id")),
            [](const auto& account) {
              // json_pack copies the strings, so the answer does not depend on the account list,
              // which ends with this call.
              return json_pack("{s:s, s:s, s:b}", "account_id", account.account_id.c_str(), "address",
                               account.address.c_str(), "authorized", account.authorized);
            });
  return std::nullopt;
}

Refusal add_alias(SyncServer& server, const json_t* command, json_t*) {
  if (!server.add_alias(member_string(command, "user_id"), member_string(command, "account_id"),
                        member_string(command, "address")))
    return "the user is not linked to the account, or no address";
  return std::nullopt;
}

Refusal suggest(SyncServer& server, const json_t* command, json_t* answer) {
  const json_t* state = json_object_get(command, "state");
  // json_integer_value gives 0 for whatever is not an integer, so without this test a missing
  // state would be taken as state 0.
  if (!json_is_integer(state)) return "needs a \"state\" number";
  const std::string user = member_string(command, "user_id");
  if (user.empty()) return "needs a \"user_id\"";
  const SyncService::Suggestion suggestion =
      server.suggest_rule(member_string(command, "account_id"), member_string(command, "item_id"), user,
                          json_integer_value(state));
  // An empty rule id marks a refusal, and its reason is passed on as it stands.
  if (suggestion.rule_id.empty()) return suggestion.refusal;
  json_put(answer, "rule_id", json_string(suggestion.rule_id.c_str()));
  return std::nullopt;
}

Refusal rules(SyncServer& server, const json_t* command, json_t* answer) {
  put_array(answer, "rules", server.rules_of(member_string(command, "user_id")), parsed_value);
  return std::nullopt;
}

// --- Mailboxes and their mail.

Refusal deliver(SyncServer& server, const json_t* command, json_t* answer) {
  // Without a "state" the mail goes to 2, the inbox, which archive_all later empties.
  const int64_t state = member_int(command, "state", 2);
  if (!deliverable_state(state)) return "\"state\" is not a place of conversations (1-5 or 9)";
  const std::string attachment_name = member_string(command, "attachment_name");
  const json_t* base64_content = json_object_get(command, "attachment_base64");
  // store_new_mail keeps an attachment only when it has a name, so a type or content without one
  // would be lost without a word.
  if (attachment_name.empty() &&
      (json_object_get(command, "attachment_type") != nullptr ||
       json_object_get(command, "attachment_content") != nullptr || base64_content))
    return "an attachment needs a name";
  // Text content is UTF-8 without NUL, as JSON text is; any bytes come as base64.
  std::string content = member_string(command, "attachment_content");
  // When both forms of content are given, the base64 one wins.
  if (base64_content != nullptr) {
    const std::string encoded = member_string(command, "attachment_base64");
    content = unbase64(encoded);
    // unbase64 gives empty text both for bad input and for an empty string, so an empty result is
    // an error only when something was encoded. An empty "attachment_base64" therefore gives an
    // empty attachment. The type is tested apart, as a number or null in its place is not text at
    // all.
    if (!json_is_string(base64_content) || (content.empty() && !encoded.empty()))
      return "\"attachment_base64\" is not base64";
  }
  // The members are filled by position, so their order matters. "announce" counts as true unless
  // it is JSON false, also when it is left out.
  std::string item =
      server.deliver_mail({member_string(command, "account_id"), member_string(command, "from_name"),
                           member_string(command, "from_address"), member_string(command, "subject"),
                           member_string(command, "html"), member_string(command, "item_id"),
                           !json_is_false(json_object_get(command, "announce")), state, attachment_name,
                           member_string(command, "attachment_type", "application/octet-stream"), content});
  // An empty item id means that nothing was delivered.
  if (item.empty()) return "no such account";
  json_put(answer, "item_id", json_string(item.c_str()));
  return std::nullopt;
}

Refusal item_states(SyncServer& server, const json_t* command, json_t* answer) {
  JsonPtr states(json_object());
  // JSON keys are text, so five items in state 2 are told as "2": 5.
  for (const auto& [state, count] : server.item_states_of(member_string(command, "account_id")))
    json_put(states.get(), std::to_string(state).c_str(), json_integer(count));
  json_put(answer, "states", states.release());
  return std::nullopt;
}

Refusal items(SyncServer& server, const json_t* command, json_t* answer) {
  const json_t* state = json_object_get(command, "state");
  // As in suggest, a missing state must not pass as 0.
  if (!json_is_integer(state)) return "needs a \"state\" number";
  put_array(answer, "items",
            server.items_in_state(member_string(command, "account_id"), json_integer_value(state)),
            [](const auto& item) {
              return json_pack("{s:s, s:s}", "id", item.id.c_str(), "subject", item.subject.c_str());
            });
  return std::nullopt;
}

Refusal unread_items(SyncServer& server, const json_t* command, json_t* answer) {
  put_array(answer, "items", server.unread_items(member_string(command, "account_id")), string_value);
  return std::nullopt;
}

Refusal uploads(SyncServer& server, const json_t* command, json_t* answer) {
  // Uploaded bytes need not be UTF-8, which a JSON string must be, so the content is told as
  // base64.
  put_array(answer, "uploads", server.uploads_of(member_string(command, "account_id")),
            [](const SyncService::Upload& upload) {
              return json_pack("{s:s, s:s, s:s}", "email_id", upload.email_id.c_str(), "name",
                               upload.name.c_str(), "content_base64", base64(upload.content).c_str());
            });
  return std::nullopt;
}

Refusal revoke(SyncServer& server, const json_t* command, json_t*) {
  if (!server.revoke_account(member_string(command, "account_id"))) return "no such account";
  return std::nullopt;
}

Refusal account_devices(SyncServer& server, const json_t* command, json_t* answer) {
  put_array(answer, "devices", server.devices_of_account(member_string(command, "account_id")), string_value);
  return std::nullopt;
}

// --- The resource port: posted log files and pictures.

// The log files posted, in order. A file is read as its post's content-encoding says; a body that
// cannot be read so is "readable": false, with no records, unlike an empty one.
Refusal log_files(SyncServer& server, const json_t*, json_t* answer) {
  JsonPtr files(json_array());
  for (const KeptLogFile& file : server.resources().log_files().kept()) {
    // The encoding is compared without regard to letter case; with no such header the body is read
    // as not compressed.
    const auto encoding = file.headers.find("content-encoding");
    const bool gzip = encoding != file.headers.end() && ascii_lower(encoding->second) == "gzip";
    const std::optional<std::vector<std::string>> read = log_file_records(file.body, gzip, "\n");
    JsonPtr records(json_array());
    // For an unreadable body value_or gives an empty list, so its file is still reported, with no
    // records.
    for (const std::string& record : read.value_or(std::vector<std::string>{}))
      append_or_throw(records.get(), json_stringn(record.data(), record.size()),
                      "a record of " + file.path + " (not UTF-8)");
    // "s%" takes the path with its length, and "o" takes over the records, hence the release. A
    // failed pack gives null, which append_or_throw turns into an exception.
    append_or_throw(files.get(),
                    json_pack("{s:s%, s:i, s:b, s:o}", "path", file.path.data(), file.path.size(), "status",
                              file.status, "readable", read.has_value(), "records", records.release()),
                    "the log file " + file.path);
  }
  json_put(answer, "files", files.release());
  return std::nullopt;
}

Refusal picture_fetches(SyncServer& server, const json_t*, json_t* answer) {
  JsonPtr fetches(json_array());
  for (const ResourceServer::PictureFetch& fetch : server.resources().picture_fetches()) {
    JsonPtr headers(json_object());
    for (const auto& [name, value] : fetch.headers) {
      json_t* told = header_value(value);
      // header_value escapes bad values, but names are not escaped, so one that is not UTF-8 fails
      // here and ends the whole answer.
      if (told == nullptr || json_object_set_new(headers.get(), name.c_str(), told) != 0)
        throw std::runtime_error("cannot tell the header " + name + " of the request for " + fetch.name);
    }
    append_or_throw(fetches.get(),
                    json_pack("{s:s, s:o}", "name", fetch.name.c_str(), "headers", headers.release()),
                    "the request for " + fetch.name);
  }
  json_put(answer, "fetches", fetches.release());
  return std::nullopt;
}

Refusal picture_cookie(SyncServer& server, const json_t* command, json_t*) {
  server.resources().set_picture_cookie(member_string(command, "value"));
  return std::nullopt;
}

}  // namespace control_op

// An op can be reached only through its row here, so a new handler needs one. The names are
// distinct, so the order of the rows does not matter.
constexpr std::pair<std::string_view, ControlHandler> kHandlers[] = {
    {"address", control_op::address},
    {"certificate", control_op::certificate},
    {"client_settings", control_op::client_settings},
    {"twofactor_code", control_op::twofactor_code},
    {"fail_rest", control_op::fail_rest},
    {"fail", control_op::fail},
    {"drop", control_op::drop},
    {"lose", control_op::lose},
    {"record", control_op::record},
    {"received", control_op::received},
    {"notify", control_op::notify},
    {"devices", control_op::devices},
    {"accounts", control_op::accounts},
    {"add_alias", control_op::add_alias},
    {"suggest", control_op::suggest},
    {"rules", control_op::rules},
    {"deliver", control_op::deliver},
    {"item_states", control_op::item_states},
    {"items", control_op::items},
    {"unread_items", control_op::unread_items},
    {"uploads", control_op::uploads},
    {"revoke", control_op::revoke},
    {"account_devices", control_op::account_devices},
    {"log_files", control_op::log_files},
    {"picture_fetches", control_op::picture_fetches},
    {"picture_cookie", control_op::picture_cookie},
};

}  // namespace

// Compares the op with each row in turn, and letter case counts. An unknown op gives null, which
// the caller must test before calling.
ControlHandler control_handler(std::string_view op) {
  for (const auto& [name, handler] : kHandlers)
    if (name == op) return handler;
  return nullptr;
}

}  // namespace sync_server
