// The completion list under a recipient token field: a borderless child window, 400 wide, that
// lists up to ten contacts whose name or address holds the text being typed, best first, fed by a
// live contact query. The first suggestion is highlighted; the token field forwards the arrow keys
// (moveUp, moveDown), the mouse highlights by hovering, and Return, a click or leaving the field
// takes the highlighted contact (dropdownDidSelectContact).
//
// Lifecycle: created by the token field on the first non-empty run of typed text; hidden until a
// query returns at least one contact, then shown (and re-placed) each time one does; a query that
// finds nothing asks the delegate to dismiss it (dropdownNeedsDismissal). close() ends the query
// and takes the window off its parent; the token field then releases the controller.
//
// The window is a popover of the UI layer without an arrow that never takes the keyboard (the
// field keeps typing) and is not transient: white at 0.95, corner radius 4, no border. Its content
// is a flipped container, 400 wide, holding the list's scroll view kListMargin below its top and
// above its bottom; the list is as tall as its rows (kRowHeight each, at most kMaxRows). It hangs
// from the middle of the attached view's bottom edge.
//
// Every result of the query (the first, and each live change) reloads the list and highlights its
// first row. The list keeps the contacts it was loaded with and reads only those: the handler takes
// a new result (the first one of a new lookup as it is asked for) before that result's delivery
// reloads the list, and until then the rows shown, the highlight and the contact taken must stay
// those the user sees.
//
// A highlighted row draws a rounded fill and no separators; the row right above it draws no bottom
// separator, and the first row draws a top one, so that no line touches the fill: each change of
// the highlight redraws the old and new highlighted rows and the rows above them.
//
// Ownership: the token field owns the controller; the controller does not own its delegate (the
// token field, which outlives it), and watches the attached view without owning it (the view owns
// the controller) until close(). The controller owns the window, the list and the query handler;
// the handler holds the controller weakly as its delegate. Threads: main thread only; the query's
// results arrive on the main queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/query_handler.h"
#include "app/bridge/shared_values.h"
#include "app/compose/contact/contact_dropdown_table_view.h"
#include "app/controls/ks_view.h"
#include "app/controls/scroll_views.h"
#include "ui/kit/popover.h"
#include "ui/kit/table_row_view.h"
#include "ui/kit/table_view.h"
#include "ui/kit/view.h"

namespace kestrun {

class ContactDropdownWindowControllerDelegate {
 public:
  // Take the highlighted contact (currentlySelectedContact()).
  virtual void dropdownDidSelectContact() = 0;
  // The query found nothing: close and release the dropdown.
  virtual void dropdownNeedsDismissal() = 0;

