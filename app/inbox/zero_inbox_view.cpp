#include "app/inbox/zero_inbox_view.h"

#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/label.h"

namespace kestrun {

ZeroInboxView::ZeroInboxView() {
  auto label = kui::Label::labelWithString("Inbox zero");
  label->setFont(PellavineFont::inboxZeroFont());
  label->setTextColor(PellavineColor::inboxCellLightGrayTextColor());
  size_ = label->intrinsicContentSize();
  label->setFrameSize(size_);
  addSubview(label);
  setFrameSize(size_);
  setHidden(true);
}

}  // namespace kestrun
