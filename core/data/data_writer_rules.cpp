// Contacts for address completion, and the user's decisions about auto-swipe rules.
#include <jansson.h>

#include <utility>

#include "core/data/data_writer_routines.h"
#include "core/foundation/json_conversion.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_contact.h"
#include "core/model/ks_list.h"
#include "core/model/user_manager.h"
#include "core/services/offline_manager.h"
#include "core/sync/auto_swipe_server_client.h"
#include "jsonette/json.h"

namespace libkestrun::internal {

namespace {

// Gate for activate and internalIgnoreAutoSwipe: when the rule's user differs from the current
// one, both return before they send a decision or change a field.
bool isCurrentUsers(const KSAutoSwipe& rule) { return rule.userID() == user_manager_get_user_id(); }

// The rule is serialized at the moment of the call, so the place of this call matters. activate
// calls it once the rule is Active; internalIgnoreAutoSwipe calls it before it sets Ignored and
// takes the items out.
void sendDecision(KSAutoSwipe& rule, AutoSwipeDecisionAction action, int count) {
  json_t* document = rule.toJson();
  auto_swipe_server_client_send_auto_swipe_decision(static_cast<int>(action), count, rule.userID(),
                                                    patch::json_from_jansson(document));
  // toJson hands over a jansson reference, which is dropped only after the converted copy has been
  // built and passed on.
  json_decref(document);
}

// Moves one item of an accepted rule to the rule's destination; true when the item changed.
bool swipeToDestination(const std::shared_ptr<KSItem>& item, const KSAutoSwipe& rule,
                        const std::shared_ptr<KSList>& list, const jsonette::Json& deferral,
                        DeferralType deferralType, Ids* collected, DBContext& context) {
  // Each routine gets false for sendNow, so the moves don't send one by one; their ids gather in
  // collected for a single sendCollected in activate. The closing true marks the move as made by a
  // rule, which makes moveItem name autoSwipeData among the changed fields. An item already in the
  // target state gives false.
  switch (rule.itemState()) {
    case ItemState::Archive:
      return internalCompleteItem(item, false, collected, false, true);
    case ItemState::Trash:
      return internalDeleteItem(item, false, collected, false, true);
    case ItemState::List:
      // A list that no longer exists leaves the item where it is.
      return internalAssociateItemWithList(item, list, false, collected, context, false, true);
    // The deferral type and its data must agree. BySnooze with only a remind_at, or UntilTime with
    // only a snooze_type, passes both tests by and ends in the false below, with the item unmoved.
    case ItemState::Later:
      if (deferralType == DeferralType::BySnooze && deferral["snooze_type"].is_number()) {
        return internalSnoozeDeferItem(item, static_cast<SnoozeType>(deferral["snooze_type"].int_value()), 0,
                                       false, collected, false, true);
      }
      if (deferralType == DeferralType::UntilTime && deferral["remind_at"].is_number()) {
        return internalDeferItemByTime(item, static_cast<int64_t>(deferral["remind_at"].number_value()),
                                       SnoozeType::None, false, collected, false, true);
      }
      return false;
    // Other destinations, such as Inbox or Spam, move nothing.
    default:
      return false;
  }
}

// Accepts the rule attached to the item, then sweeps over the items the rule holds, not just the
// one named. A missing item, an item without a rule or another user's rule ends it before anything
// changes.
void activate(const std::string& itemId, DBContext& context) {
  std::shared_ptr<KSItem> item = internalFetchItem(itemId, context);
  if (!item) return;
  std::shared_ptr<KSAutoSwipe> rule = item->autoSwipe();
  if (!rule || !isCurrentUsers(*rule)) return;
  rule->setState(AutoSwipeRuleState::Active);
  std::shared_ptr<KSList> list;
  // Looked up once for the whole sweep. The pointer stays null when the rule names no list.
  if (!rule->listName().empty()) list = KSList::fetchWithName(rule->listName(), &context);

  jsonette::Json deferral;
  DeferralType deferralType = DeferralType::NotDeferred;
  // Without deferral data the type stays NotDeferred, so a Later rule becomes active but moves no
  // item.
  if (!rule->deferralData().empty()) {
    std::string error;
    deferral = jsonette::Json::parse(rule->deferralData(), error);
    deferralType = rule->deferralType();
  }

  Ids collected;
  int visited = 0;
  KSObjects<KSItem> items = rule->items();
  for (const auto& member : *items) {
    // Counts items looked at, not items moved. With five items under an Archive rule, two of them
    // already archived, the decision reports 5 while the loop pushes three ids.
    ++visited;
    // Set before the move, because the update a move produces names autoSwipeData and has to find
    // the new state on the item.
    member->setAutoSwipeState(AutoSwipeRuleState::Active);
    if (swipeToDestination(member, *rule, list, deferral, deferralType, &collected, context))
      collected.push_back(member->itemID());
  }
  sendDecision(*rule, AutoSwipeDecisionAction::Accepted, visited);
  sendCollected(collected);
}

// The rule of the document, with the item moved to it from its old rule.
void createRule(json_t* document, const std::string& itemId, Ids& ids, DBContext& context) {
  // The locally built document takes the same path as one from the server. The static cast has no
  // runtime check and relies on "auto_swipe" yielding a KSAutoSwipe.
  auto rule = std::static_pointer_cast<KSAutoSwipe>(
      KestrunContext::applyServerDocument(document, "auto_swipe", "_id", &context));
  if (!rule) return;
  if (std::shared_ptr<KSItem> item = internalFetchItem(itemId, context)) {
    // The item leaves its old rule before it joins the new one, so the two never hold it at once.
    if (auto previous = item->autoSwipe()) previous->removeItem(item);
    rule->addItem(item);
    internalSendItemChanges(item, {"autoSwipeData"}, true);
  }
  // Reported even when the item was not found: the rule exists by then, only without that item.
  ids.push_back(rule->autoSwipeID());
}

}  // namespace

// Common end of turning down and switching off a rule; only the action sent tells them apart. A
// null rule is accepted, so callers pass on a lookup's result unchecked. The count is 0 because no
// item is moved.
void internalIgnoreAutoSwipe(const std::shared_ptr<KSAutoSwipe>& rule, AutoSwipeDecisionAction action,
                             bool sendNow, Ids* collectedIds) {
  if (!rule || !isCurrentUsers(*rule)) return;
  sendDecision(*rule, action, 0);
  rule->setState(AutoSwipeRuleState::Ignored);
  KSObjects<KSItem> items = rule->items();
  for (const auto& item : *items) {
    // The item is marked, its change handed on and its id collected while it still belongs to the
    // rule; removal comes last.
    item->setAutoSwipeState(AutoSwipeRuleState::Ignored);
    internalSendItemChanges(item, {"autoSwipeData"}, sendNow);
    collect(collectedIds, item->itemID());
    rule->removeItem(item);
  }
}

}  // namespace libkestrun::internal

