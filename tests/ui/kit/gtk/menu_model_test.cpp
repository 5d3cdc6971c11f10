// A kit menu as GTK's model: sections at separators, submenus, accelerators from key equivalents,
// checks for items that are on, actions enabled as the responder chain validates them, and a
// choice that comes back as the item's menu and index.
#include "ui/kit/gtk/menu_model.h"

#include <gtest/gtest.h>

#include "ui/kit/application.h"

namespace kui::gtk {
namespace {

// Checks the GMenuModel and GActionGroup that a MenuModel makes from a kit Menu. Target plays the
// responder that validates items: it answers to two actions and refuses "archive" until archivable
// is set. The first test reads the sections, labels and accelerators back, then changes the target
// and a title, calls update() after each change, and activates an action to see the choice reach
// the callback. The second covers a menu bar and the accelerator conversion by itself.
class Target : public Responder {
 public:
  bool respondsTo(const std::string& action) const override { return action == "reply" || action == "archive"; }
  bool validateUserInterfaceItem(UserInterfaceItem& item) override { return item.action != "archive" || archivable; }
  bool archivable = false;
};

// The getter returns a new reference, or null if there is no string label, which reads as "" here.
// The text is copied before the unref because its characters belong to the variant.
std::string label(GMenuModel* model, int index) {
  GVariant* value = g_menu_model_get_item_attribute_value(model, index, G_MENU_ATTRIBUTE_LABEL, G_VARIANT_TYPE_STRING);
  std::string text = value ? g_variant_get_string(value, nullptr) : "";
  if (value) g_variant_unref(value);
  return text;
}

std::string attribute(GMenuModel* model, int index, const char* name) {
  GVariant* value = g_menu_model_get_item_attribute_value(model, index, name, G_VARIANT_TYPE_STRING);
  std::string text = value ? g_variant_get_string(value, nullptr) : "";
  if (value) g_variant_unref(value);
  return text;
}

TEST(MenuModelTest, ItemsSectionsAcceleratorsAndValidation) {
  Target target;
  std::shared_ptr<Menu> menu = Menu::create("Message");
  std::shared_ptr<MenuItem> reply = menu->addItemWithTitle("Reply", "reply", "r");
  reply->setTarget(&target);
  std::shared_ptr<MenuItem> archive = menu->addItemWithTitle("Archive", "archive", "e");
  archive->setTarget(&target);
  // Without modifiers the accelerator is a bare "e"; Reply keeps the default mask and gets
  // "<Control>r".
  archive->setKeyEquivalentModifierMask(0);
  menu->addItem(MenuItem::separatorItem());
  // The capital letter stands for Shift, so "S" becomes "<Shift><Control>s".
  std::shared_ptr<MenuItem> star = menu->addItemWithTitle("Star", "", "S");
  star->setState(kOnState);
  // A hidden item is left out of the model, so the second section counts one item.
  menu->addItemWithTitle("Hidden", "", "")->setHidden(true);

  std::vector<std::pair<Menu*, size_t>> chosen;
  MenuModel model(menu, "test", MenuModel::Kind::kMenu, [&](Menu& m, size_t i) { chosen.emplace_back(&m, i); });
  GMenuModel* root = model.model();
  ASSERT_EQ(g_menu_model_get_n_items(root), 2);  // two sections
  GMenuModel* first = g_menu_model_get_item_link(root, 0, G_MENU_LINK_SECTION);
  GMenuModel* second = g_menu_model_get_item_link(root, 1, G_MENU_LINK_SECTION);
  ASSERT_EQ(g_menu_model_get_n_items(first), 2);
  EXPECT_EQ(label(first, 0), "Reply");
  EXPECT_EQ(attribute(first, 0, "accel"), "<Control>r");
  EXPECT_EQ(attribute(first, 1, "accel"), "e");
  ASSERT_EQ(g_menu_model_get_n_items(second), 1);
  EXPECT_EQ(attribute(second, 0, "accel"), "<Shift><Control>s");
  std::string starAction = attribute(second, 0, G_MENU_ATTRIBUTE_ACTION);
  // The separator takes no action number: Star is at index 3 in the menu but is item-2 here.
  EXPECT_EQ(starAction, "test.item-2");
  GActionGroup* actions = model.actions();
  EXPECT_TRUE(g_action_group_get_action_state(actions, "item-2") != nullptr) << "an item that is on has a check";
  EXPECT_TRUE(g_action_group_get_action_enabled(actions, "item-0"));
  EXPECT_FALSE(g_action_group_get_action_enabled(actions, "item-1")) << "the target refuses it";

  target.archivable = true;
  // A change in validation only switches the action's enabled state, so update() returns false and
  // the model stays as it was.
  EXPECT_FALSE(model.update()) << "nothing to rebuild";
  EXPECT_TRUE(g_action_group_get_action_enabled(actions, "item-1"));
  archive->setTitle("Archive All");
  // A new title does need a rebuild, so the model and the actions are fetched again below instead
  // of through the earlier pointers.
  EXPECT_TRUE(model.update());
  EXPECT_EQ(label(g_menu_model_get_item_link(model.model(), 0, G_MENU_LINK_SECTION), 1), "Archive All");

  g_action_group_activate_action(model.actions(), "item-1", nullptr);
  ASSERT_EQ(chosen.size(), 1u);
  // The callback gets the kit menu itself and the item's index in it, 1 for Archive.
  EXPECT_EQ(chosen[0], std::make_pair(menu.get(), size_t{1}));
  g_object_unref(first);
  g_object_unref(second);
}

TEST(MenuModelTest, ABarHoldsOnlyItsSubmenus) {
  std::shared_ptr<Menu> bar = Menu::create("Main");
  // An item without a submenu has no place in a bar, so File is the only entry left.
  bar->addItemWithTitle("Loose", "", "");
  std::shared_ptr<Menu> file = Menu::create("File");
  file->addItemWithTitle("Close", "performClose", "w");
  bar->addItemWithTitle("File", "", "")->setSubmenu(file);
  MenuModel model(bar, "bar", MenuModel::Kind::kBar, nullptr);
  GMenuModel* section = g_menu_model_get_item_link(model.model(), 0, G_MENU_LINK_SECTION);
  ASSERT_EQ(g_menu_model_get_n_items(section), 1);
  EXPECT_EQ(label(section, 0), "File");
  g_object_unref(section);
  // No key means no accelerator, whatever the mask holds.
  EXPECT_EQ(acceleratorOf("", kCommandKeyMask), "");
  EXPECT_EQ(acceleratorOf("\r", kCommandKeyMask | kOptionKeyMask), "<Control><Alt>Return");
}

}  // namespace
}  // namespace kui::gtk
