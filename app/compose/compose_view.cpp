#include "app/compose/compose_view.h"

#include "ui/kit/label.h"

namespace kestrun {

ComposeView::ComposeView() {
  addSubview(kui::Label::labelWithString("Compose"));
  handleAction("sendForCurrentlyFocusedComposeView",
               [this](kui::Responder* sender) { sendForCurrentlyFocusedComposeView(sender); });
  handleAction("changeFont", [this](kui::Responder*) { calls_.push_back("changeFont"); });
}

void ComposeView::sendForCurrentlyFocusedComposeView(kui::Responder*) {
  calls_.push_back("sendForCurrentlyFocusedComposeView");
}

}  // namespace kestrun
