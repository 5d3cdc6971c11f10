// The list picker: a search field over a live table of the user's lists, which files conversations
// into one of them or into a new list named on the spot. ListPickerPopover shows it in a bubble;
// the auto-swipe picker shows it as one of its steps. Either makes the controller, becomes its
// delegate and calls loadView().
//
// The table shows the lists whose names match the typed text (the core's "KSLIST" query with the
// text followed by "%"; every list before anything is typed), then, while no list bears exactly
// the typed name (letter case counts), a last row "Create list "<text>"". After each result the
// given list's row is selected, or the first row; a given list that the result lacks is logged as an
// error and the first row is selected instead, so that the keyboard still reaches a row.
//
// Choosing: Return or a click on a list row files into it (the row turns manilla), and after
// kChoicePause the delegate hears didChooseListWithID and the query ends. Return or a click on the
// create row creates the list through the bridge; once its id is back the new row (when the query
// already shows it) is marked, and after kChoicePause the delegate hears the new id. The up and
// down arrows move the selection and hold at the ends. Return pressed before the rows for the
// typed text are in waits for them, so that a name typed and entered at once is not filed by the
// rows of the text before it. One choice per controller: once a list is being filed into or
// created, Return, clicks and typing do nothing more. A creation that brings back no id gives the
// choice back: the create row returns, still selected, so that Return tries again (or, when text
// was typed meanwhile, the typed text is searched for).
//
// Ownership: made with std::make_shared (the query handler and the delayed work hold the controller
// weakly); owns its view, the table and the handler. The delegate is not owned: its owner clears it
// or calls shutdown() before it goes. Threads: main thread only; query results, the creation's
// answer and the pauses arrive on the main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/query_handler.h"
#include "app/bridge/shared_values.h"
#include "app/controls/ks_view.h"
#include "app/controls/scroll_views.h"
#include "app/controls/selectable_table.h"
#include "app/inbox/pickers/list_picker_header_view.h"
#include "ui/kit/geometry.h"
#include "ui/kit/run_loop.h"
#include "ui/kit/table_view.h"
#include "ui/kit/text_field.h"

namespace kestrun {

class ListPickerViewControllerDelegate {
 public:
  virtual void didChooseListWithID(const std::string& listID) = 0;

 protected:
  ~ListPickerViewControllerDelegate() = default;
};

class ListPickerViewController : public KSSelectableTableViewController,
                                 public kui::TableViewDataSource,
                                 public kui::TableViewDelegate,
                                 public ListPickerHeaderViewDelegate {
 public:
  static constexpr kui::Size kViewSize = {208, 300};
  static constexpr double kColumnWidth = 208;
  static constexpr double kRowHeight = 32;
  // How long the chosen row shows before the delegate hears of it, in seconds.
  static constexpr double kChoicePause = 0.3;

  // `selectedListID`: the list to show selected at the start; none selects the first row.
  explicit ListPickerViewController(std::optional<std::string> selectedListID = std::nullopt);
  ~ListPickerViewController() override;

  // Builds the view (kViewSize: the header, then the table) and starts the query. Once, after the
  // controller is made; view() is null before.
  void loadView();
  // The header's field, which has the keyboard while the picker shows.
  std::shared_ptr<kui::View> firstResponderTarget() const;

  // Queries the lists that match the typed text.
  void performQuery();
  // Ends the current query and queries anew.
  void resetQuery();
  // Ends the query and any pending report; nothing reaches the delegate afterwards.
  void shutdown();

  // The row of the list; kNotFound when the result lacks it or for none.
  int64_t rowIndexForList(const std::optional<std::string>& listID) const;
  // The list of the selected row; none when no list row is selected.
  std::optional<List> selectedList() const;
  // Files into the selected list: marks its row and reports it after kChoicePause.
  void addItemToList();
  // Creates a list named by the field's text (nothing for an empty text) and reports its id.
  void addNewList();

  ListPickerViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(ListPickerViewControllerDelegate* delegate) { delegate_ = delegate; }

  const std::shared_ptr<ListPickerHeaderView>& headerView() const { return headerView_; }
  const std::shared_ptr<TrackedScrollView>& tableScrollView() const { return tableScrollView_; }
  const std::shared_ptr<KSQueryHandler>& handler() const { return handler_; }
  // None before anything is typed.
  const std::optional<std::string>& searchString() const { return searchString_; }
  const std::optional<std::string>& selectedListID() const { return selectedListID_; }
  int64_t addItemTargetRow() const { return addItemTargetRow_; }
  bool hasCreateListRow() const { return hasCreateListRow_; }

  // The query's results: the create row, the table, the selection.
  void queryReturned(KSQueryHandler& handler) override;
  // The list query has no sections.
  void querySectionUpdated(const std::optional<std::string>& sectionInfo, int32_t changeType,
                           int32_t oldIndex, int32_t newIndex, KSQueryHandler& handler) override;

  // The lists, then the create row when there is one.
  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  // A click: files into a list row, or creates the list on the create row. Always true.
  bool shouldSelectRow(kui::TableView& table, int64_t row) override;

  // The stored text restarts the query; ignored once a choice is made or after shutdown().
  void searchStringDidChange(const std::string& searchString) override;
  // Creates the list on the selected create row, else files into the selected list; before the
  // rows for the typed text are in, once they are.
  void returnKeyDidPress() override;
  void upArrowKeyDidPress() override;
  void downArrowKeyDidPress() override;

 private:
  std::shared_ptr<ListPickerViewController> self();
  // Whether the row is the create row, the one after the lists.
  bool isCreateListRow(int64_t row) const;
  // The text of the create row.
  std::string createListTitle() const;
  // Whether the create row shows: text is typed and no list of `handler` bears exactly that name.
  void updateCreateListRow(KSQueryHandler& handler);
  // Selects the given list's row after a result, or the first row.
  void selectAfterResult();
  // Creates the list, then drops the create row, as Return and a click on it do.
  void createFromCreateRow();
  // The creation brought back no id: gives the choice back with the create row.
  void creationFailed();
  // Reports `listID` after kChoicePause, then runs `after` (shutdown, or endQuery after a creation).
  void reportAfterPause(const std::string& listID, void (ListPickerViewController::*after)());
  void endQuery();

  std::shared_ptr<ListPickerHeaderView> headerView_;
  std::shared_ptr<TrackedScrollView> tableScrollView_;
  std::shared_ptr<KSQueryHandler> handler_;
  std::optional<std::string> searchString_;
  std::optional<std::string> selectedListID_;
  int64_t addItemTargetRow_ = kNotFound;
  bool hasCreateListRow_ = false;
  ListPickerViewControllerDelegate* delegate_ = nullptr;
  bool chosen_ = false;    // a list is being filed into or created
  bool shutDown_ = false;  // shutdown() ran: a late creation answer is dropped
  // The rows are the answer to the current text. Until they are, the handler may already hold the
  // new lists while the create row and the selection are still those of the text before, so Return
  // waits (returnPending_) and acts on the answer once it comes.
  bool rowsCurrent_ = false;
  bool returnPending_ = false;
};

}  // namespace kestrun
