// Snapshots of an account and of the user's drafts, and draft saves and removals.
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/sync_server/reply_budget.h"
#include "tools/sync_server/sync_service.h"

namespace sync_server {

namespace {

const char* const kAccountKinds[] = {"item", "email", "list"};

// The request's "since"; 0 when it is missing or not a usable save time.
int64_t since_of(const json_t* state) {
  const double since = member_number(state, "since");
  return since > 0 && since < 9.2e18 ? static_cast<int64_t>(since) : 0;
}

// Whether the client holds `object` already: "exclude_ids" maps an id to the save time it has.
bool held_by_client(const json_t* state, const StoredObject& object) {
  const json_t* held = json_object_get(json_object_get(state, "exclude_ids"), object.id.c_str());
  return json_is_number(held) && json_number_value(held) >= object.saved_at;
}

// The objects of `owner` and `kind` saved after the request's "since", without those the client
// holds.
std::vector<StoredObject> changed_since(SyncStore& store, const std::string& owner, const std::string& kind,
                                        const json_t* state) {
  std::vector<StoredObject> objects;
  store.each_object_since(owner, kind, since_of(state), [&](const StoredObject& object) {
    if (!held_by_client(state, object)) objects.push_back(object);
  });
  return objects;
}

void close_snapshot_file(std::FILE* file) {
  if (file) std::fclose(file);
}

// The account snapshot's result, written to a file as it is read from the store: every document
// saved after the request's "since" that the client does not hold, kind by kind, oldest save first,
// then each kind's token (its latest save in the reply, 0 for none). The protocol gives the client
// no way to ask for more of one snapshot, so the reply holds all of it; on disk rather than in
// memory, the server holds one document at a time however large the mailbox.
class SnapshotFile {
 public:
  SnapshotFile() : file_(std::tmpfile(), &close_snapshot_file) {
    if (!file_) throw std::runtime_error("no temporary file for the snapshot");
  }

  void begin(const std::string& account_id) {
    JsonPtr id(json_string(account_id.c_str()));
    write("{\"account_id\":" + json_text(id.get()) + ",\"docs\":{");
  }

  void kind(SyncStore& store, const std::string& account_id, const char* kind, const json_t* state) {
    write(std::string(first_kind_ ? "" : ",") + "\"" + kind + "\":[");
    first_kind_ = false;
    int64_t token = 0;
    bool first = true;
    store.each_object_since(account_id, kind, since_of(state), [&](const StoredObject& object) {
      if (held_by_client(state, object)) return;
      JsonPtr doc = json_parse(object.doc);
      write((first ? "" : ",") + json_text(doc.get()));
      first = false;
      token = object.saved_at;
    });
    write("]");
    tokens_.emplace_back(kind, token);
  }

  // The finished result, its file positioned at its end.
  std::shared_ptr<std::FILE> end() {
    std::string sync_state = "},\"sync_state\":{";
    for (size_t i = 0; i < tokens_.size(); ++i) {
      sync_state += (i ? ",\"" : "\"") + tokens_[i].first + "\":" + std::to_string(tokens_[i].second);
    }
    write(sync_state + "}}");
    if (std::fflush(file_.get()) != 0) throw std::runtime_error("the snapshot could not be written");
    return std::move(file_);
  }

 private:
  void write(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size())
      throw std::runtime_error("the snapshot could not be written");
  }

  std::shared_ptr<std::FILE> file_;
  bool first_kind_ = true;
  std::vector<std::pair<std::string, int64_t>> tokens_;
};

}  // namespace

void SyncService::account_snapshot(SessionState& session, const json_t* params, Outcome& out) {
  const std::string account_id = member_string(params, "account_id");
  JsonPtr account = device_account(session, account_id);
  if (!account) return fail(out, "U0", "not an account of this device");
  const json_t* sync_state = json_object_get(params, "sync_state");
  SnapshotFile result;
  result.begin(account_id);
  for (const char* kind : kAccountKinds)
    result.kind(store_, account_id, kind, json_object_get(sync_state, kind));
  out.spooled_result = result.end();

  out.pushes.push_back({"", account_status(account_id)});

  // A newly added account reports its first inbox and archive sync once, after its first snapshot.
  if (member_bool(account.get(), "initial_sync_pending")) {
    for (const char* location : {"INBOX", "ARCHIVE"})
      out.pushes.push_back({"", notification("INITIAL_SYNC_DONE",
                                             JsonPtr(json_pack("{s:s, s:s}", "acct_id", account_id.c_str(),
                                                               "location", location)))});
    json_put(account.get(), "initial_sync_pending", json_false());
    put_user_account(session.user_id, account_id, account.get());
  }
}

