/*
 * Gives the rest of the core free functions that reach the connection owner without holding a
 * pointer to it. Each one passes its arguments to the matching ServerClient method through a
 * single process-wide instance, which must be set first for a call to have an effect. The
 * overloads taking jansson values convert them before the call, so the interface itself deals in
 * one JSON type for messages.
 */
#include "core/sync/server_client.h"

#include "core/foundation/json_conversion.h"
#include "core/foundation/process_instance.h"

namespace libkestrun::internal {

namespace {
ProcessInstance<ServerClient> serverClientInstance;
}  // namespace

void server_client_set_instance(std::shared_ptr<ServerClient> client, const void* setter) {
  serverClientInstance.set(std::move(client), setter);
}

void server_client_connect() { serverClientInstance.call(&ServerClient::connect); }

void server_client_connect_and_sync() { serverClientInstance.call(&ServerClient::connect_and_sync); }

// False has two meanings here: an idle close was not already pending, or there is no instance.
bool server_client_schedule_disconnect(unsigned ms) {
  return serverClientInstance.call(&ServerClient::schedule_disconnect, ms);
}

void server_client_disconnect() { serverClientInstance.call(&ServerClient::disconnect); }

bool server_client_is_connected() { return serverClientInstance.call(&ServerClient::is_connected); }

bool server_client_is_connected_or_connecting() {
  return serverClientInstance.call(&ServerClient::is_connected_or_connecting);
}

// ServerClientImpl posts this work to its thread, so a document sent right after the call may
// still be held in the queue.
void server_client_mark_account_as_streamable(const std::string& account_id) {
  serverClientInstance.call(&ServerClient::markAccountAsStreamable, account_id);
}
void server_client_apply_document(const jsonette::Json& doc, const std::string& doc_type) {
  serverClientInstance.call(&ServerClient::apply_document, doc, doc_type);
}

void server_client_stop_trouble_timer() { serverClientInstance.call(&ServerClient::stop_trouble_timer); }

// Bypasses the outgoing queue, which therefore keeps no copy to resend; server_client_send is the
// way in for tracked requests.
void server_client_write_message(const jsonette::Json& message) {
  serverClientInstance.call(&ServerClient::write_message, message);
}

// With write_now false the request is only offered to the queue, so a method the queue does not
// track needs true to go out.
void server_client_send(const std::string& method, const jsonette::Json& params, const std::string& id,
                        bool write_now) {
  serverClientInstance.call(&ServerClient::send, method, params, id, write_now);
}

void server_client_send(const std::string& method, json_t* params, const std::string& id, bool write_now) {
  serverClientInstance.call(&ServerClient::send, method, patch::json_from_jansson(params), id, write_now);
}

void server_client_send_document(const std::string& method, const jsonette::Json& doc,
                                 const jsonette::Json& extra, bool write_now) {
  serverClientInstance.call(&ServerClient::send_document, method, doc, extra, write_now);
}

// A null extra becomes JSON null, which ServerClientImpl does not treat as an object, so the
// params hold just "doc".
void server_client_send_document(const std::string& method, json_t* doc, json_t* extra, bool write_now) {
  serverClientInstance.call(&ServerClient::send_document, method, patch::json_from_jansson(doc),
                            patch::json_from_jansson(extra), write_now);
}

// The caller gives up ownership either way: a command that no instance takes is destroyed.
void server_client_send_command(std::unique_ptr<ServerCommand> command) {
  serverClientInstance.call(&ServerClient::send_command, std::move(command));
}

void server_client_send_json(json_t* message) {
  jsonette::Json converted = patch::json_from_jansson(message);
  // Released only after the conversion has read it, since this may free the value; the caller must
  // not use or release its reference afterwards.
  json_decref(message);
  serverClientInstance.call(&ServerClient::send_json, converted);
}

void server_client_prime_search(const std::string& accountID) {
  serverClientInstance.call(&ServerClient::prime_search, accountID);
}

void server_client_search_query(const std::string& accountID, const std::string& folder,
                                const std::string& searchID, const std::string& text, int numAccounts) {
  serverClientInstance.call(&ServerClient::search_query, accountID, folder, searchID, text, numAccounts);
}

// Returns no result: ServerClientImpl later routes the reply by its type to the cloud search
// client.
void server_client_search_fetch(const std::string& accountID, const std::string& searchID,
                                const std::string& threadID, const std::string& syncData) {
  serverClientInstance.call(&ServerClient::search_fetch, accountID, searchID, threadID, syncData);
}

}  // namespace libkestrun::internal
