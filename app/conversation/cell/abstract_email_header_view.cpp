/*
 * Makes an e-mail header's subviews once and refills them on each populateWithEmail, which keeps a
 * copy of the e-mail and derives the two date strings and the read flag from it. The date label
 * takes its text from updateDateUseLong, so that has to follow a fill. A click on the read button
 * reaches toggleUnread through an action string; the flag is flipped first, and the commands,
 * image and log entry follow its new value. markAsRead brings the same flag into line with a
 * change made elsewhere.
 */
#include "app/conversation/cell/abstract_email_header_view.h"

#include <algorithm>
#include <utility>

#include "app/analytics/event_logger.h"
#include "app/analytics/event_vocabulary.h"
#include "app/bridge/date_text.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "app/conversation/email_height_cache.h"
#include "ui/kit/bundle.h"
#include "ui/kit/utf16.h"

namespace kestrun {
namespace {

// The width the from line is fitted to when a header is filled; a layout may fit it again.
constexpr uint64_t kFromLineWidth = 350;

std::shared_ptr<EmailTextLabel> makeLabel(const kui::Color& color, const kui::Font& font) {
  auto label = std::make_shared<EmailTextLabel>();
  label->setTextColor(color);
  label->setFont(font);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  return label;
}

// An image-only, borderless button that shows its alternate image while pressed.
std::shared_ptr<kui::Button> makeImageButton() {
  auto button = std::make_shared<kui::Button>();
  button->setBordered(false);
  button->setButtonType(kui::ButtonType::kMomentaryChange);
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  return button;
}

// When no image is found under the name, the button keeps what it had.
void setButtonImage(kui::Button& button, const std::string& name, bool alsoAlternate) {
  ImageRef image = PellavineImage::cachedImageNamed(name);
  if (!image) return;
  button.setImage(*image);
  if (alsoAlternate) button.setAlternateImage(*image);
}

// Evaluated when the header is filled, so a later change of send state shows only after another
// fill.
std::string shorterDateStringFor(const Email& email) {
  switch (email.sendState()) {
    // The send states with a text of their own.
    case EmailSendState::SendFailed:
      return kui::localized("Send Failed");
    case EmailSendState::WaitingToSend:
      return kui::localized("Waiting To Send...");
    case EmailSendState::Sending:
      return kui::localized("Sending...");
    default:
      return KestrunUtilsDate::emailDateString(email.createdAt());
  }
}

}  // namespace

AbstractEmailHeaderView::AbstractEmailHeaderView()
    : fromLabel_(makeLabel(PellavineColor::kestrunDarkestGrayColor(), PellavineFont::emailCollapsedHeaderHighlightFont())),
      dateLabel_(makeLabel(PellavineColor::kestrunMediumGrayColor(), PellavineFont::emailCollapsedHeaderDefaultFont())),
      expanderButton_(makeImageButton()),
      toField_(std::make_shared<EmailContactListView>("To:")),
      ccField_(std::make_shared<EmailContactListView>("Cc:")),
      bccField_(std::make_shared<EmailContactListView>("Bcc:")),
      fromField_(std::make_shared<EmailContactListView>("From:")),
      unreadButton_(makeImageButton()) {
  setDateAlignment(kui::TextAlignment::kRight);
  setButtonImage(*expanderButton_, "popup", true);
  // Sized after the image is set, so that the intrinsic size can take the image into account.
  expanderButton_->setFrameSize(expanderButton_->intrinsicContentSize());
  unreadButton_->setTarget(this);
  // The button finds its handler by this string, so it must match the one registered on the next
  // line.
  unreadButton_->setAction("toggleUnread:");
  handleAction("toggleUnread:", [this](kui::Responder* sender) { toggleUnread(sender); });
}

void AbstractEmailHeaderView::populateWithEmail(const Email& email, uint64_t numPeopleOnThread) {
  email_ = email;
  populateFromLabelWithEmail(email, numPeopleOnThread, kFromLineWidth);
  fromLabel_->sizeToFit();
  shorterDateString_ = shorterDateStringFor(email);
  longerDateString_ = KestrunUtilsDate::fullLengthDisplayString(email.createdAt());
  fromField_->updateContact(email.from());
  toField_->updateContacts(email.to());
  ccField_->updateContacts(email.cc());
  bccField_->updateContacts(email.bcc());
  // A refill replaces a flag flipped by a click with the state of the e-mail passed in.
  isRead_ = email.read();
  setUnreadButton();
}

void AbstractEmailHeaderView::populateFromLabelWithEmail(const Email& email, uint64_t numPeopleOnThread,
                                                         uint64_t maxWidth) {
  // Clamped before narrowing, because the limit is the largest int32_t: 3,000,000,000 people
  // become 2,147,483,647 instead of a negative number.
  const auto people = static_cast<int32_t>(std::min<uint64_t>(numPeopleOnThread, kAllPeopleOnThread));
  const std::string text = email.emailFromLabelWithFont(PellavineFont::emailCollapsedHeaderDefaultFont(),
                                                        static_cast<double>(maxWidth), people);
  const kui::Font& font = fromLabel_->font();
  const kui::Color& color = fromLabel_->textColor();
  const size_t to = text.find(" to ");
  if (to == std::string::npos) {
    fromLabel_->setAttributedString(attributedString(text, font, color));
    return;
  }
  // find() counts UTF-8 bytes while the range counts UTF-16 units. In "Zoë to Ann" the match is at
  // byte 4 but at unit 3, since "ë" takes two bytes and one unit, so the range is {3, 4}; the 4 is
  // the length of " to ".
  const kui::TextRange range{kui::utf16OffsetFromUtf8(text, to).value_or(0), 4};
  fromLabel_->setAttributedString(
      attributedStringWithOtherColor(text, font, color, range, PellavineColor::kestrunDarkestGrayColor()));
}

void AbstractEmailHeaderView::updateDateUseLong(bool useLong) {
  dateLabel_->setString(useLong ? longerDateString_ : shorterDateString_);
}

void AbstractEmailHeaderView::setDateAlignment(kui::TextAlignment alignment) {
  kui::ParagraphStyle style = dateLabel_->defaultParagraphStyle().value_or(kui::ParagraphStyle{});
  // An equal alignment is skipped only once the label has a default style; before that, value_or
  // supplies a fresh one that must still be installed even if its alignment already matches.
  if (dateLabel_->defaultParagraphStyle() && style.alignment == alignment) return;
  style.alignment = alignment;
  dateLabel_->setDefaultParagraphStyle(style);
  // The text already shown keeps its paragraph style: set it again in the new one.
  std::string text = dateLabel_->string();
  dateLabel_->setString(std::move(text));
}

void AbstractEmailHeaderView::setUnreadButton() {
  setButtonImage(*unreadButton_, isRead_ ? "read" : "unread", false);
  unreadButton_->setNeedsDisplay();
}

void AbstractEmailHeaderView::toggleUnread(kui::Responder* /*sender*/) {
  isRead_ = !isRead_;
  // Before the first fill there is no ID to act on: the flag, the image and the log still change,
  // but the core and the height cache are left alone.
  if (email_) {
    const std::string emailID = email_->emailID();
    if (isRead_) {
      LibKestrun::readEmailWithID(emailID, nullptr);
      EmailHeightCache::unmarkEmailIDAsUnread(emailID);
    } else {
      LibKestrun::unreadEmailWithID(emailID, nullptr);
      EmailHeightCache::markEmailIDAsUnread(emailID);
    }
  }
  setUnreadButton();
  PVEventLogger::toggledReadTo(isRead_, vocabulary::kSourceThreadView);
}

// Touches only the flag and the image, with no command, cache entry or log. The next click
// therefore marks the e-mail unread.
void AbstractEmailHeaderView::markAsRead() {
  isRead_ = true;
  setUnreadButton();
}

}  // namespace kestrun