using namespace libkestrun::internal;

void KestrunDataWriter::addContact(const std::string& emailAddress, const std::string& name,
                                   Completion completion) {
  performWriterTask(
      [emailAddress, name](Ids& ids, DBContext& context) {
        json_t* person = json_object();
        json_object_set_new(person, "address", json_stringn(emailAddress.data(), emailAddress.size()));
        // An empty name is left out of the document instead of being written as an empty string.
        // json_object_set_new takes over the new string, so the json_decref of person releases it
        // too.
        if (!name.empty()) json_object_set_new(person, "name", json_stringn(name.data(), name.size()));
        if (auto contact = KSContact::findOrCreate(person, &context)) ids.push_back(contact->contactID());
        json_decref(person);
      },
      std::move(completion));
}

void KestrunDataWriter::updateContactAsPriority(const std::string& emailAddress, bool priority,
                                                Completion completion) {
  performWriterTask(
      [emailAddress, priority](Ids&, DBContext& context) {
        auto contacts = KSContact::contactsForEmailAddress(emailAddress, &context);
        if (!contacts) return;
        // The flag goes to every contact found for the address, and no ids are reported to the
        // completion.
        for (const auto& contact : *contacts) contact->setIsPriorityAccess(priority);
      },
      std::move(completion));
}

void KestrunDataWriter::createAutoSwipe(const std::string& itemId, libkestrun::AutoSwipeField field,
                                        const std::string& value, const std::string& auxiliaryInfo,
                                        libkestrun::ItemState destination, libkestrun::SnoozeType snoozeType,
                                        int64_t remindAt, const std::string& listName,
                                        Completion completion) {
  // Captures by copy, since the parameters are references that may be gone when the queued task
  // runs.
  auto task = [=](Ids& ids, DBContext& context) {
    const std::string userID = libkestrun::user_manager_get_user_id();
    if (userID.empty()) return;
    json_t* document = KSAutoSwipe::makeDocument(userID, field, value, auxiliaryInfo, destination, snoozeType,
                                                 remindAt, listName);
    createRule(document, itemId, ids, context);
    json_decref(document);
  };
  // The activation is queued only after the rule's commit, so it sees the committed rule.
  auto activation = [itemId, completion = std::move(completion)](Ids&) {
    // The caller's completion travels with the second task, so it reports the activation and not
    // the creation; the ids from createRule are dropped here. It is copied because a lambda that
    // isn't mutable holds its captures as const.
    activateAutoSwipeForItem(itemId, completion);
  };
  KestrunDataCenter::performDataTask(std::move(task), KSDataTaskBlockPriorityNormal, nullptr,
                                     std::move(activation));
}

void KestrunDataWriter::activateAutoSwipeForItem(const std::string& itemId, Completion completion) {
  KestrunDataCenter::performDataTask([itemId](Ids&, DBContext& context) { activate(itemId, context); },
                                     KSDataTaskBlockPriorityNormal, nullptr, std::move(completion));
}

void KestrunDataWriter::ignoreAutoSwipeForItem(const std::string& itemId, Completion completion) {
  KestrunDataCenter::performDataTask(
      [itemId](Ids&, DBContext& context) {
        // A missing item ends the task quietly; an item without a rule is caught by the null check
        // in internalIgnoreAutoSwipe.
        if (std::shared_ptr<KSItem> item = internalFetchItem(itemId, context)) {
          internalIgnoreAutoSwipe(item->autoSwipe(), libkestrun::AutoSwipeDecisionAction::TurnedDown, true,
                                  nullptr);
        }
      },
      KSDataTaskBlockPriorityNormal, nullptr, std::move(completion));
}

void KestrunDataWriter::disableAutoSwipe(const std::string& autoSwipeId, Completion completion) {
  KestrunDataCenter::performDataTask(
      [autoSwipeId](Ids&, DBContext& context) {
        // Starts from the rule's own id, so it also reaches a rule that holds no items.
        internalIgnoreAutoSwipe(context.fetchAutoSwipe(autoSwipeId),
                                libkestrun::AutoSwipeDecisionAction::SwitchedOff, true, nullptr);
      },
      KSDataTaskBlockPriorityNormal, nullptr, std::move(completion));
}
