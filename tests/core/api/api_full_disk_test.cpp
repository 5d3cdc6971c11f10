// The core on a full disk: it starts over the database it has and shows the mail in it; each change
// fails with a "disk full" failure in its completion and no ids; changes work again once space
// returns. The full disk is the test file layer's: writes that would grow a file fail with
// SQLITE_FULL, as the system's file layer reports ENOSPC.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "api_fixture.h"
#include "api_store_rows.h"
#include "support/faulty_vfs.h"

namespace kestrun_test {
namespace {

class ApiFullDiskTest : public ApiTest {
 protected:
  ~ApiFullDiskTest() override {
    api_.reset();
    fill_disk("");
  }

  // Archives `id` through the facade: the ids reported, and whether the failure was a full disk.
  std::pair<Ids, bool> archive(const std::string& id) {
    bool disk_full = false;
    Ids ids = perform_change([&](libkestrun::Api::ChangeDone done) {
      api_->archive_item(id, [&disk_full, done](Ids& reported) {
        const KestrunDataCenter::TaskFailure* failure = KestrunDataCenter::taskFailure();
        disk_full = failure != nullptr && failure->diskFull();
        done(reported);
      });
    });
    return {ids, disk_full};
  }
};

TEST_F(ApiFullDiskTest, TheCoreStartsShowsMailAndChangesFailUntilSpaceReturns) {
  start();
  store_rows({conversation("a", ItemState::Inbox, 1), conversation("b", ItemState::Inbox, 2)},
             {message("a-mail", "a", 1), message("b-mail", "b", 2)});
  api_.reset();

  fill_disk(dir_.path());
  ASSERT_NO_THROW(start());
  KSObjects<KSItem> inbox = api_->get_latest_number_of_items_in_inbox(10);
  ASSERT_TRUE(inbox);
  EXPECT_EQ(inbox->size(), 2u);
  for (const std::string id : {"a", "b"}) {
    const auto [reported, disk_full] = archive(id);
    EXPECT_TRUE(reported.empty()) << id;
    EXPECT_TRUE(disk_full) << id;
    EXPECT_EQ(api_->item_with_id(id)->state(), ItemState::Inbox) << id;
  }

  fill_disk("");
  EXPECT_EQ(archive("a").first, Ids{"a"});
  EXPECT_EQ(api_->item_with_id("a")->state(), ItemState::Archive);
}

}  // namespace
}  // namespace kestrun_test
