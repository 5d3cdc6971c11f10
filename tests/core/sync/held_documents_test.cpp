// What a connection holds of the documents of accounts whose snapshot is not in yet.
#include "core/sync/held_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace libkestrun::internal {
namespace {

using jsonette::Json;

Json document(int n) { return Json::object{{"doc", Json::object{{"_id", "D" + std::to_string(n)}}}}; }

// A flood stays within the bound, whatever its length, and says so once per account; what was
// held comes back in order, with the mark that some were dropped.
TEST(HeldDocuments, AFloodStaysWithinTheBoundAndIsLoggedOnce) {
  HeldDocuments held;
  testing::internal::CaptureStderr();
  for (int n = 0; n < 400000; ++n) held.hold("A", document(n), 100);
  held.hold("B", document(-1), 100);
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(held.documents(), HeldDocuments::kMaxDocuments);
  EXPECT_EQ(logged.find("dropping documents of account \"A\""),
            logged.rfind("dropping documents of account \"A\""));
  EXPECT_NE(logged.find("\"B\""), std::string::npos);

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
  EXPECT_LT(std::count(logged.begin(), logged.end(), '\n'), 20) << logged.substr(0, 2000);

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
