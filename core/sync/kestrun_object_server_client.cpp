/*
 * Forwards plain function calls about items, e-mails and lists to the one object client installed
 * for the process, which a file-local holder keeps. Each forwarder hands the holder a pointer to a
 * member of the abstract interface together with the arguments, so the virtual call reaches
 * whichever implementation was set. Arguments are neither checked nor converted here; that is left
 * to the implementation. Documents pass through as borrowed pointers, with no reference taken or
 * released on the way.
 */
#include "core/sync/kestrun_object_server_client.h"

#include "core/foundation/process_instance.h"

namespace libkestrun::internal {

namespace {
ProcessInstance<KestrunObjectServerClient> kestrunObjectServerClientInstance;
}  // namespace

void kestrun_object_server_client_set_instance(std::shared_ptr<KestrunObjectServerClient> client,
                                               const void* setter) {
  // `setter` is only passed along as an opaque pointer; nothing here dereferences it.
  kestrunObjectServerClientInstance.set(std::move(client), setter);
}

void kestrun_object_server_client_save_item(json_t* doc, bool send_now) {
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::saveItem, doc, send_now);
}

// `extra` may be null and is forwarded without a check, so an implementation has to accept that.
void kestrun_object_server_client_update_item(json_t* changes, json_t* extra, bool send_now) {
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::updateItem, changes, extra, send_now);
}

void kestrun_object_server_client_archive_all(const std::string& account_id, int64_t from_date,
                                              ArchiveAllType type, bool) {
  // The unnamed flag ends here, because archiveAll has no write parameter to receive it.
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::archiveAll, account_id, from_date, type);
}

void kestrun_object_server_client_purge_all_trash(const std::string& account_id, int64_t from_date, bool) {
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::purgeAllTrash, account_id, from_date);
}

void kestrun_object_server_client_save_email(json_t* doc, EmailSendType type,
                                             std::optional<std::string> ref_email,
                                             std::optional<std::string> ref_sync_data, bool full_body,
                                             bool send_now) {
  // The optionals are forwarded as they are, which keeps an absent reference distinct from an
  // empty string: the implementation leaves "ref_email" out for the first and sends "" for the
  // second.
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::saveEmail, doc, type, ref_email,
                                         ref_sync_data, full_body, send_now);
}

void kestrun_object_server_client_update_email(json_t* changes, bool send_now) {
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::updateEmail, changes, send_now);
}

void kestrun_object_server_client_flag_email(const std::string& email_id, const std::string& account_id,
                                             const std::string& reason) {
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::flagEmail, email_id, account_id, reason);
}

void kestrun_object_server_client_save_list(json_t* doc, bool send_now) {
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::saveList, doc, send_now);
}

void kestrun_object_server_client_update_list(const std::string& list_id, const std::string& prev_name,
                                              const std::string& name, const std::string& account_id,
                                              bool send_now) {
  // The four ids and names share one type, so a swapped pair would still compile; the previous
  // name must stay ahead of the new one.
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::updateList, list_id, prev_name, name,
                                         account_id, send_now);
}

void kestrun_object_server_client_delete_list(const std::string& list_id, const std::string& name,
                                              const std::string& account_id, bool send_now) {
  kestrunObjectServerClientInstance.call(&KestrunObjectServerClient::deleteList, list_id, name, account_id,
                                         send_now);
}

}  // namespace libkestrun::internal
