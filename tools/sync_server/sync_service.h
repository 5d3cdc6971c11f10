// The sync protocol as the server speaks it, apart from any transport: it takes the decoded
// messages of one connection, applies them to the store and answers through an `Outbox`. See
// docs/sync-protocol.md for the messages.
//
// A connection's life, as `SessionState` follows it:
//
//   new --hello--> greeted --USER_AUTH_DEVICE (good)--> authenticated
//                     |  \--USER_AUTH_DEVICE (bad)--> greeted, USER_UNAUTHORIZED pushed
//                     \-- only "ping", USER_NEW_DEVICE and USER_UNLINK are served here
//
// Anything that is not a hello first, a frame that is not JSON or a message that is not an object
// with a "method" ends the connection (`handle` returns false); a request the server cannot serve
// gets a reply with an "error".
//
// Not thread-safe: the server calls every member under one mutex.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/sync_server/json.h"
#include "tools/sync_server/sync_store.h"

namespace sync_server {

struct SessionState {
  uint64_t id = 0;  // the connection's number, unique for the server's life
  bool greeted = false;
  bool authenticated = false;
  std::string user_id;
  std::string device_id;
};

// A message too large to hold in memory (a whole account snapshot): its JSON text is `head`,
// then the `body_size` bytes of `body`, a file read from its start, then `tail`.
struct SpooledText {
  std::string head;
  std::shared_ptr<std::FILE> body;
  uint64_t body_size = 0;
  std::string tail;
};

// Where messages leave; implemented by the server over its connections. Each text is one JSON
// message, framed and compressed by the connection.
class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void to_session(uint64_t session, const std::string& text) = 0;
  virtual void to_session(uint64_t session, const SpooledText& text) = 0;
  // Every authenticated connection of the device but `except_session` (0: none).
  virtual void to_device(const std::string& device_id, const std::string& text,
                         uint64_t except_session = 0) = 0;
};

// New mail that the control side delivers into a mailbox.
struct NewMail {
  std::string account_id;
  std::string from_name;
  std::string from_address;
  std::string subject;
  std::string html;
  // The conversation the e-mail joins; empty, or one the mailbox does not hold, starts a new one.
  std::string item_id = {};
  // Whether the devices hear of it now; unannounced mail is stored (a search finds it) and reaches
  // a device with its next snapshot, as when the push was lost on the way.
  bool announce = true;
  // The state the conversation stands in with it (2 the inbox, 9 spam, ...).
  int64_t state = 2;
  // An attached file, when its name is not empty: kept as the e-mail's attachment, which the
  // resource side serves, and named at the body's end as the client's page expects it.
  std::string attachment_name = {};
  std::string attachment_type = {};
  std::string attachment_content = {};
};

class SyncService {
 public:
  // Seeds the sample mailbox when the store is new. `max_reply_bytes` bounds the documents of
  // every reply (and of each streamed search batch); see reply_budget.h.
  SyncService(SyncStore& store, Outbox& outbox, size_t max_reply_bytes);

  // One frame of a connection, as text. False: close the connection.
  bool handle(SessionState& session, const std::string& text);

