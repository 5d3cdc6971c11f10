// The first row of the conversation table: the conversation's subject in large type, the list of
// all its participants below it, and above both the banner (thread_banner_view.h) that says why
// the conversation is where it is. Flipped, laid out by constraints:
//
//   H:|[banner]-16-|, H:|[subject]-16-|, H:|[participants]-16-|
//   V:|-8-[banner]-8-[subject(>=34)]-5-[participants(>=20)]
//
// cellHeightForItem gives the table the row's height before any row view exists.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <memory>

#include "app/bridge/conversation_values.h"
#include "app/controls/labels.h"
#include "app/conversation/thread_banner_view.h"
#include "ui/kit/view.h"

namespace kestrun {

class EmailSubjectRowView : public kui::View {
 public:
  static constexpr double kLabelGap = 5;
  static constexpr double kBottomMargin = 16;

  // The subject's height in h1 + 16 + 5 + the participants' height in h3 + 16, plus the banner
  // text's height in p when the banner has one, each text wrapped at `width`.
  static double cellHeightForItem(const Item& item, double width);

  EmailSubjectRowView() : EmailSubjectRowView(kui::Rect()) {}
  // Builds the labels and the banner (whose delegate is the process-wide one) and their
  // constraints.
  explicit EmailSubjectRowView(const kui::Rect& frame);

  // Shows the item's subject (h1, darkest grey) and participants (h3, medium grey) and fills the
  // banner.
  void updateItem(const Item& item);
  // Hides or shows the subject and the participants; the banner stays as it is.
  void setEmailSubjectRowViewHidden(bool hidden);

  const std::shared_ptr<ThreadBannerView>& banner() const { return banner_; }
  const std::shared_ptr<KTLabel>& subjectLabel() const { return subjectLabel_; }
  const std::shared_ptr<KTLabel>& participantsLabel() const { return participantsLabel_; }

 private:
  void setupViews();

  std::shared_ptr<ThreadBannerView> banner_;
  std::shared_ptr<KTLabel> subjectLabel_;
  std::shared_ptr<KTLabel> participantsLabel_;
};

}  // namespace kestrun
