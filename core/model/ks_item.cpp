/*
 * Builds, loads, changes and saves one conversation, whose columns live in `row_` while its
 * relations are cached beside it. The constructors settle the changed flags before they attach the
 * listener, so only later changes are reported to the context; its commit then reaches the row
 * through `save`. Relation getters answer from their cache and otherwise look up the id stored in
 * the row, so a setter must replace cache and id together. E-mails, drafts and the rule are held
 * strongly, the two lists weakly. Copying to another context goes through that context's own
 * insert and fetch, then fills the copy's caches.
 */
#include "core/model/ks_item.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/model/kestrun_context.h"
#include "core/model/ks_account_list.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_email.h"
#include "core/model/ks_list.h"
#include "core/model/user_manager.h"
#include "localization/localization.h"

namespace {

// An array rather than a pointer, because `drafts` takes the prefix length from `sizeof`: 12 bytes
// with the terminator, so 11 characters.
const char kDraftItemPrefix[] = "draft_item_";

}  // namespace

KSItem::KSItem(KestrunContext* context) : DBKestrunObject(context, false) {
  // Defaults go in before the listener is attached; the other way round, the first of them would
  // already report the unfinished item to its context.
  setDefaults();
  registerChangeListener();
}

KSItem::KSItem(KestrunContext* context, CppSQLite3Query& query)
    : DBKestrunObject(context, true), row_(query) {
  registerChangeListener();
}

KSItem::KSItem(KestrunContext* context, const libkestrun::internal::Item& row)
    : DBKestrunObject(context, false), row_(row) {
  // Whatever flags the copied row brings are dropped, so the count starts at 0 and the next real
  // change is seen as the first one.
  clearChangedFields();
  registerChangeListener();
}

void KSItem::registerChangeListener() {
  // Unlike the other classes the item reports its first change whether or not it has an id yet.
  row_.row.change_callback = [this] { reportFirstChange(changedColumnCount()); };
}

void KSItem::setDefaults() {
  using namespace libkestrun;
  // The placeholder is stored in the row itself, already localized, and stays as subject and
  // preview until a setter replaces it.
  const std::string loading =
      LOCALIZED_STRING("Loading...", "SHORT, string indicating that the message is loading");
  row_.set_AUTOSWIPEFIELD(AutoSwipeField{0});
  row_.set_AUTOSWIPEITEMSTATE(ItemState::None);
  row_.set_AUTOSWIPESTATE(AutoSwipeRuleState::None);
  row_.set_CREATEDAT(unsetTime);
  // 22 is the last entry of the section titles, "Never", which suits an item without a reminder.
  row_.set_DEFERRALBUCKET(DeferralBucket{22});
  row_.set_DEFERRALTYPE(DeferralType::NotDeferred);
  row_.set_DEFERREAD(true);
  row_.set_EMAILCOUNT(0);
  row_.set_MASTERREV(static_cast<double>(unsetTime));
  row_.set_MODIFIEDAT(unsetTime);
  row_.set_PREVIOUSSTATE(ItemState::None);
  row_.set_REMINDAT(unsetTime);
  row_.set_SAVEDAT(unsetTime);
  row_.set_SNOOZETYPE(SnoozeType::None);
  row_.set_STATE(ItemState::None);
  row_.set_SUBJECT(loading);
  row_.set_THREADHASATTACHMENTS(false);
  row_.set_THREADPREVIEW(loading);
  row_.set_THREADREAD(true);
  row_.set_THREADSTARRED(false);
  row_.set_THREADSTARREDCOUNT(0);
  row_.set_THREADTIMESTAMP(unsetTime);
  row_.set_THREADUNREADCOUNT(0);
  row_.set_THREADUNSENTCOUNT(0);
  row_.set_TYPE(ItemType::Default);
  // Must stay last: the setters above raise changed flags, and a new item has to start with none.
  clearChangedFields();
}

std::shared_ptr<KSItem> KSItem::fetch(const std::string& itemID, KestrunContext* context) {
  if (!context->itemExists(itemID)) return nullptr;
  return context->fetchItem(itemID);
}

