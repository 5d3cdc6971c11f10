// The live-query requests, query control and the gesture tables.
#include <charconv>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/query_observer.h"
#include "app/bridge/value_helpers.h"

namespace kestrun {

namespace {

using ItemConverter = ModelConverter<Item, KSItem>;

// Binds the handler to a new query of `entity`; the id, as the core takes it.
std::string bindNewQuery(KSQueryHandler& handler, const char* entity) {
  // Handler and core must know the query by the same id, so one string is bound here and returned
  // for the request. Callers bind before they go to the core, so the handler already has its id
  // when the first results can arrive.
  std::string id = Api::generateUniqueID();
  handler.bind(id, entity);
  return id;
}

// Below 1 is no limit; one beyond the core's 32 bits lists every row rather than wrapping.
int coreLimit(int64_t limit) { return limit < 1 ? 0 : coreInt32(limit); }

// The current time in milliseconds since 1970 with six decimals and a point, whatever the process's
// locale would make of printf's "%f".
std::string quickSearchID() {
  // The clock's duration becomes seconds as a double, then milliseconds: 1700000000.5 seconds
  // gives 1700000000500, which is written as "1700000000500.000000".
  const double milliseconds =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() * 1000.0;
  // A present-day time takes 20 characters, 13 digits, the point and six decimals, so 64 leaves
  // ample room.
  char text[64];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, milliseconds, std::chars_format::fixed, 6);
  // to_chars reports a full buffer through its error code and throws nothing itself; without this
  // check a failed conversion would yield a meaningless id.
  if (end.ec != std::errc()) throw std::logic_error("a time does not fit a search id");
  // to_chars writes no terminating zero, so the string is built from the range up to end.ptr.
  return std::string(text, end.ptr);
}

// A quick search's callback: `send` to the handler's delegate on the main queue.
libkestrun::Api::SearchResultCallback searchCallback(const std::shared_ptr<KSQueryHandler>& handler,
                                                     void (KSQueryHandlerDelegate::*send)(KSQueryHandler&)) {
  // The search's JSON is dropped: the delegate is given only the handler. Both lambdas hold the
  // handler by shared pointer, so it outlives the caller's own reference until the posted call has
  // run.
  return [handler, send](json_t*) {
    // The delegate is looked up when the main queue runs this, not when the search ends, so one
    // that has gone in between is skipped rather than called.
    kui::MainQueue::post([handler, send] {
      if (auto delegate = handler->delegate()) (delegate.get()->*send)(*handler);
    });
  };
}

}  // namespace

void Api::performQueryItemsWithContext(ItemContext context, int64_t limit, const std::string& listID,
                                       const std::string& accountID,
                                       const std::shared_ptr<KSQueryHandler>& handler) {
  // The list holds keys; the items of the rows shown are read by id, a page at a time.
  auto pages = std::make_shared<ItemPages>(&libkestrun::Api::items_with_ids);
  // bindNewQuery is not used here because this handler is bound with the page store as well as
  // with the id and entity.
  const std::string id = Api::generateUniqueID();
  // Handler and converter share one page store. This bind has to come before the request, since
  // the lambda below moves the pointer away and would leave nothing to bind.
  handler->bind(id, "KSITEM", pages);
  withCore(__func__, [&](libkestrun::Api& core) {
    // The converter turns keys, not whole items, into rows. The limit goes through coreLimit, so 0
    // and -5 both reach the core as 0, and 50 stays 50.
    return core.perform_query_item_keys(id, context, coreLimit(limit), listID, accountID,
                                        createSectionless<ItemKeyConverter>(handler, std::move(pages)));
  });
}

void Api::performQueryDeferredItemsWithHandler(const std::shared_ptr<KSQueryHandler>& handler) {
  const std::string id = bindNewQuery(*handler, "KSITEM");
  withCore(__func__, [&](libkestrun::Api& core) {
    // This query hands the core its own observer type instead of a sectionless one built around a
    // converter, so changes to createSectionless do not reach it.
    return core.perform_deferral_section_query(id, 0, "", std::make_unique<DeferralQueryObserver>(handler));
  });
}

void Api::performQueryConvoItemsWithParentID(const std::string& itemID,
                                             const std::shared_ptr<KSQueryHandler>& handler) {
  // The entity bound to the handler and the converter given to the core describe the same kind of
  // row. Change them together: CONVO_ITEM goes with ConvoItemConverter here and in the draft
  // query.
  const std::string id = bindNewQuery(*handler, "CONVO_ITEM");
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.perform_query_convo_items_for_item(id, itemID,
                                                   createSectionless<ConvoItemConverter>(handler));
  });
}

void Api::performQueryItemWithID(const std::string& itemID, const std::shared_ptr<KSQueryHandler>& handler) {
  const std::string id = bindNewQuery(*handler, "KSITEM");
  withCore(__func__, [&](libkestrun::Api& core) {
    // Reads the item through ItemConverter, with no key list or page store as in the context
    // query, so the handler is bound without pages.
    return core.perform_query_item(id, itemID, createSectionless<ItemConverter>(handler));
  });
}

void Api::performQueryDraftWithID(const std::string& draftID,
                                  const std::shared_ptr<KSQueryHandler>& handler) {
  const std::string id = bindNewQuery(*handler, "CONVO_ITEM");
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.perform_query_single_draft(id, draftID, createSectionless<ConvoItemConverter>(handler));
  });
}

