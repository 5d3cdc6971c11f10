// What the outgoing queue's unanswered changes hold against a server document of their object:
// the holds taken when the document arrived, with those of the changes made before it is applied,
// through the queue's answers, merges and drops in between; a document held keeps the stored save
// time, and an answer saved no later than it, or what ends a hold without a modification time,
// hands it back to be applied again.
#include "core/model/held_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/json_conversion.h"
#include "core/services/offline_manager.h"
#include "services_fixtures.h"

namespace {

using jsonette::Json;
using libkestrun::HeldFields;
using libkestrun::OfflineManager;

// Builds an update of one fixed object, "X" in account "A", from the members the caller gives.
// Taking doc by value lets it add both ids without touching the caller's object. The tests look
// holds up by "X" and drop them by "A", so the values must stay in step.
Json update(const std::string& id, Json::object doc) {
  doc["_id"] = "X";
  doc["acct_id"] = "A";
  return Json::object{{"method", "ITEM_UPDATE"}, {"id", id}, {"params", Json::object{{"doc", Json(doc)}}}};
}

// An archive as the item writes it: the bookkeeping members come with every change.
Json archive(const std::string& id, int64_t modifiedAt) {
  // Apart from the time, each of these members differs from what document() carries, so one that
  // was wrongly held would show up. Of the five, the tests expect only modified_at and state to be
  // held.
  return update(id, Json::object{{"modified_at", static_cast<double>(modifiedAt)},
                                 {"state", 3},
                                 {"master_rev", 5},
                                 {"subject", "Mine"},
                                 {"prev_state", 2}});
}

// The item as the server saved it at `savedAt`, last changed at `modifiedAt` by its clock.
Json document(int64_t savedAt, int64_t modifiedAt) {
  // The two times do different work: modified_at is compared with the time of the change, saved_at
  // with the save time in the answer.
  return Json::object{{"_id", "X"},
                      {"acct_id", "A"},
                      {"saved_at", static_cast<double>(savedAt)},
                      {"modified_at", static_cast<double>(modifiedAt)},
                      {"state", 2},
                      {"master_rev", 6},
                      {"subject", "Theirs"},
                      {"prev_state", 1},
                      {"list_id", "L"},
                      {"defer_read", false}};
}

// An e-mail's star, as the e-mail writes it: no modification time, its conversation alongside.
Json star(const std::string& id) { return update(id, Json::object{{"starred", true}, {"p_id", "T"}}); }

// The e-mail as the server saved it at `savedAt`, unread and not starred, in conversation "U".
Json email(int64_t savedAt) {
  // The conversation differs from the star's "T", yet no case expects p_id to be held.
  return Json::object{{"_id", "X"},    {"acct_id", "A"},   {"saved_at", static_cast<double>(savedAt)},
                      {"read", false}, {"starred", false}, {"p_id", "U"}};
}

// Drives an outgoing queue over a temporary store. A case queues its changes with send(), then
// held() plays the document's arrival, the events in between and its application, and reports
// which members were kept back.
class HeldFieldsTest : public ::testing::Test {
 protected:
  // Queues the request and writes it, as the server client does.
  void send(const Json& request) {
    manager_->addRequest(request);
    // Adding alone leaves a request merely queued, where a later change can still merge into it.
    // The cases about answers and refusals start from a written request.
    manager_->requestToWrite(request);
  }

  // The members of `doc` that are not applied as sent when it arrives now, `between` runs, and it
  // is applied.
  std::set<std::string> held(const Json& doc, const std::function<void(OfflineManager&)>& between) {
    // Taken before `between` runs, so that an answer in between does not lose a hold that still
    // counts: a document saved at 500 must stay held after an answer saved at 600.
    HeldFields fields = manager_->heldFieldsOf("X");
    if (between) between(*manager_);
    // Adds the holds of changes made since the arrival. A request that is still queued is found
    // both times, so add() has to cope with meeting the same hold again.
    fields.add(manager_->heldFieldsOf("X"));
    patch::JanssonPtr whole(patch::jansson_from_json(doc));
    patch::JanssonPtr kept = fields.without("X", "item", whole.get());
    std::set<std::string> left;
    // A null result means that nothing is held and the document is applied as it came.
    if (!kept) return left;
    for (const auto& [key, value] : doc.object_items()) {
      json_t* applied = json_object_get(kept.get(), key.c_str());
      if (applied == nullptr || patch::json_from_jansson(applied) != value) left.insert(key);
    }
    return left;
  }

