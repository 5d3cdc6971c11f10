/*
 * Lists the auto-swipe rules in a table that follows a live query, between a header row and a
 * closing row of help text. The query handler holds the results, and the table's data methods read
 * them from it on demand. Changes arrive as a batch: queryWillUpdate() opens it,
 * queryDataUpdated() edits rows and queryDidUpdate() closes it and has the height measured again.
 * A database reset detaches the table and ends the query, then attaches it and queries afresh.
 */
#include "app/preferences/rules_view.h"

#include <string>
#include <variant>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/view_geometry.h"
#include "app/preferences/rules_table_cell_view.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

std::shared_ptr<RulesView> RulesView::create() {
  std::shared_ptr<RulesView> view(new RulesView);
  // Done here and not in the constructor, because a shared pointer to the view exists only once
  // construction is over.
  view->handler_->setDelegate(view);
  view->performQuery();
  view->tableView()->reloadData();
  // The listeners hold the view weakly, so being registered does not keep it alive. The raw
  // pointer passed with them is the identifier by which tearDown() removes both.
  std::weak_ptr<RulesView> weak = view;
  LibKestrun::listenToDatabaseWillResetNotificationWithNotificationBlock(
      [weak](const std::string&, const std::string&) {
        if (auto rules = weak.lock()) rules->databaseWillReset();
      },
      view.get());
  LibKestrun::listenToDatabaseDidResetNotificationWithNotificationBlock(
      [weak](const std::string&, const std::string&) {
        if (auto rules = weak.lock()) rules->databaseDidReset();
      },
      view.get());
  return view;
}

RulesView::RulesView() : handler_(std::make_shared<KSQueryHandler>()) {}

RulesView::~RulesView() {
  if (!tornDown_) tearDown();
}

// Usable only while a shared pointer owns the view, so not from the constructor or the destructor;
// tearDown(), which the destructor may run, does without it.
std::shared_ptr<RulesView> RulesView::self() {
  return std::static_pointer_cast<RulesView>(shared_from_this());
}

void RulesView::tearDown() {
  // Listening stops first so that no further reset is announced; the flag then stops a restart
  // already waiting in the main queue.
  LibKestrun::stopListeningForIdentifier(this);
  tornDown_ = true;
  handler_->endQuery();
}

void RulesView::performQuery() { LibKestrun::performQueryAutoSwipesMatchingSearchString("", handler_); }

void RulesView::resetQuery() {
  handler_->endQuery();
  handler_->setDelegate(self());
  performQuery();
  // The table is reloaded at once so that its rows agree with the handler's count before the new
  // results come in.
  tableView()->reloadData();
  remeasure();
}

void RulesView::databaseWillReset() {
  std::weak_ptr<RulesView> weak = self();
  kui::MainQueue::postToOwner(weak, [](const auto& rules) {
    // The data source goes before the query ends, so the table cannot ask for rows while the
    // results are being dropped.
    rules->tableView()->setDataSource(nullptr);
    rules->handler_->endQuery();
  });
}

void RulesView::databaseDidReset() {
  std::weak_ptr<RulesView> weak = self();
  kui::MainQueue::postToOwner(weak, [](const auto& rules) {
    // A step queued before tearDown() would otherwise start a query that nothing ends.
    if (!rules->tornDown_) {
      // The data source must be back before resetQuery(), whose reload reads the rows through it.
      rules->tableView()->setDataSource(rules.get());
      rules->resetQuery();
    }
  });
}

// --- The table. ---

int64_t RulesView::numberOfRowsInTableView(kui::TableView&) {
  // The two extra rows are the header and the help text: 3 rules make 5 rows, with the rules in
  // rows 1 to 3 and the text in row 4.
  return static_cast<int64_t>(handler_->count()) + 2;
}

