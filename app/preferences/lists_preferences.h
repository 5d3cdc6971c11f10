// The Lists pane (sidebar row 2): the user's lists in their stored order, live from the core's
// lists query, under a "Lists" header with a "Create New List" link. A list row shows the name
// with an "Edit" link and a delete cross; "Edit" turns the row into an editable label with "Done"
// (EditableListTableCellView), and "Create New List" adds such a row under the last list. Names
// are cleaned and checked by the core before a list is created or renamed; a refused name is
// explained in an alert and the label gets the keyboard back. Dragging a list row to another place
// gives the lists their new order.
//
// Rows, with n lists: 0 the header, 1 to n the lists (result row r is table row r + 1), and n + 1
// the new list's row while one is being created; lastRow() is the last of them. Edit mode belongs
// to a list, not to a row: editableRows() holds list ids, so a list inserted or removed above by
// another device leaves the edit on its list. A drop lands above rows 1 to n + 1 (a drop further
// up or down lands at that end) and a drag of the header or of the new list's row is refused, so
// the reorder never indexes outside the lists. After every live batch the view announces its new
// height (rows x 48), so that the box around the pane grows or shrinks with the lists.
//
// Creation, renaming, deletion and reordering report no failure: their results come back through
// the live query (and, for a creation, its finished step, which takes the new list's row away).
// The core posts a database reset as will-reset, then did-reset: in between the table has no data
// source and the query is ended; afterwards a new query fills the table again.
//
// Ownership: the pane owns its view and the ListsView; the view owns its handler, table and links,
// and is the handler's delegate (held weakly). The view's listeners and query end in tearDown(),
// which the pane sends when it is destroyed: leaving the pane drops edits without renaming.
// Threads: main thread; notification and finished blocks arrive on the main queue and hand their
// work on to a later turn of it; blocks hold the view weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/bridge/query_handler.h"
#include "app/controls/link_button.h"
#include "app/preferences/preference_pane_view_controller.h"
#include "app/preferences/preferences_section_view.h"

namespace kestrun {

class ListsView : public PreferencesSectionView, public KSQueryHandlerDelegate {
 public:
  static constexpr const char* kListsTablePasteboardDataType = "ListsTablePasteboardDataType";
  static constexpr const char* kListsCellIdentifier = "ListsCell";

  // Builds the view, starts the lists query and listens for database resets.
  static std::shared_ptr<ListsView> make();
  // Only make() can make the key: a view made otherwise would have no query, delegate or listeners.
  class Key {
    friend class ListsView;
    Key() = default;
  };
  explicit ListsView(Key /*key*/);

  // Stops listening and ends the query for good: reset and creation steps still queued do nothing.
  void tearDown();
  void performQuery();
  // Ends the query, starts it again under a new id and reloads the table.
  void resetQuery();
  void databaseWillReset();
  void databaseDidReset();

  int64_t lastRow() const;
  // The text of the alert for a refused name; none for status 0 (acceptable) and unknown ones.
  static std::optional<std::string> alertMessageForListNameStatus(int status);

  // Actions; the sender is the link or button of a row.
  void createListButtonHandler(kui::Responder* sender);
  void editButtonHandler(kui::Responder* sender);
  void deleteButtonHandler(kui::Responder* sender);
  void doneButtonHandler(kui::Responder* sender);
  void createNewList();
  void changeListNameAtRow(int64_t row);

  // Table.
  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  bool writeRowsWithIndexes(kui::TableView& table, const kui::IndexSet& rows,
                            kui::DragPayload& payload) override;
  uint64_t validateDrop(kui::TableView& table, const kui::DraggingInfo& info, int64_t row,
                        kui::TableDropOperation operation) override;
  bool acceptDrop(kui::TableView& table, const kui::DraggingInfo& info, int64_t row,
                  kui::TableDropOperation operation) override;

  // Live query.
  void queryWillUpdate(KSQueryHandler& handler) override;
  void querySectionUpdated(const std::optional<std::string>& sectionInfo, int32_t changeType, int32_t oldIndex,
                           int32_t newIndex, KSQueryHandler& handler) override;
  void queryDataUpdated(const QueryObject& object, int32_t changeType, const kui::IndexPath& oldIndexPath,
                        const kui::IndexPath& newIndexPath, KSQueryHandler& handler) override;
  void queryDidUpdate(KSQueryHandler& handler) override;
  void queryReturned(KSQueryHandler& handler) override;
  void queryFinished(KSQueryHandler& handler) override;
  void queryError(KSQueryHandler& handler) override;

  // 448 wide, 48 per row.
  kui::Size intrinsicContentSize() const override;

  const std::shared_ptr<KSQueryHandler>& handler() const { return handler_; }
  const std::shared_ptr<KTLinkButton>& createListButton() const { return createListButton_; }
  const std::set<std::string>& editableRows() const { return editableRows_; }
  bool hasNewListRow() const { return hasNewListRow_; }
  bool disableLiveUpdates() const { return disableLiveUpdates_; }

 private:
  // The list of table row `row`, if that row shows one.
  std::optional<List> listAtRow(int64_t row) const;
  // The table row of the row view that holds `sender`; -1 when there is none.
  int64_t rowForSender(kui::Responder* sender) const;
  // The first dragged row of a drag of this table; -1 for another payload.
  static int64_t firstDraggedRow(const kui::DraggingInfo& info);
  // Whether a drag starting at `row` may move: list rows only.
  bool isListRow(int64_t row) const;
  void reloadRow(int64_t row);
  // A row in edit mode: the new list's row (empty, `placeholder` shown) or a list's row.
  std::shared_ptr<kui::View> editRow(const std::string& text, const std::string& placeholder, bool isNew,
                                     bool drawSeparator);
  // Tells the box around the pane that the height changed.
  void announceHeight();
  // Explains a refused name; the label of `row` gets the keyboard back on "OK".
  void refuseName(const std::string& messageText, int status, int64_t row);

  std::shared_ptr<KSQueryHandler> handler_;
  std::shared_ptr<KTLinkButton> createListButton_;
  std::set<std::string> editableRows_;
  bool hasNewListRow_ = false;
  bool creatingList_ = false;  // from a create until its finished step
  bool disableLiveUpdates_ = false;
  bool tornDown_ = false;
};

class ListsPreferencesViewController : public PreferencePaneViewController {
 public:
  ~ListsPreferencesViewController() override;

  // Builds the pane around a new ListsView.
  void init() override;

  const std::shared_ptr<ListsView>& listsView() const { return listsView_; }

 private:
  std::shared_ptr<ListsView> listsView_;
};

}  // namespace kestrun
