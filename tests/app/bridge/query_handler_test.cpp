// A query handler's reads over results of every shape, and its walks and finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/query_handler.h"
#include "query_fixture.h"

namespace kestrun_test {
namespace {

using kestrun::KSQueryHandler;
using kestrun::KSQuerySection;
using kestrun::QueryObject;
using kui::IndexPath;

// Section s of `rows[s]` rows named "s.r" (conversation rows of drafts, which need no store).
kestrun::QuerySections sections(const std::vector<size_t>& rows) {
  kestrun::QuerySections result;
  for (size_t s = 0; s < rows.size(); ++s) {
    auto section = std::make_shared<KSQuerySection>();
    for (size_t r = 0; r < rows[s]; ++r) {
      libkestrun::internal::Draft draft;
      draft.set_draft_id(std::to_string(s) + "." + std::to_string(r));
      section->objects.emplace_back(kestrun::ConvoItem(std::make_shared<KSConvoItem>(draft)));
    }
    result.push_back(section);
  }
  return result;
}

std::string idOr(const std::optional<QueryObject>& object) { return object ? rowID(*object) : "(none)"; }

TEST(QueryHandlerTest, ReadsFollowTheShapeOfTheResult) {
  struct Case {
    const char* shape_name;
    std::optional<std::vector<size_t>> shape;  // nothing: a new handler
    size_t count;
    std::optional<IndexPath> last;
  };
  const Case cases[] = {
      {"new", std::nullopt, 0, std::nullopt},
      {"one empty section", std::vector<size_t>{0}, 0, std::nullopt},
      {"three rows", std::vector<size_t>{3}, 3, IndexPath{0, 2}},
      {"two and three", std::vector<size_t>{2, 3}, 5, IndexPath{1, 2}},
      // An empty last section must not make the last path's row wrap around.
      {"rows, then an empty section", std::vector<size_t>{2, 0}, 2, IndexPath{0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape_name);
    KSQueryHandler handler;
    const std::vector<size_t> shape = c.shape.value_or(std::vector<size_t>{});
    if (c.shape) handler.updateObjects(sections(shape));

    EXPECT_EQ(handler.numberOfSections(), shape.size());
    EXPECT_EQ(handler.count(), c.count);
    EXPECT_EQ(handler.hasObjects(), c.count > 0);
    EXPECT_EQ(handler.lastIndexPath(), c.last);
    EXPECT_EQ(idOr(handler.lastObject()),
              c.last ? std::to_string(c.last->section()) + "." + std::to_string(c.last->item()) : "(none)");
    EXPECT_EQ(handler.getObjects().has_value(), c.count > 0);

    std::vector<std::string> expected;
    for (size_t s = 0; s < shape.size(); ++s) {
      EXPECT_EQ(handler.numberOfRowsInSection(s), shape[s]);
      EXPECT_EQ(handler.infoForSection(s), std::nullopt);
      for (size_t r = 0; r < shape[s]; ++r) {
        expected.push_back(std::to_string(s) + "." + std::to_string(r));
        EXPECT_EQ(idOr(handler.objectAtIndexPath({s, r})), expected.back());
      }
      EXPECT_EQ(idOr(handler.objectAtIndexPath({s, shape[s]})), "(none)") << "row past the section";
      EXPECT_EQ(idOr(handler.objectAtIndexPath({s, kestrun::kNoIndex})), "(none)");
    }
    EXPECT_EQ(rowIDs(handler.getObjects()), expected);
    EXPECT_EQ(idOr(handler.objectAtIndexPath({shape.size(), 0})), "(none)") << "section past the end";
    EXPECT_EQ(idOr(handler.objectAtIndex(shape.empty() ? 0 : shape[0])), "(none)");
    EXPECT_EQ(handler.numberOfRowsInSection(shape.size()), 0u);
    EXPECT_EQ(handler.infoForSection(shape.size()), std::nullopt);
  }
}

TEST(QueryHandlerTest, WalksAndFindsStopWhereAsked) {
  KSQueryHandler handler;
  handler.updateObjects(sections({5, 2}));

  std::vector<std::string> shown;
  auto yesAt = [&](std::vector<std::string> yes) {
    return [&shown, yes](const QueryObject& object, const IndexPath&, bool*) {
      shown.push_back(rowID(object));
      return std::find(yes.begin(), yes.end(), rowID(object)) != yes.end();
    };
  };
  EXPECT_EQ(handler.findIndexPathForBlock(yesAt({"0.2", "0.4"})), (IndexPath{0, 2}));
  EXPECT_EQ(shown, (std::vector<std::string>{"0.0", "0.1", "0.2"}));

  shown.clear();
  EXPECT_EQ(idOr(handler.findObjectForBlockWithOptions(yesAt({"0.2", "0.4"}), kestrun::kEnumerationReverse)),
            "0.4");
  EXPECT_EQ(shown, (std::vector<std::string>{"1.1", "1.0", "0.4"}));

  shown.clear();
  EXPECT_EQ(handler.findIndexPathForBlock(yesAt({})), std::nullopt);
  EXPECT_EQ(shown.size(), 7u);

  // A stop in section 0 keeps the walk out of section 1; paths name each row.
  std::vector<std::string> walked;
  handler.enumerateObjectsUsingBlock([&](const QueryObject& object, const IndexPath& path, bool* stop) {
    walked.push_back(pathText(path) + rowID(object));
    if (path.item() == 3) *stop = true;
  });
  EXPECT_EQ(walked, (std::vector<std::string>{"[0,0]0.0", "[0,1]0.1", "[0,2]0.2", "[0,3]0.3"}));

  // Concurrent walks run in order, reverse too, at both levels.
  for (uint32_t options : {uint32_t{kestrun::kEnumerationConcurrent},
                           uint32_t{kestrun::kEnumerationConcurrent | kestrun::kEnumerationReverse}}) {
    walked.clear();
    handler.enumerateObjectsUsingBlockWithOptions(
        [&](const QueryObject& object, const IndexPath&, bool*) { walked.push_back(rowID(object)); },
        options);
    std::vector<std::string> forward{"0.0", "0.1", "0.2", "0.3", "0.4", "1.0", "1.1"};
    if (options & kestrun::kEnumerationReverse) {
      forward = {"1.1", "1.0", "0.4", "0.3", "0.2", "0.1", "0.0"};
    }
    EXPECT_EQ(walked, forward) << options;
  }
}

}  // namespace
}  // namespace kestrun_test
