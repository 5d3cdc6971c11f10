/*
 * Shows one e-mail in a reusable table row, as a collapsed card or an open message, and keeps the
 * row's measured height, the cached height and the table in step. displayEmail binds e-mail, state
 * and faces; later clicks change state_, and currentView() picks from it the face that
 * updateLayout measures. A changed height is stored in EmailHeightCache before the delegate hears
 * of it. The header timer and the end of the fade run later, so both hold the row weakly;
 * displayEmail stops the first and outdates the second.
 */
#include "app/conversation/email_thread_row_view.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/analytics/event_logger.h"
#include "app/controls/typography.h"
#include "app/conversation/cell/email_collapsed_view.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_expanded_view.h"
#include "app/conversation/email_web_view_cache.h"
#include "app/conversation/fullbody/full_body_email_window_controller.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/transaction.h"
#include "ui/kit/utf16.h"

namespace kestrun {
namespace {

using namespace std::chrono_literals;

constexpr double kCollapsedHeight = 86;
constexpr double kFaceInset = 16;  // the faces are this much narrower than the row
// A single click on the header waits this long for a second one.
constexpr auto kHeaderClickDelay = 200ms;
constexpr double kExpandFadeDuration = 0.25;

// The attributes plain bodies are measured with: font p, left-aligned, the desktop's standard
// text colour (black), which does not change the measure but completes the set.
const kui::TextAttributes& plainTextMeasuringAttributes() {
  static const kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::p(), kui::TextAlignment::kLeft, kui::Color::black());
  return attributes;
}

}  // namespace

std::shared_ptr<EmailThreadRowView> EmailThreadRowView::create() {
  auto row = std::make_shared<EmailThreadRowView>(Key());
  // The faces need a pointer to the finished row, which a constructor could not yet hand out;
  // hence the factory.
  row->collapsedView_ = std::make_shared<EmailCollapsedView>(row);
  row->expandedView_ = std::make_shared<EmailExpandedView>(row);
  row->addSubview(row->collapsedView_);
  row->addSubview(row->expandedView_);
  // Matches the initial state_, Collapsed, so the visible face is the one currentView() answers.
  row->expandedView_->setHidden(true);
  return row;
}

double EmailThreadRowView::heightForCellForEmail(const Email& email, bool drawExpanded, double width) {
  if (!drawExpanded) return kCollapsedHeight;
  if (email.conversationIsHTML()) {
    const std::shared_ptr<EmailBodyWebView> cached =
        EmailWebViewCache::cachedWebViewForEmail(email.emailID());
    // The height the row lays the page out with, the default while it has not reported one.
    return (cached ? cached->bodyHeight() : defaultHeightForHTMLEmail(email)) + 100;
  }
  // At width 600 the text wraps at 568; if it is 40 high there, the row is estimated at 155. An
  // empty text still gives 115.
  return heightForPlainTextConversation(email.emailConversation(), width - 32) + 75 + 40;
}

double EmailThreadRowView::defaultHeightForHTMLEmail(const Email& email) {
  // The length counts UTF-16 units, so an emoji outside the basic plane counts as two. Exactly 500
  // units give 50; 501 give 500.
  return kui::utf16Length(email.emailConversation()) > 500 ? 500 : 50;
}

double EmailThreadRowView::heightForPlainTextConversation(const std::string& text, double width) {
  if (text.empty()) return 0;
  return kui::TextMeasurer::current()
      ->boundingRect(kui::AttributedText(text, plainTextMeasuringAttributes()), width)
      .height();
}

