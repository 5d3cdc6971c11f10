// A long item list's rows held as keys: the handler's reads read the items a page of 64 at a time,
// keep at most 512 pages, and find ids and counts without reading any.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <sqlite3.h>

#include "app/bridge/item_pages.h"
#include "app/bridge/query_handler.h"
#include "core/store/cpp_sqlite3_exception.h"

namespace kestrun_test {
namespace {

using kestrun::ItemKey;
using kestrun::ItemPages;
using kestrun::ItemRow;
using kestrun::KSQueryHandler;
using kestrun::QueryObject;

std::string idOf(size_t row) { return "r" + std::to_string(row); }

// A store of items "r<n>" whose subject is "s<digest>": each call is written down; `fails` makes
// the next reads fail as the store does; the items of `gone` are no longer held.
struct FakeStore {
  std::vector<std::vector<std::string>> reads;
  uint64_t digest = 0;
  bool fails = false;
  std::set<std::string> gone;

  ItemPages::Reader reader() {
    return [this](const std::vector<std::string>& ids) {
      reads.push_back(ids);
      if (fails) throw CppSQLite3Exception(SQLITE_IOERR, "disk I/O error");
      std::vector<KSItemRead> items;
      for (const std::string& id : ids) {
        if (gone.contains(id)) {
          items.push_back(KSItemRead{nullptr, digest});
          continue;
        }
        libkestrun::internal::Item row;
        row.set_ITEMID(id);
        row.set_SUBJECT("s" + std::to_string(digest));
        items.push_back(KSItemRead{std::make_shared<KSItem>(nullptr, row), digest});
      }
      return items;
    };
  }
};

// A keyed list of `rows` rows, every key of digest `digest`.
kestrun::QuerySections keyedRows(size_t rows, uint64_t digest) {
  auto section = std::make_shared<kestrun::KSQuerySection>();
  for (size_t r = 0; r < rows; ++r) {
    section->objects.emplace_back(
        ItemRow(ItemKey(std::make_shared<KSItemKey>(nullptr, idOf(r), 0, 0, digest))));
  }
  return kestrun::QuerySections{section};
}

// A handler bound to a keyed list of `rows` rows of digest 0.
std::shared_ptr<KSQueryHandler> keyedHandler(FakeStore& store, size_t rows) {
  auto handler = std::make_shared<KSQueryHandler>();
  handler->bind("Q", "KSITEM", std::make_shared<ItemPages>(store.reader()));
  kestrun::QuerySections sections = keyedRows(rows, 0);
  EXPECT_TRUE(handler->updateObjectsForQuery("Q", sections));
  return handler;
}

std::string subjectAt(const KSQueryHandler& handler, size_t row) {
  std::optional<QueryObject> object = handler.objectAtIndex(row);
  const kestrun::ItemRow* listed = object ? std::get_if<kestrun::ItemRow>(&*object) : nullptr;
  const std::optional<kestrun::Item> item = listed ? listed->item() : std::nullopt;
  return item ? item->itemID() + ":" + item->threadSubject() : "(no item)";
}

// However a reader reaches a row of the list (one row, the last, the whole list, a walk), the row
// is an ItemRow; its item is there when it was read, and missing for an item the store no longer
// holds. No reader can take such a row for an Item.
TEST(ItemPagesTest, EveryRowOfTheListIsAnItemRowHoweverItIsReached) {
  FakeStore store;
  store.gone = {"r5"};
  auto handler = keyedHandler(store, 10);
  std::vector<std::pair<std::string, std::optional<QueryObject>>> reached = {
      {"one row", handler->objectAtIndex(3)},
      {"a row gone", handler->objectAtIndex(5)},
      {"the last", handler->lastObject()}};
  for (const QueryObject& object : handler->getObjects().value_or(std::vector<QueryObject>{}))
    reached.emplace_back("the whole list", object);
  handler->enumerateObjectsUsingBlock([&](const QueryObject& object, const kui::IndexPath&, bool*) {
    reached.emplace_back("a walk", object);
  });
  ASSERT_EQ(reached.size(), 23u);
  for (const auto& [how, object] : reached) {
    ASSERT_TRUE(object) << how;
    const ItemRow* listed = std::get_if<ItemRow>(&*object);
    ASSERT_NE(listed, nullptr) << how;
    EXPECT_EQ(listed->item().has_value(), listed->itemID() != "r5") << how << " " << listed->itemID();
    if (listed->item()) {
      EXPECT_EQ(listed->item()->itemID(), listed->itemID()) << how;
    }
  }
}

TEST(ItemPagesTest, ARowIsReadWithTheRestOfItsPageOnly) {
  FakeStore store;
  auto handler = keyedHandler(store, 1000);
  EXPECT_EQ(subjectAt(*handler, 900), "r900:s0");
  ASSERT_EQ(store.reads.size(), 1u);
  // Rows 896 to 959: the page of 64 that holds row 900.
  ASSERT_EQ(store.reads[0].size(), 64u);
  EXPECT_EQ(store.reads[0].front(), "r896");
  EXPECT_EQ(store.reads[0].back(), "r959");
  EXPECT_EQ(subjectAt(*handler, 959), "r959:s0");
  EXPECT_EQ(store.reads.size(), 1u) << "a row of a page read is kept";
  // The last page is as long as the list.
  EXPECT_EQ(subjectAt(*handler, 999), "r999:s0");
  ASSERT_EQ(store.reads.size(), 2u);
  EXPECT_EQ(store.reads[1].size(), 1000u - 960u);
  EXPECT_FALSE(handler->objectAtIndex(1000));
}

TEST(ItemPagesTest, TheLeastRecentlyUsedPageIsDroppedAndReadAgain) {
  FakeStore store;
  const size_t pages = ItemPages::kMaxPages + 1;
  auto handler = keyedHandler(store, pages * ItemPages::kPageRows);
  auto firstRowOf = [](size_t page) { return page * ItemPages::kPageRows; };
  // Pages 0 to 511 read, page 0 used again, then page 512: page 1 goes, page 0 stays.
  for (size_t page = 0; page < ItemPages::kMaxPages; ++page) subjectAt(*handler, firstRowOf(page));
  subjectAt(*handler, firstRowOf(0));
  subjectAt(*handler, firstRowOf(ItemPages::kMaxPages));
  ASSERT_EQ(store.reads.size(), pages);
  EXPECT_EQ(handler->itemPages()->pagesKept(), ItemPages::kMaxPages);

  EXPECT_EQ(subjectAt(*handler, firstRowOf(0) + 5), "r5:s0");
  EXPECT_EQ(store.reads.size(), pages) << "page 0 was used last but one";
  EXPECT_EQ(subjectAt(*handler, firstRowOf(1) + 5), "r69:s0");
  ASSERT_EQ(store.reads.size(), pages + 1) << "page 1 was dropped";
  EXPECT_EQ(store.reads.back().size(), ItemPages::kPageRows);
  EXPECT_EQ(handler->itemPages()->pagesKept(), ItemPages::kMaxPages);
}

TEST(ItemPagesTest, AKeyOfAnotherDigestIsReadAgain) {
  FakeStore store;
  auto handler = keyedHandler(store, 100);
  EXPECT_EQ(subjectAt(*handler, 3), "r3:s0");
  // Row 3 changed in a column shown: its new key has a new digest; row 4 kept its own.
  store.digest = 1;
  kestrun::QuerySections sections = keyedRows(100, 0);
  auto changed = std::make_shared<kestrun::KSQuerySection>(*sections[0]);
  changed->objects[3] = ItemRow(ItemKey(std::make_shared<KSItemKey>(nullptr, "r3", 0, 0, 1)));
  sections = {changed};
  ASSERT_TRUE(handler->updateObjectsForQuery("Q", sections));
  EXPECT_EQ(subjectAt(*handler, 4), "r4:s0");
  EXPECT_EQ(store.reads.size(), 1u);
  EXPECT_EQ(subjectAt(*handler, 3), "r3:s1");
  ASSERT_EQ(store.reads.size(), 2u);
  EXPECT_EQ(store.reads[1], std::vector<std::string>{"r3"}) << "only the row not kept is read";
}

// The store moves on before the list's keys do: the main thread reads a row while a commit's
// delivery is still on its way.
TEST(ItemPagesTest, AnItemIsKeptUnderTheDigestOfTheRowRead) {
  FakeStore store;
  std::vector<ItemKey> keys{ItemKey(std::make_shared<KSItemKey>(nullptr, "r0", 0, 0, 1))};
  auto keyAt = [&keys](size_t r) -> const ItemKey& { return keys[r]; };
  ItemPages pages(store.reader());
  // A commit made r0 "s2"; the key the main thread holds is still the one of digest 1.
  store.digest = 2;
  EXPECT_EQ(pages.itemAt(0, 1, keyAt)->threadSubject(), "s2") << "the newer content is shown";
  // The delivery (digest 2), then a second commit puts r0 back as it was (digest 1).
  keys[0] = ItemKey(std::make_shared<KSItemKey>(nullptr, "r0", 0, 0, 2));
  store.digest = 1;
  keys[0] = ItemKey(std::make_shared<KSItemKey>(nullptr, "r0", 0, 0, 1));
  EXPECT_EQ(pages.itemAt(0, 1, keyAt)->threadSubject(), "s1");
  EXPECT_EQ(store.reads.size(), 2u);
}

// A read ahead whose keys the main thread holds already serves them without a read of its own.
TEST(ItemPagesTest, ARowReadAheadIsServedWithoutARead) {
  FakeStore store;
  std::vector<ItemKey> keys{ItemKey(std::make_shared<KSItemKey>(nullptr, "r0", 0, 0, 0))};
  auto keyAt = [&keys](size_t r) -> const ItemKey& { return keys[r]; };
  ItemPages pages(store.reader());
  pages.readAhead(keys);
  EXPECT_EQ(pages.itemAt(0, 1, keyAt)->threadSubject(), "s0");
  EXPECT_EQ(pages.reads(), 0u);
  EXPECT_EQ(store.reads.size(), 1u);
}

// A failed read keeps nothing and reaches no caller: the row is given as its key, and read on its
// next display; a read ahead that fails is left to that display too.
TEST(ItemPagesTest, AFailedReadKeepsNothingAndIsTriedAgain) {
  FakeStore store;
  auto handler = keyedHandler(store, 10);
  store.fails = true;
  std::optional<QueryObject> object = handler->objectAtIndex(3);
  ASSERT_TRUE(object);
  ASSERT_TRUE(std::holds_alternative<ItemRow>(*object));
  EXPECT_FALSE(std::get<ItemRow>(*object).item()) << "not read";
  handler->itemPages()->readAhead({std::get<ItemRow>(*object).key()});
  EXPECT_EQ(handler->itemPages()->pagesKept(), 0u);
  store.fails = false;
  EXPECT_EQ(subjectAt(*handler, 3), "r3:s0");
  EXPECT_EQ(store.reads.size(), 3u);
}

// Rows the store no longer holds make no page, which would push out a page of rows it holds.
TEST(ItemPagesTest, RowsNoLongerHeldMakeNoPage) {
  FakeStore store;
  ItemPages pages([&store](const std::vector<std::string>& ids) {
    store.reads.push_back(ids);
    return std::vector<KSItemRead>(ids.size());
  });
  std::vector<ItemKey> keys{ItemKey(std::make_shared<KSItemKey>(nullptr, "r0", 0, 0, 0))};
  EXPECT_FALSE(pages.itemAt(0, 1, [&keys](size_t r) -> const ItemKey& { return keys[r]; }));
  pages.readAhead(keys);
  EXPECT_EQ(pages.pagesKept(), 0u);
  EXPECT_EQ(store.reads.size(), 2u);
}

TEST(ItemPagesTest, CountsAndIdsReadNoItem) {
  FakeStore store;
  auto handler = keyedHandler(store, 5000);
  EXPECT_EQ(handler->count(), 5000u);
  EXPECT_TRUE(handler->hasObjects());
  EXPECT_EQ(handler->lastIndexPath(), (kui::IndexPath{0, 4999}));
  EXPECT_EQ(handler->itemIndexPath("r4321"), (kui::IndexPath{0, 4321}));
  EXPECT_FALSE(handler->itemIndexPath("r5000"));
  EXPECT_EQ(handler->itemIDAtIndexPath({0, 4999}), "r4999");
  EXPECT_FALSE(handler->itemIDAtIndexPath({0, 5000}));
  EXPECT_TRUE(store.reads.empty());
}

}  // namespace
}  // namespace kestrun_test
