#include "app/conversation/email_expanded_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "app/conversation/body_size_bound.h"
#include "app/conversation/cell/email_body_text_view.h"
#include "app/conversation/compose_window_opener.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/email_web_view_cache.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/transaction.h"

namespace kestrun {
namespace {

// The one action of the three buttons, which the sender tells apart.
constexpr char kButtonsAction[] = "replyButtonPressed:";
constexpr double kBodyLeft = 26;
constexpr double kBodyGap = 16;         // from the header's bottom to the body
constexpr double kWebViewPadding = 25;  // below the page's own height
constexpr double kButtonsBelowBody = 24;
constexpr double kButtonsUp = 30;  // the buttons' top, above the view's bottom
constexpr double kCornerRadius = 4;
// The plain body's text wraps within W - 48 and may grow to this height.
constexpr double kTextMaxHeight = 100000;
// The width the plain body's indentations are measured against.
constexpr double kTextReferenceWidth = 450;

}  // namespace

EmailExpandedView::EmailExpandedView(std::weak_ptr<EmailThreadCellController> controller)
    : EmailCellView(controller), headerView_(std::make_shared<EmailHeaderView>(controller)) {
  handleAction(kButtonsAction, [this](kui::Responder* sender) { replyButtonPressed(sender); });
  addSubview(headerView_);
  replyAllButton_ = makeButton("reply_all");
  replyButton_ = makeButton("reply");
  forwardButton_ = makeButton("forward");
}

std::shared_ptr<KTButton> EmailExpandedView::makeButton(const char* imageName) {
  auto button = std::make_shared<KTButton>();
  if (ImageRef image = PellavineImage::cachedImageNamed(imageName)) button->setImage(*image);
  button->setTitle("");
  button->setTarget(this);
  button->setAction(kButtonsAction);
  button->setFrameSize(button->intrinsicContentSize());
  button->setAlpha(0);
  addSubview(button);
  return button;
}

void EmailExpandedView::showEmail(const Email& email, ThreadRowState state, uint64_t numPeopleOnThread) {
  const bool isHTML = email.conversationIsHTML();
  if (!isHTML) releaseBody();
  state_ = state;
  email_ = email;
  if (isHTML) {
    if (bodyTextView_ && bodyTextView_->superview() == this) bodyTextView_->removeFromSuperview();
    bodyTextView_.reset();
    createAndReplaceBodyWebView();
    bodyWebView_->displayEmailConversation(email.emailConversation(), email.accountID(), email.emailID(),
                                           kMaxInlineBodyBytes);
  } else {
    createAndReplaceBodyTextView();
    bodyTextView_->parseLinkStylesAndDecorateText(email, kTextReferenceWidth, false);
  }
  // At once, not faded: the buttons of the e-mail shown before must not linger over this one.
  setReplyButtonsAlpha(0);
  headerView_->showEmail(email, state, numPeopleOnThread);
}

bool EmailExpandedView::holdsBodyWebView() const { return bodyWebView_ && bodyWebView_->superview() == this; }

void EmailExpandedView::releaseBody() {
  if (holdsBodyWebView()) {
    // A page stopped before it finished stays in the cache and loads again, in its web process,
    // when its e-mail shows again.
    bodyWebView_->stopLoading();
    bodyWebView_->setBodyDelegate({});
    bodyWebView_->removeFromSuperview();
  }
  bodyWebView_.reset();
}

void EmailExpandedView::createAndReplaceBodyWebView() {
  const std::optional<std::string> emailID =
      email_ ? std::optional<std::string>(email_->emailID()) : std::nullopt;
  std::shared_ptr<EmailBodyWebView> webView = EmailWebViewCache::cachedWebViewForEmail(emailID);
  if (!webView) {
    // One web process for the conversation's pages rather than one each.
    webView = std::make_shared<EmailBodyWebView>(EmailWebViewCache::relatedWebView());
    EmailWebViewCache::saveWebView(webView, emailID);
  }
  if (webView != bodyWebView_) releaseBody();
  bodyWebView_ = std::move(webView);
  bodyWebView_->setBodyDelegate(std::static_pointer_cast<EmailExpandedView>(shared_from_this()));
  bodyWebView_->setAutoresizingMask(kui::kViewWidthSizable | kui::kViewHeightSizable);
  bodyWebView_->setNeedsDisplay();
  if (bodyWebView_->superview() != this) addSubview(bodyWebView_);
}

void EmailExpandedView::createAndReplaceBodyTextView() {
  if (bodyTextView_) bodyTextView_->removeFromSuperview();
  bodyTextView_ = std::make_shared<EmailBodyTextView>();
  bodyTextView_->setSelectable(true);
  bodyTextView_->setEditable(false);
  bodyTextView_->setDeferMouseDown(false);
  bodyTextView_->setBodyDelegate(std::static_pointer_cast<EmailExpandedView>(shared_from_this()));
  bodyTextView_->setFont(PellavineFont::p());
  bodyTextView_->setTextColor(PellavineColor::kestrunDarkestGrayColor());
  bodyTextView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(bodyTextView_);
}

void EmailExpandedView::jumpToState(ThreadRowState state) { headerView_->jumpToState(state); }

void EmailExpandedView::markAsRead() { headerView_->markAsRead(); }

void EmailExpandedView::setReplyButtonsAlpha(double alpha) {
  kui::Transaction atOnce;
  atOnce.setDisableActions(true);
  for (KTButton* button : replyButtons()) {
    button->layer().removeAnimation("opacity");
    button->setAlpha(alpha);
  }
}

void EmailExpandedView::fadeReplyButtons(double alpha) {
  kui::runAnimationGroup(
      [this, alpha](kui::Transaction&) {
        for (KTButton* button : replyButtons()) button->setAlpha(alpha);
      },
      nullptr);
}

void EmailExpandedView::showReplyButtons() { fadeReplyButtons(1); }

void EmailExpandedView::hideReplyButtons() { fadeReplyButtons(0); }

void EmailExpandedView::mouseEntered(const kui::Event& /*event*/) { showReplyButtons(); }

void EmailExpandedView::mouseExited(const kui::Event& /*event*/) { hideReplyButtons(); }

void EmailExpandedView::replyButtonPressed(kui::Responder* sender) {
  std::shared_ptr<EmailThreadCellController> controller = this->controller();
  if (!controller) return;
  if (sender == replyButton_.get()) {
    controller->replyButtonPressed();
  } else if (sender == replyAllButton_.get()) {
    controller->replyAllButtonPressed();
  } else if (sender == forwardButton_.get()) {
    controller->forwardButtonPressed();
  }
}

void EmailExpandedView::handleEmailURLClicked(const std::string& url) { ComposeWindowOpener::openMailLink(url); }

void EmailExpandedView::handleHeightChange() {
  if (std::shared_ptr<EmailThreadCellController> controller = this->controller()) {
    controller->webviewHeightChanged();
  }
}

kui::Size EmailExpandedView::updateLayoutAndReturnContentSize() {
  const double width = preferredMaxLayoutWidth();
  headerView_->setPreferredMaxLayoutWidth(width);
  headerView_->setFrame(kui::Rect({0, 0}, headerView_->updateLayoutAndReturnContentSize()));
  const double y = headerView_->frame().maxY() + kBodyGap;

  double bodyBottom = y;
  if (bodyWebView_) {
    const kui::Rect frame{kBodyLeft, y, width - 48, bodyWebView_->bodyHeight() + kWebViewPadding};
    // A page the cache has moved into another row is that row's to place. Its height still counts
    // here: this row shows the same e-mail and must not record another height for it.
    if (holdsBodyWebView()) bodyWebView_->setFrame(frame);
    bodyBottom = frame.maxY();
  } else if (bodyTextView_) {
    // Wrapped at the frame's width, as high as the text up to the limit.
    bodyTextView_->setFrame({kBodyLeft, y, width - 48, 0});
    const double height = bodyTextView_->intrinsicContentSize().height;
    bodyTextView_->setFrameSize({width - 48, height > 0 ? std::min(height, kTextMaxHeight) : 0});
    bodyBottom = bodyTextView_->frame().maxY();
  }

  const double bottom = bodyBottom + kButtonsBelowBody;
  forwardButton_->setFrameOrigin({width - 34, bottom - kButtonsUp});
  replyAllButton_->setFrameOrigin({width - 67, bottom - kButtonsUp});
  replyButton_->setFrameOrigin({width - 100, bottom - kButtonsUp});
  return {std::ceil(width), std::ceil(bottom)};
}

void EmailExpandedView::drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) {
  const kui::Color& border = PellavineColor::kestrunBorderColor();
  context.setStrokeColor(border);
  context.setLineWidth(1);
  context.strokePath(KestrunView::roundedRectWithRadiusWithInset(*this, kCornerRadius, true));
  context.setFillColor(border);
  context.fillRect({16, headerView_->frame().maxY(), bounds().width() - 32, 1});
}

}  // namespace kestrun
