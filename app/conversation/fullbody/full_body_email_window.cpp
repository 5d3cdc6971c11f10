#include "app/conversation/fullbody/full_body_email_window.h"

#include <algorithm>
#include <utility>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/labels.h"
#include "app/controls/menu_actions.h"
#include "app/controls/palette.h"
#include "app/controls/simple_views.h"
#include "app/controls/typography.h"
#include "app/controls/view_geometry.h"
#include "app/conversation/cell/collapsible_email_header_view.h"
#include "app/conversation/body_load_rules.h"
#include "app/conversation/cell/email_body_text_view.h"
#include "app/conversation/compose_window_opener.h"
#include "app/conversation/email_body_web_view.h"
#include "app/conversation/kt_html_printer.h"
#include "ui/kit/log.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/utf16.h"

namespace kestrun {
namespace {

// The scroll view of a plain body: its text view takes the clip's width and the height of its
// text at that width, so it scrolls only vertically.
class TextBodyScrollView : public kui::ScrollView {
 public:
  void setFrame(const kui::Rect& frame) override {
    kui::ScrollView::setFrame(frame);
    const std::shared_ptr<kui::View>& text = documentView();
    if (!text) return;
    // The width first: the text's height is measured at the view's width.
    text->setFrameSize({contentSize().width, text->frame().height()});
    text->setFrameSize({contentSize().width, std::max(0.0, text->intrinsicContentSize().height)});
  }
};

}  // namespace

std::shared_ptr<FullBodyEmailWindow> FullBodyEmailWindow::create(const Email& email, const kui::Screen& screen) {
  auto window = std::make_shared<FullBodyEmailWindow>(
      kui::Rect(screen.frame.origin, {kWidth, kHeight}));
  // The body views hold the window as their delegate, which needs the window's shared owner.
  window->insertAndPopulateSubviewsWithEmail(email);
  return window;
}

FullBodyEmailWindow::FullBodyEmailWindow(const kui::Rect& contentRect) : KTWindow(contentRect, kStyleMask) {
  setBackgroundColor(kui::Color::white());
  setCollectionBehavior(kCollectionBehavior);
  handleAction("zoom", [this](kui::Responder*) { zoom(); });
  handleAction(actions::kPrintEmail, [this](kui::Responder*) { printEmail(); });
}

FullBodyEmailWindow::~FullBodyEmailWindow() {
  // As the body view asks of its host: its load stops before the view is let go.
  if (htmlBody_) htmlBody_->webView().stopLoading();
}

void FullBodyEmailWindow::insertAndPopulateSubviewsWithEmail(const Email& email) {
  emailID_ = email.emailID();
  emailTitle_ = std::make_shared<KTLabel>();
  emailTitle_->setFont(PellavineFont::h1());
  emailTitle_->setStringValue(email.emailSubject());
  headers_ = std::make_shared<CollapsibleEmailHeaderView>(email);
  topSeparator_ = std::make_shared<KTSeparatorView>();

  displayBody(email);
  KestrunView::addSubviews(*contentView(), {emailTitle_, headers_, topSeparator_});
  installConstraints();

  if (!email.hasFullBody()) downloadFullBody(email);
}

void FullBodyEmailWindow::displayBody(const Email& email) {
  const bool full = email.hasFullBody();
  const bool isHTML = full ? email.fullBodyIsHTML() : email.conversationIsHTML();
  std::shared_ptr<kui::View> next;
  if (isHTML) {
    auto web = std::make_shared<EmailBodyWebView>();
    web->setBodyDelegate(weakDelegate());
    web->displayEmailConversation(full ? email.fullBody() : email.emailConversation(), email.accountID(),
                                  email.emailID());
    if (htmlBody_) htmlBody_->webView().stopLoading();
    htmlBody_ = web;
    textBody_.reset();
    scrolledTextBody_.reset();
    next = web;
  } else {
    auto text = std::make_shared<EmailBodyTextView>();
    text->setSelectable(true);
    text->setEditable(false);
    text->setDeferMouseDown(false);
    text->setBodyDelegate(weakDelegate());
    text->setFont(PellavineFont::p());
    text->setTextColor(PellavineColor::kestrunDarkestGrayColor());
    text->parseLinkStylesAndDecorateText(email, kTextBodyWidth, full);
    text->setAutoresizingMask(kui::kViewWidthSizable);
    auto scroll = std::make_shared<TextBodyScrollView>();
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(false);
    scroll->setDocumentView(text);
    textBody_ = text;
    scrolledTextBody_ = scroll;
    // The page of the HTML body shown before goes with it.
    if (htmlBody_) htmlBody_->webView().stopLoading();
    htmlBody_.reset();
    next = scroll;
  }
  next->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (body_) {
    KestrunView::replaceSubviewKeepingConstraints(*contentView(), body_.get(), next);
  } else {
    contentView()->addSubview(next);
  }
  body_ = std::move(next);
}

void FullBodyEmailWindow::installConstraints() {
  kui::View& content = *contentView();
  const KestrunView::Metrics metrics = {{"maxWidth", kMaxTitleWidth}, {"minWidth", kWidth}, {"minHeight", kHeight}};
  const KestrunView::Views views = {{"_emailTitle", emailTitle_.get()},
                                    {"_headers", headers_.get()},
                                    {"_topSeparator", topSeparator_.get()},
                                    {"_body", body_.get()},
                                    {"contentView", &content}};
  for (kui::View* view : {static_cast<kui::View*>(emailTitle_.get()), static_cast<kui::View*>(headers_.get()),
                          static_cast<kui::View*>(topSeparator_.get())}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  for (const char* format : {"V:|-10-[_emailTitle]-17-[_headers]-17-[_topSeparator(==1)]-25-[_body]-10-|",
                             "|-34-[_emailTitle(<=maxWidth)]-34-|", "|-32-[_headers]-34-|",
                             "|-34-[_topSeparator]-34-|", "|-32-[_body]-34-|", "[contentView(>=minWidth)]",
                             "V:[contentView(>=minHeight@750)]"}) {
    KestrunView::addVisualConstraintMetricsViews(content, format, metrics, views);
  }
  // The window system keeps a window at least as large as its content's required constraints and
  // the height above its resizing priority; the kit holds the frame within minSize instead, which
  // the title bar adds to. No maximum: the subject keeps its bound by the layout, its trailing gap
  // growing, so the window may be as wide as the screen, in full screen too.
  const kui::Size frameSize = frame().size;
  const kui::Size contentSize = content.frame().size;
  const kui::Size chrome{frameSize.width - contentSize.width, frameSize.height - contentSize.height};
  setMinSize({kWidth + chrome.width, kHeight + chrome.height});
}

void FullBodyEmailWindow::downloadFullBody(const Email& email) {
  std::weak_ptr<kui::Window> weak = weak_from_this();
  const std::string emailID = email.emailID();
  const int length = static_cast<int>(kui::utf16Length(email.emailConversation()));
  Api::downloadFullbodyForAccountID(
      email.accountID(), emailID, length,
      [weak, emailID](const std::string&) {
        auto window = std::static_pointer_cast<FullBodyEmailWindow>(weak.lock());
        if (!window) return;
        if (std::optional<Email> fresh = Api::emailWithID(emailID)) window->displayBody(*fresh);
      },
      [emailID](const std::string&) { kui::Log::warning("Cannot download full body email: " + emailID); });
}

std::weak_ptr<EmailBodyViewDelegate> FullBodyEmailWindow::weakDelegate() {
  return std::static_pointer_cast<FullBodyEmailWindow>(shared_from_this());
}

void FullBodyEmailWindow::zoom() { toggleFullScreen(); }

void FullBodyEmailWindow::printEmail() {
  KTHTMLPrinter::printHTML(Api::printEmail(emailID_), !isEmailInSpam(emailID_));
}

void FullBodyEmailWindow::handleEmailURLClicked(const std::string& url) { ComposeWindowOpener::openMailLink(url); }

}  // namespace kestrun
