/*
 * Keeps two labels for the view's lifetime, refills their text for each conversation and positions
 * them in layout(), where the subject's measured height decides where the senders begin.
 */
#include "app/conversation/conversation_pane_view.h"

#include <algorithm>

#include "app/controls/palette.h"
#include "app/controls/typography.h"

namespace kestrun {
namespace {

constexpr double kInset = 16;
constexpr double kGap = 8;

}  // namespace

ConversationPaneView::ConversationPaneView()
    : subject_(kui::Label::labelWithString("")), senders_(kui::Label::labelWithString("")) {
  subject_->setFont(PellavineFont::h2());
  subject_->setTextColor(PellavineColor::threadViewHeaderSubjectColor());
  subject_->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
  subject_->setMaximumNumberOfLines(1);
  senders_->setFont(PellavineFont::p());
  senders_->setTextColor(PellavineColor::threadViewHeaderParticipantColor());
  senders_->setLineBreakMode(kui::LineBreakMode::kTruncatingTail);
  addSubview(subject_);
  addSubview(senders_);
}

void ConversationPaneView::showConversation(const std::string& subject,
                                            const std::vector<std::string>& senders) {
  subject_->setStringValue(subject);
  std::string lines;
  // The newline goes in only once there is text before it, so "A" and "B" give "A\nB", and an
  // empty list clears the label.
  for (const std::string& sender : senders) lines += (lines.empty() ? "" : "\n") + sender;
  senders_->setStringValue(lines);
  setNeedsLayout();
}

void ConversationPaneView::layout() {
  // Clamped because a view narrower than both insets (32) would give a negative width.
  const double width = std::max(0.0, bounds().width() - 2 * kInset);
  subject_->setFrame(kui::Rect(kInset, kInset, width, subject_->intrinsicContentSize().height));
  const double top = subject_->frame().maxY() + kGap;
  // With a subject 24 high, top is 48, and a view 200 high leaves 136 above the bottom inset.
  senders_->setFrame(kui::Rect(kInset, top, width, std::max(0.0, bounds().height() - top - kInset)));
}

}  // namespace kestrun
