/*
 * Keeps menus and items linked in both directions and turns a choice or a key press into an action
 * sent through the application. Inserting and removing items maintains their weak links back to
 * the menu. A key event walks the tree through claim, and popUpMenuAtLocation gets its answer from
 * the presenter; both end in performActionForItemAtIndex, which validates the item again just
 * before sending.
 */
#include "ui/kit/menu.h"

#include <algorithm>
#include <utility>

#include "ui/kit/internal/presenter.h"
#include "ui/kit/notification_center.h"

namespace kui {

std::shared_ptr<MenuItem> MenuItem::create(std::string title, std::string action, std::string keyEquivalent) {
  std::shared_ptr<MenuItem> item(new MenuItem);
  item->title_ = std::move(title);
  item->action_ = std::move(action);
  item->keyEquivalent_ = std::move(keyEquivalent);
  return item;
}

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
  std::shared_ptr<MenuItem> item(new MenuItem);
  item->separator_ = true;
  item->enabled_ = false;
  return item;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
  // The old submenu may live on in other hands, so its link back is cleared first. The new link
  // copies menu_, which is empty while this item is in no menu; insertItem fills it in later.
  if (submenu_) submenu_->supermenu_.reset();
  submenu_ = std::move(submenu);
  if (submenu_) submenu_->supermenu_ = menu_;
}

bool MenuItem::matchesKeyEquivalent(const Event& event) const {
  if (separator_ || hidden_) return false;
  return event.matchesKeyEquivalent(keyEquivalent_, keyMask_);
}

std::shared_ptr<Menu> Menu::create(std::string title) {
  std::shared_ptr<Menu> menu(new Menu);
  menu->title_ = std::move(title);
  return menu;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) { insertItem(std::move(item), items_.size()); }

std::shared_ptr<MenuItem> Menu::addItemWithTitle(std::string title, std::string action,
                                                 std::string keyEquivalent) {
  std::shared_ptr<MenuItem> item =
      MenuItem::create(std::move(title), std::move(action), std::move(keyEquivalent));
  addItem(item);
  return item;
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, size_t index) {
  if (!item) return;
  // An item sits in one menu at a time, so it leaves its old one before the index is clamped.
  // Moving A to 2 in [A, B, C] leaves [B, C] and then gives [B, C, A]; addItem passes the old
  // size, 3, which is clamped to 2.
  if (std::shared_ptr<Menu> old = item->menu()) old->removeItem(*item);
  item->menu_ = weak_from_this();
  if (item->submenu_) item->submenu_->supermenu_ = weak_from_this();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                std::move(item));
}

void Menu::removeItem(const MenuItem& item) {
  int64_t index = indexOfItem(item);
  if (index >= 0) removeItemAtIndex(static_cast<size_t>(index));
}

void Menu::removeItemAtIndex(size_t index) {
  if (index >= items_.size()) return;
  items_[index]->menu_.reset();
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Menu::removeAllItems() {
  for (const std::shared_ptr<MenuItem>& item : items_) item->menu_.reset();
  items_.clear();
}

std::shared_ptr<MenuItem> Menu::itemAtIndex(size_t index) const {
  return index < items_.size() ? items_[index] : nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(const std::string& title) const {
  for (const std::shared_ptr<MenuItem>& item : items_) {
    if (item->title() == title) return item;
  }
  return nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTag(int64_t tag) const {
  for (const std::shared_ptr<MenuItem>& item : items_) {
    if (item->tag() == tag) return item;
  }
  return nullptr;
}

int64_t Menu::indexOfItem(const MenuItem& item) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    // Compares addresses, so an equal title or tag does not make two items the same.
    if (items_[i].get() == &item) return static_cast<int64_t>(i);
  }
  return -1;
}

bool Menu::validate(MenuItem& item) {
  if (item.isSeparatorItem()) return false;
  if (!autoenables_) return item.isEnabled();
  // A submenu alone enables the item; its action, if it has one, is not looked at.
  if (item.hasSubmenu()) {
    item.setEnabled(true);
    return true;
  }
  bool enabled = false;
  // An item with neither submenu nor action ends up disabled. Otherwise the result is written to
  // the item's own flag, replacing what setEnabled put there.
  if (!item.action().empty()) {
    UserInterfaceItem validated{item.action(), item.tag(), item.title()};
    enabled = Application::shared().validate(validated, item.target());
    if (validated.title) item.setTitle(*validated.title);
  }
  item.setEnabled(enabled);
  return enabled;
}

void Menu::update() {
  // The delegate goes first because it may add or remove items; the loop then walks the list it
  // leaves behind.
  if (delegate_ != nullptr) delegate_->menuNeedsUpdate(*this);
  for (const std::shared_ptr<MenuItem>& item : items_) validate(*item);
}

bool Menu::performActionForItemAtIndex(size_t index) {
  std::shared_ptr<MenuItem> item = itemAtIndex(index);
  // The action is tested apart from validate, which also accepts an item that has only a submenu,
  // or an enabled one without an action when autoenabling is off.
  if (!item || !validate(*item) || item->action().empty()) return false;
  std::shared_ptr<Menu> keep = shared_from_this();  // the action may take the menu down
  if (!Application::shared().sendAction(item->action(), item->target(), item.get())) return false;
  NotificationCenter::defaultCenter().post(kMenuDidSendActionNotification, this);
  return true;
}

bool Menu::claim(const Event& event) {
  if (delegate_ != nullptr) delegate_->menuNeedsUpdate(*this);
  for (size_t i = 0; i < items_.size(); ++i) {
    std::shared_ptr<MenuItem> item = items_[i];
    // A match ends the search of this menu even when the item is disabled. The false it then
    // returns from a submenu lets the parent's loop go on to its next item.
    if (item->matchesKeyEquivalent(event)) return performActionForItemAtIndex(i);
    if (item->hasSubmenu() && item->submenu()->claim(event)) return true;
  }
  return false;
}

bool Menu::performKeyEquivalent(const Event& event) {
  if (event.type != EventType::kKeyDown) return false;
  return claim(event);
}

void Menu::popUpMenuAtLocation(Point location, View& view) {
  // Held weakly, so that the waiting callback does not itself keep the menu alive.
  std::weak_ptr<Menu> self = weak_from_this();
  popUp(view, location, [self](std::optional<size_t> chosen) {
    std::shared_ptr<Menu> menu = self.lock();
    if (menu && chosen) menu->performActionForItemAtIndex(*chosen);
  });
}

void Menu::popUp(View& view, Point location, std::function<void(std::optional<size_t>)> onAnswer) {
  update();
  if (delegate_ != nullptr) delegate_->menuWillOpen(*this);
  std::weak_ptr<Menu> self = weak_from_this();
  Presenter::current()->popUpMenu(shared_from_this(), view, location,
                                  [self, onAnswer = std::move(onAnswer)](std::optional<size_t> chosen) {
                                    std::shared_ptr<Menu> menu = self.lock();
                                    if (!menu) return;
                                    // The delegate is read when the answer comes, so one set while
                                    // the menu was open is the one told. It hears of the close
                                    // before onAnswer runs the choice.
                                    if (menu->delegate_ != nullptr) menu->delegate_->menuDidClose(*menu);
                                    onAnswer(chosen);
                                  });
}

}  // namespace kui
