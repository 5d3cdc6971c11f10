/*
 * Shows an e-mail as a card in two stages. showEmail stores the e-mail and sets the date and
 * snippet, which do not depend on the width. updateLayoutAndReturnContentSize, run once the
 * preferred width is set, places the labels, builds the from line for that width and returns the
 * size the card needs, leaving it to the host to apply. A new width therefore calls for another
 * layout, but not for another showEmail.
 */
#include "app/conversation/cell/email_collapsed_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/bridge/date_text.h"
#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/path.h"
#include "ui/kit/transaction.h"
#include "ui/kit/utf16.h"

namespace kestrun {
namespace {

// From top to bottom: the from line runs from 18 to 34 and the snippet starts at 39. A snippet of
// the full 32 points ends at 71, which makes the card 87 high.
constexpr double kCollapsedTop = 18;
constexpr double kFromHeight = 16;
constexpr double kSnippetGap = 5;
constexpr double kBottomMargin = 16;

// The from line's paragraph style: one line, cut at its tail.
const kui::ParagraphStyle& truncatingStyle() {
  static const kui::ParagraphStyle style = [] {
    kui::ParagraphStyle truncating;
    truncating.lineBreakMode = kui::LineBreakMode::kTruncatingTail;
    return truncating;
  }();
  return style;
}

}  // namespace

EmailCollapsedView::EmailCollapsedView(std::weak_ptr<EmailThreadCellController> controller)
    : EmailCellView(std::move(controller)),
      fromLabel_(std::make_shared<EmailTextLabel>()),
      dateLabel_(std::make_shared<EmailTextLabel>()),
      textView_(std::make_shared<EmailTextLabel>()) {
  fromLabel_->setTextColor(PellavineColor::kestrunMediumGrayColor());
  fromLabel_->setFont(PellavineFont::emailCollapsedHeaderHighlightFont());
  dateLabel_->setTextColor(PellavineColor::kestrunMediumGrayColor());
  dateLabel_->setFont(PellavineFont::emailCollapsedHeaderDefaultFont());
  kui::ParagraphStyle rightAligned;
  rightAligned.alignment = kui::TextAlignment::kRight;
  dateLabel_->setDefaultParagraphStyle(rightAligned);
  textView_->setFont(PellavineFont::emailCollapsedHeaderDefaultFont());
  textView_->setTextColor(PellavineColor::kestrunMediumGrayColor());
  addSubview(fromLabel_);
  addSubview(dateLabel_);
  addSubview(textView_);
}

void EmailCollapsedView::showEmail(const Email& email, uint64_t numPeopleOnThread) {
  // Lasts to the end of the method, so the new texts replace those of the previous e-mail without
  // animating.
  kui::Transaction transaction;
  transaction.setDisableActions(true);
  email_ = email;
  numPeopleOnThread_ = numPeopleOnThread;
  dateLabel_->setString(KestrunUtilsDate::emailDateString(email.createdAt()));
  textView_->setString(email.conversationIsHTML() ? email.preview() : createCollapsedString(email.emailConversation()));
}

// Cuts at the second line break: "a\nb\nc" has breaks at 1 and 3, so the first 3 bytes are kept
// and the result is "a\nb...". Text without a break comes back unchanged, while "a\nb" still gets
// the dots.
std::string EmailCollapsedView::createCollapsedString(const std::string& conversation) {
  const size_t firstBreak = conversation.find('\n');
  if (firstBreak == std::string::npos) return conversation;
  const size_t secondBreak = conversation.find('\n', firstBreak + 1);
  const size_t secondEnd = secondBreak == std::string::npos ? conversation.size() : secondBreak;
  return conversation.substr(0, secondEnd) + "...";
}

// Blanks the labels only. email_ stays set, so showEmail has to come before the next layout, which
// builds the from line from it.
void EmailCollapsedView::reset() {
  fromLabel_->setString("");
  dateLabel_->setString("");
  textView_->setString("");
}

kui::Size EmailCollapsedView::updateLayoutAndReturnContentSize() {
  // A card narrower than its margins gives its labels no width, never a negative one.
  const double width = std::max(0.0, preferredMaxLayoutWidth());
  auto less = [width](double margins) { return std::max(0.0, width - margins); };
  dateLabel_->setFrame({32, kCollapsedTop, less(42), kFromHeight});
  dateLabel_->sizeToFit();
  fromLabel_->setFrame({26, kCollapsedTop, less(93), kFromHeight});
  updateFromLabel();

  const double top = fromLabel_->frame().maxY() + kSnippetGap;
  // The limit must be set before sizeToFit, which grows the label from height 0 to that of its
  // text; the card's height is then read from the result.
  textView_->setMaxSize({less(48), kSnippetMaxHeight});
  textView_->setFrame({26, top, less(48), 0});
  textView_->sizeToFit();
  return {std::ceil(width), std::ceil(textView_->frame().maxY() + kBottomMargin)};
}

void EmailCollapsedView::updateFromLabel() {
  if (!email_) return;
  const kui::Font& highlight = PellavineFont::emailCollapsedHeaderHighlightFont();
  // Room for the date at the right: the label's width less 16.
  const std::string line =
      email_->emailFromLabelWithFont(highlight, std::max(0.0, preferredMaxLayoutWidth() - 48 - 16 - 45),
                                     static_cast<int32_t>(std::min<uint64_t>(numPeopleOnThread_,
                                                                             std::numeric_limits<int32_t>::max())));
  const size_t to = line.find(" to ");
  kui::AttributedText text =
      to == std::string::npos
          ? attributedString(line, highlight, fromLabel_->textColor())
          : attributedStringWithOtherFont(line, highlight, fromLabel_->textColor(),
                                          {kui::utf16OffsetFromUtf8(line, to).value_or(0), 4},
                                          PellavineFont::emailCollapsedHeaderDefaultFont());
  kui::TextAttributes truncating;
  truncating.paragraphStyle = truncatingStyle();
  // Added over the whole text once the fonts are set, so both font runs share the one-line,
  // cut-at-tail style.
  text.addAttributes({0, text.length()}, truncating);
  fromLabel_->setAttributedString(std::move(text));
}

void EmailCollapsedView::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  context.setFillColor(PellavineColor::kestrunLightestGrayColor());
  context.fillPath(kui::Path::roundedRect(bounds(), kui::CornerRadii::all(kCornerRadius)));
}

void EmailCollapsedView::mouseDown(const kui::Event& /*event*/) {
  // The row is held weakly; once it is gone, a click does nothing.
  if (std::shared_ptr<EmailThreadCellController> controller = this->controller()) controller->collapsedViewClicked();
}

}  // namespace kestrun
