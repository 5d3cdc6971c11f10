// A kit menu as GTK shows it (menu.h): a GMenu whose items name the actions of one action group
// ("<group>.item-<n>"); separators begin a new section, submenus nest, hidden items are left out,
// an item that is on or mixed shows a check, and a key equivalent shows as the item's accelerator
// (command as Ctrl, option as Alt, control as Super). Choosing an item calls `chosen` with the
// item's menu and its index there.
//
// A menu bar's model holds only the items with submenus at its top level (a bar shows nothing
// else); their items keep their key equivalents all the same, through the kit's key routing.
//
// update() rebuilds the model when the items changed (titles, key equivalents, states, structure)
// and enables each action as the responder chain validates its item now.
//
// Threads: main thread only. The menu is held weakly.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/menu.h"

namespace kui::gtk {

class MenuModel {
 public:
  using Chosen = std::function<void(Menu& menu, size_t index)>;

  enum class Kind { kMenu, kBar };

  MenuModel(const std::shared_ptr<Menu>& menu, std::string group, Kind kind, Chosen chosen);
  MenuModel(const MenuModel&) = delete;
  MenuModel& operator=(const MenuModel&) = delete;

  const std::string& group() const { return group_; }
  GMenuModel* model() const { return G_MENU_MODEL(menu_.get()); }
  GActionGroup* actions() const { return G_ACTION_GROUP(actions_.get()); }
  // True when the model was rebuilt.
  bool update();

 private:
  struct Entry {
    std::weak_ptr<MenuItem> item;
    GSimpleAction* action;  // owned by the group
  };

  void build();
  void addItems(GMenu* into, Menu& menu, bool submenusOnly);
  std::string signature() const;
  static void signatureOf(const Menu& menu, std::string& out);
  static void activated(GSimpleAction* action, GVariant*, gpointer data);

  std::weak_ptr<Menu> source_;
  std::string group_;
  Kind kind_;
  Chosen chosen_;
  GObjectRef<GMenu> menu_;
  GObjectRef<GSimpleActionGroup> actions_;
  std::vector<Entry> entries_;
  std::string built_;
};

// The GTK accelerator of a key equivalent and its modifier mask ("<Control>r"); empty for none.
std::string acceleratorOf(const std::string& keyEquivalent, uint64_t modifierMask);

}  // namespace kui::gtk
