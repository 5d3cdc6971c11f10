/*
 * Arranges a title, a picture stack and a toolbar around the middle of the pane and passes toolbar
 * clicks to the delegate. A click arrives as the action named by kToolbarAction, whose handler the
 * constructor registers on this view. The constructor gives the three children sizes only; their
 * positions come from resizeSubviewsWithOldSize().
 */
#include "app/inbox/multiselect/multiselect_summary_view.h"

#include <cstdio>
#include <string>

#include "app/controls/palette.h"
#include "app/controls/typography.h"

namespace kestrun {
namespace {

constexpr const char* kToolbarAction = "multiselectSummaryDidSelect";

void centre(kui::View& view, kui::Point at) {
  const kui::Size size = view.frame().size;
  view.setFrameOrigin({at.x - size.width / 2, at.y - size.height / 2});
}

}  // namespace

MultiselectSummaryView::MultiselectSummaryView(const kui::Rect& frame)
    : KSView(frame),
      titleLabel_(std::make_shared<KTLabel>(kui::Rect({0, 0}, kTitleSize))),
      toolbar_(KTActionBarView::create<MultiSelectToolbarView>(kui::Rect({0, 0}, kToolbarSize))),
      emailStackView_(std::make_shared<MultiSelectEmailStackView>(kui::Rect({0, 0}, kStackSize))) {
  setFlipped(true);
  // It stands in place of the conversation, which must not show through.
  setBackgroundColor(kui::Color::white());
  titleLabel_->setFont(PellavineFont::h1());
  titleLabel_->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  titleLabel_->setAlignment(kui::TextAlignment::kCenter);
  toolbar_->setTarget(this);
  toolbar_->setAction(kToolbarAction);
  handleAction(kToolbarAction, [this](kui::Responder*) {
    // Without a delegate the click is dropped.
    if (delegate_) delegate_->multiselectSummaryDidSelect(toolbar_.get());
  });
  addSubview(titleLabel_);
  addSubview(toolbar_);
  addSubview(emailStackView_);
}

void MultiselectSummaryView::setSelectionCount(size_t count, ItemContext contextType) {
  emailStackView_->setSelectionCount(static_cast<int64_t>(count));
  char title[64];
  // The longest 64-bit count has 20 digits; with 23 characters of text and the terminator that is
  // 44 bytes, within the 64.
  std::snprintf(title, sizeof title, kTitleFormat, static_cast<unsigned long>(count));
  titleLabel_->setStringValue(title);
  toolbar_->setContextType(contextType);
}

void MultiselectSummaryView::resizeSubviewsWithOldSize(kui::Size oldSize) {
  KSView::resizeSubviewsWithOldSize(oldSize);
  const kui::Rect b = bounds();
  const kui::Point c{b.midX(), b.midY()};
  // The view is flipped, so subtracting moves up: in a pane 800 high the middle is 400, the
  // title's centre 160 and its top edge 135.
  centre(*titleLabel_, {c.x, c.y - kTitleAboveCentre});
  centre(*emailStackView_, c);
  centre(*toolbar_, {c.x, c.y + kToolbarBelowCentre});
}

}  // namespace kestrun