void Api::performQueryEmailWithID(const std::string& emailID,
                                  const std::shared_ptr<KSQueryHandler>& handler) {
  // The id is a local string that the lambda captures by reference; this works because withCore
  // returns the lambda's result before the method ends.
  const std::string id = bindNewQuery(*handler, "KSEMAIL");
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.perform_query_email(id, emailID, createSectionless<ModelConverter<Email, KSEmail>>(handler));
  });
}

void Api::performQueryContactsMatchingSearchString(const std::string& text,
                                                   const std::shared_ptr<KSQueryHandler>& handler) {
  const std::string id = bindNewQuery(*handler, "KSCONTACT");
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.perform_query_contacts(id, text, createSectionless<ContactConverter>(handler));
  });
}

void Api::performQueryLists(bool nonEmptyOnly, const std::shared_ptr<KSQueryHandler>& handler) {
  const std::string id = bindNewQuery(*handler, "KSLIST");
  withCore(__func__, [&](libkestrun::Api& core) {
    // The bool picks the form of perform_query_lists that filters on emptiness; the search below
    // calls the same name with a text.
    return core.perform_query_lists(id, nonEmptyOnly,
                                    createSectionless<ModelConverter<List, KSList>>(handler));
  });
}

void Api::performQueryListsMatchingSearchString(const std::string& text,
                                                const std::shared_ptr<KSQueryHandler>& handler) {
  const std::string id = bindNewQuery(*handler, "KSLIST");
  withCore(__func__, [&](libkestrun::Api& core) {
    // The argument has to stay a std::string. A plain char pointer converts to bool in preference
    // to std::string and could select the other form of this call.
    return core.perform_query_lists(id, text, createSectionless<ModelConverter<List, KSList>>(handler));
  });
}

void Api::performQueryAutoSwipesMatchingSearchString(const std::string& text,
                                                     const std::shared_ptr<KSQueryHandler>& handler) {
  const std::string id = bindNewQuery(*handler, "KSAUTOSWIPE");
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.perform_query_auto_swipes(id, text,
                                          createSectionless<ModelConverter<AutoSwipe, KSAutoSwipe>>(handler));
  });
}

void Api::performQueryItemsWithAutoSwipe(const std::string& autoSwipeID,
                                         const std::shared_ptr<KSQueryHandler>& handler) {
  const std::string id = bindNewQuery(*handler, "KSITEM");
  withCore(__func__, [&](libkestrun::Api& core) {
    // Matching items come as whole items through ItemConverter, so the handler is bound as for a
    // single item, under KSITEM and without a page store.
    return core.perform_query_items_with_auto_swipe(id, autoSwipeID,
                                                    createSectionless<ItemConverter>(handler));
  });
}

void Api::performQuickQueryWithSearchString(const std::string& text, const std::string& accountID,
                                            const std::shared_ptr<KSQueryHandler>& handler) {
  // A quick search is known by a time-based id from quickSearchID, not by one from
  // generateUniqueID as the other live queries are.
  const std::string id = quickSearchID();
  handler->bind(id, "KSITEM");
  withCore(__func__, [&](libkestrun::Api& core) {
    // Rows travel through the observer, while the end of the search and its failure travel through
    // the two callbacks. Each callback posts to the main queue on its own and names the delegate
    // method to call.
    return core.perform_quick_local_search(id, text, accountID, createSectionless<ItemConverter>(handler),
                                           searchCallback(handler, &KSQueryHandlerDelegate::queryFinished),
                                           searchCallback(handler, &KSQueryHandlerDelegate::queryError));
  });
}

void Api::performFullQueryWithQueryID(const std::string& queryID, const std::string& folder,
                                      const std::shared_ptr<KSQueryHandler>&) {
  // Makes no id, binds nothing and gives the core no observer; the id passed in is the only tie
  // between this search and a query.
  withCore(__func__, [&](libkestrun::Api& core) { return core.perform_full_search(queryID, folder); });
}

// The query controls and the release of rows are quiet without a core: views end their queries
// and let go of their rows as they go, also after shut-down at quit, which is no late call. Each
// checks for the core and uses it in one step, so that a shut-down between the two is quiet too.
void Api::pauseQueryWithID(const std::string& queryID) {
  if (CoreHold core = holdCore()) core->pause_query(queryID);
}

void Api::resumeQueryWithID(const std::string& queryID) {
  if (CoreHold core = holdCore()) core->resume_query(queryID);
}

void Api::endQueryWithID(const std::string& queryID) {
  if (CoreHold core = holdCore()) core->end_query(queryID);
}

void Api::releaseOnCoreThread(QuerySections sections) {
  // Nothing to release means no work is posted to the core.
  if (sections.empty()) return;
  // The closure's body is empty on purpose: the rows are moved into it and released when the
  // core's queue destroys it. Without a core nothing is posted, and the sections are released on
  // the calling thread as the parameter goes out of scope.
  if (CoreHold core = holdCore()) core->post([released = std::move(sections)] {});
}

GestureState Api::gestureStateForGestureType(GestureType gestureType, ItemContext context) {
  // Unlike the query controls above, the gesture lookups must return a value, so they go through
  // withCore and not through the quiet check for a core. The gesture type crosses as its plain
  // number, so the enumerators must keep the numbers the core expects.
  return withCore(__func__, [&](libkestrun::Api& core) {
    return core.gesture_state_for_gesture_type(static_cast<int>(gestureType), context);
  });
}

GestureState Api::gestureStateForItemState(ItemState itemState) {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.gesture_state_for_item_state(itemState); });
}

ItemState Api::itemStateForGestureContext(ItemContext context) {
  return withCore(__func__,
                  [&](libkestrun::Api& core) { return core.item_state_for_gesture_context(context); });
}

}  // namespace kestrun
