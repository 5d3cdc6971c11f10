// The "Patterns" section of the Auto-Swipe pane: the user's active auto-swipe rules, live from the
// core's rules query (most swipes first), between a header row and a row of explanatory text.
//
//   row 0          "Patterns" header                                   48
//   rows 1 to n    one RulesTableCellView per rule, reused             48 each
//   row n + 1      how a pattern is made                               72
//
// The table follows the query batch by batch: rows are inserted, removed (a deleted rule slides up)
// and reloaded one by one; a whole new result reloads the table. After every batch and every whole
// reload the section asks its ancestors to measure again, so that a rule added elsewhere grows the
// preferences window's box instead of being cut off below it.
//
// While the core rebuilds its store (between its will-reset and did-reset notices) the query is
// ended and the table has no data source; afterwards a new query starts and the table reloads.
//
// Ownership: made with create(); the section owns its handler, table and rows. The notice
// listeners are registered under the section and hold it weakly; tearDown() stops them and ends
// the query for good, also when a did-reset step is already on its way; a section destroyed
// without it tears itself down, so that no query or listener outlives it. Threads: main thread;
// the notices arrive on the main queue and hand their work on to a later turn of it.
#pragma once

#include <cstdint>
#include <memory>

#include "app/bridge/query_handler.h"
#include "app/preferences/preferences_section_view.h"

namespace kestrun {

// The height of the text row that ends each section of the Auto-Swipe pane.
inline constexpr double kAutoSwipeTextRowHeight = 72;

class RulesView : public PreferencesSectionView, public KSQueryHandlerDelegate {
 public:
  // Starts the query, fills the table and starts listening for resets.
  static std::shared_ptr<RulesView> create();
  ~RulesView() override;

  void tearDown();
  void performQuery();
  // Ends the query and starts a new one, under a new id, then reloads.
  void resetQuery();
  void databaseWillReset();
  void databaseDidReset();

  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  // 448 x (n + 1) x 48 + 72.
  kui::Size intrinsicContentSize() const override;

  void queryWillUpdate(KSQueryHandler& handler) override;
  // The rules query has one section and never changes it.
  void querySectionUpdated(const std::optional<std::string>& sectionInfo, int32_t changeType,
                           int32_t oldIndex, int32_t newIndex, KSQueryHandler& handler) override;
  void queryDataUpdated(const QueryObject& object, int32_t changeType, const kui::IndexPath& oldIndexPath,
                        const kui::IndexPath& newIndexPath, KSQueryHandler& handler) override;
  void queryDidUpdate(KSQueryHandler& handler) override;
  void queryReturned(KSQueryHandler& handler) override;
  void queryFinished(KSQueryHandler& handler) override;
  void queryError(KSQueryHandler& handler) override;

  const std::shared_ptr<KSQueryHandler>& handler() const { return handler_; }
  bool disableLiveUpdates() const { return disableLiveUpdates_; }

 private:
  RulesView();
  std::shared_ptr<RulesView> self();
  // Invalidates the intrinsic size up the chain of superviews.
  void remeasure();

  std::shared_ptr<KSQueryHandler> handler_;
  bool disableLiveUpdates_ = false;
  bool tornDown_ = false;
};

}  // namespace kestrun
