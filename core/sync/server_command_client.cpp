/*
 * Tracks each command by message id in pending_ until one callback ends it, and passes its JSON
 * message to the writer. Persistent commands are written to the offline store before they go out,
 * so a stored message can exist without a pending command until resendStoredMessages builds one
 * from the stored method and params. Whatever ends a command takes it out of pending_ before
 * calling it, so a callback may send or cancel without meeting the entry being finished.
 */
#include "core/sync/server_command_client.h"

#include <utility>
#include <vector>

#include "brelt/uuid.h"
#include "core/sync/json_server_command.h"

namespace libkestrun {

namespace {

// Errors after which the server will never accept the command: keeping it would resend it forever.
bool settles(const jsonette::Json& error) {
  // An error-free reply has null here and settles, as does an error whose code is "V1"; a
  // different code, or one that is not a string, leaves the stored copy in place.
  if (error.is_null()) return true;
  const jsonette::Json& code = error["code"];
  return code.is_string() && (code.string_value() == "V1" || code.string_value() == "V1.1");
}

}  // namespace

ServerCommandClient::ServerCommandClient(Writer writer, const std::shared_ptr<KvStore>& store)
    : writer_(std::move(writer)), offline_(kScope, store) {}

void ServerCommandClient::send(const std::string& message_id, std::unique_ptr<ServerCommand> command) {
  const jsonette::Json message = jsonette::Json::object{
      {"id", message_id}, {"method", command->method()}, {"params", command->params()}};
  if (command->should_persist()) {
    const std::string object_id = command->object_id();
    // Read before storing: the list holds only earlier messages (and this one on a resend).
    std::vector<OfflineItem> earlier = offline_.get_items_for_object(object_id);
    offline_.add_item(object_id, message_id, message);
    for (const OfflineItem& item : earlier) {
      if (item.message_id == message_id) continue;
      if (command->supersedes(item.message_data["method"].string_value(), item.message_data["params"])) {
        // The loop walks its own copy of the list, so neither this removal nor an on_cancel that
        // sends another command disturbs it.
        offline_.remove_item(item.message_id);
        cancelCommand(item.message_id);
      }
    }
  }
  pending_.emplace(message_id, std::move(command));  // an id already pending keeps its command
  countPending();
  // Written last, so that a reply handed back from within the writer already finds its command.
  writer_(message);
}

std::string ServerCommandClient::sendCommand(std::unique_ptr<ServerCommand> command) {
  std::string message_id = brelt::generate_uuid_upper();
  send(message_id, std::move(command));
  return message_id;
}

void ServerCommandClient::resendStoredMessages() {
  for (const OfflineItem& item : offline_.get_items()) {
    send(item.message_id,
         std::make_unique<JsonServerCommand>(item.object_id, item.message_data["method"].string_value(),
                                             item.message_data["params"]));
  }
}

bool ServerCommandClient::handleResponse(const jsonette::Json& message) {
  const jsonette::Json& id = message["id"];
  if (!id.is_string()) return false;
  const std::string message_id = id.string_value();
  const jsonette::Json& error = message["error"];
  if (settles(error)) offline_.remove_item(message_id);

  auto found = pending_.find(message_id);
  if (found == pending_.end()) return false;
  std::unique_ptr<ServerCommand> command = std::move(found->second);
  pending_.erase(found);
  countPending();
  if (error.is_null()) {
    command->on_result(message["result"]);
  } else {
    command->on_error(error);
  }
  return true;
}

bool ServerCommandClient::cancelCommand(const std::string& message_id) {
  auto found = pending_.find(message_id);
  if (found == pending_.end()) return false;
  std::unique_ptr<ServerCommand> command = std::move(found->second);
  pending_.erase(found);
  countPending();
  command->on_cancel();
  return true;
}

void ServerCommandClient::cancelAll() {
  // The ids come from the store, so a pending command that was not persisted goes on waiting.
  for (const OfflineItem& item : offline_.get_items()) cancelCommand(item.message_id);
}

void ServerCommandClient::handleDisconnect() {
  // Emptied first: a command sent from a callback is pending on the next connection.
  std::map<std::string, std::unique_ptr<ServerCommand>> disconnected = std::move(pending_);
  // A moved-from map has unspecified contents, so it is cleared before it is counted.
  pending_.clear();
  countPending();
  for (auto& entry : disconnected) entry.second->on_disconnect();
  // A separate loop, so that no command is destroyed before all of them have heard.
  for (auto& entry : disconnected) entry.second.reset();
}

}  // namespace libkestrun