void KSItem::save() {
  if (isInserted()) {
    context()->insertItem(row_);
  } else if (isUpdated()) {
    context()->updateItem(row_);
  } else if (isDeleted()) {
    context()->removeItem(row_.get_ITEMID());
  }
  // The parsed participants serve the e-mails folded in within one transaction; kept for every
  // cached item they would cost more memory than parsing again.
  participants_.reset();
}

void KSItem::setItemID(std::string id) {
  if (row_.get_ITEMID() == id) return;
  row_.set_ITEMID(std::move(id));
  // The lock gives null while no `shared_ptr` owns the item, as during construction; the id is
  // then stored without this explicit report.
  std::shared_ptr<KestrunObject> self = weak_from_this().lock();
  if (self) context()->objectChanged(self);
}

void KSItem::setMasterRev(int64_t rev) {
  // Compares whole numbers, as `masterRev` truncates the REAL column: a stored 200.0 equals 200
  // and raises no changed flag.
  if (masterRev() == rev) return;
  row_.set_MASTERREV(static_cast<double>(rev));
}

// Setting the current state again returns at once, which keeps PREVIOUSSTATE from being
// overwritten with the same value. For List to Later, PREVIOUSSTATE becomes List, STATE becomes
// Later, and the item then leaves its list.
void KSItem::setState(ItemState state) {
  if (row_.get_STATE() == state) return;
  setPreviousState(row_.get_STATE());
  row_.set_STATE(state);
  if (state == ItemState::List) return;
  // Runs after STATE is stored, so the list's removal code already sees the new state.
  // `shared_from_this` needs an item owned by a `shared_ptr` and throws otherwise.
  if (auto filedIn = list()) filedIn->removeItem(std::static_pointer_cast<KSItem>(shared_from_this()));
}

void KSItem::promoteSearchOnlyItem() {
  // A second call does nothing, since 200 no longer matches the marker.
  if (masterRev() == kSearchOnlyMasterRev) setMasterRev(masterRev() + 100);
}

// Hands out the cached vector itself, not a copy: what a caller changes in it is seen by later
// callers.
std::shared_ptr<std::vector<std::shared_ptr<KSEmail>>> KSItem::emails() {
  const auto reading = lockForRead();
  if (!emails_ && !itemID().empty()) emails_ = context()->emailsForItem(itemID());
  return emails_;
}

std::shared_ptr<std::vector<libkestrun::internal::Draft>> KSItem::drafts() {
  const auto reading = lockForRead();
  if (drafts_ || itemID().empty()) return drafts_;
  auto drafts = context()->draftsForItem(itemID());
  const std::string id = itemID();
  if (id.starts_with(kDraftItemPrefix)) {
    // For "draft_item_abc" this looks up the draft "abc". The vector may still be null here, when
    // no draft names the conversation, and is then made only if the item's own draft exists.
    if (auto own = context()->fetchDraft(id.substr(sizeof(kDraftItemPrefix) - 1))) {
      if (!drafts) drafts = std::make_shared<std::vector<libkestrun::internal::Draft>>();
      drafts->push_back(std::move(*own));
      std::sort(drafts->begin(), drafts->end(), [](const auto& a, const auto& b) {
        // The id breaks ties, so two drafts modified in the same millisecond still come out in a
        // fixed order.
        return std::tie(a.get_modified_at(), a.get_draft_id()) <
               std::tie(b.get_modified_at(), b.get_draft_id());
      });
    }
  }
  drafts_ = std::move(drafts);
  return drafts_;
}

std::shared_ptr<KSAccountList> KSItem::accountList() {
  const auto reading = lockForRead();
  // The local `shared_ptr` keeps the object alive up to the caller, as the member alone would not.
  // A live entry is returned without comparing its id with the row's.
  std::shared_ptr<KSAccountList> cached = accountList_.lock();
  const std::string& id = row_.get_MACCOUNTLISTID();
  if (!cached && !id.empty()) {
    cached = context()->fetchAccountList(id);
    accountList_ = cached;
  }
  return cached;
}

std::shared_ptr<KSList> KSItem::list() {
  const auto reading = lockForRead();
  std::shared_ptr<KSList> cached = list_.lock();
  const std::string& id = row_.get_MLISTID();
  if (!cached && !id.empty()) {
    cached = context()->fetchList(id);
    list_ = cached;
  }
  return cached;
}

