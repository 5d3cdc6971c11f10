// From the views' operations to the server: logged events leave in one upload, each as one JSON
// line equal to the record written in the folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics_fixture.h"

namespace kestrun_test {
namespace {

using jsonette::Json;
using kestrun::PVClientEventSchemaLogger;
using kestrun::PVEventLogger;
using kestrun::PVViewStack;

using EndToEndTest = AnalyticsTest;

// Logs a typical run of operations, reads the lines written in the folder, then forces an upload
// and compares the server's copy with them. The lines have to be read before the upload, because
// the ledger deletes a file once it is sent.
TEST_F(EndToEndTest, TheServerReceivesEveryRecordAsOneLine) {
  set_up();
  kui::Defaults::standard()->setBool("analytics.onboarded", true);
  PVClientEventSchemaLogger::setGlobalExtraData(
      Json::object{{"internal_beta", "0"}, {"bundle_id", kBundleIdentifier}});
  PVEventLogger::didBecomeActiveWithLocale("de_CH");
  PVViewStack::resetRoot("inbox");
  PVEventLogger::changedItemToNewState(3, 2, "swipe", std::nullopt);
  PVEventLogger::batchedItemsToNewState(1, 2, 3, "tomorrow");
  PVEventLogger::reachedZeroScreen();
  PVEventLogger::changedSetting("badge_count", "1");
  PVEventLogger::sentMessageWithType("reply", 1, 0, 0, 5, false, false, false, true, true);
  ASSERT_TRUE(events_.waitUntilWritten());
  const std::vector<std::string> written = events_.lines();
  // Seven lines: the activation gives two, launch and first launch, and the five operations after
  // it one each. Resetting the view stack logs nothing.
  ASSERT_EQ(written.size(), 7u);

  PVClientEventSchemaLogger::forceUpload();
  ASSERT_TRUE(waitForUploads(1));
  const std::vector<sync_server::KeptLogFile> files = uploads();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].method, "POST");
  EXPECT_EQ(files[0].path, std::string("/logfile/") + kInstallId);
  EXPECT_EQ(recordsOf(files[0]), written);
  std::string error;
  for (const std::string& line : written) {
    const Json record = Json::parse(line, error);
    ASSERT_TRUE(error.empty()) << line;
    // Parsing and dumping again must give the same text.
    EXPECT_EQ(record.dump(), line);
    EXPECT_EQ(record["data"]["extra_data"]["bundle_id"], Json(kBundleIdentifier));
    // The core is set up but no device was registered, so the id is null.
    EXPECT_EQ(record["data"]["device_id"], Json());
  }
}

}  // namespace
}  // namespace kestrun_test
