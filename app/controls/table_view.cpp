/*
 * Configures a list table and diverts input from it along the responder chain: keys while the flag
 * is set, select-all at all times.
 */
#include "app/controls/table_view.h"

#include "ui/kit/color.h"

namespace kestrun {

namespace {

// One name ties together the handler, the validation and the forwarding.
constexpr const char* kSelectAll = "selectAll";

}  // namespace

KSTableView::KSTableView() : KSTableView(kui::Rect()) {}

KSTableView::KSTableView(const kui::Rect& frame) : kui::TableView(frame) {
  setColumnIdentifier(kColumnIdentifier);
  setSelectionHighlightStyle(kui::TableHighlightStyle::kNone);
  layer().setBackgroundColor(kui::Color::white());
  // Replaces the table's own select-all, which would take every row.
  handleAction(kSelectAll, [this](kui::Responder* sender) { passSelectAll(sender); });
}

bool KSTableView::keyDown(const kui::Event& event) {
  if (!sendKeyEventToNextResponder_) return kui::TableView::keyDown(event);
  kui::Responder* next = nextResponder();
  // With no next responder the key is reported as not handled, and the table still leaves it
  // alone.
  return next != nullptr && next->keyDown(event);
}

bool KSTableView::validateUserInterfaceItem(kui::UserInterfaceItem& item) {
  if (item.action == kSelectAll) return true;
  return kui::TableView::validateUserInterfaceItem(item);
}

void KSTableView::passSelectAll(kui::Responder* sender) {
  if (kui::Responder* next = nextResponder()) next->tryToPerform(kSelectAll, sender);
}

}  // namespace kestrun
