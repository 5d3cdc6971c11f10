#include "app/inbox/zero_inbox_view.h"

#include "ui/kit/label.h"

namespace kestrun {

ZeroInboxView::ZeroInboxView() {
  addSubview(kui::Label::labelWithString("Inbox zero"));
  setHidden(true);
}

}  // namespace kestrun
