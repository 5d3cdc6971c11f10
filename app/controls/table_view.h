// KSTableView: the one-column table every list of the application derives from. It comes without a
// header, draws no selection of its own (its rows draw their selected look), lies on white, and
// always reaches extraHeight() below its rows (kui::TableView does the sizing).
//
// Responder chain: a controller set with setViewController() follows the table, and a next
// responder set later lands behind the controller (kui::View). Two things go past the table:
//   - keys, all of them, while sendKeyEventToNextResponder() is set (the table neither moves its
//     selection nor consumes them);
//   - "selectAll", always: the table never takes all its rows; the first responder after it that
//     handles the action does, and with none nothing happens. Menu items and key commands of the
//     action are always enabled while the table is in the chain.
//
// Ownership: views are made with std::make_shared; the controller is held weakly. Threads: main
// thread only.
#pragma once

#include "ui/kit/table_view.h"

namespace kestrun {

class KSTableView : public kui::TableView {
 public:
  static constexpr const char* kColumnIdentifier = "c1";

  KSTableView();
  explicit KSTableView(const kui::Rect& frame);

  bool sendKeyEventToNextResponder() const { return sendKeyEventToNextResponder_; }
  void setSendKeyEventToNextResponder(bool send) { sendKeyEventToNextResponder_ = send; }

  bool keyDown(const kui::Event& event) override;
  bool validateUserInterfaceItem(kui::UserInterfaceItem& item) override;

 private:
  // Hands "selectAll" to the first responder after the table that handles it.
  void passSelectAll(kui::Responder* sender);

  bool sendKeyEventToNextResponder_ = false;
};

}  // namespace kestrun
