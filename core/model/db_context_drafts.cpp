// The database context's drafts: the conversation rows they make, the two version rules of their
// saves, the direct writes, and keeping each draft's conversation item in step with it.
#include <algorithm>
#include <utility>

#include "core/foundation/utility.h"
#include "core/model/account_manager.h"
#include "core/model/db_context.h"
#include "core/model/draft_object.h"
#include "core/model/ks_convo_item.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"

namespace {

using libkestrun::internal::Draft;
using libkestrun::internal::DraftAttr;
using libkestrun::internal::DraftRemoval;
using libkestrun::internal::VectorClock;

// Key of the item that stands in for the conversation of a new message: draft "d1" gets the item
// "draft_item_d1". updateItemForDraft and removeDraft each build this key from the draft id alone,
// so both must use the same prefix, and changing it would cut drafts off from the items already
// stored under it.
const char kDraftItemPrefix[] = "draft_item_";

}  // namespace

std::shared_ptr<std::vector<Draft>> DBContext::draftsForItem(const std::string& itemID) {
  auto drafts = std::make_shared<std::vector<Draft>>(draftsByItem_.fetch_all(DraftAttr::item_id, itemID));
  std::sort(drafts->begin(), drafts->end(), KSConvoItem::ModifiedAtAsc());
  return drafts;
}

std::shared_ptr<std::vector<KSConvoItem>> DBContext::convoItemsForItem(const std::string& itemID) {
  auto emails = emailsWithParentItem(itemID);
  auto drafts = draftsByItem_.fetch_all(DraftAttr::item_id, itemID);
  auto rows = std::make_shared<std::vector<KSConvoItem>>();
  rows->reserve(drafts.size() + emails->size());
  // The drafts are a local result and can be moved from, while the e-mails are shared objects and
  // are passed on as pointers. The two kinds go in separately, so only the sort below interleaves
  // them.
  for (auto& draft : drafts) rows->emplace_back(std::move(draft));
  for (const auto& email : *emails) rows->emplace_back(email);
  std::sort(rows->begin(), rows->end(), KSConvoItem::ModifiedAtAsc());
  return rows;
}

std::shared_ptr<std::vector<KSConvoItem>> DBContext::convoItemsForDraft(const std::string& draftID) {
  auto rows = std::make_shared<std::vector<KSConvoItem>>();
  // A draft without a stored row gives an empty vector, even when one is queued.
  if (auto draft = fetchDraft(draftID)) rows->emplace_back(*draft);
  return rows;
}

void DBContext::remove(const Draft& draft, bool fromServer) {
  removeDraftRow(draft);
  if (fromServer) return;
  // A removal queued twice in one unit of work (the removed version, then the stored one it
  // covers) keeps the record of the first.
  DraftRemoval removal;
  removal.set_draft_id(draft.get_draft_id());
  removal.set_user_id(draft.get_user_id());
  removal.set_version(draft.get_version());
  draftRemovalQuery_.save_if(removal,
                             [](const std::optional<DraftRemoval>& stored, const DraftRemoval& candidate) {
                               // A later removal replaces the record only if its version covers
                               // the recorded one. With {a:2} recorded, a removal at {a:1} leaves
                               // {a:2} in place, so server copies older than {a:2} are still
                               // refused.
                               return !stored || candidate.get_version().covers(stored->get_version());
                             });
}

bool DBContext::serverCopyIsOlder(const Draft& copy, const VectorClock& held) {
  // Vector clocks are only partly ordered, so "not older" includes equal and concurrent. A copy at
  // {a:2, b:1} against a held {a:1, b:2} is not older, and the server's copy is taken.
  return copy.get_version() < held;
}

bool DBContext::save(const Draft& draft) {
  return draftQuery_.save_if(draft, [](const std::optional<Draft>& stored, const Draft& candidate) {
    // The strict comparison refuses an equal or concurrent version as well as an older one, so a
    // local edit must advance the draft's version or it is not written.
    return !stored || stored->get_version() < candidate.get_version();
  });
}

bool DBContext::save_from_server(const Draft& draft) {
  return draftQuery_.save_if(draft, [](const std::optional<Draft>& stored, const Draft& candidate) {
    return !stored || !serverCopyIsOlder(candidate, stored->get_version());
  });
}

bool DBContext::applyServerDraft(const Draft& draft) {
  const std::string& draftID = draft.get_draft_id();
  std::optional<DraftRemoval> removal = fetchDraftRemoval(draftID);
  if (removal && serverCopyIsOlder(draft, removal->get_version())) return false;
  std::optional<Draft> queued = draftAsQueued(draftID);
  // Decided here, before the conversation is touched: a refused copy must not rewrite its row.
  if (queued && serverCopyIsOlder(draft, queued->get_version())) return false;
  // The record is deleted at once through its own statement, whereas the draft below is only
  // queued for the commit.
  if (removal) draftRemovalQuery_.remove(draftID);
  updateDraft(draft);
  updateItemForDraft(draft);
  return true;
}