  kestrun_test::StoreDir dir_;
  // Declared after dir_, whose store it uses: members are built in order and destroyed in reverse,
  // so the directory is there for the manager's whole life.
  std::unique_ptr<OfflineManager> manager_ = std::make_unique<OfflineManager>(
      OfflineManager::kConnectionWifi, std::make_shared<libkestrun::Defaults>(dir_.store()),
      std::make_shared<libkestrun::LoggingTaskManager>(), nullptr);
};

TEST_F(HeldFieldsTest, UnansweredChangesHoldWhatTheySetAgainstOlderDocumentsOnly) {
  // The archive does not set saved_at, but it belongs here because a document with anything held
  // keeps the stored save time.
  const std::set<std::string> archived = {"modified_at", "state", "saved_at"};
  struct Case {
    const char* name;
    std::vector<Json> sent;                        // before the document arrives
    std::function<void(OfflineManager&)> between;  // after it arrives, before it is applied
    Json doc;
    std::set<std::string> held;
  };
  // The archive is made at 200. A document modified at 100 is older and is held against; one at
  // 300 is newer and one at 200 is the change itself, so both pass. An answer adds a save time:
  // after an answer at 600, a document saved at 500 came first and stays held against, while after
  // one at 400 it passes despite its modified_at of 100. A star has no time to compare, so an
  // answer without a save time or a refusal ends its hold, where an archive's goes on.
  const Case cases[] = {
      {"a document older than the change", {archive("r1", 200)}, nullptr, document(500, 100), archived},
      {"another device's later change", {archive("r1", 200)}, nullptr, document(500, 300), {}},
      {"the change's own echo", {archive("r1", 200)}, nullptr, document(500, 200), {}},
      {"a change without a modification time, unanswered",
       {star("r1")},
       nullptr,
       email(500),
       {"starred", "saved_at"}},
      {"a change without a modification time, answered after the document was saved",
       {star("r1")},
       [](OfflineManager& m) { m.acknowledgeRequest("r1", 600); },
       email(500),
       {"starred", "saved_at"}},
      {"a change without a modification time and its own save",
       {star("r1")},
       [](OfflineManager& m) { m.acknowledgeRequest("r1", 500); },
       email(500),
       {}},
      {"a change without a modification time, answered without a save time",
       {star("r1")},
       [](OfflineManager& m) { m.acknowledgeRequest("r1"); },
       email(500),
       {}},
      {"a change without a modification time, refused",
       {star("r1")},
       [](OfflineManager& m) {
         m.refuseRequest("r1", Json::object{{"code", "O2"}});
       },
       email(900),
       {}},
      {"a change without a modification time, refused and written again",
       {star("r1")},
       [](OfflineManager& m) {
         m.refuseRequest("r1", Json::object{{"code", "O2"}});
         // Sends by the object's id, not the request's, and the hold is back. A refused request
         // therefore has to stay in the queue.
         m.sendRequestsForIds({"X"});
       },
       email(900),
       {"starred", "saved_at"}},
      {"a refused change with a modification time",
       {archive("r1", 200)},
       [](OfflineManager& m) {
         m.refuseRequest("r1", Json::object{{"code", "H1"}});
       },
       document(500, 100),
       archived},
      {"answered after the document arrived, which was saved before the change",
       {archive("r1", 200)},
       [](OfflineManager& m) { m.acknowledgeRequest("r1", 600); },
       document(500, 100),
       archived},
      {"answered without a save time",
       {archive("r1", 200)},
       [](OfflineManager& m) { m.acknowledgeRequest("r1"); },
       document(500, 100),
       archived},
      {"saved after the change by a device whose clock lags",
       {archive("r1", 200)},
       [](OfflineManager& m) { m.acknowledgeRequest("r1", 400); },
       document(500, 100),
       {}},
      {"confirmed by the object's document, saved after the change by a device whose clock lags",
       {archive("r1", 200)},
       [](OfflineManager& m) { m.removeRequest("X", 400); },
       document(500, 100),
       {}},
      {"confirmed by the object's document through what it carries",
       {archive("r1", 200)},
       [](OfflineManager& m) {
         // The confirming document repeats the change's own members and adds a save time of 400.
         // That is before the tested document's 500, so the hold ends as it does with
         // removeRequest above.
         Json confirming = archive("r1", 200)["params"]["doc"];
         Json::object members = confirming.object_items();
         members["saved_at"] = 400;
         patch::JanssonPtr saved(patch::jansson_from_json(Json(members)));
         m.removeRequestConfirmedBy("X", saved.get());
       },
       document(500, 100),
       {}},
      {"confirmed by the object's document, saved before the change",
       {archive("r1", 200)},
       [](OfflineManager& m) { m.removeRequest("X", 600); },
       document(500, 100),
       archived},
      {"a written change dropped with its account",
       {archive("r1", 200)},
       [](OfflineManager& m) { m.removeRequestsForAccount("A"); },
       document(500, 100),
       {}},
      {"the queue cleared",
       {archive("r1", 200)},
       [](OfflineManager& m) { m.clear(); },
       document(500, 100),
       {}},
      {"a change made after the document arrived",
       {},
       [](OfflineManager& m) { m.addRequest(archive("r1", 200)); },
       document(500, 100),
       archived},
      {"a later change merged into the queued one",
       {},
       [](OfflineManager& m) {
         m.addRequest(archive("r1", 200));
         // The first request was only queued, so this one merges into it, and the state of the one
         // and the list_id of the other must both be held.
         m.addRequest(update("r2", Json::object{{"modified_at", 250}, {"list_id", "M"}}));
       },
       document(500, 100),
       {"modified_at", "state", "list_id", "saved_at"}},
      {"a written change covered by a newer written one",
       {update("r1", Json::object{{"modified_at", 200}, {"state", 3}}),
        update("r2", Json::object{{"modified_at", 250}, {"state", 3}})},
       nullptr,
       document(500, 220),
       archived},
  };
  for (const Case& c : cases) {
    // The cases share one queue and one object, so a request left by the case before would hold
    // members in this one.
    manager_->clear();
    for (const Json& request : c.sent) send(request);
    EXPECT_EQ(held(c.doc, c.between), c.held) << c.name;
  }
}

TEST_F(HeldFieldsTest, AnAnswerOrARefusalThatEndsAHoldHandsBackTheDocumentItKept) {
  struct Case {
    const char* name;
    bool flag;                          // a star, without a modification time, else an archive
    // A 0 is passed to answered() and means an answer without a save time; only an empty value
    // leads to refused().
    std::optional<int64_t> answeredAt;  // nothing: refused
    bool again;
  };
  const Case cases[] = {
      {"saved after the change, stamped earlier by a lagging clock", false, 400, true},
      {"the change's own save, come before its answer", false, 500, true},
      {"saved before the change", false, 600, false},
      {"an answer without a save time", false, 0, false},
      {"refused", false, std::nullopt, false},
      {"a change without a modification time, saved before another device's", true, 400, true},
      {"a change without a modification time, saved after", true, 600, false},
      {"a change without a modification time, answered without a save time", true, 0, true},
      {"a change without a modification time, refused", true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    patch::JanssonPtr request(patch::jansson_from_json(c.flag ? star("r1") : archive("r1", 200)));
    std::shared_ptr<libkestrun::RequestHold> hold = libkestrun::RequestHold::of(request.get());
    ASSERT_NE(hold, nullptr);
    HeldFields fields;
    // The hold is shared and not copied, so what an answer or a refusal does to it below shows
    // through fields as well.
    fields.add("X", hold);
    const Json latest = c.flag ? email(500) : document(500, 150);
    patch::JanssonPtr earlier(patch::jansson_from_json(c.flag ? email(450) : document(450, 100)));
    patch::JanssonPtr later(patch::jansson_from_json(latest));
    // The later document goes first and the earlier one last, so the check below can tell the
    // latest saved from the last seen.
    ASSERT_NE(fields.without("X", "item", later.get()), nullptr) << c.name;
    ASSERT_NE(fields.without("X", "item", earlier.get()), nullptr) << c.name;
    // For the archive, answers at 400 and 500 hand back the document saved at 500, and one at 600
    // does not, as that document was saved before it. With 0 or a refusal the archive's time of
    // 200 still holds, so nothing comes back, while the star's document does.
    const std::optional<libkestrun::RequestHold::Held> back =
        c.answeredAt ? hold->answered(*c.answeredAt) : hold->refused();
    ASSERT_EQ(back.has_value(), c.again) << c.name;
    if (!back) continue;
    EXPECT_EQ(back->docType, "item");
    EXPECT_EQ(patch::json_from_jansson(back->document.get()), latest) << "the latest saved";
    // The hold must have ended by the time the document is handed back, or applying it again would
    // keep the same members out.
    EXPECT_EQ(fields.without("X", "item", later.get()), nullptr) << c.name << ": held no more";
  }
}

}  // namespace