void EmailThreadRowView::displayEmail(const Email& email, ThreadRowState state, uint64_t numPeopleOnThread) {
  // A click on the header of the e-mail shown before must not toggle this one.
  headerExpandTimer_.invalidate();
  ++displayCount_;
  email_ = email;
  state_ = state;
  numPeopleOnThread_ = numPeopleOnThread;
  collapsedView_->reset();
  {
    // Whole faces, not the remains of an expanding fade.
    kui::Transaction atOnce;
    atOnce.setDisableActions(true);
    const std::shared_ptr<EmailCellView> faces[] = {collapsedView_, expandedView_};
    for (const std::shared_ptr<EmailCellView>& face : faces) {
      // An interrupted expansion leaves the card at alpha 0, and its completion, which would
      // restore 1, no longer acts once the count has moved on.
      face->layer().removeAnimation("opacity");
      face->setAlpha(1);
    }
  }
  if (state == ThreadRowStateNone || state == ThreadRowStateCollapsed) {
    collapsedView_->showEmail(email, numPeopleOnThread);
    collapsedView_->setHidden(false);
    expandedView_->setHidden(true);
  } else {
    expandedView_->showEmail(email, state, numPeopleOnThread);
    expandedView_->setHidden(false);
    collapsedView_->setHidden(true);
  }
  // A row without width would lay its face out for -16; it waits for resizeSubviewsWithOldSize to
  // bring the first real width.
  if (bounds().width() > 0) updateLayout();
}

void EmailThreadRowView::markAsRead() { expandedView_->markAsRead(); }

EmailCellView& EmailThreadRowView::currentView() const {
  if (isOpen(state_)) return *expandedView_;
  return *collapsedView_;
}

double EmailThreadRowView::preferredMaxLayoutWidth() const { return bounds().width() - kFaceInset; }

void EmailThreadRowView::updateLayout() {
  EmailCellView& face = currentView();
  // The width must be set before the size is asked for, because the content wraps to it: a row 600
  // wide gives its face 584.
  face.setPreferredMaxLayoutWidth(preferredMaxLayoutWidth());
  const kui::Size size = face.updateLayoutAndReturnContentSize();
  face.setFrame(kui::Rect({0, 0}, size));
  if (!email_) return;
  const std::string emailID = email_->emailID();
  // Stopping at an equal height keeps repeated layouts from notifying the table again. With 600
  // cached and 430 measured, 430 is stored and reported.
  if (size.height == EmailHeightCache::heightForEmailID(emailID)) return;
  // Stored first, because the controller's heightOfRow answers the table from this cache.
  EmailHeightCache::setHeight(size.height, emailID);
  if (std::shared_ptr<EmailThreadRowViewDelegate> delegate = delegate_.lock()) {
    delegate->heightUpdateForRowWithEmailID(emailID);
  }
}

kui::Size EmailThreadRowView::updateLayoutAndReturnContentSize() {
  updateLayout();
  return frame().size;
}

void EmailThreadRowView::resizeSubviewsWithOldSize(kui::Size oldSize) {
  // A change of height alone is ignored: it usually follows from the row's own report, and the
  // face's wrapping depends only on the width.
  if (oldSize.width != bounds().width()) updateLayout();
}

void EmailThreadRowView::mouseEntered(const kui::Event& event) {
  // Only the open e-mail has anything to show under the mouse; the card would hand the event back
  // up to the row.
  if (&currentView() == expandedView_.get()) expandedView_->mouseEntered(event);
}

void EmailThreadRowView::mouseExited(const kui::Event& event) {
  if (&currentView() == expandedView_.get()) expandedView_->mouseExited(event);
}

