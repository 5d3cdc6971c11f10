// One suggestion of the contact completion list: the contact's full name and, after a space, its
// address in a lighter grey, on one line that ends in "…" when it does not fit. The highlighted row
// lies on a light grey rounded fill inset from the row's sides; the others draw their separators
// (8 points in from both sides) as the controller asks, so that no line lies against the fill.
//
// The cell keeps only what the controller last filled it with: rows are reused under kIdentifier.
//
// Ownership: made with std::make_shared; owns its labels. Threads: main thread only.
#pragma once

#include <memory>
#include <optional>

#include "app/bridge/shared_values.h"
#include "app/compose/contact/contact_dropdown_table_view.h"
#include "app/controls/labels.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/geometry.h"
#include "ui/kit/view.h"

namespace kestrun {

class ContactDropdownCellView : public kui::View {
 public:
  static constexpr const char* kIdentifier = "DROPDOWN_CELL";
  // A row's size; the labels follow the cell's width.
  static constexpr kui::Size kSize = {ContactDropdownTableView::kWidth, ContactDropdownTableView::kRowHeight};
  // Of both labels from the cell's sides; their frame in a cell of kSize.
  static constexpr double kLabelInset = 16;
  static constexpr kui::Rect kLabelFrame = {kLabelInset, 8, kSize.width - 2 * kLabelInset, 20};
  // Of the separators, and of the fill on each side (plus half a point, so its outline lies on
  // whole pixels).
  static constexpr double kMargin = 8;
  static constexpr double kFillCornerRadius = 4;

  ContactDropdownCellView();

  // Stores the contact and the flags and redraws; nothing shows "".
  void fillWithContact(const std::optional<Contact>& contact, bool isSelected, bool drawTopSeparator,
                       bool drawBottomSeparator);

  const std::optional<Contact>& contact() const { return contact_; }
  bool isSelected() const { return isSelected_; }
  bool drawsTopSeparator() const { return drawTopSeparator_; }
  bool drawsBottomSeparator() const { return drawBottomSeparator_; }
  const std::shared_ptr<KTLabel>& nameLabel() const { return nameLabel_; }
  // Kept empty: the address shows in the name label's line.
  const std::shared_ptr<KTLabel>& emailLabel() const { return emailLabel_; }

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  std::shared_ptr<KTLabel> nameLabel_;
  std::shared_ptr<KTLabel> emailLabel_;
  std::optional<Contact> contact_;
  bool isSelected_ = false;
  bool drawTopSeparator_ = false;
  bool drawBottomSeparator_ = false;
};

}  // namespace kestrun
