/*
 * Shows a conversation's banner, subject and participants stacked from top to bottom, and computes
 * the height such a row needs. The constructor makes the three views and fixes their layout once;
 * updateItem then only changes their content and the labels' visibility. The height is measured
 * from the item's strings without a row, so its fonts have to stay in step with those the labels
 * are given.
 */
#include "app/conversation/email_subject_row_view.h"

#include <optional>
#include <string>

#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"

namespace kestrun {

double EmailSubjectRowView::cellHeightForItem(const Item& item, double width) {
  double height = KTLabel::boundingRectFromString(item.threadSubject(), PellavineFont::h1(), width).height();
  height += kBottomMargin + kLabelGap;
  height += KTLabel::boundingRectFromString(item.allThreadParticipantsString(), PellavineFont::h3(), width)
                .height();
  height += kBottomMargin;
  // Without a banner string nothing is added here, though both margins above still count.
  if (std::optional<std::string> banner = ThreadBannerView::bannerStringForItem(item))
    height += KTLabel::boundingRectFromString(*banner, PellavineFont::p(), width).height();
  return height;
}

EmailSubjectRowView::EmailSubjectRowView(const kui::Rect& frame) : kui::View(frame) {
  // Must come first: the lines below dereference the views it makes.
  setupViews();
  banner_->installConstraints();
  KestrunView::addSubviews(*this, {banner_, subjectLabel_, participantsLabel_});
  // The keys have to match the bracketed names in the formats below.
  const KestrunView::Views views = {{"_banner", banner_.get()},
                                    {"_subjectLabel", subjectLabel_.get()},
                                    {"_participantsLabel", participantsLabel_.get()}};
  // The vertical chain is not tied to the bottom edge. With a banner of height h, the participants
  // label ends at 8 + h + 8 + 34 + 5 + 20 = h + 75 or lower.
  for (const char* format :
       {"H:|[_subjectLabel]-(16)-|", "H:|[_participantsLabel]-(16)-|", "H:|[_banner]-(16)-|",
        "V:|-(8)-[_banner]-(8)-[_subjectLabel(>=34)]-(5)-[_participantsLabel(>=20)]"}) {
    KestrunView::addVisualConstraintViews(*this, format, views);
  }
}

void EmailSubjectRowView::setupViews() {
  banner_ = std::make_shared<ThreadBannerView>();
  banner_->setTranslatesAutoresizingMaskIntoConstraints(false);
  subjectLabel_ = std::make_shared<KTLabel>();
  subjectLabel_->setFont(PellavineFont::h1());
  subjectLabel_->setSelectable(true);
  subjectLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  participantsLabel_ = std::make_shared<KTLabel>();
  participantsLabel_->setFont(PellavineFont::h3());
  participantsLabel_->setSelectable(true);
  participantsLabel_->setTextColor(PellavineColor::kestrunMediumGrayColor());
  participantsLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
}

void EmailSubjectRowView::updateItem(const Item& item) {
  // A conversation without a subject shows neither label; the banner keeps what it showed.
  if (!item.hasSubject()) {
    setEmailSubjectRowViewHidden(true);
    return;
  }
  subjectLabel_->setAttributedStringValue(
      attributedString(item.threadSubject(), PellavineFont::h1(), PellavineColor::kestrunDarkestGrayColor()));
  participantsLabel_->setAttributedStringValue(attributedString(
      item.allThreadParticipantsString(), PellavineFont::h3(), PellavineColor::kestrunMediumGrayColor()));
  banner_->fillSelfForItem(item);
  // Shown only after the new strings are in, so a row last used without a subject does not reveal
  // older text.
  setEmailSubjectRowViewHidden(false);
}

// Leaves the banner alone; hidden labels keep their strings.
void EmailSubjectRowView::setEmailSubjectRowViewHidden(bool hidden) {
  subjectLabel_->setHidden(hidden);
  participantsLabel_->setHidden(hidden);
}

}  // namespace kestrun
