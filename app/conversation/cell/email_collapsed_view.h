// The collapsed e-mail of a conversation: a rounded light-grey card with the from line, the date at
// its right and a snippet of at most two lines. A click anywhere on it (its labels pass their
// clicks on) tells the row, which expands the e-mail.
//
// Layout (updateLayoutAndReturnContentSize), W the preferred width, y downwards:
//   date      (32, 18, W - 42) as high as its text, right-aligned: it ends 10 points from the right
//   from line (26, 18, W - 93, 16), fitted to W - 109 and cut at its tail
//   snippet   (26, 39, W - 48) as high as its text, at most 32 points
//   the cell  (ceil W, ceil(snippet's bottom + 16))
// The from line is built at layout, as its names depend on the width: the sender and recipients in
// the highlight font with the first " to " in the default font; a line without " to " (the name
// alone, in a conversation of two) is all in the highlight font.
//
// The snippet is the e-mail's preview for an HTML conversation, else its conversation text: one
// line as it is; from two lines on, the first two joined by a line break, followed by "...".
//
// The row makes one card and reuses it: reset, showEmail, then the layout once it has a width.
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/bridge/conversation_values.h"
#include "app/conversation/cell/email_cell_view.h"
#include "app/conversation/cell/email_text_label.h"

namespace kestrun {

class EmailCollapsedView : public EmailCellView {
 public:
  static constexpr double kCornerRadius = 4;
  static constexpr double kSnippetMaxHeight = 32;

  explicit EmailCollapsedView(std::weak_ptr<EmailThreadCellController> controller);

  const std::shared_ptr<EmailTextLabel>& fromLabel() const { return fromLabel_; }
  const std::shared_ptr<EmailTextLabel>& dateLabel() const { return dateLabel_; }
  const std::shared_ptr<EmailTextLabel>& textView() const { return textView_; }
  const std::optional<Email>& email() const { return email_; }
  uint64_t numPeopleOnThread() const { return numPeopleOnThread_; }

  // Shows the e-mail's date and snippet; the from line follows at the next layout.
  void showEmail(const Email& email, uint64_t numPeopleOnThread);
  // The snippet of a conversation text.
  static std::string createCollapsedString(const std::string& conversation);

  void reset() override;
  kui::Size updateLayoutAndReturnContentSize() override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;
  void mouseDown(const kui::Event& event) override;

 private:
  void updateFromLabel();

  std::shared_ptr<EmailTextLabel> fromLabel_;
  std::shared_ptr<EmailTextLabel> dateLabel_;
  std::shared_ptr<EmailTextLabel> textView_;
  std::optional<Email> email_;
  uint64_t numPeopleOnThread_ = 0;
};

}  // namespace kestrun