  // Control. Each returns false when its target does not exist.
  // Sends a notification to every connection of the user's devices.
  bool notify_user(const std::string& user_id, const std::string& method, const json_t* params);
  // Stores the e-mail in the mailbox, in a new conversation or the one it names, and pushes both
  // to its users; the conversation's id, or empty.
  std::string deliver_mail(const NewMail& mail);
  // The next `count` requests of `method` are answered with the error `code` and not applied.
  void fail_next(const std::string& method, int count, const std::string& code);
  // The next `count` requests of `method` are neither applied nor answered.
  void drop_next(const std::string& method, int count);
  // The next `count` requests of `method` are applied, but nothing of them reaches the requesting
  // device (its reply, the documents pushed to it), as when its connection fails just after.
  void lose_next(const std::string& method, int count);
  // Device ids of a user, for the control side.
  std::vector<std::string> devices_of(const std::string& user_id);
  // A mail account linked to a user; `authorized` false while its grant stands revoked.
  struct LinkedAccount {
    std::string account_id;
    std::string address;
    bool authorized = true;
  };
  // The mail accounts linked to a user, in account id order.
  std::vector<LinkedAccount> accounts_of(const std::string& user_id);
  // How many of the mailbox's conversations stand in each state (2 the inbox, 1 deferred, ...).
  std::map<int64_t, int64_t> item_states_of(const std::string& account_id);
  // One conversation of a mailbox as the control side names it.
  struct ItemSummary {
    std::string id;
    std::string subject;
  };
  // The mailbox's conversations in `state` by "modified_at" descending, then by id: the order of a
  // client's inbox, archive, lists and trash (not of its deferred place, sorted by reminder), so
  // that tests can tell which conversation a change reached. Conversations without mail, which a
  // client does not list, are here too.
  std::vector<ItemSummary> items_in_state(const std::string& account_id, int64_t state);
  // The stored document of a device (JSON text), empty when there is none.
  std::string device_doc(const std::string& device_id);
  // The "params" (JSON text, "null" when absent) of every request of `method` that reached the
  // service while recording was on, in arrival order, whatever became of it: what the client sent,
  // for tests to read. Recording is off until turned on, before serving starts or (under the
  // caller's lock) while serving.
  std::vector<std::string> received(const std::string& method) const;
  void set_record_requests(bool on) { record_requests_ = on; }
  // Offers the user an auto-swipe rule on a conversation of the mailbox, as the server's rule
  // finder would: a rule of the user's moving mail from the sender of the conversation's newest
  // e-mail from someone else to `destination` (a state the user's counts keep: 1, 3, 4 or 5),
  // suggested and not yet decided, is set on the conversation, which is saved and pushed. The
  // rule's id; or, when the user is not linked to the mailbox, the destination is none of those,
  // or the conversation or such an e-mail is missing, an empty id and why.
  struct Suggestion {
    std::string rule_id;
    std::string refusal;
  };
  Suggestion suggest_rule(const std::string& account_id, const std::string& item_id, const std::string& user_id,
                          int64_t destination);
  // The mailbox's owner takes back its grant, as when the provider's token is revoked: every user
  // linked to the account has it unauthorised in their state, and no device is associated with it
  // any more, so its snapshots, association and files are refused until good credentials (an
  // ACCOUNT_CREATE or ACCOUNT_UPDATE) authorise it again for the device that sent them. `devices`
  // gets the devices that lost it; false when there is no such mailbox.
  bool revoke_account(const std::string& account_id, std::vector<std::string>& devices);
  // The devices the account is associated with (that may read it), in id order.
  std::vector<std::string> devices_of_account(const std::string& account_id);
  // Gives the user's mail account the alias `address`, as the user adding it on another device
  // would (ACCOUNT_UPDATE): the account's AUTH notification goes to every connection of the user's
  // devices; an address the account has already is not added again. False when the user is not
  // linked to the account, the address is empty or cannot be stored (not UTF-8).
  bool add_alias(const std::string& user_id, const std::string& account_id, const std::string& address);
  // A file the client uploaded with a message of the mailbox.
  struct Upload {
    std::string email_id;
    std::string name;
    std::string content;  // the file's bytes
  };
  // The files uploaded with messages of the mailbox, by e-mail id, then name.
  std::vector<Upload> uploads_of(const std::string& account_id);
  // The mailbox's conversations that hold an e-mail not read (its "read" false, 0 or absent), by
  // id: what a client left unread, as the server keeps it.
  std::set<std::string> unread_items(const std::string& account_id);
  // The user's auto-swipe rules as the server keeps them (JSON objects), in id order.
  std::vector<std::string> rules_of(const std::string& user_id);
  // Where ACCOUNT_CREATE and ACCOUNT_UPDATE look up an access code that is none of the sample
  // mailboxes' fixed ones: it answers the account id the code opens (using the code up), or empty.
  // Called under the server's mutex, inside the request's transaction; set before serving starts.
  void set_access_code_redeemer(std::function<std::string(const std::string& code)> redeemer) {
    redeem_access_code_ = std::move(redeemer);
  }

 private:
  // What a method handler produces: a result or an error, and notifications that follow the reply.
  struct Outcome {
    JsonPtr result;
    // A result too large for memory, as JSON text in a file (an account snapshot); it stands for
    // `result` when set.
    std::shared_ptr<std::FILE> spooled_result;
    JsonPtr error;
    // Notifications that follow the reply, for a device or (an empty device id) the requesting
    // connection. The documents the request stored are the exception: the requesting connection
    // hears them ahead of the reply, so that a client holding the reply holds what the change
    // saved. Every other notification (an account's AUTH, the user's state) keeps following the
    // reply, which a client that records what the reply carries before it reads them relies on.
    struct Push {
      std::string device;
      std::string text;
      bool stored_document = false;
    };
    std::vector<Push> pushes;
    // Messages for the requesting connection ahead of the reply (a search's streamed results).
    std::vector<std::string> leading;
    // The reply leaves out "error" when there is none, as a search's final answer does.
    bool error_only_on_failure = false;
  };
  using Handler = void (SyncService::*)(SessionState&, const json_t* params, Outcome&);
  struct Method {
    Handler handler;
    bool needs_auth;
    bool once;  // a repeated request id is answered from the stored reply, not applied again
    // A param every error reply repeats, so that the client knows what failed: the account of a
    // snapshot, the search of a search request. Null for none.
    const char* error_subject = nullptr;
  };

  bool handle_message(SessionState& session, const json_t* message);
  void serve(SessionState& session, const std::string& method, const std::string& id, const json_t* params);
  static const std::map<std::string, Method>& methods();

