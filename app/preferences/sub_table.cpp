/*
 * Lays out the rows of a preferences table and the section that holds it. A cell starts with its
 * caption alone; one of the two fill methods then adds the other views and installs the
 * constraints that place them. The fills add and never remove, so a second fill of the same cell
 * would stack views and constraints on the first. The maps passed with each format hold raw
 * pointers under the names the format uses, while the cell's shared members keep those views
 * alive.
 */
#include "app/preferences/sub_table.h"

#include <map>

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/preferences/preferences_table_cells.h"
#include "ui/kit/visual_format.h"

namespace kestrun {
namespace {

using Views = std::map<std::string, kui::View*>;

}  // namespace

SubTableView::SubTableView() {
  setRowHeight(kRowHeight);
  setIntercellSpacing({0, 0});
  setTranslatesAutoresizingMaskIntoConstraints(false);
}

SubTableCellView::SubTableCellView(const kui::Rect& frame)
    : KSView(frame), label_(std::make_shared<KTLabel>()) {
  label_->setFont(PellavineFont::h3());
  addSubview(label_);
}

// On a new cell this fill leaves textField_ and separator_ null, and button_ too when no button is
// given, so callers of those accessors must expect null.
void SubTableCellView::fillWithHeaderTitle(const std::string& title,
                                           const std::shared_ptr<kui::View>& button) {
  label_->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  label_->setStringValue(title);
  label_->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (button) {
    button_ = button;
    addSubview(button_);
    button_->setTranslatesAutoresizingMaskIntoConstraints(false);
    const Views views{{"_label", label_.get()}, {"_button", button_.get()}};
    addVisualConstraints("V:|-(3)-[_label]", 0, {}, views);
    addVisualConstraints("V:|[_button]|", 0, {}, views);
    addVisualConstraints("H:|-(16)-[_label][_button]-(16)-|", 0, {}, views);
  } else {
    const Views views{{"label", label_.get()}};
    addVisualConstraints("H:|-(16)-[label]-(16)-|", 0, {}, views);
    addVisualConstraints("V:|-(3)-[label]", 0, {}, views);
  }
}

void SubTableCellView::fillWithLabel(const std::optional<std::string>& label,
                                     const std::shared_ptr<kui::View>& textField,
                                     const std::shared_ptr<kui::View>& button, bool drawSeparator) {
  // Checked before anything is touched. An empty caption string still counts as a caption; a
  // missing one stops the fill.
  if (!label || !textField) return;
  label_->setTextColor(PellavineColor::kestrunMediumGrayColor());
  label_->setStringValue(*label);
  textField_ = textField;
  addSubview(textField_);
  separator_ = std::make_shared<KTSeparatorView>();
  addSubview(separator_);
  drawSeparator_ = drawSeparator;
  // Hidden rather than left out, because the formats below name the separator either way.
  separator_->setHidden(!drawSeparator);
  label_->setTranslatesAutoresizingMaskIntoConstraints(false);
  textField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  Views views{{"_label", label_.get()}, {"textField", textField_.get()}, {"separator", separator_.get()}};
  addVisualConstraints("H:|-(16)-[_label]|", 0, {}, views);
  if (button) {
    button_ = button;
    addSubview(button_);
    button_->setTranslatesAutoresizingMaskIntoConstraints(false);
    views["button"] = button_.get();
    // The button gets no vertical format of its own: the top alignment with the value view is what
    // places it.
    addVisualConstraints("H:|-(112)-[textField][button]-(16)-|", kui::kAlignAllTop, {}, views);
    // The button keeps its size; the value gives way.
    textField_->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultLow,
                                                        kui::Axis::kHorizontal);
  } else {
    addVisualConstraints("H:|-(112)-[textField]-(16)-|", 0, {}, views);
  }
  addVisualConstraints("H:|-(112)-[separator]-(16)-|", 0, {}, views);
  addVisualConstraints("V:|-(3)-[_label]", 0, {}, views);
  // In a row 32 points high the value view gets 32 - 3 - 1 = 28 points.
  addVisualConstraints("V:|-(3)-[textField][separator(==1)]|", 0, {}, views);
}

// The scroll view takes whatever height is left: in a host 112 points high that is 112 - 8 - 7 - 1
// = 96, or three rows of 32.
void installSubTable(kui::View& host, const std::shared_ptr<SubTableView>& table,
                     const std::shared_ptr<KSScrollView>& scroll, const std::shared_ptr<KTSeparatorView>& separator) {
  table->setColumnWidth(KTPreferencesTableView::kWidth);
  scroll->setDocumentView(table);
  scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
  host.addSubview(scroll);
  host.addSubview(separator);
  // The table fills its clip view by itself (KSTableView sizes to its clip).
  const std::map<std::string, kui::View*> views{{"tableScrollView", scroll.get()}, {"separator", separator.get()}};
  host.addVisualConstraints("V:|-(8)-[tableScrollView]-(7)-[separator(==1)]|", 0, {}, views);
  host.addVisualConstraints("H:|[tableScrollView]|", 0, {}, views);
  host.addVisualConstraints("H:|[separator]|", 0, {}, views);
}

}  // namespace kestrun
