/*
 * Holds one recipient and turns it into what each user of the token needs: dictionaries, an
 * EmailName, copied text, or a drawn outline with its title. Both constructors settle the title
 * once; measuring and drawing read that same string. A missing name is replaced by the address
 * when a value is asked for, so fullName_ itself stays empty.
 */
#include "app/compose/contact/contact_token_cell.h"

#include <utility>

#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/path.h"

namespace kestrun {

ContactTokenCell::ContactTokenCell(std::string emailAddress, std::optional<std::string> fullName)
    : emailAddress_(std::move(emailAddress)), fullName_(std::move(fullName)) {
  // Reads the members, since the parameters have already been moved from.
  title_ = fullName_.value_or(emailAddress_);
}

ContactTokenCell::ContactTokenCell(const Contact& contact)
    : emailAddress_(contact.emailAddress()),
      fullName_(contact.fullDisplayName()),
      shortName_(contact.shortDisplayName()),
      title_(contact.fullDisplayName()) {}

jsonette::Json ContactTokenCell::contactDict() const {
  std::string full = fullName_.value_or(emailAddress_);
  // Only a cell made from a Contact has shortName_; typed or pasted recipients take the fallback.
  std::string shortName = shortName_.value_or(shortNameFromFullName(full));
  return jsonette::Json::object{{Contact::fullDisplayNameKey(), full},
                                {Contact::shortenedDisplayNameKey(), shortName},
                                {Contact::emailAddressKey(), emailAddress_}};
}

jsonette::Json ContactTokenCell::sendingDict() const {
  return jsonette::Json::object{{Contact::contactEmailAddressAttribute(), emailAddress_},
                                {Contact::contactNameAttribute(), fullName_.value_or(emailAddress_)}};
}

EmailName ContactTokenCell::emailName() const {
  return EmailName::initWithName(fullName_.value_or(emailAddress_), emailAddress_);
}

// Copying a selection joins these strings, and namedAddress in the text view parses "Name
// <address>" back on paste, so the two must keep the same form.
std::string ContactTokenCell::description() const {
  bool hasName = fullName_.has_value();
  bool hasAddress = !emailAddress_.empty();
  if (hasName && hasAddress) return *fullName_ + " <" + emailAddress_ + ">";
  if (hasAddress) return emailAddress_;
  return fullName_.value_or("");
}

double ContactTokenCell::titleWidth() const {
  return unwrappedWidthForAttributes(title_, KestrunTextAttributes::contactTokenAttrs());
}

kui::Size ContactTokenCell::cellSize() const { return {titleWidth() + kTitleInset + kTitleInset + kGap, kHeight}; }

void ContactTokenCell::drawWithFrame(kui::DrawContext& context, const kui::Rect& frame, kui::View& /*controlView*/) {
  // For a title 50 wide, cellSize gives 71: the outline spans 0.5 to 65.5 and the title 8 to 58,
  // leaving the last 5 blank.
  kui::Rect outline = kui::Rect(frame.minX(), frame.minY(), frame.width() - kGap, frame.height()).insetBy(0.5, 0.5);
  context.setStrokeColor(isHighlighted() ? PellavineColor::kestrunBlueColor()
                                         : PellavineColor::kestrunMediumLightGrayColor());
  context.strokePath(kui::Path::roundedRect(outline, kui::CornerRadii::all(kCornerRadius)));
  kui::Rect titleRect(frame.minX() + kTitleInset, frame.minY(), titleWidth(), kHeight);
  context.drawText(kui::AttributedText(title_, KestrunTextAttributes::contactTokenAttrs()), titleRect);
}

bool ContactTokenCell::trackMouse(const kui::Event& /*event*/, const kui::Rect& /*cellFrame*/,
                                  kui::View& /*controlView*/, bool /*untilMouseUp*/) {
  // Passes the cell itself because selectToken finds the token by the cell's identity. With the
  // target gone, the click is still consumed.
  if (std::shared_ptr<ContactTokenCellTarget> target = target_.lock()) target->selectToken(*this);
  return true;
}

}  // namespace kestrun
