// Menus and their items: the main menu's commands, pop-up buttons' choices and context menus.
//
// An item has a title, an action (a string, as responders name actions) with an optional target
// (null: the responder chain, Application::targetForAction), a key equivalent with its modifier
// mask (command by default; an upper-case key equivalent implies shift), a state (off, on,
// mixed), a tag, a represented object and an optional submenu.
//
// Validation: with autoenablesItems() (the default) an item is enabled when it has a submenu, or
// when a target responds to its action and that target's validateUserInterfaceItem accepts it;
// the target may retitle the item. Without autoenabling an item's own enabled flag counts.
//
// performKeyEquivalent offers the event to every item, submenus included, in order: the first
// item whose key equivalent and modifier mask match the event (its characters without modifiers,
// letter case aside, and the device-independent modifier flags exactly) is validated and, when
// enabled, performed: its action goes to its target with the item as the sender, and
// kMenuDidSendActionNotification is posted with the item's menu as the object. A disabled item
// does not fire, and the event is not claimed.
//
// Ownership: a menu owns its items; an item owns its submenu; menu() and supermenu() are weak.
// Targets and the delegate are not owned. Threads: main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/control.h"
#include "ui/kit/image.h"
#include "ui/kit/responder.h"

namespace kui {

class Menu;
class View;

constexpr const char* kMenuDidSendActionNotification = "MenuDidSendAction";

class MenuItem : public Responder, public std::enable_shared_from_this<MenuItem> {
 public:
  static std::shared_ptr<MenuItem> create(std::string title, std::string action = "",
                                          std::string keyEquivalent = "");
  static std::shared_ptr<MenuItem> separatorItem();

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::optional<AttributedText>& attributedTitle() const { return attributedTitle_; }
  void setAttributedTitle(std::optional<AttributedText> title) { attributedTitle_ = std::move(title); }
  const std::string& action() const { return action_; }
  void setAction(std::string action) { action_ = std::move(action); }
  Responder* target() const { return target_; }
  void setTarget(Responder* target) { target_ = target; }
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }
  uint64_t keyEquivalentModifierMask() const { return keyMask_; }
  void setKeyEquivalentModifierMask(uint64_t mask) { keyMask_ = mask; }
  int state() const { return state_; }
  void setState(int state) { state_ = state; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  const std::any& representedObject() const { return represented_; }
  void setRepresentedObject(std::any object) { represented_ = std::move(object); }
  const Image& image() const { return image_; }
  void setImage(Image image) { image_ = std::move(image); }
  bool isSeparatorItem() const { return separator_; }

  const std::shared_ptr<Menu>& submenu() const { return submenu_; }
  void setSubmenu(std::shared_ptr<Menu> submenu);
  bool hasSubmenu() const { return submenu_ != nullptr; }
  std::shared_ptr<Menu> menu() const { return menu_.lock(); }

  // Whether the event is this item's key equivalent.
  bool matchesKeyEquivalent(const Event& event) const;

 private:
  friend class Menu;

  MenuItem() = default;

  std::string title_;
  std::optional<AttributedText> attributedTitle_;
  std::string action_;
  Responder* target_ = nullptr;
  std::string keyEquivalent_;
  uint64_t keyMask_ = kCommandKeyMask;
  int state_ = kOffState;
  bool enabled_ = true;
  bool hidden_ = false;
  int64_t tag_ = 0;
  std::any represented_;
  Image image_;
  bool separator_ = false;
  std::shared_ptr<Menu> submenu_;
  std::weak_ptr<Menu> menu_;
};

// Told of a menu about to show; every method is optional. Not owned by the menu.
class MenuDelegate {
 public:
  virtual void menuNeedsUpdate(Menu& /*menu*/) {}
  virtual void menuWillOpen(Menu& /*menu*/) {}
  virtual void menuDidClose(Menu& /*menu*/) {}

 protected:
  ~MenuDelegate() = default;
};

class Menu : public KeyEquivalentHandler, public std::enable_shared_from_this<Menu> {
 public:
  static std::shared_ptr<Menu> create(std::string title = "");
  virtual ~Menu() = default;

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  size_t numberOfItems() const { return items_.size(); }
  void addItem(std::shared_ptr<MenuItem> item);
  std::shared_ptr<MenuItem> addItemWithTitle(std::string title, std::string action,
                                             std::string keyEquivalent);
  void insertItem(std::shared_ptr<MenuItem> item, size_t index);
  void removeItem(const MenuItem& item);
  void removeItemAtIndex(size_t index);
  void removeAllItems();
  std::shared_ptr<MenuItem> itemAtIndex(size_t index) const;
  std::shared_ptr<MenuItem> itemWithTitle(const std::string& title) const;
  std::shared_ptr<MenuItem> itemWithTag(int64_t tag) const;
  // -1 when the item is not in this menu.
  int64_t indexOfItem(const MenuItem& item) const;
  std::shared_ptr<Menu> supermenu() const { return supermenu_.lock(); }

  bool autoenablesItems() const { return autoenables_; }
  void setAutoenablesItems(bool autoenables) { autoenables_ = autoenables; }
  MenuDelegate* delegate() const { return delegate_; }
  void setDelegate(MenuDelegate* delegate) { delegate_ = delegate; }

  // Whether the item is enabled now (see the header comment); retitles it as its target says.
  bool validate(MenuItem& item);
  // Validates every item, as before the menu shows.
  void update();
  // A subclass may offer the event elsewhere when no item claims it (the application's key
  // commands).
  bool performKeyEquivalent(const Event& event) override;
  // Performs the item's action as a choice of it would; false when it is disabled or no target
  // takes its action.
  bool performActionForItemAtIndex(size_t index);
  // Shows the menu at `location` in `view` (internal/presenter.h); the item chosen is performed.
  void popUpMenuAtLocation(Point location, View& view);
  // Shows the menu at `location` in `view`: validates its items, tells the delegate it opens,
  // and, once the user has answered (on a later turn for a real menu), that it closed, then calls
  // `onAnswer` with the item chosen (none when dismissed). Nothing is called when the menu is gone
  // by the time the answer comes.
  void popUp(View& view, Point location, std::function<void(std::optional<size_t>)> onAnswer);

 protected:
  // For subclasses, made through a create() of their own like this class's.
  Menu() = default;

 private:
  friend class MenuItem;

  // The enabled item that claims the event, in this menu or a submenu.
  bool claim(const Event& event);

  std::string title_;
  std::vector<std::shared_ptr<MenuItem>> items_;
  std::weak_ptr<Menu> supermenu_;
  bool autoenables_ = true;
  MenuDelegate* delegate_ = nullptr;
};

}  // namespace kui
