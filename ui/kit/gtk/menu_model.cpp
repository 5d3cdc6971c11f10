/*
 * Mirrors a Menu as a GMenu with a group of GSimpleActions, and hands an activated action back to
 * the owner as a menu and an index. Everything goes through update(): it validates the source
 * menus, rebuilds the model and actions only when a text signature of the visible items has
 * changed, and then refreshes which actions are enabled. Source menus and items are held weakly,
 * so each use locks them first and copes with their being gone.
 */
#include "ui/kit/gtk/menu_model.h"

#include <gdk/gdk.h>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/utf16.h"

namespace kui::gtk {

// Builds GTK's accelerator text, modifiers first. An upper-case letter implies Shift: "S" with the
// command mask gives "<Shift><Control>s", since lowering 'S' changes it. An empty result means no
// accelerator.
std::string acceleratorOf(const std::string& keyEquivalent, uint64_t modifierMask) {
  if (keyEquivalent.empty()) return "";
  char32_t key = firstCodePoint(keyEquivalent);
  std::string accelerator;
  char32_t lowered = gdk_keyval_to_unicode(gdk_keyval_to_lower(gdk_unicode_to_keyval(key)));
  if ((modifierMask & kShiftKeyMask) != 0 || (lowered != 0 && lowered != key)) accelerator += "<Shift>";
  if ((modifierMask & kCommandKeyMask) != 0) accelerator += "<Control>";
  if ((modifierMask & kOptionKeyMask) != 0) accelerator += "<Alt>";
  if ((modifierMask & kControlKeyMask) != 0) accelerator += "<Super>";
  guint keyval = key == '\r'     ? GDK_KEY_Return
                 : key == '\t'   ? GDK_KEY_Tab
                 : key == 0x1b   ? GDK_KEY_Escape
                 : key == 0x7f   ? GDK_KEY_BackSpace
                 : key == 0xF700 ? GDK_KEY_Up
                 : key == 0xF701 ? GDK_KEY_Down
                 : key == 0xF702 ? GDK_KEY_Left
                 : key == 0xF703 ? GDK_KEY_Right
                                 : gdk_keyval_to_lower(gdk_unicode_to_keyval(key));
  // A key without a name gives no accelerator at all, rather than modifiers alone.
  const char* name = gdk_keyval_name(keyval);
  if (name == nullptr) return "";
  return accelerator + name;
}

// The group name prefixes each action's name in the model, so the action group must be inserted in
// the widget under that same name.
MenuModel::MenuModel(const std::shared_ptr<Menu>& menu, std::string group, Kind kind, Chosen chosen)
    : source_(menu), group_(std::move(group)), kind_(kind), chosen_(std::move(chosen)) {
  update();
}

// Fields are split by 0x1f, items end in 0x1e and braces mark nesting, so moving an item into a
// submenu changes the text. Whether an item is enabled is left out: update() sets that without a
// rebuild.
void MenuModel::signatureOf(const Menu& menu, std::string& out) {
  for (const std::shared_ptr<MenuItem>& item : menu.items()) {
    if (item->isHidden()) continue;
    out += item->isSeparatorItem() ? "-" : item->title();
    out += '\x1f' + item->keyEquivalent() + '\x1f' + std::to_string(item->keyEquivalentModifierMask()) + '\x1f' +
           std::to_string(item->state()) + '\x1e';
    if (item->submenu()) {
      out += '{';
      signatureOf(*item->submenu(), out);
      out += '}';
    }
  }
}

std::string MenuModel::signature() const {
  std::string out;
  if (std::shared_ptr<Menu> menu = source_.lock()) signatureOf(*menu, out);
  return out;
}

// True means the model and action group are new objects, and holders of the old ones must take
// them again. Once the source menu is gone, the last build stays as it was.
bool MenuModel::update() {
  std::shared_ptr<Menu> menu = source_.lock();
  if (!menu) return false;
  // Validation may retitle items, so it comes before the comparison.
  std::vector<std::shared_ptr<Menu>> pending{menu};
  while (!pending.empty()) {
    std::shared_ptr<Menu> next = pending.back();
    pending.pop_back();
    // A menu is updated before its items are read, so a submenu added by that update is visited
    // too.
    next->update();
    for (const std::shared_ptr<MenuItem>& item : next->items()) {
      if (item->submenu()) pending.push_back(item->submenu());
    }
  }
  std::string now = signature();
  // The first build cannot rest on the signature alone: an empty menu's is empty, like a fresh
  // built_.
  bool rebuilt = !menu_ || now != built_;
  if (rebuilt) {
    built_ = now;
    build();
  }
  for (const Entry& entry : entries_) {
    std::shared_ptr<MenuItem> item = entry.item.lock();
    g_simple_action_set_enabled(entry.action, item && (item->hasSubmenu() || item->isEnabled()));
  }
  return rebuilt;
}

void MenuModel::build() {
  menu_ = GObjectRef<GMenu>::adopt(g_menu_new());
  actions_ = GObjectRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  entries_.clear();
  if (std::shared_ptr<Menu> menu = source_.lock()) addItems(menu_.get(), *menu, kind_ == Kind::kBar);
}

// For a bar, plain items at the top level are left out; the recursion passes false, so submenus
// keep theirs.
void MenuModel::addItems(GMenu* into, Menu& menu, bool submenusOnly) {
  GObjectRef<GMenu> section = GObjectRef<GMenu>::adopt(g_menu_new());
  // GMenu has no separator item; GTK draws the line between sections. Empty sections are skipped,
  // so leading, trailing and doubled separators vanish: A, -, -, B gives two sections.
  auto closeSection = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(into, nullptr, G_MENU_MODEL(section.get()));
    }
    section = GObjectRef<GMenu>::adopt(g_menu_new());
  };
  for (const std::shared_ptr<MenuItem>& item : menu.items()) {
    if (item->isHidden()) continue;
    if (item->isSeparatorItem()) {
      closeSection();
      continue;
    }
    if (item->submenu()) {
      GObjectRef<GMenu> sub = GObjectRef<GMenu>::adopt(g_menu_new());
      addItems(sub.get(), *item->submenu(), false);
      g_menu_append_submenu(section.get(), item->title().c_str(), G_MENU_MODEL(sub.get()));
      continue;
    }
    if (submenusOnly) continue;
    // The recursion shares entries_, so names are unique across the whole tree: two items in the
    // first submenu take item-0 and item-1, and the next submenu starts at item-2.
    std::string name = "item-" + std::to_string(entries_.size());
    // A boolean state of TRUE makes GTK show the item as checked. The state is part of the
    // signature, so a change rebuilds the action.
    GSimpleAction* action =
        item->state() != kOffState
            ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(TRUE))
            : g_simple_action_new(name.c_str(), nullptr);
    // The action holds a bare pointer to this model, which must stay at its address while the
    // action can fire.
    g_signal_connect(action, "activate", G_CALLBACK((&Guarded<&MenuModel::activated>::call)), this);
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(action));
    g_object_unref(action);  // the group holds it
    entries_.push_back({item, action});
    std::string detailed = group_ + "." + name;
    GObjectRef<GMenuItem> entry = GObjectRef<GMenuItem>::adopt(g_menu_item_new(item->title().c_str(), detailed.c_str()));
    std::string accelerator = acceleratorOf(item->keyEquivalent(), item->keyEquivalentModifierMask());
    if (!accelerator.empty()) g_menu_item_set_attribute(entry.get(), "accel", "s", accelerator.c_str());
    g_menu_append_item(section.get(), entry.get());
  }
  closeSection();
}

void MenuModel::activated(GSimpleAction* action, GVariant*, gpointer data) {
  auto* self = static_cast<MenuModel*>(data);
  for (const Entry& entry : self->entries_) {
    if (entry.action != action) continue;
    std::shared_ptr<MenuItem> item = entry.item.lock();
    std::shared_ptr<Menu> menu = item ? item->menu() : nullptr;
    // The index is looked up now, not at build time, because items may have moved since. An item
    // that is gone or in no menu chooses nothing.
    int64_t index = menu ? menu->indexOfItem(*item) : -1;
    if (index >= 0 && self->chosen_) self->chosen_(*menu, static_cast<size_t>(index));
    // Returning straight after the callback matters: it may call update(), which can clear the
    // entries_ being walked.
    return;
  }
}

}  // namespace kui::gtk
