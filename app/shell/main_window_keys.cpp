// The main window controller's keys (J, K and the arrows), the hotkey hint timer, the validation
// and retitling of its item commands and the Command-I swap between the italic and the
// move-to-inbox items.
#include <set>
#include <string>

#include "app/controls/discoverable_button.h"
#include "app/controls/menu_actions.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/shell/main_window_controller.h"
#include "ui/kit/application.h"
#include "ui/kit/menu.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/run_loop.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_view.h"

namespace kestrun {

namespace {

// How long Command must be held before the hints show.
constexpr kui::Duration kHotkeyOverlayDelay = std::chrono::milliseconds(300);
// The place where no item command applies: drafts. It lists the conversations that have a draft,
// whatever their place; a selected row opens in the conversation pane, or in a compose window
// when the conversation has no e-mail yet.
constexpr ItemContext kPlaceWithoutItemCommands = ItemContext::Drafts;

bool isItemCommand(const std::string& action) {
  static const std::set<std::string> kItemCommands = {
      actions::kActivateCurrentItem,   actions::kDeleteCurrentItem,     actions::kCompleteCurrentItem,
      actions::kDeferCurrentItem,      actions::kAddCurrentItemToList,  actions::kToggleSpamifyCurrentItem,
      actions::kToggleReadCurrentItem, actions::kToggleStarCurrentItem,
  };
  return kItemCommands.count(action) != 0;
}

// A rich-text editor (the compose editor) takes font changes; plain text controls do not italicize.
bool isRichTextEditor(kui::Responder& responder) {
  return responder.respondsTo("changeFont") && dynamic_cast<kui::TextField*>(&responder) == nullptr &&
         dynamic_cast<kui::TextView*>(&responder) == nullptr;
}

}  // namespace

bool MainWindowController::keyDown(const kui::Event& event) {
  if (handleHotkey(event)) return true;
  return kui::WindowController::keyDown(event);
}

bool MainWindowController::handleHotkey(const kui::Event& event) {
  if (event.type != kui::EventType::kKeyDown) return false;
  // The arrow keys carry the numeric-pad flag.
  if ((event.modifierFlags & kui::kNumericPadKeyMask) != 0) return handleArrowKeyEvent(event);
  return handleRegularKeyEvent(event);
}

bool MainWindowController::handleRegularKeyEvent(const kui::Event& event) {
  if (event.keyCode == kui::keycode::kK) {
    navigate(false, event);
    return true;
  }
  if (event.keyCode == kui::keycode::kJ) {
    navigate(true, event);
    return true;
  }
  return false;
}

bool MainWindowController::handleArrowKeyEvent(const kui::Event& event) {
  bool command = (event.modifierFlags & kui::kCommandKeyMask) != 0;
  bool shift = (event.modifierFlags & kui::kShiftKeyMask) != 0;
  switch (event.firstCharacterIgnoringModifiers()) {
    case kui::kUpArrowCharacter:
      if (!command) {
        navigate(false, event);
      } else if (auto sidebar = SidebarViewController::createdSidebarViewController()) {
        sidebar->selectPrevInbox(this);
      }
      return true;
    case kui::kDownArrowCharacter:
      if (!command) {
        navigate(true, event);
      } else if (auto sidebar = SidebarViewController::createdSidebarViewController()) {
        sidebar->selectNextInbox(this);
      }
      return true;
    case kui::kLeftArrowCharacter:
    case kui::kRightArrowCharacter: {
      // Only a gesture that acts is logged as made by hotkey: only a completed action resets the
      // context, so set by a navigation key, or by an arrow with nothing selected (the gesture
      // does nothing then), it would still be "hotkey" when the user next swipes.
      if (inbox()->numberOfRowsSelected() > 0) userActionContext_ = "hotkey";
      bool left = event.firstCharacterIgnoringModifiers() == kui::kLeftArrowCharacter;
      const GestureType type = left ? (shift ? GestureType::LongNegative : GestureType::ShortNegative)
                                    : (shift ? GestureType::LongPositive : GestureType::ShortPositive);
      performGestureTypeOnSelection(type, nullptr);
      return true;
    }
    default:
      return false;
  }
}

void MainWindowController::navigate(bool forward, const kui::Event& event) {
  // While the key repeats the selection handler leaves single selections alone; keyUp shows the
  // item reached.
  inFastNavigation_ = event.isARepeat;
  std::shared_ptr<InboxViewController> list = inbox();
  list->setNavigatedBy(1);
  if (forward) {
    list->displayNextItem(this);
  } else {
    list->displayPrevItem(this);
  }
}

void MainWindowController::keyUp(const kui::Event&) {
  if (!inFastNavigation_) return;
  inFastNavigation_ = false;
  inbox()->selectionDidChange();
}

void MainWindowController::flagsChanged(const kui::Event& event) {
  if ((event.modifierFlags & (kui::kOptionKeyMask | kui::kCommandKeyMask)) != 0) {
    showHotkeyOverlay();
  } else {
    hideHotkeyOverlay();
  }
}

void MainWindowController::showHotkeyOverlay() {
  kui::Duration now = kui::RunLoop::main()->now();
  // A pending wait stands; a fired or missing one starts over.
  if (hotkeyOverlayTimer_ && hotkeyOverlayDisplayTime_ >= now) return;
  hotkeyOverlayDisplayTime_ = now + kHotkeyOverlayDelay;
  hotkeyOverlayTimer_ = kui::Timer::scheduled(kHotkeyOverlayDelay, false, [this] {
    // Command alone: with Shift or Option too the user means another shortcut.
    uint64_t held = kui::Event::currentModifierFlags() & kui::kDeviceIndependentModifierMask;
    std::shared_ptr<kui::Window> key = kui::Application::shared().keyWindow();
    if (held == kui::kCommandKeyMask && key && key == window()) {
      kui::NotificationCenter::defaultCenter().post(KTShowHotkeyNotification);
    }
  });
}

void MainWindowController::hideHotkeyOverlay() {
  if (!hotkeyOverlayTimer_) return;
  hotkeyOverlayTimer_.reset();
  hotkeyOverlayDisplayTime_ = kui::Duration{0};
  kui::NotificationCenter::defaultCenter().post(KTHideHotkeyNotification);
}

void MainWindowController::willMakeFirstResponder(kui::Responder* responder) {
  bool editor = false;
  for (kui::Responder* r = responder; r != nullptr && !editor; r = r->nextResponder()) {
    editor = isRichTextEditor(*r);
  }
  if (std::shared_ptr<kui::MenuItem> italic = menuItemItalic()) italic->setKeyEquivalent(editor ? "i" : "");
  if (std::shared_ptr<kui::MenuItem> move = menuItemMoveToInbox()) move->setKeyEquivalent(editor ? "" : "i");
}

bool MainWindowController::validateUserInterfaceItem(kui::UserInterfaceItem& item) {
  std::shared_ptr<kui::Window> window = this->window();
  if (!window || !window->isVisible()) return false;
  if (!isItemCommand(item.action)) return true;

  std::shared_ptr<InboxViewController> list = inbox();
  const ItemContext place = list->itemContextType();
  if (place == kPlaceWithoutItemCommands) return false;
  const std::string& action = item.action;
  if (action == actions::kActivateCurrentItem &&
      (place == ItemContext::Inbox || place == ItemContext::AccountInbox))
    return false;
  if (action == actions::kCompleteCurrentItem && place == ItemContext::Archive) return false;
  if (action == actions::kDeleteCurrentItem && place == ItemContext::Trash) return false;
  if (action == actions::kToggleSpamifyCurrentItem) {
    updateMenuItem(item, place == ItemContext::Spam ? "Unmark as Spam" : "Mark as Spam");
  }
  if (action == actions::kToggleReadCurrentItem || action == actions::kToggleStarCurrentItem) {
    std::optional<Item> selected = list->selectedItem();
    if (!selected) return false;
    if (action == actions::kToggleReadCurrentItem) {
      updateMenuItem(item, selected->threadRead() ? "Mark as Unread" : "Mark as Read");
    } else {
      updateMenuItem(item, selected->threadStarred() ? "Unstar" : "Star");
    }
  }
  return kui::Application::shared().keyWindow() == window && list->numberOfRowsSelected() > 0;
}

void MainWindowController::updateMenuItem(kui::UserInterfaceItem& item, const std::string& title) {
  item.setTitle(title);
}

}  // namespace kestrun