 protected:
  ~ContactDropdownWindowControllerDelegate() = default;
};

class ContactDropdownWindowController : public KSQueryHandlerDelegate,
                                        public kui::TableViewDataSource,
                                        public kui::TableViewDelegate,
                                        public ContactDropdownTableViewDelegate,
                                        public std::enable_shared_from_this<ContactDropdownWindowController> {
 public:
  static constexpr double kWidth = ContactDropdownTableView::kWidth;
  static constexpr double kRowHeight = ContactDropdownTableView::kRowHeight;
  static constexpr size_t kMaxRows = 10;
  // Above and below the list inside the window.
  static constexpr double kListMargin = 8;
  // The container's height before the first results size it.
  static constexpr double kInitialHeight = 300;
  static constexpr double kCornerRadius = 4;
  static constexpr double kBackgroundAlpha = 0.95;

  // Always held by a shared_ptr (the query handler's delegate is held weakly).
  static std::shared_ptr<ContactDropdownWindowController> create();
  ~ContactDropdownWindowController() override;
  ContactDropdownWindowController(const ContactDropdownWindowController&) = delete;
  ContactDropdownWindowController& operator=(const ContactDropdownWindowController&) = delete;

  ContactDropdownWindowControllerDelegate* delegate() const;
  void setDelegate(ContactDropdownWindowControllerDelegate* delegate);

  // Hangs the (not yet shown) window below `view`; a no-op for the view already attached.
  void attachToView(const std::shared_ptr<kui::View>& view);
  // Starts a new query for `searchString`, ending the previous one.
  void lookup(const std::string& searchString);
  // Ends the query, forgets the attached view and takes the window off its parent.
  void close();

  // Highlight the next / previous row, staying within the rows shown.
  void moveDown();
  void moveUp();
  // Highlights `row`, held within the rows shown, and scrolls it into view; nothing when it is
  // highlighted already or no row shows.
  void hoverOnRow(int64_t row);

  // Whether the window is shown under a view.
  bool isVisible() const;
  // Whether the window is shown with a highlighted row.
  bool selectionIsValid() const;
  // The highlighted contact; nothing when the window is hidden or no row is highlighted.
  std::optional<Contact> currentlySelectedContact() const;

  // Ends the handler's query and queries the search string anew.
  void resetQuery();
  void performQuery();
  // Sizes the window to the rows and shows it under the attached view's bottom edge; nothing
  // without an attached view in a window.
  void presentWindow();

  const std::string& searchString() const { return searchString_; }
  // Null while closed.
  std::shared_ptr<kui::View> attachedView() const { return attachedView_.lock(); }
  // The attached window; null before the first attachToView.
  const std::shared_ptr<kui::Popover>& window() const { return window_; }
  const std::shared_ptr<KSView>& containerView() const { return containerView_; }
  const std::shared_ptr<KSScrollView>& dropdownView() const { return dropdownView_; }
  const std::shared_ptr<ContactDropdownTableView>& tableView() const { return tableView_; }
  const std::shared_ptr<KSQueryHandler>& handler() const { return handler_; }

  // The list of the table: the contacts of the result it was last loaded with, at most kMaxRows.
  int64_t numberOfRowsInTableView(kui::TableView& table) override;
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn* column,
                                                int64_t row) override;
  std::shared_ptr<kui::TableRowView> rowViewForRow(kui::TableView& table, int64_t row) override;
  double heightOfRow(kui::TableView& table, int64_t row) override;
  void tableViewSelectionDidChange(kui::TableView& table) override;

  // A click on a row: the delegate takes the highlighted contact.
  void commitSelection() override;

  // Each result reloads the list; the other messages change nothing.
  void queryReturned(KSQueryHandler& handler) override;
  void queryWillUpdate(KSQueryHandler& handler) override;
  void queryDataUpdated(const QueryObject& object, int32_t changeType, const kui::IndexPath& oldIndexPath,
                        const kui::IndexPath& newIndexPath, KSQueryHandler& handler) override;
  void queryDidUpdate(KSQueryHandler& handler) override;
  void queryFinished(KSQueryHandler& handler) override;
  void queryError(KSQueryHandler& handler) override;
  // The contact query has no sections: one arriving is a programming error.
  void querySectionUpdated(const std::optional<std::string>& sectionInfo, int32_t changeType,
                           int32_t oldIndex, int32_t newIndex, KSQueryHandler& handler) override;

 private:
  ContactDropdownWindowController();

  // The number of rows the list was last loaded with.
  int64_t rowsShown() const;
  // The contact the list shows at `row`; nothing outside the rows shown.
  std::optional<Contact> contactAtRow(int64_t row) const;
  // Redraws the neighbours of the old and the new highlight.
  void reselect();
  void reloadAtRow(int64_t row);

  std::shared_ptr<kui::Popover> window_;
  std::shared_ptr<KSQueryHandler> handler_;
  std::shared_ptr<ContactDropdownTableView> tableView_;
  std::shared_ptr<KSScrollView> dropdownView_;
  std::shared_ptr<KSView> containerView_;
  std::string searchString_;
  // What the list was last loaded with: the first kMaxRows contacts of a result.
  std::vector<Contact> rows_;
  int64_t prevSelectedIndex_ = -1;
  ContactDropdownWindowControllerDelegate* delegate_ = nullptr;
  std::weak_ptr<kui::View> attachedView_;
};

}  // namespace kestrun
