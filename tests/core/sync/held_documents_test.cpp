// What a connection holds of the documents of accounts whose snapshot is not in yet.
#include "core/sync/held_documents.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(a.documents.front(), document(0));
  EXPECT_EQ(a.documents.back(), document(HeldDocuments::kMaxDocuments - 1));
  EXPECT_TRUE(a.dropped);
  EXPECT_EQ(held.documents(), 0u);
  EXPECT_TRUE(held.release("B").dropped);
  // Released, an account starts again from nothing.
  EXPECT_TRUE(held.hold("A", document(1), 100));
  EXPECT_FALSE(held.release("A").dropped);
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
