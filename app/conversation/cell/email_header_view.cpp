/*
 * Lays out an e-mail's header by hand in one of two states, a compact line or the full list of
 * fields. state_ is the state laid out and subviewState_ the one whose subviews are attached; the
 * date and expander belong to both. showEmail sets the state and the content together, while
 * jumpToState and animateToState change the state of an e-mail already shown. Each of these leaves
 * the frames to updateLayoutAndReturnContentSize, which needs the preferred width set beforehand.
 * Clicks go to the row's controller, if it still exists.
 */
#include "app/conversation/cell/email_header_view.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/controls/named_images.h"
#include "ui/kit/transaction.h"

namespace kestrun {
namespace {

constexpr double kLeftInset = 26;
constexpr double kHeaderTop = 17;
constexpr double kFieldGap = 10;
constexpr double kLineHeight = 16;
constexpr double kButtonSize = 16;
constexpr double kSubjectGap = 15;
constexpr double kBottomGap = 15;
constexpr double kCompactHeight = 48;

// Reports a state the header cannot show as a programming error; the message gives its numeric
// value.
[[noreturn]] void wrongState(const char* where, ThreadRowState state) {
  throw std::logic_error(std::string(where) + ": an e-mail header has no state " + std::to_string(state));
}

}  // namespace

EmailHeaderView::EmailHeaderView() {
  expanderButton()->setTarget(this);
  expanderButton()->setAction("expanderClicked:");
  // The action is found by its name, so this string must stay the same as the one given to
  // setAction.
  handleAction("expanderClicked:", [this](kui::Responder* sender) { expanderClicked(sender); });
  addSubview(expanderButton());
  addSubview(dateLabel());
}

EmailHeaderView::EmailHeaderView(std::weak_ptr<EmailThreadCellController> controller) : EmailHeaderView() {
  controller_ = std::move(controller);
}

void EmailHeaderView::showEmail(const Email& email, ThreadRowState state, uint64_t numPeopleOnThread) {
  // Set before populateWithEmail, which attaches the subviews for state_.
  state_ = state;
  populateWithEmail(email, numPeopleOnThread);
  updateDateForState(state);
}

void EmailHeaderView::populateWithEmail(const Email& email, uint64_t numPeopleOnThread) {
  AbstractEmailHeaderView::populateWithEmail(email, numPeopleOnThread);
  subjectLabel_->setString(email.emailSubject());
  attachSubviewsForState(state_, true);
  updateExpander();
}

void EmailHeaderView::attachSubviewsForState(ThreadRowState state, bool removeUnused) {
  // Makes repeated calls cheap: a header refilled in the same state keeps its subviews as they
  // are.
  if (state == subviewState_) return;
  subviewState_ = state;
  const std::shared_ptr<kui::View> details[] = {toField(), ccField(), bccField(), fromField(), subjectLabel_,
                                                unreadButton()};
  if (state == ThreadRowStateDetailed) {
    if (removeUnused) fromLabel()->removeFromSuperview();
    // A view that is already a child is not added again.
    for (const std::shared_ptr<kui::View>& view : details) {
      if (view->superview() != this) addSubview(view);
    }
  } else if (state == ThreadRowStateExpanded) {
    if (fromLabel()->superview() != this) addSubview(fromLabel());
    if (removeUnused) {
      for (const std::shared_ptr<kui::View>& view : details) view->removeFromSuperview();
    }
  }
}

void EmailHeaderView::updateDateForState(ThreadRowState state) { updateDateUseLong(state == ThreadRowStateDetailed); }

std::vector<std::shared_ptr<kui::View>> EmailHeaderView::visibleViewsForState(ThreadRowState state) const {
  switch (state) {
    case ThreadRowStateExpanded:
      return {dateLabel(), fromLabel(), expanderButton()};
    case ThreadRowStateDetailed:
      return {dateLabel(), expanderButton(), toField(), ccField(), bccField(), fromField(), subjectLabel_};
    default:
      wrongState("visibleViewsForState", state);
  }
}

void EmailHeaderView::jumpToState(ThreadRowState state) {
  // When the state is unchanged, nothing is attached or laid out again.
  if (state == state_) return;
  state_ = state;
  attachSubviewsForState(state, true);
  updateDateForState(state);
  updateExpander();
  // Comes last, because the new layout depends on state_, the attached subviews and the date's
  // text set above.
  KTRelayoutSuperviewChain(this);
}

void EmailHeaderView::animateToState(ThreadRowState state) {
  if (state == state_) return;
  // Both lists are made before anything fades, so a state other than Expanded or Detailed throws
  // while the header is still untouched.
  const std::vector<std::shared_ptr<kui::View>> fadingOut = visibleViewsForState(state_);
  std::vector<std::shared_ptr<kui::View>> fadingIn = visibleViewsForState(state);
  // The header may be destroyed before the fade ends; the completion then stops without touching
  // it.
  std::weak_ptr<kui::View> weak = weak_from_this();
  kui::runAnimationGroup(
      [&](kui::Transaction&) {
        for (const std::shared_ptr<kui::View>& hidden : fadingOut) hidden->setAlpha(0);
      },
      [weak, state, fadingOut, fadingIn = std::move(fadingIn)] {
        std::shared_ptr<kui::View> view = weak.lock();
        if (!view) return;
        // state_ changes only here, after the fade-out; until then the header still counts as
        // being in the old state.
        static_cast<EmailHeaderView&>(*view).jumpToState(state);
        {
          // The views the new state took off are opaque again for when a later state shows them.
          kui::Transaction atOnce;
          atOnce.setDisableActions(true);
          for (const std::shared_ptr<kui::View>& gone : fadingOut) {
            // Going from Expanded to Detailed restores the from label only: the date and expander
            // are in both lists and stay transparent until the fade-in below.
            if (std::find(fadingIn.begin(), fadingIn.end(), gone) == fadingIn.end()) gone->setAlpha(1);
          }
        }
        // An empty group: the fade-in starts from its completion, after the new state has been
        // attached.
        kui::runAnimationGroup(nullptr, [fadingIn] {
          kui::runAnimationGroup(
              [&](kui::Transaction&) {
                for (const std::shared_ptr<kui::View>& shown : fadingIn) shown->setAlpha(1);
              },
              nullptr);
        });
      });
}

void EmailHeaderView::updateExpander() {
  // If the image cannot be found, the button keeps the one it has.
  if (ImageRef popup = PellavineImage::cachedImageNamed("popup")) expanderButton()->setImage(*popup);
}

void EmailHeaderView::expanderClicked(kui::Responder* /*sender*/) {
  if (std::shared_ptr<EmailThreadCellController> controller = controller_.lock()) controller->popupClicked();
}

void EmailHeaderView::mouseDown(const kui::Event& event) {
  if (std::shared_ptr<EmailThreadCellController> controller = controller_.lock()) controller->headerClicked(event);
}

kui::Size EmailHeaderView::updateLayoutAndReturnContentSize() {
  if (state_ != ThreadRowStateExpanded && state_ != ThreadRowStateDetailed) {
    wrongState("updateLayoutAndReturnContentSize", state_);
  }
  const double width = std::ceil(preferredMaxLayoutWidth_);
  // The side margins are 26 each. At a width of 500, inner is 448 and the expander spans 473 to
  // 489.
  const double inner = width - 52;
  expanderButton()->setFrame(kui::Rect(width - 27, 18, kButtonSize, kButtonSize));

  if (state_ == ThreadRowStateExpanded) {
    fromLabel()->setFrame(kui::Rect(kLeftInset, kHeaderTop, inner - kButtonSize, kLineHeight));
    setDateAlignment(kui::TextAlignment::kRight);
    dateLabel()->setFrame(kui::Rect(0, kHeaderTop, width - kLeftInset, kLineHeight));
    return {width, kCompactHeight};
  }

  const std::shared_ptr<EmailContactListView> fields[] = {fromField(), toField(), ccField(), bccField()};
  for (const std::shared_ptr<EmailContactListView>& field : fields) field->setPreferredMaxLayoutWidth(inner);
  // Overrides the width set in the loop: the From field is the first row, beside the expander, and
  // gives up 16 points to it.
  fromField()->setPreferredMaxLayoutWidth(inner - kButtonSize);
  // y is the top of the next row. With From and To each 16 high and no subject, it goes 17, 43,
  // 69; the date sits at 69 and the header is 100 high.
  double y = kHeaderTop;
  for (const std::shared_ptr<EmailContactListView>& field : fields) {
    if (!field->hasContact()) {
      // A field without contacts stays attached but gets an empty frame and adds neither height
      // nor gap.
      field->setFrame(kui::Rect());
      continue;
    }
    field->setFrameOrigin({kLeftInset, y});
    // The field wraps its names at the width given above, so its height is known only after this
    // call.
    y += field->updateLayoutAndReturnContentSize().height + kFieldGap;
  }
  if (showSubjectLine_) {
    subjectLabel_->setFrame(kui::Rect(kLeftInset, y, inner, 0));
    subjectLabel_->sizeToFit();
    y += kSubjectGap;
  }
  setDateAlignment(kui::TextAlignment::kLeft);
  dateLabel()->setFrame(kui::Rect(kLeftInset, y, inner, kLineHeight));
  // Starts where the date's frame ends, so the date has to be placed first; at a width of 500 that
  // is 474.
  unreadButton()->setFrame(kui::Rect(dateLabel()->frame().maxX(), y, kButtonSize, kButtonSize));
  y += kLineHeight + kBottomGap;
  setFrameSize({width, y});
  return {width, y};
}

}  // namespace kestrun
