/*
 * Builds the menu bar from tables of item specs and answers the key presses that reach it. Each
 * table row becomes an item of a submenu, aimed at the dispatcher or left without a target, and
 * the finished bar travels in a MainMenu together with the dispatcher its items point to.
 * installMainMenu makes that bundle and passes its parts to the delegate, the UI layer and the
 * main window controller; uninstallMainMenu undoes the UI layer's part. A key press tries the
 * items first and the dispatcher's key map second.
 */
#include "app/shell/kt_main_menu.h"

#include <initializer_list>

#include "app/controls/menu_actions.h"
#include "app/shell/app_delegate.h"
#include "app/shell/main_window_controller.h"
#include "ui/kit/application.h"

namespace kestrun {

namespace {

// One item of the menu as built below.
struct ItemSpec {
  const char* title;  // null: a separator
  const char* action;
  const char* key;
  uint64_t modifiers;
  bool dispatched;  // targeted at the dispatcher; else along the responder chain
};

constexpr uint64_t kCommand = kui::kCommandKeyMask;
constexpr char kBackspace[] = "\x7f";

ItemSpec separator() { return {nullptr, "", "", 0, false}; }
// Without a key the Command mask has nothing to combine with. Letter case tells keys apart: "r" is
// Reply and "R" is Reply All, both with the same mask.
ItemSpec command(const char* title, const char* action, const char* key = "", uint64_t modifiers = kCommand) {
  return {title, action, key, modifiers, true};
}
ItemSpec editing(const char* title, const char* action, const char* key, uint64_t modifiers = kCommand) {
  return {title, action, key, modifiers, false};
}

// Adds one drop-down to the bar, its items in the order of `specs`, and returns it so that the
// caller can look up items in it.
std::shared_ptr<kui::Menu> submenu(kui::Menu& bar, const char* title, MainMenuDispatcher& dispatcher,
                                   std::initializer_list<ItemSpec> specs) {
  std::shared_ptr<kui::Menu> menu = kui::Menu::create(title);
  for (const ItemSpec& spec : specs) {
    if (spec.title == nullptr) {
      menu->addItem(kui::MenuItem::separatorItem());
      continue;
    }
    std::shared_ptr<kui::MenuItem> item = menu->addItemWithTitle(spec.title, spec.action, spec.key);
    item->setKeyEquivalentModifierMask(spec.modifiers);
    // An item left without a target goes to the responder chain, so Copy reaches whatever has the
    // focus. The dispatcher is passed by address, so it has to be kept beside the menu; MainMenu
    // holds both.
    if (spec.dispatched) item->setTarget(&dispatcher);
  }
  // The bar's own item has no action and no key: it only carries the submenu.
  bar.addItemWithTitle(title, "", "")->setSubmenu(menu);
  return menu;
}

}  // namespace

std::shared_ptr<KTMainMenu> KTMainMenu::create(std::string title) {
  std::shared_ptr<KTMainMenu> menu(new KTMainMenu);
  menu->setTitle(std::move(title));
  return menu;
}

bool KTMainMenu::performKeyEquivalent(const kui::Event& event) {
  // The items get the first try and the key map sees only what they decline. A plain "e" is not
  // Archive's key, which needs Command, so it falls through to the map and becomes
  // kCompleteCurrentItem.
  if (kui::Menu::performKeyEquivalent(event)) return true;
  std::shared_ptr<MainMenuDispatcher> dispatcher = mainMenuDispatcher();
  if (!dispatcher) return false;
  // A key without a mapping leaves the empty string, which also wipes the action of the previous
  // key.
  mockItem_.action = dispatcher->actionForKeyEvent(event).value_or("");
  // Validation comes before performing, so a mapped key obeys the same state rules as the menu
  // command with that action.
  if (mockItem_.action.empty() || !dispatcher->validateUserInterfaceItem(mockItem_)) return false;
  dispatcher->perform(mockItem_.action, nullptr);
  return true;
}

MainMenu makeMainMenu(std::weak_ptr<AppDelegate> appDelegate) {
  MainMenu main;
  main.dispatcher = std::make_shared<MainMenuDispatcher>();
  main.dispatcher->setAppDelegate(std::move(appDelegate));
  main.menu = KTMainMenu::create("Main Menu");
  // The menu takes a weak reference; the returned MainMenu is the owner, and once it lets go of
  // the dispatcher the key map stops answering.
  main.menu->setMainMenuDispatcher(main.dispatcher);
  kui::Menu& bar = *main.menu;
  MainMenuDispatcher& to = *main.dispatcher;

  submenu(bar, "Kestrun", to,
          {command("Preferences\u2026", actions::kShowPreferencesWindow, ","),
           command("Check for Updates\u2026", actions::kCheckForUpdate), separator(),
           command("Quit Kestrun", actions::kTerminate, "q")});
  submenu(bar, "File", to,
          {command("New Message", actions::kCreateNewComposeWindow, "n"), separator(),
           command("Print\u2026", actions::kPrintEmail, "p")});
  std::shared_ptr<kui::Menu> edit = submenu(
      bar, "Edit", to,
      {editing("Undo", "undo", "z"), editing("Redo", "redo", "Z"), separator(), editing("Cut", "cut", "x"),
       editing("Copy", "copy", "c"), editing("Paste", "paste", "v"), editing("Select All", "selectAll", "a"),
       separator(), command("Search", actions::kFocusSearch, "l"),
       editing("Find and Replace\u2026", "performFindPanelAction", "f", kCommand | kui::kOptionKeyMask)});
  // The main window gives Command-I to one of these two as the focus moves (italic in the editor).
  std::shared_ptr<kui::Menu> format = submenu(bar, "Format", to, {editing("Italic", "toggleItalic", "")});
  // No item takes J or K: the main window moves between conversations on those keys whatever the
  // modifiers, so a disabled item's key would move the selection instead.
  std::shared_ptr<kui::Menu> conversation =
      submenu(bar, "Conversation", to,
              {command("Reply", actions::kReplyButtonPressed, "r"),
               command("Reply All", actions::kReplyAllButtonPressed, "R"),
               command("Forward", actions::kForwardButtonPressed, "F"),
               command("Send", actions::kSendForCurrentlyFocusedComposeView), separator(),
               command("Move to Inbox", actions::kActivateCurrentItem, "i"),
               command("Archive", actions::kCompleteCurrentItem, "e"),
               command("Trash", actions::kDeleteCurrentItem, kBackspace),
               command("Defer\u2026", actions::kDeferCurrentItem, "d"),
               command("Add to List\u2026", actions::kAddCurrentItemToList, "L"), separator(),
               command("Mark as Spam", actions::kToggleSpamifyCurrentItem, "M"),
               command("Mark as Read", actions::kToggleReadCurrentItem, "U"),
               command("Star", actions::kToggleStarCurrentItem, "S")});
  submenu(bar, "Go", to,
          {command("Next Place", actions::kSelectNextInbox),
           command("Previous Place", actions::kSelectPrevInbox), separator(),
           command("Inbox", actions::kSelectKestrun, "1"), command("Later", actions::kSelectLater, "2"),
           command("Lists", actions::kSelectList, "3"), command("Archive", actions::kSelectArchive, "4"),
           command("Trash", actions::kSelectTrash, "5"), command("Sent", actions::kSelectSent, "6"),
           command("Drafts", actions::kSelectDrafts, "7"), command("Spam", actions::kSelectSpam)});
  submenu(bar, "Help", to,
          {command("Kestrun Help", actions::kShowHelp), command("Forum", actions::kShowForum),
           command("Send Feedback", actions::kSendFeedback)});

  // Each title has to match its table entry above exactly, the ellipsis included. The lookup goes
  // to the submenu because titles repeat across the bar: "Archive" and "Trash" stand in both
  // Conversation and Go.
  main.italic = format->itemWithTitle("Italic");
  main.moveToInbox = conversation->itemWithTitle("Move to Inbox");
  main.search = edit->itemWithTitle("Search");
  main.findAndReplace = edit->itemWithTitle("Find and Replace\u2026");
  return main;
}

MainMenu installMainMenu(const std::shared_ptr<AppDelegate>& appDelegate) {
  MainMenu main = makeMainMenu(appDelegate);
  appDelegate->setMainMenu(main.menu);
  // This has to happen before the main window controller launches: its launch walks the submenus
  // of the installed main menu to learn when a command was sent.
  kui::Application::shared().setMainMenu(main.menu.get());
  std::shared_ptr<MainWindowController> controller = MainWindowController::mainWindowController();
  controller->setMenuItemItalic(main.italic);
  controller->setMenuItemMoveToInbox(main.moveToInbox);
  controller->setMenuItemSearch(main.search);
  controller->setMenuItemFindAndReplace(main.findAndReplace);
  return main;
}

void uninstallMainMenu(const MainMenu& mainMenu) {
  // The comparison keeps a menu that was installed later in place when an older one is taken out.
  if (mainMenu.menu && kui::Application::shared().mainMenu() == mainMenu.menu.get()) {
    kui::Application::shared().setMainMenu(nullptr);
  }
}

}  // namespace kestrun
