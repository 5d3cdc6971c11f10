// What a snapshot reply of realistic documents costs on its way from the inflated frame to the
// store: the frame's text is parsed as the connection's read chain parses it and the reply handed
// on as the dispatcher hands it (the frame let go of, the documents moved to the data task), then
// applied. While the reply is parsed, and while it is applied, the process's peak resident set
// stays within twice the frame's text, and what is applied is what the reply says, in its order.
//
// The apply stays within it because the data task builds one document at a time and saves the
// objects it made into the snapshot's transaction every few hundred documents, letting go of
// them (DBContext::commitInSteps): what grows with the reply is little more than the ids of its
// rows, which the live queries are handed at the end. Held to the one commit at the end, every
// object made would stay in the context's pending set: about six times the text on top of it.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "brelt/json_decode_stream.h"
#include "brelt/streams.h"
#include "core/store/cpp_sqlite3_db.h"
#include "support/peak_resident.h"
#include "tests/core/data/server_data_fixture.h"
#include "tests/core/data/snapshot_sample.h"

namespace {

using jsonette::Json;
using kestrun_test::Completion;
using kestrun_test::Results;

// About 27 MB of text: longer than an ordinary frame, as every large account's snapshot is. Under
// a sanitizer, whose memory says nothing, a tenth: still past the size a large array is kept as
// text from.
constexpr int kConversations = kestrun_test::kResidentSizeIsMeaningful ? 10000 : 1000;

// The reply's text. The first conversation comes again at the end with another subject: applied in
// the reply's order, the later version is the one stored.
std::string reply_text() {
  Json::object docs = Json::take_object_items(snapshot_sample::make_snapshot(kConversations));
  Json::array items = Json::take_array_items(std::move(docs["item"]));
  Json::object again = items.front().object_items();
  again["subject"] = "The later version";
  again["modified_at"] = again["modified_at"].int64_value() + 1;
  items.emplace_back(std::move(again));
  docs["item"] = std::move(items);
  return Json(Json::object{{"type", "ACCOUNT_SNAPSHOT"},
                           {"id", "snapshot-1"},
                           {"result", Json::object{{"account_id", snapshot_sample::kAccount},
                                                   {"docs", std::move(docs)},
                                                   {"sync_state", Json::object{}}}},
                           {"error", nullptr}})
      .dump();
}

// The neighbours every document asks, answering as the fixture's fakes do but recording nothing:
// the record of a whole mailbox's questions would be measured with the apply.
class QuietAccounts : public kestrun_test::FakeAccountManager {
 public:
  bool isAccountAuthenticated(const std::string&) override { return account_authenticated; }
  bool hasEmailAddress(const std::string&) override { return has_email_address; }
};

class QuietSyncStatus : public kestrun_test::FakeSyncStatusManager {
 public:
  bool isNewEmailTimestamp(int64_t) override { return new_email_timestamp; }
};

class SnapshotFrameMemoryTest : public kestrun_test::ServerDataTest {
 protected:
  SnapshotFrameMemoryTest() {
    quietAccounts_->account_authenticated = accounts_->account_authenticated;
    quietAccounts_->primary_account_id_for_address = accounts_->primary_account_id_for_address;
    quietSync_->new_email_timestamp = sync_->new_email_timestamp;
    libkestrun::account_manager_set_instance(quietAccounts_);
    libkestrun::sync_status_manager_set_instance(quietSync_);
  }

  std::shared_ptr<QuietAccounts> quietAccounts_ = std::make_shared<QuietAccounts>();
  std::shared_ptr<QuietSyncStatus> quietSync_ = std::make_shared<QuietSyncStatus>();
};

TEST_F(SnapshotFrameMemoryTest, AReplyIsParsedAndAppliedWithinTwiceItsTextInOrder) {
  std::string text = reply_text();
  brelt::bytes frame(text.begin(), text.end());
  const size_t text_size = text.size();
  std::string().swap(text);
  // What building the reply freed is handed back, so that the parse cannot hide in it.
  malloc_trim(0);

  std::optional<Json> message;
  brelt::JsonDecodeStream decode(brelt::kLargeReplyMaxParsedBytes);
  decode.on_data = [&](Json value) { message = std::move(value); };
  kestrun_test::reset_peak_resident();
  // The frame is resident already: the peak may pass this by one more text's size.
  const size_t before = kestrun_test::peak_resident_bytes();
  decode.write(std::move(frame));
  ASSERT_TRUE(message.has_value());
  const size_t parsed = kestrun_test::peak_resident_bytes();
  Json::object members = Json::take_object_items(std::move(*message));
  message.reset();
  Json::object result = Json::take_object_items(std::move(members["result"]));
  members.clear();
  const Results counts = complete([&](Completion done) {
    KestrunDataCenter::processDocumentSnapshot(std::move(result["docs"]), Json(), snapshot_sample::kAccount,
                                               nullptr, std::move(done));
  });
  const size_t peak = kestrun_test::peak_resident_bytes();
  ASSERT_EQ(counts.size(), 2u) << "the snapshot was not applied";

  int items = 0, emails = 0;
  inDatabase([&](DBContext& context) {
    items = context.countItems();
    emails = context.database().execScalar("SELECT COUNT(*) FROM KSEMAIL;");
  });
  EXPECT_EQ(items, kConversations);
  EXPECT_EQ(emails, kConversations * snapshot_sample::kEmailsPerItem);
  std::shared_ptr<KSItem> first = storedItem(snapshot_sample::item_id(0));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->subject(), "The later version");
  if (kestrun_test::kResidentSizeIsMeaningful) {
    EXPECT_LT(parsed - before, text_size)
        << "parse peak " << parsed << " over " << before << " for " << text_size << " bytes of text";
    EXPECT_LT(peak - before, text_size)
        << "apply peak " << peak << " over " << before << " for " << text_size << " bytes of text";
  }
}

}  // namespace
