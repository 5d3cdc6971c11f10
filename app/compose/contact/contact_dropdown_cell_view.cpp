/*
 * Builds and paints one suggestion row. The constructor sets up two labels over the same frame,
 * and fillWithContact puts name and address into the first of them as one attributed line. The
 * flags it stores take effect later, when drawRect reads them, so each fill has to ask for a
 * redraw.
 */
#include "app/compose/contact/contact_dropdown_cell_view.h"

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/path.h"

namespace kestrun {

namespace {

// At the row width of 400 the frame starts at x 16 and is 368 wide; the sizable width keeps both
// insets when the cell is resized.
std::shared_ptr<KTLabel> makeLabel(const kui::Color& color) {
  auto label = std::make_shared<KTLabel>(ContactDropdownCellView::kLabelFrame);
  label->setAutoresizingMask(kui::kViewWidthSizable);
  label->setFont(PellavineFont::p());
  label->setTextColor(color);
  return label;
}

}  // namespace

ContactDropdownCellView::ContactDropdownCellView()
    : kui::View(kui::Rect({0, 0}, kSize)),
      nameLabel_(makeLabel(PellavineColor::kestrunDarkestGrayColor())),
      emailLabel_(makeLabel(PellavineColor::kestrunMediumGrayColor())) {
  setIdentifier(kIdentifier);
  // One line, cut with "…" where the row ends.
  nameLabel_->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
  nameLabel_->setMaximumNumberOfLines(1);
  emailLabel_->setAlignment(kui::TextAlignment::kRight);
  addSubview(nameLabel_);
  addSubview(emailLabel_);
}

// Every stored field and the line itself are overwritten, so a reused cell carries nothing over
// from its former row, even when there is no contact.
void ContactDropdownCellView::fillWithContact(const std::optional<Contact>& contact, bool isSelected,
                                              bool drawTopSeparator, bool drawBottomSeparator) {
  isSelected_ = isSelected;
  drawTopSeparator_ = drawTopSeparator;
  drawBottomSeparator_ = drawBottomSeparator;
  contact_ = contact;
  kui::AttributedText line;
  if (contact_) {
    line.append(contact_->fullDisplayName(), KestrunTextAttributes::contactDropdownNameAttrs());
    line.append(" ", KestrunTextAttributes::contactDropdownNameAttrs());
    line.append(contact_->emailAddress(), KestrunTextAttributes::contactDropdownEmailAttrs());
  }
  nameLabel_->setAttributedStringValue(std::move(line));
  setNeedsDisplay();
}

void ContactDropdownCellView::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  if (!isSelected_) {
    if (drawTopSeparator_) KestrunView::drawTopSeparatorWithMargin(*this, context, kMargin);
    if (drawBottomSeparator_) KestrunView::drawBottomSeparatorWithMargin(*this, context, kMargin);
    return;
  }
  // In a 400 by 32 cell this is a 383 by 31 rectangle starting at (8.5, 0.5).
  const kui::Path fill =
      kui::Path::roundedRect(bounds().insetBy(kMargin + 0.5, 0.5), kui::CornerRadii::all(kFillCornerRadius));
  context.setFillColor(PellavineColor::kestrunLightestGrayColor());
  context.fillPath(fill);
  context.setStrokeColor(PellavineColor::kestrunLightGrayColor());
  // Stroked after the fill, which would otherwise cover the inner half of the outline.
  context.strokePath(fill);
}

}  // namespace kestrun
