/*
 * Turns contacts into a single text in which each name is a link, and sizes the title and that
 * text side by side. updateContacts or updateContact sets the text together with hasContact, which
 * the headers read to decide whether the field gets a row. updateLayoutAndReturnContentSize then
 * measures the text for the preferred width, so it has to run again after either changes. Clicks
 * on names come back from the label through clickedOnLink.
 */
#include "app/conversation/cell/email_contact_list_view.h"

#include <algorithm>
#include <utility>

#include "app/bridge/people_text.h"
#include "app/controls/palette.h"
#include "app/controls/string_helpers.h"
#include "app/controls/typography.h"
#include "app/conversation/compose_window_opener.h"

namespace kestrun {
namespace {

// For the separators and the unknown-sender text: no link is set, so they do not react to clicks.
kui::TextAttributes plainAttributes() {
  kui::TextAttributes attributes;
  attributes.font = PellavineFont::emailExpandedHeaderDefaultFont();
  attributes.foregroundColor = PellavineColor::kestrunDarkGrayColor();
  return attributes;
}

// The label draws each run in its own attributes (it has no separate look for links), so a name
// carries the link's font and colour itself.
kui::TextAttributes linkAttributes(const std::string& address) {
  kui::TextAttributes attributes;
  attributes.font = PellavineFont::emailExpandedHeaderDefaultFont();
  attributes.foregroundColor = PellavineColor::kestrunBlueColor();
  attributes.link = address;
  return attributes;
}

}  // namespace

EmailContactListView::EmailContactListView(const kui::Rect& frame)
    : kui::View(frame),
      titleLabel_(std::make_shared<EmailTextLabel>()),
      contactLabel_(std::make_shared<EmailTextLabel>()) {
  setTranslatesAutoresizingMaskIntoConstraints(false);
  titleLabel_->setTextColor(PellavineColor::kestrunMediumGrayColor());
  titleLabel_->setFont(PellavineFont::emailExpandedHeaderDefaultFont());
  titleLabel_->setDeferMouseDown(true);
  contactLabel_->setDeferMouseDown(false);
  contactLabel_->setSelectable(true);
  contactLabel_->setTextColor(PellavineColor::kestrunDarkGrayColor());
  contactLabel_->setFont(PellavineFont::emailExpandedHeaderDefaultFont());
  contactLabel_->setDelegate(this);
  addSubview(titleLabel_);
  addSubview(contactLabel_);
}

EmailContactListView::EmailContactListView(const std::string& title) : EmailContactListView(kui::Rect()) {
  titleLabel_->setString(title);
}

// The label is shared and can outlive this view, so its pointer back to the view is cleared here.
EmailContactListView::~EmailContactListView() { contactLabel_->setDelegate(nullptr); }

void EmailContactListView::updateContacts(const std::vector<Contact>& contacts) {
  contactLabel_->setAttributedString(buildAttributedStringFromContacts(contacts));
  hasContact_ = !contacts.empty();
}

void EmailContactListView::updateContact(const std::optional<Contact>& contact) {
  contactLabel_->setAttributedString(contact ? buildAttributedStringFromContacts({*contact})
                                             : buildAttributedStringFromContacts({}));
  // EmailHeaderView therefore gives a missing sender a row, whereas a field given an empty list by
  // updateContacts gets none.
  hasContact_ = true;
}

kui::AttributedText EmailContactListView::buildAttributedStringFromContacts(const std::vector<Contact>& contacts) {
  if (contacts.empty()) {
    return kui::AttributedText(KestrunUtilsString::localizedUnknownSenderString(), plainAttributes());
  }
  kui::AttributedText text;
  for (size_t i = 0; i < contacts.size(); ++i) {
    // The separator goes before every name but the first and carries no link, so "Ann, Bob" holds
    // two separate links.
    if (i > 0) text.append(", ", plainAttributes());
    text.append(contacts[i].fullDisplayName(), linkAttributes(contacts[i].emailAddress()));
  }
  return text;
}

kui::Size EmailContactListView::updateLayoutAndReturnContentSize() {
  const double width = std::max(0.0, preferredMaxLayoutWidth_);
  setFrameSize({width, frame().height()});

  titleLabel_->setFrame({0, 0, kTitleWidth, 0});
  titleLabel_->sizeToFit();
  // Height 0 is a placeholder: sizeToFit replaces it with the height of the names wrapped at this
  // width.
  contactLabel_->setFrame({kTitleWidth, 0, std::max(0.0, width - kTitleWidth), 0});
  contactLabel_->sizeToFit();

  // The right edge of the longest wrapped line decides the width. At a preferred width of 400 the
  // label starts 340 wide; if its longest line ends at 120, it shrinks to 130.
  double textRight = 0;
  for (const kui::TextLine& line : contactLabel_->lineFragments().lines) textRight = std::max(textRight, line.rect.maxX());
  const double usedWidth = textRight + kTrailingSpace;
  const kui::Rect names = contactLabel_->frame();
  // Only ever narrows, and to no less than the longest line plus the trailing space, so the height
  // measured above is kept.
  if (names.width() > usedWidth) contactLabel_->setFrameSize({usedWidth, names.height()});

  setFrameSize({width, contactLabel_->frame().height()});
  return frame().size;
}

bool EmailContactListView::clickedOnLink(kui::TextView& /*view*/, const std::string& link, size_t /*byteIndex*/) {
  // The address came from the e-mail's contact and may be any text, so it is checked before a
  // compose window is asked for. Without a current opener the click has no effect.
  if (stringIsValidEmailAddress(link)) {
    if (std::shared_ptr<ComposeWindowOpener> opener = ComposeWindowOpener::current()) {
      opener->createNewComposeWindowFromEmailAddress(link);
    }
  }
  // True even when nothing was opened: it reports the click as handled, so the text view does not
  // follow the link itself.
  return true;
}

}  // namespace kestrun
