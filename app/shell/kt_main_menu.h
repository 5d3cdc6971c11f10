// The application's main menu: its items claim their key equivalents as any menu's do, and a key
// that no item claims goes to the dispatcher's key map (main_menu_dispatcher.h). A mapped action
// that the dispatcher accepts is performed through it with no sender, and the key is claimed;
// otherwise the key is left to others.
//
// makeMainMenu builds the menu the program shows (Kestrun, File, Edit, Format, Conversation, Go,
// Help), every item's target the dispatcher except the text-editing ones, which go along the
// responder chain. The four items whose key equivalents the main window changes are handed back
// by name.
//
// Ownership: the dispatcher is held weakly (the program owns it beside the menu); the menu owns
// the one validation stand-in it reuses for keys. Threads: main thread only.
#pragma once

#include <memory>

#include "app/shell/main_menu_dispatcher.h"
#include "app/shell/mock_user_interface_item.h"
#include "ui/kit/menu.h"

namespace kestrun {

class KTMainMenu : public kui::Menu {
 public:
  static std::shared_ptr<KTMainMenu> create(std::string title = "");

  // Null once the program has released the dispatcher.
  std::shared_ptr<MainMenuDispatcher> mainMenuDispatcher() const { return mainMenuDispatcher_.lock(); }
  void setMainMenuDispatcher(std::weak_ptr<MainMenuDispatcher> dispatcher) {
    mainMenuDispatcher_ = std::move(dispatcher);
  }

  bool performKeyEquivalent(const kui::Event& event) override;

  // The stand-in last validated for a key; its action is none when the key mapped to nothing.
  const MockUserInterfaceItem& mockItem() const { return mockItem_; }

 private:
  KTMainMenu() = default;

  std::weak_ptr<MainMenuDispatcher> mainMenuDispatcher_;
  MockUserInterfaceItem mockItem_;
};

// The program's main menu with its dispatcher.
struct MainMenu {
  std::shared_ptr<KTMainMenu> menu;
  std::shared_ptr<MainMenuDispatcher> dispatcher;
  // Items of `menu` whose key equivalents the main window controller manages.
  std::shared_ptr<kui::MenuItem> italic;
  std::shared_ptr<kui::MenuItem> moveToInbox;
  std::shared_ptr<kui::MenuItem> search;
  std::shared_ptr<kui::MenuItem> findAndReplace;
};

// The menu and its dispatcher, which allows commands by the delegate's state.
MainMenu makeMainMenu(std::weak_ptr<AppDelegate> appDelegate);
// The program's main menu for the delegate: made, named to the delegate, installed as the UI
// layer's main menu, and its four items handed to the main window controller (made if need be).
MainMenu installMainMenu(const std::shared_ptr<AppDelegate>& appDelegate);
// Takes the menu out of the UI layer, when it is the main menu there.
void uninstallMainMenu(const MainMenu& mainMenu);

}  // namespace kestrun
