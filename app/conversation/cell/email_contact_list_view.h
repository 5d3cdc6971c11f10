// One titled field of an e-mail's header ("To:", "Cc:", "Bcc:", "From:"): a grey title and beside
// it the names of the field's contacts joined by ", ", each name a link to its address. A click on
// a name whose address is a valid e-mail address asks for a compose window addressed to it
// (compose_window_opener.h); a click on any other link does nothing, and the link is never handed
// to the desktop.
//
// Layout (updateLayoutAndReturnContentSize), W the preferred width: the title at (0, 0), 60 wide
// and as high as its text; the names at (60, 0), wrapped within W - 60 and as high as they need;
// then the names' label narrows to its text's right edge + 10 when that is less, so that a click to
// the right of the last name falls on the header behind. The view is W wide and as high as the
// names.
//
// Contacts are listed in the order given. The view is its contact label's delegate. Views are made
// with std::make_shared. Threads: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/shared_values.h"
#include "app/conversation/cell/email_text_label.h"
#include "app/conversation/cell/kt_manual_resizing.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/text_view.h"
#include "ui/kit/view.h"

namespace kestrun {

class EmailContactListView : public kui::View, public KTManualResizing, private kui::TextViewDelegate {
 public:
  static constexpr double kTitleWidth = 60;
  // Left after the names' right edge, within the label.
  static constexpr double kTrailingSpace = 10;

  EmailContactListView() : EmailContactListView(kui::Rect()) {}
  explicit EmailContactListView(const kui::Rect& frame);
  // A field titled `title`.
  explicit EmailContactListView(const std::string& title);
  ~EmailContactListView() override;

  const std::shared_ptr<EmailTextLabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<EmailTextLabel>& contactLabel() const { return contactLabel_; }
  // Whether the field has something to show; headers hide the fields without.
  bool hasContact() const { return hasContact_; }

  // The names of `contacts`; none shows "Unknown sender" and leaves hasContact false.
  void updateContacts(const std::vector<Contact>& contacts);
  // The sender: the contact's name, or "Unknown sender" for none; hasContact is true either way.
  void updateContact(const std::optional<Contact>& contact);
  // The names joined by ", ", each linked to its address; "Unknown sender" for none.
  static kui::AttributedText buildAttributedStringFromContacts(const std::vector<Contact>& contacts);

  // KTManualResizing.
  double preferredMaxLayoutWidth() const override { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width) override { preferredMaxLayoutWidth_ = width; }
  kui::Size updateLayoutAndReturnContentSize() override;

 private:
  // Always handled.
  bool clickedOnLink(kui::TextView& view, const std::string& link, size_t byteIndex) override;

  std::shared_ptr<EmailTextLabel> titleLabel_;
  std::shared_ptr<EmailTextLabel> contactLabel_;
  bool hasContact_ = false;
  double preferredMaxLayoutWidth_ = 0;
};

}  // namespace kestrun