std::string SyncService::account_status(const std::string& account_id) {
  int64_t active = 0, completed = 0, deleted = 0, sent = 0;
  std::map<std::string, int64_t> by_list;
  store_.each_object_since(account_id, "item", 0, [&](const StoredObject& object) {
    JsonPtr item = json_parse(object.doc);
    switch (member_int(item.get(), "state")) {
      case 2:
        ++active;
        break;
      case 3:
        ++completed;
        break;
      case 4:
        ++deleted;
        break;
      case 5:
        ++by_list[member_string(item.get(), "list_id")];
        break;
      default:
        break;
    }
  });
  store_.each_object_since(account_id, "email", 0, [&](const StoredObject& object) {
    sent += member_bool(json_parse(object.doc).get(), "sent");
  });
  JsonPtr lists(json_array());
  for (const StoredObject& object : store_.objects_since(account_id, "list", 0)) {
    JsonPtr list = json_parse(object.doc);
    if (member_bool(list.get(), "_deleted")) continue;
    json_array_append_new(
        lists.get(), json_pack("{s:s, s:I, s:b}", "name", member_string(list.get(), "name").c_str(), "count",
                               static_cast<json_int_t>(by_list[object.id]), "exact", 1));
  }
  auto count = [](int64_t n) {
    return json_pack("{s:I, s:b}", "count", static_cast<json_int_t>(n), "exact", 1);
  };
  JsonPtr params(json_pack("{s:s, s:{s:o, s:o, s:o, s:o, s:o}, s:[], s:b}", "acct_id", account_id.c_str(),
                           "counts", "active", count(active), "completed", count(completed), "deleted",
                           count(deleted), "sent", count(sent), "lists", lists.release(), "health",
                           "missingSpam", 0));
  return notification("ACCOUNT_STATUS", std::move(params));
}

void SyncService::user_snapshot(SessionState& session, const json_t* params, Outcome& out) {
  const json_t* state = json_object_get(json_object_get(params, "sync_state"), "user_item");
  JsonPtr items(json_array());
  // The client stores this token as it comes, so with nothing newer it is told the one it sent:
  // a 0 would make its next snapshot fetch every draft again. Drafts that do not fit follow as
  // documents, so the token lies below each of them.
  int64_t token = since_of(state);
  ReplyBudget budget(max_reply_bytes_);
  for (const StoredObject& object : changed_since(store_, session.user_id, "user_item", state)) {
    if (!budget.take(object.doc.size())) {
      out.pushes.push_back({"", document_notification(object.doc, object.kind)});
      continue;
    }
    json_array_append_new(items.get(), json_parse(object.doc).release());
    token = object.saved_at;
  }
  out.result =
      JsonPtr(json_pack("{s:s, s:{s:I}, s:{s:o}}", "user_id", session.user_id.c_str(), "sync_state",
                        "user_item", static_cast<json_int_t>(token), "docs", "user_item", items.release()));
}

void SyncService::user_item_save(SessionState& session, const json_t* params, Outcome& out) {
  const std::string id = member_string(params, "_id");
  const json_t* data = json_object_get(params, "data");
  const json_t* version = json_object_get(params, "version");
  if (id.empty() || !json_is_object(data) || !json_is_object(version))
    return fail(out, "P1", "a user item needs an _id, a version and data");
  JsonPtr doc(json_pack("{s:s, s:I, s:s, s:O, s:O}", "_id", id.c_str(), "type",
                        static_cast<json_int_t>(member_int(params, "type", 1)), "user_id",
                        session.user_id.c_str(), "version", version, "data", data));
  save_user_item(session, id, std::move(doc), out);
}

void SyncService::user_item_remove(SessionState& session, const json_t* params, Outcome& out) {
  const std::string id = member_string(params, "_id");
  const json_t* version = json_object_get(params, "version");
  if (id.empty()) return fail(out, "P1", "a user item needs an _id");
  JsonPtr doc(json_pack("{s:s, s:i, s:b, s:s, s:o}", "_id", id.c_str(), "type", 1, "removed", 1, "user_id",
                        session.user_id.c_str(), "version",
                        json_is_object(version) ? json_deep_copy(version) : json_object()));
  save_user_item(session, id, std::move(doc), out);
}

namespace {

// Version clocks: one counter per device. `a` is covered by `b` when every counter of `a` is in `b`
// and no greater there.
bool covered_by(const json_t* a, const json_t* b) {
  const char* device;
  json_t* counter;
  json_object_foreach(const_cast<json_t*>(a), device, counter) {
    if (member_int(b, device, -1) < member_int(a, device)) return false;
  }
  return true;
}

}  // namespace

// A save or removal whose version the stored one already covers was overtaken on another device
// (the client resends queued drafts after every reconnection); applying it would bring back an
// older draft. It is acknowledged, and the sender is sent the version that stands.
void SyncService::save_user_item(SessionState& session, const std::string& id, JsonPtr doc, Outcome& out) {
  if (std::optional<StoredObject> stored = store_.object(session.user_id, "user_item", id)) {
    JsonPtr current = json_parse(stored->doc);
    if (covered_by(json_object_get(doc.get(), "version"), json_object_get(current.get(), "version"))) {
      out.result = JsonPtr(
          json_pack("{s:s, s:I}", "_id", id.c_str(), "saved_at", static_cast<json_int_t>(stored->saved_at)));
      out.pushes.push_back({"", document_notification(stored->doc, "user_item")});
      return;
    }
  }
  const int64_t saved_at = store_.save(session.user_id, "user_item", id, doc.get());
  out.result =
      JsonPtr(json_pack("{s:s, s:I}", "_id", id.c_str(), "saved_at", static_cast<json_int_t>(saved_at)));
  push_document(out, session.user_id, doc.get(), "user_item");
}

}  // namespace sync_server
