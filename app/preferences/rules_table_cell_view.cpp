/*
 * Shows one auto-swipe rule as a table row and turns the rule off when its cross is pressed. The
 * constructor builds the subviews, their constraints and the button's action once;
 * fillWithAutoSwipe() may then run many times as the table reuses the row. It keeps a copy of the
 * rule, from which the delete action later takes the ID.
 */
#include "app/preferences/rules_table_cell_view.h"

#include <map>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/preferences/preferences_table_cells.h"

namespace kestrun {
namespace {

// The attributes are built on first use and shared by the rows, as are those for the counts.
const kui::TextAttributes& titleAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kLeft, PellavineColor::kestrunDarkestGrayColor());
  return attributes;
}

const kui::TextAttributes& countsAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kRight, PellavineColor::kestrunMediumGrayColor());
  return attributes;
}

std::shared_ptr<KTLabel> makeCentredLabel() {
  auto label = std::make_shared<KTLabel>();
  label->setVCentered(true);
  return label;
}

}  // namespace

std::string RulesTableCellView::imageNameForItemState(ItemState itemState) {
  switch (itemState) {
    case ItemState::Later:
      return "settings_autoswipe_defer";
    case ItemState::Archive:
      return "settings_autoswipe_archive";
    case ItemState::Trash:
      return "settings_autoswipe_delete";
    case ItemState::List:
      return "settings_autoswipe_lists";
    default:
      // An empty name stands for no icon; fillWithAutoSwipe() tests for it before looking up an
      // image.
      return "";
  }
}

std::string RulesTableCellView::countsText(int32_t count) {
  return std::to_string(count) + (count > 1 ? " swipes" : " swipe");
}

// Only the frame's origin is used; its size gives way to the table's fixed row size.
RulesTableCellView::RulesTableCellView(const kui::Rect& frame)
    : KSView(kui::Rect(frame.origin, {KTPreferencesTableView::kWidth, KTPreferencesTableView::kRowHeight})),
      imageView_(std::make_shared<kui::ImageView>()),
      titleLabel_(makeCentredLabel()),
      countsLabel_(makeCentredLabel()),
      deleteButton_(std::make_shared<KTButton>()),
      separator_(std::make_shared<KTSeparatorView>()) {
  setIdentifier(kReuseIdentifier);
  setTranslatesAutoresizingMaskIntoConstraints(false);
  if (ImageRef image = PellavineImage::cachedImageNamed("settings_close")) deleteButton_->setImage(*image);
  deleteButton_->setTarget(this);
  deleteButton_->setAction("deleteButtonHandler");
  // The button sends its action by name to this row, so the name set on the button and the one
  // registered here must be the same.
  handleAction("deleteButtonHandler", [this](kui::Responder* sender) { deleteButtonHandler(sender); });
  // A long title gives way before the counts do, and shows that it was cut.
  titleLabel_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultLow,
                                                       kui::Axis::kHorizontal);
  titleLabel_->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);

  const std::map<std::string, kui::View*> views{{"imageView", imageView_.get()},
                                                {"titleLabel", titleLabel_.get()},
                                                {"countsLabel", countsLabel_.get()},
                                                {"deleteButton", deleteButton_.get()},
                                                {"separator", separator_.get()}};
  // The map's order by name decides the order of the subviews, which does not matter because the
  // constraints keep them apart.
  for (const auto& [name, view] : views) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(view->shared_from_this());
  }
  // In a row of 448 points the insets, the icon and the button take 120, leaving 328 for the two
  // texts and any slack between them. Down the row, 12 + 12 + 1 of 48 points leave 23 for the
  // height of each item. The widths alone are set to 20.
  for (const char* format :
       {"H:|-(inset)-[imageView(==size)]-(inset)-[titleLabel]-(>=inset)-[countsLabel]-(inset)-"
        "[deleteButton(==size)]-(inset)-|",
        "H:|[separator]|", "V:|-(12)-[imageView]-(12)-[separator(==1)]|",
        "V:|-(12)-[titleLabel]-(12)-[separator(==1)]|", "V:|-(12)-[countsLabel]-(12)-[separator(==1)]|",
        "V:|-(12)-[deleteButton]-(12)-[separator(==1)]|"}) {
    addVisualConstraints(format, 0, {{"inset", kInset}, {"size", kControlSize}}, views);
  }
}

void RulesTableCellView::fillWithAutoSwipe(const AutoSwipe& autoSwipe) {
  autoSwipe_ = autoSwipe;
  const std::string imageName = imageNameForItemState(autoSwipe.itemState());
  // The null image matters in a reused row: without it the icon of the rule shown before would
  // remain.
  imageView_->setImage(imageName.empty() ? nullptr : PellavineImage::cachedImageNamed(imageName));
  // A rule without an identifier string gets an empty title, which also clears the former one.
  titleLabel_->setAttributedStringValue(
      kui::AttributedText(autoSwipe.identifierString().value_or(""), titleAttributes()));
  countsLabel_->setAttributedStringValue(
      kui::AttributedText(countsText(autoSwipe.count()), countsAttributes()));
}

void RulesTableCellView::deleteButtonHandler(kui::Responder*) {
  // The ID comes from the row's own copy, so the call needs no row number, which may have shifted
  // since the row was filled. The row is not removed here: the table changes when the live query
  // reports it.
  if (autoSwipe_) LibKestrun::disableAutoSwipeWithID(autoSwipe_->autoSwipeID(), nullptr);
}

}  // namespace kestrun
