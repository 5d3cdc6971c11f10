#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/model/db_context.h"
#include "core/model/ks_convo_item.h"
#include "db_fixture.h"
#include "support/peak_resident.h"

namespace kestrun_test {
namespace {

constexpr size_t kMB = 1024 * 1024;

// The bytes the allocator has handed out and not had back.
size_t heldBytes() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

// A conversation of one e-mail whose HTML is a 20 MB newsletter, stored as the server delivers
// one: the HTML as the conversation text and as the full conversation.
class HugeBodyTest : public DbContextTest {
 protected:
  HugeBodyTest() {
    const std::string line = "<p>A line of a long newsletter, with some words to lay out.</p>\n";
    std::string html;
    html.reserve(20 * kMB + line.size());
    while (html.size() < 20 * kMB) html += line;
    bodySize_ = html.size();
    storeItem("I", 1);
    storeEmail("E", "I", [&](auto& row) {
      row.set_CONVERSATIONISHTML(true);
      row.set_FULLCONVERSATION(html);
      row.set_CONVERSATION(std::move(html));
    });
  }

  size_t bodySize_ = 0;
};

// The rows of a conversation read from the keyed store, then held as a live query and the bridge
// hold them: the query's result, the observer's copy and a row value of its own.
TEST_F(HugeBodyTest, ItsConversationRowsShareOneSnapshotOfTheBody) {
  if (!kResidentSizeIsMeaningful) GTEST_SKIP() << "resident sizes mean nothing under a sanitizer";
  // The fixture's own copies, freed, would otherwise be reused unseen.
  malloc_trim(0);
  reset_peak_resident();
  const size_t before = peak_resident_bytes();
  const size_t heldBefore = heldBytes();
  std::shared_ptr<std::vector<KSConvoItem>> rows = reader_.convoItemsForItem("I");
  const std::vector<KSConvoItem> observed = *rows;
  const auto value = std::make_shared<KSConvoItem>(observed.front());
  const size_t grown = peak_resident_bytes() - before;
  const size_t held = heldBytes() - heldBefore;
  std::printf("a %zu MB body: the peak grew by %zu MB, the heap holds %zu MB more\n", bodySize_ / kMB,
              grown / kMB, held / kMB);

  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(value->conversation().size(), bodySize_);
  EXPECT_EQ(value->get_email().get_FULLCONVERSATION().size(), bodySize_);
  // The e-mail's two texts are held by the store and by us while the row is decoded, then by the
  // live e-mail alone, whose texts the rows' one snapshot shares; the reading connection's page
  // cache takes what its limit (16 MB) allows besides. A copy of the snapshot per holder would pass
  // the first bound, a snapshot with texts of its own the second.
  const size_t texts = 2 * bodySize_;
  EXPECT_LT(grown, 3 * texts);
  EXPECT_LT(held, texts + texts / 2);
}

// Rows made again while the context still holds the e-mail take the held e-mail: its row, read
// again, is not decoded into an object only to be dropped for the one held.
TEST_F(HugeBodyTest, RowsMadeAgainTakeTheHeldEmailWithoutDecodingItsRow) {
  if (!kResidentSizeIsMeaningful) GTEST_SKIP() << "resident sizes mean nothing under a sanitizer";
  const std::shared_ptr<std::vector<KSConvoItem>> first = reader_.convoItemsForItem("I");
  malloc_trim(0);
  reset_peak_resident();
  const size_t before = peak_resident_bytes();
  const std::shared_ptr<std::vector<KSConvoItem>> again = reader_.convoItemsForItem("I");
  const size_t grown = peak_resident_bytes() - before;
  std::printf("a %zu MB body made into rows again: the peak grew by %zu MB\n", bodySize_ / kMB, grown / kMB);

  ASSERT_EQ(again->size(), 1u);
  EXPECT_EQ(again->front().get_shared_email(), first->front().get_shared_email());
  // The store's copy of the two texts while the row is read (a statement's step reads every column);
  // decoding it again would take ours on top of it.
  const size_t texts = 2 * bodySize_;
  EXPECT_LT(grown, texts + texts / 2);
}

// A snapshot shares the e-mail's texts, yet keeps those the row was made with when the e-mail
// takes new ones.
TEST_F(HugeBodyTest, ASnapshotKeepsItsTextsWhenTheEmailChanges) {
  const std::shared_ptr<std::vector<KSConvoItem>> rows = reader_.convoItemsForItem("I");
  ASSERT_EQ(rows->size(), 1u);
  const KSConvoItem& row = rows->front();
  const std::shared_ptr<KSEmail> email = row.get_shared_email();
  EXPECT_EQ(&row.conversation(), &email->get_CONVERSATION());
  email->set_CONVERSATION("<p>Shortened.</p>");
  EXPECT_EQ(row.conversation().size(), bodySize_);
  EXPECT_EQ(row.get_email().get_FULLCONVERSATION().size(), bodySize_);
  EXPECT_EQ(email->get_CONVERSATION(), "<p>Shortened.</p>");
}

}  // namespace
}  // namespace kestrun_test
