// The body of a plain-text e-mail, in the expanded cell of the conversation and in the full-body
// window: a KTTextView filled once from the e-mail (kt_text_view.h) that routes clicks on its
// links.
//
// A click on a link: a "mailto:" link (in any letter case), or a link that is a bare e-mail
// address, goes to the body delegate's handleEmailURLClicked with the whole link text; an http,
// https or ftp link opens in the desktop's browser, behind this window when Command is held. Any
// other link is not opened: the desktop would hand the e-mail's text to whatever program it keeps
// for that scheme (a remote share, an installer).
//
// The view is its own text view delegate. Ownership: the body delegate is held weakly. Views are
// made with std::make_shared. Threads: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "app/conversation/cell/kt_text_view.h"
#include "app/conversation/email_body_view_delegate.h"

namespace kestrun {

class EmailBodyTextView : public KTTextView, private kui::TextViewDelegate {
 public:
  EmailBodyTextView() : EmailBodyTextView(kui::Rect()) {}
  explicit EmailBodyTextView(const kui::Rect& frame);

  std::shared_ptr<EmailBodyViewDelegate> bodyDelegate() const { return bodyDelegate_.lock(); }
  void setBodyDelegate(std::weak_ptr<EmailBodyViewDelegate> delegate) { bodyDelegate_ = std::move(delegate); }

  // Routes the link as the header says; always handled.
  bool clickedOnLink(kui::TextView& view, const std::string& link, size_t byteIndex) override;

 private:
  std::weak_ptr<EmailBodyViewDelegate> bodyDelegate_;
};

}  // namespace kestrun
