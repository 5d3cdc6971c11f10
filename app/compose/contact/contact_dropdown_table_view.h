// The list of contact suggestions: one column of rows without a header, on a clear background,
// that the pointer drives. Moving over a row highlights it (selects it alone); pressing a row
// highlights it and commits it at once through the dropdown delegate, in whichever window state:
// the list lives in a child window that never takes the keyboard, so its first click must count.
// Its intrinsic height is its rows' (kRowHeight each).
//
// The tracking area that reports the pointer's moves follows the bounds as they are at each event:
// the table grows and shrinks with its rows without being told.
//
// Ownership: made with std::make_shared; the dropdown delegate is not owned and is cleared by its
// owner before it goes. Threads: main thread only.
#pragma once

#include "ui/kit/event.h"
#include "ui/kit/geometry.h"
#include "ui/kit/table_view.h"

namespace kestrun {

class ContactDropdownTableViewDelegate {
 public:
  // Take the highlighted row's contact.
  virtual void commitSelection() = 0;

 protected:
  ~ContactDropdownTableViewDelegate() = default;
};

class ContactDropdownTableView : public kui::TableView {
 public:
  static constexpr const char* kColumnIdentifier = "c1";
  // The list's width (the window's) and each row's height.
  static constexpr double kWidth = 400;
  static constexpr double kRowHeight = 32;

  ContactDropdownTableView();
  explicit ContactDropdownTableView(const kui::Rect& frame);

  ContactDropdownTableViewDelegate* dropdownDelegate() const { return dropdownDelegate_; }
  void setDropdownDelegate(ContactDropdownTableViewDelegate* delegate) { dropdownDelegate_ = delegate; }

  // Selects the row under the event's pointer, when there is one, alone.
  void selectRowForEvent(const kui::Event& event);

  void mouseDown(const kui::Event& event) override;
  void mouseMoved(const kui::Event& event) override;
  kui::Size intrinsicContentSize() const override;

 private:
  ContactDropdownTableViewDelegate* dropdownDelegate_ = nullptr;
};

}  // namespace kestrun
