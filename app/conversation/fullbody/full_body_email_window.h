// The window of one e-mail: its subject, its collapsible header, a line, and its whole body,
// scrolling inside the window.
//
// The window's content is 560 by 720 points; it is titled, closable, miniaturizable and resizable,
// white, and an auxiliary window in full screen. Zoom toggles full screen. Laid out by constraints,
// top to bottom: 10 points, the subject (h1), 17, the header, 17, the one-point line, 25, the
// body, 10; sideways 34 points from both edges (the header and the body 32 from the left), the
// subject at most 800 wide. The content is at least 560 wide and, at priority 750, 720 high: the
// window is no smaller. A wider window keeps the subject at 800, its trailing gap growing, while
// the header, the line and the body follow the width.
//
// The body: the e-mail's full body when the store holds it, else its conversation text, as HTML in
// a body web view of the window's own (not the conversation's cache) or as plain text decorated
// for a width of 500 points in a selectable, non-editable text view, which follows the width of
// the scroll view it lies in and is as high as its text. Without a full body, the window asks the
// bridge for it at once; when it arrives the e-mail is read again and its body takes the place of
// the one shown, with the same constraints. A failed download is logged ("Cannot download full
// body email: <id>") and the shown body stays. A mail link in the body opens a compose window
// through the process's compose window opener. printEmail prints the e-mail's printable page,
// with nothing remote for an e-mail in spam; the application's print command reaches it while the
// window is key. When the body changes kind (plain text and HTML), the other kind's views go.
//
// Ownership: made by create(), held by the full-body window controller; the body views hold the
// window weakly as their delegate, and the download's blocks hold it weakly. Threads: main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/controls/kt_window.h"
#include "app/conversation/email_body_view_delegate.h"
#include "ui/kit/screen.h"

namespace kui {
class ScrollView;
}  // namespace kui

namespace kestrun {

class CollapsibleEmailHeaderView;
class EmailBodyTextView;
class EmailBodyWebView;
class KTLabel;
class KTSeparatorView;

class FullBodyEmailWindow : public KTWindow, public EmailBodyViewDelegate {
 public:
  static constexpr double kWidth = 560;
  static constexpr double kHeight = 720;
  static constexpr double kMaxTitleWidth = 800;
  // Titled, closable, miniaturizable, resizable.
  static constexpr uint64_t kStyleMask = 15;
  // An auxiliary window in full screen.
  static constexpr uint64_t kCollectionBehavior = 256;
  // The width a plain body's links and indentations are decorated for.
  static constexpr double kTextBodyWidth = 500;

  // The window of `email`, filled, on `screen`.
  static std::shared_ptr<FullBodyEmailWindow> create(const Email& email, const kui::Screen& screen);

  // Use create(); public only for std::make_shared.
  explicit FullBodyEmailWindow(const kui::Rect& contentRect);
  ~FullBodyEmailWindow() override;

  const std::string& emailID() const { return emailID_; }
  const std::shared_ptr<KTLabel>& emailTitle() const { return emailTitle_; }
  const std::shared_ptr<CollapsibleEmailHeaderView>& headers() const { return headers_; }
  const std::shared_ptr<KTSeparatorView>& topSeparator() const { return topSeparator_; }
  // The body shown: htmlBody or scrolledTextBody; the other kind is null.
  const std::shared_ptr<kui::View>& body() const { return body_; }
  const std::shared_ptr<EmailBodyWebView>& htmlBody() const { return htmlBody_; }
  const std::shared_ptr<EmailBodyTextView>& textBody() const { return textBody_; }
  const std::shared_ptr<kui::ScrollView>& scrolledTextBody() const { return scrolledTextBody_; }

  // Shows the e-mail's body: in place of the one shown, keeping its constraints, or as the first.
  void displayBody(const Email& email);

  // Toggles full screen (the "zoom" action).
  void zoom();
  // Prints the e-mail (the "printEmail" action).
  void printEmail();

  // EmailBodyViewDelegate.
  void handleEmailURLClicked(const std::string& url) override;

 private:
  void insertAndPopulateSubviewsWithEmail(const Email& email);
  void installConstraints();
  // Asks for the full body; it replaces the body shown when it arrives.
  void downloadFullBody(const Email& email);
  std::weak_ptr<EmailBodyViewDelegate> weakDelegate();

  std::string emailID_;
  std::shared_ptr<KTLabel> emailTitle_;
  std::shared_ptr<CollapsibleEmailHeaderView> headers_;
  std::shared_ptr<KTSeparatorView> topSeparator_;
  std::shared_ptr<kui::View> body_;
  std::shared_ptr<EmailBodyWebView> htmlBody_;
  std::shared_ptr<EmailBodyTextView> textBody_;
  std::shared_ptr<kui::ScrollView> scrolledTextBody_;
};

}  // namespace kestrun
