// Cloud search of a mailbox: every word of the query must occur, in any case, in an e-mail's
// subject, text, sender or recipients. Matches stream back as SEARCH_RESULT_EMAIL batches, then
// their conversations as SEARCH_RESULT_ITEM, then the final answer; a fetch returns one
// conversation whole. Every batch and reply stays within the reply limit.
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "tools/sync_server/ascii.h"
#include "tools/sync_server/html_text.h"
#include "tools/sync_server/reply_budget.h"
#include "tools/sync_server/sync_service.h"

namespace sync_server {

namespace {

// Counts documents, not bytes: a batch of e-mails closes at 20 even when the reply limit leaves
// room for more.
constexpr size_t kBatch = 20;
// Caps the e-mails kept for one search. Since each conversation listed comes from a kept e-mail,
// there are never more than 200 of those either.
constexpr size_t kMaxResults = 200;

// Splits on whitespace and drops empty pieces, so "  Tax  2024 " gives "tax" and "2024", and a
// blank query gives no words at all.
std::vector<std::string> words(const std::string& query) {
  std::vector<std::string> found;
  std::string word;
  // The added space ends the last word, which would otherwise never be pushed.
  for (char c : ascii_lower(query) + " ") {
    // The cast matters for bytes of non-ASCII text: isspace is undefined for negative values other
    // than EOF.
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) found.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return found;
}

// The item state a folder name stands for; -1 for any.
int folder_state(const std::string& folder) {
  static const std::map<std::string, int> kFolders = {
      {"inbox", 2}, {"archive", 3}, {"trash", 4}, {"later", 1}};
  // An empty or unknown name is not an error: it gives -1, and the search then covers
  // conversations in every state.
  auto found = kFolders.find(ascii_lower(folder));
  return found == kFolders.end() ? -1 : found->second;
}

// The fields are joined with spaces. As a search word holds no whitespace, it cannot match across
// the end of one field and the start of the next.
std::string searchable_text(const json_t* email) {
  std::string text = member_string(email, "subject") + " " + html_text(member_string(email, "conversation"));
  const json_t* from = json_object_get(email, "from");
  text += " " + member_string(from, "name") + " " + member_string(from, "address");
  for (const char* field : {"to", "cc"}) {
    size_t index;
    json_t* name;
    // A missing "to" or "cc" counts as an empty array here, so the loop just does not run.
    json_array_foreach(json_object_get(email, field), index, name) {
      text += " " + member_string(name, "name") + " " + member_string(name, "address");
    }
  }
  return ascii_lower(text);
}

// `docs` in order, as arrays of at most `most` documents whose texts fit `limit` bytes together;
// a document larger than the limit goes alone.
std::vector<JsonPtr> batches(const std::vector<const json_t*>& docs, size_t most, size_t limit) {
  std::vector<JsonPtr> made;
  std::optional<ReplyBudget> budget;
  for (const json_t* doc : docs) {
    const size_t bytes = json_text(doc).size();
    // The order of the tests matters: on the first document there is no budget yet, and
    // made.empty() keeps it from being dereferenced. With `most` 20, the 21st document opens a new
    // batch whatever its size.
    if (made.empty() || json_array_size(made.back().get()) >= most || !budget->take(bytes)) {
      made.emplace_back(json_array());
      budget.emplace(limit);
      // The answer is ignored on purpose: a document that opens a batch goes in even if it alone
      // exceeds the limit.
      budget->take(bytes);
    }
    // The array takes its own reference, so the caller's documents stay valid and still belong to
    // the caller.
    json_array_append(made.back().get(), const_cast<json_t*>(doc));
  }
  return made;
}

}  // namespace

void SyncService::search_prime(SessionState& session, const json_t* params, Outcome& out) {
  const std::string account_id = member_string(params, "account_id");
  if (!device_account(session, account_id)) return fail(out, "O1", "not an account of this device");
  out.result = JsonPtr(json_pack("{s:s}", "account_id", account_id.c_str()));
}

void SyncService::search_query(SessionState& session, const json_t* params, Outcome& out) {
  out.error_only_on_failure = true;
  const std::string account_id = member_string(params, "account_id");
  const std::string search_id = member_string(params, "search_id");
  const std::vector<std::string> terms = words(member_string(params, "query"));
  // Without the check for no terms, all_of below would hold for every e-mail and the search would
  // return the whole mailbox.
  if (search_id.empty() || terms.empty()) return fail(out, "P1", "a search needs a search_id and a query");
  if (!device_account(session, account_id)) return fail(out, "O1", "not an account of this device");
  const int state = folder_state(member_string(params, "folder"));

  // Loaded before the e-mails because the folder state is kept on the conversation, not on its
  // e-mails.
  std::map<std::string, JsonPtr> items;
  for (const StoredObject& object : store_.objects_since(account_id, "item", 0))
    items.emplace(object.id, json_parse(object.doc));
  std::vector<JsonPtr> emails;
  for (const StoredObject& object : store_.objects_since(account_id, "email", 0)) {
    JsonPtr email = json_parse(object.doc);
    auto item = items.find(member_string(email.get(), "p_id"));
    // E-mails without a stored conversation are left out, which also guarantees that the later
    // lookup in `items` finds a document.
    if (item == items.end()) continue;
    if (state >= 0 && member_int(item->second.get(), "state") != state) continue;
    const std::string text = searchable_text(email.get());
    // Words match as substrings, in any order and across different fields: "art" finds "party".
    if (std::all_of(terms.begin(), terms.end(),
                    [&](const std::string& t) { return text.find(t) != std::string::npos; }))
      emails.push_back(std::move(email));
  }
  // Newest first, as a mail search lists them.
  std::stable_sort(emails.begin(), emails.end(), [](const JsonPtr& a, const JsonPtr& b) {
    // The strict comparison leaves e-mails of the same time in the order the store gave them.
    return member_int(a.get(), "created_at") > member_int(b.get(), "created_at");
  });
  // Cutting only after the sort keeps the newest matches; the counts in the final answer are taken
  // after this cut.
  if (emails.size() > kMaxResults) emails.resize(kMaxResults);

  auto streamed = [&](const char* method, const char* key, const std::vector<const json_t*>& docs,
                      size_t most) {
    for (JsonPtr& batch : batches(docs, most, max_reply_bytes_)) {
      // The "o" format takes over the batch's reference, hence release().
      JsonPtr message(json_pack("{s:s, s:s, s:{s:s, s:s, s:o}}", "type", "SEARCH_QUERY", "method", method,
                                "params", "search_id", search_id.c_str(), "account_id", account_id.c_str(),
                                key, batch.release()));
      out.leading.push_back(json_text(message.get()));
    }
  };
  std::set<std::string> seen;
  std::vector<const json_t*> found;
  std::vector<const json_t*> threads;
  for (const JsonPtr& email : emails) {
    found.push_back(email.get());
    const std::string item_id = member_string(email.get(), "p_id");
    // Only the first e-mail of a conversation adds it, so conversations come in the order of their
    // newest match. Both lists borrow pointers from `emails` and `items`, which must stay
    // unchanged until the batches are built.
    if (seen.insert(item_id).second) threads.push_back(items[item_id].get());
  }
  streamed("SEARCH_RESULT_EMAIL", "emails", found, kBatch);
  streamed("SEARCH_RESULT_ITEM", "threads", threads, kMaxResults);
  out.result = JsonPtr(json_pack("{s:s, s:s, s:I, s:I}", "search_id", search_id.c_str(), "account_id",
                                 account_id.c_str(), "email_count", static_cast<json_int_t>(emails.size()),
                                 "thread_count", static_cast<json_int_t>(seen.size())));
}

void SyncService::search_fetch(SessionState& session, const json_t* params, Outcome& out) {
  const std::string account_id = member_string(params, "account_id");
  const std::string search_id = member_string(params, "search_id");
  const std::string thread_id = member_string(params, "thr_id");
  if (!device_account(session, account_id)) return fail(out, "O1", "not an account of this device");
  std::optional<StoredObject> item = store_.object(account_id, "item", thread_id);
  if (!item) return fail(out, "O2", "no such conversation");
  // The e-mails that do not fit the reply beside the conversation follow it as documents.
  JsonPtr emails(json_array());
  ReplyBudget budget(max_reply_bytes_);
  // The conversation is charged first, so the e-mails share only what it leaves of the limit.
  budget.take(item->doc.size());
  for (const StoredObject& object : store_.objects_since(account_id, "email", 0)) {
    JsonPtr email = json_parse(object.doc);
    if (member_string(email.get(), "p_id") != thread_id) continue;
    // An e-mail that does not fit is pushed separately instead of being dropped, so the client
    // still receives the whole conversation.
    if (budget.take(object.doc.size()))
      json_array_append(emails.get(), email.get());
    else
      out.pushes.push_back({"", document_notification(object.doc, "email")});
  }
  out.result = JsonPtr(json_pack("{s:s, s:o, s:o}", "search_id", search_id.c_str(), "thread",
                                 json_parse(item->doc).release(), "emails", emails.release()));
}

}  // namespace sync_server