  // Pushes.
  static std::string notification(const std::string& method, JsonPtr params);
  // A DOCUMENT notification of one stored document (JSON text).
  static std::string document_notification(const std::string& doc, const std::string& doc_type);
  void push_to_user(Outcome& out, const std::string& user_id, const std::string& text,
                    bool stored_document = false);
  void push_document(Outcome& out, const std::string& owner, const json_t* doc, const std::string& doc_type);
  std::vector<std::string> users_of_account(const std::string& account_id);
  // The (user, device) pairs of the devices associated with the account: those that may read it.
  std::vector<std::pair<std::string, std::string>> associated_devices(const std::string& account_id);
  static void fail(Outcome& out, const char* code, const std::string& message);
  static SpooledText spooled_reply(const std::string& method, const std::string& id,
                                   std::shared_ptr<std::FILE> result);

  // Users and devices (user_methods.cpp).
  void auth_device(SessionState& session, const json_t* params, Outcome& out);
  void new_device(SessionState& session, const json_t* params, Outcome& out);
  void unlink(SessionState& session, const json_t* params, Outcome& out);
  void link(SessionState& session, const json_t* params, Outcome& out);
  void set_auto_auth(SessionState& session, const json_t* params, Outcome& out);
  void preference_update(SessionState& session, const json_t* params, Outcome& out);
  void push_register(SessionState& session, const json_t* params, Outcome& out);
  JsonPtr state_document(const std::string& user_id, const std::string& device_id, bool with_secret);
  void push_user_state(Outcome& out, const std::string& user_id);
  void associate_device(const std::string& device_id, const std::string& account_id);

  // Accounts (account_methods.cpp).
  void account_create(SessionState& session, const json_t* params, Outcome& out);
  void account_associate(SessionState& session, const json_t* params, Outcome& out);
  void account_update(SessionState& session, const json_t* params, Outcome& out);
  void account_remove(SessionState& session, const json_t* params, Outcome& out);
  JsonPtr account_document(const std::string& user_id, const std::string& account_id);
  JsonPtr user_account(const std::string& user_id, const std::string& account_id);
  // The user's account when the session's device is associated with it, else null.
  JsonPtr device_account(const SessionState& session, const std::string& account_id);
  void put_user_account(const std::string& user_id, const std::string& account_id, const json_t* doc);
  // Good credentials came from the session's device (ACCOUNT_CREATE or ACCOUNT_UPDATE): the
  // account, revoked or not, is authorised again, written, and associated with that device.
  void authorise_again(const SessionState& session, const std::string& account_id, json_t* account);

  // Snapshots (snapshot_methods.cpp).
  void account_snapshot(SessionState& session, const json_t* params, Outcome& out);
  void user_snapshot(SessionState& session, const json_t* params, Outcome& out);
  void user_item_save(SessionState& session, const json_t* params, Outcome& out);
  void user_item_remove(SessionState& session, const json_t* params, Outcome& out);
  void save_user_item(SessionState& session, const std::string& id, JsonPtr doc, Outcome& out);
  // The ACCOUNT_STATUS notification of an account: its conversations counted by place.
  std::string account_status(const std::string& account_id);

  // Auto-swipe rules (rule_methods.cpp).
  void auto_swipe_decision(SessionState& session, const json_t* params, Outcome& out);
  void auto_swipe_rules_get(SessionState& session, const json_t* params, Outcome& out);
  // Gives the user the sample account's rules, as their own.
  void give_sample_rules(const std::string& user_id, const std::string& account_id);

  // Cloud search (search_methods.cpp).
  void search_prime(SessionState& session, const json_t* params, Outcome& out);
  void search_query(SessionState& session, const json_t* params, Outcome& out);
  void search_fetch(SessionState& session, const json_t* params, Outcome& out);

  // Changes (change_methods.cpp).
  void save_document(SessionState& session, const json_t* params, Outcome& out, const char* kind, bool create,
                     const json_t* forced);
  void item_save(SessionState& session, const json_t* params, Outcome& out);
  void item_update(SessionState& session, const json_t* params, Outcome& out);
  void email_save(SessionState& session, const json_t* params, Outcome& out);
  void email_update(SessionState& session, const json_t* params, Outcome& out);
  void email_flag(SessionState& session, const json_t* params, Outcome& out);
  void list_save(SessionState& session, const json_t* params, Outcome& out);
  void list_update(SessionState& session, const json_t* params, Outcome& out);
  void list_delete(SessionState& session, const json_t* params, Outcome& out);
  void archive_all(SessionState& session, const json_t* params, Outcome& out);
  void purge_all_trash(SessionState& session, const json_t* params, Outcome& out);
  void change_items(Outcome& out, const std::string& account_id, int64_t from_date, int from_state,
                    int to_state);
  std::string store_new_mail(Outcome& out, const NewMail& mail);

  SyncStore& store_;
  Outbox& outbox_;
  size_t max_reply_bytes_;
  std::map<std::string, std::pair<int, std::string>> failing_;  // method -> (count, code)
  std::map<std::string, int> dropping_;                         // method -> count
  bool record_requests_ = false;
  std::vector<std::pair<std::string, std::string>> received_;  // (method, params text), in order
  std::map<std::string, int> losing_;                          // method -> count
  std::function<std::string(const std::string&)> redeem_access_code_;
};

}  // namespace sync_server