void KSItem::setAccountList(std::shared_ptr<KSAccountList> accountList) {
  row_.set_MACCOUNTLISTID(accountList ? accountList->listID() : std::string());
  accountList_ = std::move(accountList);
}

void KSItem::setList(std::shared_ptr<KSList> list) {
  row_.set_MLISTID(list ? list->listID() : std::string());
  list_ = std::move(list);
}

std::shared_ptr<KSAutoSwipe> KSItem::autoSwipe() {
  const auto reading = lockForRead();
  const std::string& id = row_.get_MAUTOSWIPEID();
  if (!autoSwipe_ && !id.empty()) autoSwipe_ = context()->fetchAutoSwipe(id);
  return autoSwipe_;
}

void KSItem::setAutoSwipe(const std::shared_ptr<KSAutoSwipe>& rule) {
  using libkestrun::AutoSwipeRuleState;
  // Replaced before the null check, so after detaching, `autoSwipe` finds neither a cached rule
  // nor an id and returns null.
  autoSwipe_ = rule;
  if (!rule) {
    row_.set_MAUTOSWIPEID("");
    return;
  }
  row_.set_MAUTOSWIPEID(rule->autoSwipeID());
  row_.set_AUTOSWIPEFIELD(rule->field());
  row_.set_AUTOSWIPEITEMSTATE(rule->itemState());
  if (rule->userID() == libkestrun::user_manager_get_user_id()) {
    row_.set_AUTOSWIPESTATE(rule->state());
  } else {
    row_.set_AUTOSWIPESTATE(rule->state() == AutoSwipeRuleState::Active
                                ? AutoSwipeRuleState::SwipedByOtherUser
                                : AutoSwipeRuleState::None);
  }
}

std::shared_ptr<KSItem> KSItem::copyToContext(const std::string& searchID, KestrunContext* target,
                                              bool withEmails) {
  target->insertItem(row_);
  // The target's own object is used from here on, so later lookups there and this copy share one
  // item; null means that the insert left nothing to fetch.
  std::shared_ptr<KSItem> copy = target->fetchItem(itemID());
  if (!copy) return nullptr;
  if (!searchID.empty()) copy->setSearchID(searchID);
  // A filed copy carries its list, so that its list and deferral texts name it: the target's list
  // of that id, or one made there under the name of this item's list. A renamed list keeps its
  // id, so the name the id holds (behind a fixed prefix) serves only when this item's list is not
  // at hand.
  const std::string& listID = copy->row_.get_MLISTID();
  if (copy->state() == ItemState::List && !listID.empty()) {
    std::shared_ptr<KSList> list = target->fetchList(listID);
    if (!list) {
      std::shared_ptr<KSList> original = this->list();
      std::string name = original ? original->name() : std::string();
      const std::string prefix = KSList::kIdPrefix;
      // `rfind` from position 0 matches only at the start, so an id that holds the prefix further
      // on is used whole as the name.
      if (name.empty()) name = listID.rfind(prefix, 0) == 0 ? listID.substr(prefix.size()) : listID;
      // The static cast relies on the "KSLIST" table name producing a `KSList`.
      list = std::static_pointer_cast<KSList>(target->createObject("KSLIST", listID));
      list->setListID(listID);
      list->setName(name);
    }
    // Sets the cache alone, because the copied row already holds this id in MLISTID. The pointer
    // is weak; if it expires, `list` asks the target again.
    copy->list_ = list;
  }
  if (withEmails) {
    auto copies = std::make_shared<std::vector<std::shared_ptr<KSEmail>>>();
    if (auto originals = emails()) {
      for (const auto& email : *originals) {
        // Each e-mail is inserted and fetched back like the item, so the copy refers to the
        // target's objects; one that cannot be fetched is left out.
        target->insertEmail(*email);
        if (auto fetched = target->fetchEmail(email->id())) copies->push_back(std::move(fetched));
      }
    }
    // Set even when nothing was copied: an empty vector is not null, so `emails` on the copy
    // returns it instead of asking the target.
    copy->emails_ = std::move(copies);
  }
  return copy;
}