void EmailThreadRowView::collapsedViewClicked() {
  if (!email_) return;
  // Must precede updateLayout, which would otherwise measure the collapsed card.
  state_ = ThreadRowStateExpanded;
  EmailHeightCache::setState(ThreadRowStateExpanded, email_->emailID());
  expandedView_->showEmail(*email_, ThreadRowStateExpanded, numPeopleOnThread_);
  updateLayout();
  {
    kui::Transaction atOnce;
    atOnce.setDisableActions(true);
    // Made transparent without animation before it is unhidden, so the fade starts from nothing
    // rather than from a flash of the full face.
    expandedView_->setAlpha(0);
    expandedView_->setHidden(false);
  }
  std::weak_ptr<kui::View> weak = weak_from_this();
  const uint64_t display = displayCount_;
  kui::runAnimationGroup(
      [this](kui::Transaction& transaction) {
        transaction.setAnimationDuration(kExpandFadeDuration);
        // The card stays unhidden while it fades; only the completion hides it.
        collapsedView_->setAlpha(0);
        expandedView_->setAlpha(1);
      },
      [weak, display] {
        std::shared_ptr<kui::View> view = weak.lock();
        if (!view) return;
        auto& row = static_cast<EmailThreadRowView&>(*view);
        // If the row was re-targeted during the fade, say from count 3 to 4, hiding the card here
        // could blank the e-mail now shown.
        if (row.displayCount_ != display) return;
        kui::Transaction atOnce;
        atOnce.setDisableActions(true);
        row.collapsedView_->setHidden(true);
        // Opaque again while hidden, ready for the next time the card is shown.
        row.collapsedView_->setAlpha(1);
      });
  // The controller sends mouseEntered only when the row under the mouse changes, which a click
  // does not do, so the newly opened face is told here.
  expandedView_->mouseEntered(kui::Event());
}

void EmailThreadRowView::headerClicked(const kui::Event& event) {
  if (event.clickCount == 1) {
    std::weak_ptr<kui::View> weak = weak_from_this();
    headerExpandTimer_ = kui::Timer::scheduled(kHeaderClickDelay, false, [weak] {
      if (std::shared_ptr<kui::View> view = weak.lock()) {
        static_cast<EmailThreadRowView&>(*view).expanderClicked();
      }
    });
  } else if (event.clickCount >= 2) {
    // The first click of the pair arrived with count 1 and started this timer.
    headerExpandTimer_.invalidate();
    popupClicked();
  }
}

void EmailThreadRowView::expanderClicked() {
  // Holds for the timer's call too: displayEmail stops a pending timer, so it cannot reach a row
  // re-targeted to a collapsed e-mail.
  if (!isOpen(state_)) {
    throw std::logic_error("the details of a collapsed e-mail row cannot be toggled (state " +
                           std::to_string(state_) + ")");
  }
  if (state_ == ThreadRowStateDetailed) {
    state_ = ThreadRowStateExpanded;
  } else {
    state_ = ThreadRowStateDetailed;
    PVEventLogger::viewedMessageDetails();
  }
  expandedView_->jumpToState(state_);
  // Without this, the row's next displayEmail for this e-mail would bring back the earlier header.
  if (email_) EmailHeightCache::setState(state_, email_->emailID());
}

void EmailThreadRowView::popupClicked() {
  if (email_) FullBodyEmailWindowController::instance()->openEmail(*email_);
}

void EmailThreadRowView::callDelegate(void (EmailThreadRowViewDelegate::*reply)(const Email&)) {
  // The locked pointer keeps the delegate alive through the call. Without a delegate or an e-mail
  // the button does nothing.
  std::shared_ptr<EmailThreadRowViewDelegate> delegate = delegate_.lock();
  if (delegate && email_) ((*delegate).*reply)(*email_);
}

void EmailThreadRowView::replyButtonPressed() { callDelegate(&EmailThreadRowViewDelegate::replyFromEmail); }

void EmailThreadRowView::replyAllButtonPressed() {
  callDelegate(&EmailThreadRowViewDelegate::replyAllFromEmail);
}

void EmailThreadRowView::forwardButtonPressed() {
  callDelegate(&EmailThreadRowViewDelegate::forwardFromEmail);
}

void EmailThreadRowView::webviewHeightChanged() {
  // A row without width would note a height that no row of the e-mail has; its width lays it out.
  if (bounds().width() <= 0) return;
  updateLayout();
  // Sent even when the height stayed the same, since the controller takes it as a sign that a
  // preload slot may be free.
  if (std::shared_ptr<EmailThreadRowViewDelegate> delegate = delegate_.lock(); delegate && email_) {
    delegate->bodyReportedForRowWithEmailID(email_->emailID());
  }
}

}  // namespace kestrun
