// The main window: a KTWindow with the separator under its 64-point title bar, full screen as its
// zoom, the print command for the selected conversation, the undo command (a step of a text view
// before it in the responder chain is its own; what reaches the window undoes the last triage),
// and the first-responder hook through which its controller moves the Command-I key equivalent
// between two menu items.
//
// Ownership: the controller owns the window; the window holds its controller weakly. Threads: main
// thread only.
#pragma once

#include <memory>

#include "app/controls/kt_window.h"

namespace kestrun {

class KTUndoManager;
class MainWindowController;

class MainWindow : public KTWindow {
 public:
  // Full-screen primary.
  static constexpr uint64_t kCollectionBehavior = 128;

  MainWindow(const kui::Rect& contentRect, uint64_t styleMask);

  std::shared_ptr<MainWindowController> controller() const { return controller_.lock(); }
  void setController(const std::shared_ptr<MainWindowController>& controller) { controller_ = controller; }

  // Toggles full screen instead of zooming (the "zoom" action).
  void zoom();
  // The undo manager of the window's responders. No responder of the UI layer keeps one of its
  // own, so this is the controller's (windowWillReturnUndoManager); none without a controller.
  KTUndoManager* getActiveUndoManager();
  // Tells the controller first (willMakeFirstResponder), then changes the first responder.
  bool makeFirstResponder(kui::Responder* responder) override;
  // Prints the conversation of the selected item (the "printEmail" action).
  void printEmail();
  // Undoes the last triage through the undo manager (the "undo" action).
  void undo();
  // None while the window is not visible; "printEmail" only with exactly one row selected; "undo"
  // only while the core has a step to undo; never "redo".
  bool validateUserInterfaceItem(kui::UserInterfaceItem& item) override;

 private:
  std::weak_ptr<MainWindowController> controller_;
};

}  // namespace kestrun
