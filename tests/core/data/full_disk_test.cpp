// Changes on a full disk: each one that cannot be committed reports failure to its caller (no
// ids, the failure readable in its completion, the user told once), the store and the live
// queries keep what they held, and changes work again once space returns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/model_fixtures.h"
#include "support/fake_sync_status_manager.h"
#include "support/faulty_vfs.h"
#include "writer_fixture.h"

namespace kestrun_test {
namespace {

class FullDiskTest : public WriterTest {
 protected:
  FullDiskTest() { libkestrun::sync_status_manager_set_instance(status_); }
  ~FullDiskTest() override {
    fill_disk("");
    libkestrun::query_updater_set_instance(nullptr);
    libkestrun::sync_status_manager_set_instance(nullptr);
  }

  // An archive of `id`: the ids it reported, and whether its completion saw a full disk.
  std::pair<Ids, bool> archive(const std::string& id) {
    bool disk_full = false;
    Ids ids = perform([&](Completion done) {
      KestrunDataWriter::completeItem(id, [&disk_full, done](Ids& reported) {
        const KestrunDataCenter::TaskFailure* failure = KestrunDataCenter::taskFailure();
        disk_full = failure != nullptr && failure->diskFull();
        done(reported);
      });
    });
    return {ids, disk_full};
  }

  std::vector<std::string> messages() {
    std::vector<std::string> found;
    for (const Call& call : status_->calls())
      if (call.method == "postGenericMessage") found.push_back(call.args[0].string_value());
    return found;
  }

  std::shared_ptr<FakeSyncStatusManager> status_ = std::make_shared<FakeSyncStatusManager>();
};

TEST_F(FullDiskTest, EachFailedTriageReportsFailureAndWorksAgainOnceSpaceReturns) {
  std::vector<std::string> ids;
  for (int i = 0; i < 17; ++i) {
    ids.push_back("I" + std::to_string(i));
    storeItem(ids.back());
  }
  auto queries = QueryRecorder::install();
  fill_disk(dir_.path());
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    const auto [reported, disk_full] = archive(id);
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(disk_full);
  }
  {
    std::lock_guard<std::mutex> lock(queries->mutex);
    EXPECT_TRUE(queries->calls.empty()) << "a failed commit changes no live query";
  }
  EXPECT_EQ(messages(), (std::vector<std::string>{"Your changes could not be saved: the disk is full."}));
  for (const std::string& id : ids) EXPECT_EQ(item(id).get_STATE(), libkestrun::ItemState::Inbox) << id;

  fill_disk("");
  const auto [reported, disk_full] = archive("I3");
  EXPECT_EQ(reported, Ids{"I3"});
  EXPECT_FALSE(disk_full);
  EXPECT_EQ(item("I3").get_STATE(), libkestrun::ItemState::Archive);
  // A later failure is told again.
  fill_disk(dir_.path());
  EXPECT_TRUE(archive("I4").first.empty());
  EXPECT_EQ(messages().size(), 2u);
}

}  // namespace
}  // namespace kestrun_test
