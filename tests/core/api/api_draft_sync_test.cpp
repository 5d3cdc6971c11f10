// Drafts removed on this device against the copies the local sync server sends back, with a second
// device of the same user saving drafts over a connection of the test's own: an older copy (the
// echo of an earlier save, a reconnection's snapshot taken before the removal reached the server)
// never brings a removed draft back, also in a new core on the same files; the removal's own echo
// forgets the removal, also one made from a copy older than another device's concurrent edit; and
// that edit, made while the removal was unanswered, does come back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brelt/semaphore.h"
#include "core/data/data_center.h"
#include "core/model/db_context.h"
#include "core/sync/server_client.h"
#include "core/sync/user_item_commands.h"
#include "two_device_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using libkestrun::internal::Draft;
using libkestrun::internal::DraftRemoval;
using libkestrun::internal::VectorClock;

const char kDraftsUser[] = "u-draft-sync";

class ApiDraftSyncTest : public ApiTwoDeviceTest {
 protected:
  ApiDraftSyncTest() : ApiTwoDeviceTest(kDraftsUser) {}

  // The requests of `method` this device sent for the draft `draftID`, in order.
  std::vector<Json> sent(const std::string& method, const std::string& draftID) const {
    std::vector<Json> found;
    for (const Json& message : traced("Sending message")) {
      const std::vector<Json> batch = message.is_array() ? message.array_items() : std::vector<Json>{message};
      for (const Json& request : batch)
        if (request["method"] == Json(method) && request["params"]["_id"] == Json(draftID))
          found.push_back(request);
    }
    return found;
  }
  // True once the server answered the last request of `method` for the draft.
  bool answered(const std::string& method, const std::string& draftID) const {
    const std::vector<Json> requests = sent(method, draftID);
    return !requests.empty() && reply(requests.back()["id"].string_value()).is_object();
  }

  Draft save_here(Draft draft) {
    brelt::Semaphore done;
    api_->save_draft(draft, [&] { done.notify(); });
    done.wait();
    return draft;
  }
  void discard_here(Draft draft) {
    brelt::Semaphore done;
    api_->delete_draft(draft, [&](std::vector<std::string>&) { done.notify(); });
    done.wait();
  }

  // The draft as the server stores it, at `version`.
  Json server_document(const Draft& draft, const VectorClock& version) const {
    return Json::object{{"_id", draft.get_draft_id()},
                        {"type", libkestrun::kUserItemTypeDraft},
                        {"user_id", user_id_},
                        {"version", version.to_json()},
                        {"data", libkestrun::UserItemSave::draft_data(draft)}};
  }
  // The other device saves `draft` at `version`; true once the server took it.
  bool other_device_saves(const Draft& draft, const VectorClock& version) {
    const Json reply =
        other_.request("USER_ITEM_SAVE", Json::object{{"_id", draft.get_draft_id()},
                                                      {"type", libkestrun::kUserItemTypeDraft},
                                                      {"version", version.to_json()},
                                                      {"data", libkestrun::UserItemSave::draft_data(draft)}});
    return reply.is_object() && reply["error"].is_null();
  }
  // A new draft of this user, not yet saved.
  Draft another_draft(const std::string& subject) {
    Draft draft = api_->get_new_draft(std::nullopt, std::nullopt);
    draft.set_subject(subject);
    return draft;
  }

  // The server's document of the draft, as the other device's snapshot reads it.
  Json server_copy(const std::string& draftID) {
    const Json result = other_.request("USER_SNAPSHOT", Json::object{})["result"];
    for (const Json& doc : result["docs"]["user_item"].array_items())
      if (doc["_id"] == Json(draftID)) return doc;
    return Json();
  }

  std::optional<Draft> stored_draft(const std::string& draftID) {
    std::optional<Draft> found;
    KestrunDataCenter::performSyncDataTask(
        [&](std::vector<std::string>&, DBContext& context) { found = context.fetchDraft(draftID); });
    return found;
  }
  std::optional<DraftRemoval> removal_record(const std::string& draftID) {
    std::optional<DraftRemoval> found;
    KestrunDataCenter::performSyncDataTask(
        [&](std::vector<std::string>&, DBContext& context) { found = context.fetchDraftRemoval(draftID); });
    return found;
  }

  VectorClock clock(std::initializer_list<std::pair<const std::string, uint32_t>> entries) const {
    return VectorClock(VectorClock::Entries(entries));
  }

};

