// One row of the auto-swipe rules table: the icon of the rule's destination, the rule's title (the
// sender's name and address, or the conversation's text), how many items it has swiped and a cross
// that turns the rule off at once, without asking: the row leaves with the rules query's next batch.
//
// Rows are reused by the table under kReuseIdentifier; fillWithAutoSwipe() sets everything a rule
// shows, so nothing of a former rule stays: a destination without an icon of its own (any item
// state but later, archive, trash and list) shows none.
//
// Ownership: made with std::make_shared; the row owns its subviews and a copy of the rule's value.
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/bridge/shared_values.h"
#include "app/controls/ks_view.h"
#include "app/controls/kt_button.h"
#include "app/controls/labels.h"
#include "app/controls/simple_views.h"
#include "ui/kit/image_view.h"

namespace kestrun {

class RulesTableCellView : public KSView {
 public:
  static constexpr char kReuseIdentifier[] = "RulesViewCell";
  // The icon at the left and the delete button at the right are this wide, and stand this far
  // from the row's ends and from the texts between them.
  static constexpr double kControlSize = 20;
  static constexpr double kInset = 16;

  // The image of a destination's item state; empty for a state without one.
  static std::string imageNameForItemState(ItemState itemState);
  // "1 swipe", "2 swipes"; 0 and below also read "swipe".
  static std::string countsText(int32_t count);

  RulesTableCellView() : RulesTableCellView(kui::Rect()) {}
  // A row 448 x 48 at the frame's origin.
  explicit RulesTableCellView(const kui::Rect& frame);

  void fillWithAutoSwipe(const AutoSwipe& autoSwipe);
  // Turns the rule shown off at the server; nothing before a rule was filled in.
  void deleteButtonHandler(kui::Responder* sender);

  const std::shared_ptr<kui::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<KTLabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<KTLabel>& countsLabel() const { return countsLabel_; }
  const std::shared_ptr<KTButton>& deleteButton() const { return deleteButton_; }
  const std::shared_ptr<KTSeparatorView>& separator() const { return separator_; }
  const std::optional<AutoSwipe>& autoSwipe() const { return autoSwipe_; }

 private:
  std::shared_ptr<kui::ImageView> imageView_;
  std::shared_ptr<KTLabel> titleLabel_;
  std::shared_ptr<KTLabel> countsLabel_;
  std::shared_ptr<KTButton> deleteButton_;
  std::shared_ptr<KTSeparatorView> separator_;
  std::optional<AutoSwipe> autoSwipe_;
};

}  // namespace kestrun