void DBContext::applyServerDraftRemoval(const std::string& draftID,
                                        const std::optional<VectorClock>& version) {
  removeDraft(draftID, true);
  std::optional<DraftRemoval> removal = fetchDraftRemoval(draftID);
  if (!removal) return;
  const VectorClock& recorded = removal->get_version();
  // A removal that does not cover the record leaves it standing: with {a:3} recorded, a server
  // removal at {a:2} says nothing about the later edits, and copies older than {a:3} must still be
  // dropped.
  if (!version || version->covers(recorded)) draftRemovalQuery_.remove(draftID);
}

std::optional<DraftRemoval> DBContext::fetchDraftRemoval(const std::string& draftID) {
  return draftRemovalQuery_.fetch_by_id(draftID);
}

void DBContext::forgetDraftRemovals() { db_.execDML("DELETE FROM `DraftRemoval`;"); }

std::optional<Draft> DBContext::fetchDraft(const std::string& draftID) {
  return draftQuery_.fetch_by_id(draftID);
}

bool DBContext::draftExists(const std::string& draftID) {
  // The cache is asked first, so a draft that is queued but not yet stored counts as existing.
  if (cachedObject(Draft::table_name, draftID)) return true;
  return draftQuery_.exists(draftID);
}

bool DBContext::updateOrInsertDraft(const Draft& draft) { return draftQuery_.update_or_insert(draft); }

bool DBContext::removeDraftRow(const Draft& draft) { return draftQuery_.remove(draft.get_draft_id()); }

bool DBContext::removeDraftsForUser(const std::string& userID) {
  return removeDraftsByUser_.remove_where(DraftAttr::user_id, userID);
}

void DBContext::updateItemForDraft(const Draft& draft) {
  std::shared_ptr<KSItem> item;
  if (const auto& itemID = draft.get_item_id()) {
    item = fetch_through<KSItem>("KSITEM", *itemID, itemQuery_);
    // A reply whose item is not in the database is left without one; no item is made up for an id
    // that was given.
    if (!item) return;
  } else {
    const std::string key = kDraftItemPrefix + draft.get_draft_id();
    const auto accountID =
        libkestrun::account_manager_get_primary_account_id_for_email_address(draft.get_from().address);
    if (!accountID) return;
    item = fetch_through<KSItem>("KSITEM", key, itemQuery_);
    if (item && item->isDeleted()) {
      // Purged earlier in this unit of work by a removal of the draft, which this change
      // follows: the item stays after all.
      item->setDeleted(false);
      objectChanged(item);
    }
    if (!item) {
      json_t* document = KSItem::makeDocument(key, draft.get_subject(), *accountID);
      item = std::static_pointer_cast<KSItem>(applyServerDocument(document, "item", "_id", this));
      if (document != nullptr) json_decref(document);
      // No item to fold the draft into (no account, or a refused document): the draft is still
      // saved by the commit, it only shows under no item.
      if (!item) return;
    }
    // Runs for a found item as well as a new one, so a changed sender, subject or time of the
    // draft reaches its own item. The item of a reply skips this and keeps its own values.
    item->setAccountID(*accountID);
    item->setSubject(draft.get_subject());
    item->setThreadTimestamp(draft.get_modified_at());
    item->setModifiedAt(draft.get_modified_at());
  }
  item->addDraft(draft);
}

std::optional<Draft> DBContext::draftAsQueued(const std::string& draftID) {
  auto queued = std::dynamic_pointer_cast<DraftObject>(cachedObject(Draft::table_name, draftID));
  // A queued deletion is passed over and the stored row answers instead, which may be an older
  // version than the one queued before the deletion.
  if (queued && !queued->isDeleted()) return queued->draft();
  return fetchDraft(draftID);
}

void DBContext::removeDraft(const std::string& draftID, bool fromServer) {
  std::optional<Draft> stored = draftAsQueued(draftID);
  if (stored) {
    if (fromServer) {
      updateDraft(*stored)->setDeleted(true);
    } else {
      deleteDraft(*stored);
    }
    if (const auto& itemID = stored->get_item_id()) {
      if (auto item = fetch_through<KSItem>("KSITEM", *itemID, itemQuery_)) item->removeDraft(draftID);
      // An item named by the draft is a conversation in its own right, so it loses the draft but
      // is never purged here, and the lookup below is skipped even when that item was not found.
      return;
    }
  }
  // Reached by a new message's draft, and also when no draft was found at all, since the key needs
  // only the id. An own item left behind is thus still cleared away.
  if (auto item = fetch_through<KSItem>("KSITEM", kDraftItemPrefix + draftID, itemQuery_)) {
    item->removeDraft(draftID);
    KSItem::purge(item, this, false);
  }
}