TEST_F(ApiDraftSyncTest, OlderCopiesDoNotBringARemovedDraftBackUntilItsRemovalsEcho) {
  ASSERT_NO_FATAL_FAILURE(start_device());
  Draft draft = save_here(another_draft("Quarterly plans"));
  const std::string id = draft.get_draft_id();
  ASSERT_EQ(draft.get_version(), clock({{device_id_, 1}}));
  ASSERT_TRUE(wait_until([&] { return answered("USER_ITEM_SAVE", id); }));

  // The removal reaches the server but is neither applied nor answered: the server keeps the save.
  server_->drop_next("USER_ITEM_REMOVE", 1);
  discard_here(draft);
  ASSERT_TRUE(wait_until([&] { return !sent("USER_ITEM_REMOVE", id).empty(); }));
  EXPECT_EQ(sent("USER_ITEM_REMOVE", id).back()["params"]["version"], clock({{device_id_, 2}}).to_json());
  ASSERT_TRUE(removal_record(id).has_value());

  // The echo of the earlier save, then a draft of the other device that shows the echo was handled.
  ASSERT_TRUE(server_->notify_user(
      user_id_, "DOCUMENT",
      Json(Json::object{{"doc", server_document(draft, clock({{device_id_, 1}}))}, {"doc_type", "user_item"}})
          .dump()));
  const Draft after_echo = another_draft("After the echo");
  ASSERT_TRUE(other_device_saves(after_echo, clock({{other_device_id_, 1}})));
  ASSERT_TRUE(wait_until([&] { return stored_draft(after_echo.get_draft_id()).has_value(); }));
  EXPECT_FALSE(stored_draft(id).has_value()) << "the echo of the earlier save brought the draft back";
  EXPECT_TRUE(removal_record(id).has_value());

  // A new core on the same files, whose removal is dropped again: the reconnection's snapshot
  // still holds the saved draft; a draft saved while this device was away shows it was applied.
  const Draft while_away = another_draft("While away");
  const int64_t saved_at =
      reply(sent("USER_ITEM_SAVE", id).back()["id"].string_value())["result"]["saved_at"].int64_value();
  const Json held = server_copy(id);
  ASSERT_TRUE(held.is_object() && held["removed"].is_null()) << "the removal reached the server";
  api_.reset();
  ASSERT_TRUE(other_device_saves(while_away, clock({{other_device_id_, 1}})));
  server_->drop_next("USER_ITEM_REMOVE", 1);
  ASSERT_NO_FATAL_FAILURE(start_device());
  ASSERT_TRUE(wait_until([&] { return stored_draft(while_away.get_draft_id()).has_value(); }));
  // It asked for the drafts saved since before the draft's save, which the server still holds.
  Json since;
  for (const Json& message : traced("Sending message"))
    if (message["method"] == Json("USER_SNAPSHOT"))
      since = message["params"]["sync_state"]["user_item"]["since"];
  ASSERT_TRUE(since.is_number());
  EXPECT_LT(since.int64_value(), saved_at);
  EXPECT_FALSE(stored_draft(id).has_value()) << "the snapshot brought the draft back";
  EXPECT_TRUE(removal_record(id).has_value());

  // Once the removal is applied its echo forgets it; the draft stays removed.
  ASSERT_NO_FATAL_FAILURE(start_device());
  EXPECT_TRUE(wait_until([&] { return !removal_record(id).has_value(); }));
  EXPECT_FALSE(stored_draft(id).has_value());
}

TEST_F(ApiDraftSyncTest, AnotherDevicesConcurrentEditComesBackAndADiscardOfItIsForgottenOnItsEcho) {
  ASSERT_NO_FATAL_FAILURE(start_device());
  Draft draft = save_here(another_draft("Offsite agenda"));
  const std::string id = draft.get_draft_id();
  ASSERT_TRUE(wait_until([&] { return answered("USER_ITEM_SAVE", id); }));

  // Removed here, unanswered, while the other device edits the saved copy: the edit is
  // concurrent with the removal, and wins.
  server_->drop_next("USER_ITEM_REMOVE", 1);
  discard_here(draft);
  ASSERT_TRUE(wait_until([&] { return !sent("USER_ITEM_REMOVE", id).empty(); }));
  ASSERT_TRUE(removal_record(id).has_value());
  const VectorClock edited = clock({{device_id_, 1}, {other_device_id_, 1}});
  draft.set_subject("Offsite agenda, rooms booked");
  ASSERT_TRUE(other_device_saves(draft, edited));
  ASSERT_TRUE(wait_until([&] { return stored_draft(id).has_value(); }));
  EXPECT_EQ(stored_draft(id)->get_subject(), "Offsite agenda, rooms booked");
  EXPECT_EQ(stored_draft(id)->get_version(), edited);
  EXPECT_FALSE(removal_record(id).has_value());

  // Discarded here from the copy the application still held (this device's save): the removal
  // covers the other device's edit, so its echo forgets it.
  Draft stale = draft;
  stale.set_version(clock({{device_id_, 1}}));
  discard_here(stale);
  ASSERT_TRUE(wait_until([&] { return answered("USER_ITEM_REMOVE", id); }));
  const Json removal = sent("USER_ITEM_REMOVE", id).back()["params"]["version"];
  EXPECT_EQ(removal.dump(), clock({{device_id_, 2}, {other_device_id_, 1}}).to_json().dump());
  EXPECT_TRUE(wait_until([&] { return !removal_record(id).has_value(); })) << removal.dump();
  EXPECT_FALSE(stored_draft(id).has_value());
}

}  // namespace
}  // namespace kestrun_test
