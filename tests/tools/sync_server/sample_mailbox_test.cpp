// The sample mailbox's dates follow the moment it is seeded: inbox mail arrived in the days before,
// deferred mail comes back, at a time of its own, in the weeks after.
#include "tools/sync_server/sample_mailbox.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/temp_dir.h"
#include "tools/sync_server/json.h"
#include "tools/sync_server/sync_store.h"

namespace sync_server {
namespace {

constexpr int64_t kDay = 24 * 3600 * 1000LL;

TEST(SampleMailboxTest, DatesAreLaidOutAroundTheMomentOfSeeding) {
  kestrun_test::TempDir dir;
  SyncStore store(dir.file("sync.db"));
  const int64_t now = 1900000000000;  // any moment: the sample follows it
  {
    SyncStore::Transaction transaction(store);
    seed_sample_mailbox(store, now);
    transaction.commit();
  }

  int inbox = 0, deferred = 0, recent = 0;
  for (const StoredObject& object : store.objects_since("acct-example-com", "item", 0)) {
    JsonPtr item = json_parse(object.doc);
    const int64_t state = json_integer_value(json_object_get(item.get(), "state"));
    const int64_t modified = json_integer_value(json_object_get(item.get(), "modified_at"));
    EXPECT_LE(modified, now) << object.id;
    EXPECT_GT(modified, now - 60 * kDay) << object.id;
    if (state == 2) {
      ++inbox;
      if (modified > now - 2 * kDay) ++recent;
    }
    if (state != 1) continue;
    ++deferred;
    json_t* deferral = json_object_get(item.get(), "deferral_data");
    const int64_t remind = json_integer_value(json_object_get(deferral, "remind_at"));
    EXPECT_EQ(json_integer_value(json_object_get(item.get(), "deferral_type")), 2) << "until a time";
    EXPECT_GT(remind, now) << object.id;
    EXPECT_LE(remind, now + 21 * kDay) << object.id;
  }
  EXPECT_GT(inbox, 0);
  EXPECT_GT(recent, 0) << "some inbox mail arrived in the last two days";
  EXPECT_GT(deferred, 0);
}

}  // namespace
}  // namespace sync_server
