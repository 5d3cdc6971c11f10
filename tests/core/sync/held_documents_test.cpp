// What a connection holds of the documents of accounts whose snapshot is not in yet.
#include "core/sync/held_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace libkestrun::internal {
namespace {

using jsonette::Json;

Json document(int n) { return Json::object{{"doc", Json::object{{"_id", "D" + std::to_string(n)}}}}; }

size_t lines(const std::string& logged) {
  return static_cast<size_t>(std::count(logged.begin(), logged.end(), '\n'));
}

// A flood stays within the bound, whatever its length, and says so once, whatever the accounts it
// falls on; what was held comes back in order, with the mark that some were dropped.
TEST(HeldDocuments, AFloodStaysWithinTheBoundAndIsLoggedOnce) {
  HeldDocuments held;
  testing::internal::CaptureStderr();
  for (int n = 0; n < 400000; ++n) held.hold("A", document(n), 100);
  held.hold("B", document(-1), 100);
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(held.documents(), HeldDocuments::kMaxDocuments);
  EXPECT_EQ(lines(logged), 1u) << logged;
  EXPECT_NE(logged.find("too many documents held (5000 documents, 500000 bytes)"), std::string::npos) << logged;

  HeldDocuments::Released a = held.release("A");
  ASSERT_EQ(a.documents.size(), HeldDocuments::kMaxDocuments);
  EXPECT_EQ(a.documents.front().params, document(0));
  EXPECT_EQ(a.documents.back().params, document(HeldDocuments::kMaxDocuments - 1));
  EXPECT_TRUE(a.dropped);
  EXPECT_EQ(held.documents(), 0u);
  EXPECT_TRUE(held.release("B").dropped);
  // Released, an account starts again from nothing.
  EXPECT_TRUE(held.hold("A", document(1), 100));
  EXPECT_FALSE(held.release("A").dropped);
}

// A flood spread over account ids of its own, one document each, is bounded too: what the hold
// keeps for the accounts it dropped for, and the lines it logs, stop growing; and every account,
// whatever its id, still has its snapshot asked for again.
TEST(HeldDocuments, AFloodOverManyAccountsStaysWithinTheBound) {
  HeldDocuments held(10, 1000);
  testing::internal::CaptureStderr();
  for (int n = 0; n < 100000; ++n) held.hold("A" + std::to_string(n), document(n), 10);
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(held.documents(), 10u);
  EXPECT_LE(held.accounts(), 20u);
  EXPECT_EQ(lines(logged), 2u) << logged.substr(0, 2000);

  EXPECT_EQ(held.release("A0").documents.size(), 1u);
  for (const char* account : {"A15", "A99999", "never seen"}) {
    SCOPED_TRACE(account);
    HeldDocuments::Released later = held.release(account);
    EXPECT_TRUE(later.documents.empty());
    EXPECT_TRUE(later.dropped);
  }
  held.clear();
  EXPECT_FALSE(held.release("A99999").dropped);
}

// A flood of 400,000 documents for one account, then 200,000 accounts of one document each: one
// line for each bound that dropped documents, not one for each account; cleared, the hold says so
// again the next time.
TEST(HeldDocuments, AFloodOverAccountsLogsOneLinePerBound) {
  HeldDocuments held;
  testing::internal::CaptureStderr();
  for (int n = 0; n < 400000; ++n) held.hold("A", document(n), 1900);
  for (int n = 0; n < 200000; ++n) held.hold("B" + std::to_string(n), document(n), 1900);
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines(logged), 2u) << logged.substr(0, 2000);
  EXPECT_NE(logged.find("too many documents held"), std::string::npos) << logged;
  EXPECT_NE(logged.find("dropping documents of 5000 accounts and more"), std::string::npos) << logged;
  EXPECT_EQ(held.documents(), HeldDocuments::kMaxDocuments);
  EXPECT_TRUE(held.release("B199999").dropped);

  held.clear();
  testing::internal::CaptureStderr();
  for (size_t n = 0; n < 2 * HeldDocuments::kMaxDocuments; ++n) held.hold("A", document(static_cast<int>(n)), 1);
  logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines(logged), 1u) << logged;
}

TEST(HeldDocuments, LargeDocumentsAreBoundedByTheirBytes) {
  HeldDocuments held(100, 1000);
  EXPECT_TRUE(held.hold("A", document(1), 600));
  EXPECT_FALSE(held.hold("A", document(2), 600));
  EXPECT_TRUE(held.hold("B", document(3), 400));
  EXPECT_EQ(held.bytes(), 1000u);
  held.release("A");
  EXPECT_EQ(held.bytes(), 400u);
  held.clear();
  EXPECT_EQ(held.documents(), 0u);
  EXPECT_EQ(held.bytes(), 0u);
  EXPECT_FALSE(held.release("B").dropped);
}

}  // namespace
}  // namespace libkestrun::internal