std::shared_ptr<kui::View> RulesView::viewForTableColumn(kui::TableView& table, const kui::TableColumn*,
                                                         int64_t row) {
  const int64_t rules = static_cast<int64_t>(handler_->count());
  if (row == 0) {
    // Made fresh and without a reuse identifier: the table pools views that have one, and a header
    // never taken back from the pool would add one to it at every reload.
    auto header = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleHeader);
    header->fillWithHeaderLabel("Patterns");
    return header;
  }
  if (row >= 1 && row <= rules) {
    // The header shifts the rules by one, so table row 2 shows result 1. A missing result or one
    // of another kind gives no view.
    const std::optional<QueryObject> object = handler_->objectAtIndex(static_cast<size_t>(row - 1));
    const AutoSwipe* rule = object ? std::get_if<AutoSwipe>(&*object) : nullptr;
    if (rule == nullptr) return nullptr;
    // The pool is tried first; a new row is made when it has none or returns a view of another
    // class.
    auto cell = std::dynamic_pointer_cast<RulesTableCellView>(
        table.makeViewWithIdentifier(RulesTableCellView::kReuseIdentifier));
    if (!cell) cell = std::make_shared<RulesTableCellView>();
    cell->fillWithAutoSwipe(*rule);
    return cell;
  }
  // With no rules this is row 1, directly below the header.
  if (row == rules + 1) {
    auto text = std::make_shared<KTPreferencesTableViewLabelCell>(KTPreferencesCellStyleText);
    text->fillWithText(
        "Create a pattern by pressing and holding on the list, snooze, archive, or delete icons while "
        "viewing a conversation");
    return text;
  }
  return nullptr;
}

double RulesView::heightOfRow(kui::TableView&, int64_t row) {
  return row == static_cast<int64_t>(handler_->count()) + 1 ? kAutoSwipeTextRowHeight
                                                            : KTPreferencesTableView::kRowHeight;
}

kui::Size RulesView::intrinsicContentSize() const {
  const double rules = static_cast<double>(handler_->count());
  // This must agree with heightOfRow(): 3 rules and the header take 4 x 48 = 192 points, and the
  // text row's own height is added.
  return {KTPreferencesTableView::kWidth,
          (rules + 1) * KTPreferencesTableView::kRowHeight + kAutoSwipeTextRowHeight};
}

// Needed whenever the handler's count may have changed, since the height this view asks for is
// worked out from it.
void RulesView::remeasure() { KestrunView::propagateInvalidateIntrinsicContentSize(*this); }

// --- The live query. Result row r is table row r + 1. ---

void RulesView::queryWillUpdate(KSQueryHandler&) {
  // The flag marks an open batch: row edits are accepted only while it is set, and full reloads
  // only while it is not.
  disableLiveUpdates_ = true;
  tableView()->beginUpdates();
}

void RulesView::querySectionUpdated(const std::optional<std::string>&, int32_t, int32_t, int32_t,
                                    KSQueryHandler&) {}

void RulesView::queryDataUpdated(const QueryObject&, int32_t changeType, const kui::IndexPath& oldIndexPath,
                                 const kui::IndexPath& newIndexPath, KSQueryHandler&) {
  // Without an open batch there is no beginUpdates() to pair with, so the change is left alone.
  if (!disableLiveUpdates_) return;
  kui::TableView& table = *tableView();
  switch (changeType) {
    case kChangeInsert:
    // A move comes as two changes: one takes the row out at its old place, the other puts it in at
    // its new one.
    case kChangeMovedIn:
      table.insertRowsAtIndexes(kui::IndexSet(newIndexPath.item() + 1), kui::kTableViewAnimationEffectNone);
      break;
    case kChangeUpdate:
      // Updates come after the batch's removals and insertions, which have renumbered the table's
      // rows already: the row to redraw is the rule's new one.
      table.reloadDataForRowIndexes(kui::IndexSet(newIndexPath.item() + 1));
      break;
    case kChangeDelete:
      // Removal goes by the old index: deleting result 2 removes table row 3. The header and the
      // text row are never touched.
      table.removeRowsAtIndexes(kui::IndexSet(oldIndexPath.item() + 1), kui::kTableViewAnimationSlideUp);
      break;
    case kChangeMovedOut:
      table.removeRowsAtIndexes(kui::IndexSet(oldIndexPath.item() + 1), kui::kTableViewAnimationEffectNone);
      break;
    default:
      break;
  }
}

void RulesView::queryDidUpdate(KSQueryHandler&) {
  disableLiveUpdates_ = false;
  // The batch is closed before measuring, so the new height is asked for once, after its row edits
  // are complete.
  tableView()->endUpdates();
  remeasure();
}

void RulesView::queryReturned(KSQueryHandler&) {
  // A reload in the middle of a batch would upset the row edits under way; queryDidUpdate()
  // measures again when the batch ends.
  if (disableLiveUpdates_) return;
  tableView()->reloadData();
  remeasure();
}

void RulesView::queryFinished(KSQueryHandler&) {}

void RulesView::queryError(KSQueryHandler&) {}

}  // namespace kestrun
