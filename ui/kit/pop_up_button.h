// A pop-up button: shows the title of its selected item and, when clicked, its menu (internal/presenter.h)
// from which the user chooses another. Choosing an item selects it and then sends the item's own
// action when it has one (to its target, with the item as sender), else the button's action.
// Items carry represented objects, so a choice can name a value (an account) rather than a title.
// The menu is shown by Menu::popUp: it tells its delegate when it opens, and when it closes,
// before the choice is performed; the answer may come on a later turn (a real menu's does).
// menuDidFinish() follows the choice, for a subclass that holds work back while the menu is open.
//
// Threads: main thread only.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/control.h"
#include "ui/kit/image.h"
#include "ui/kit/menu.h"

namespace kui {

class PopUpButton : public Control {
 public:
  PopUpButton();
  explicit PopUpButton(const Rect& frame);

  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> menu);
  std::shared_ptr<MenuItem> addItemWithTitle(std::string title);
  void addItemsWithTitles(const std::vector<std::string>& titles);
  void removeAllItems();
  size_t numberOfItems() const { return menu_->numberOfItems(); }
  std::shared_ptr<MenuItem> itemAtIndex(size_t index) const { return menu_->itemAtIndex(index); }

  // -1 when no item is selected. The selection follows its item when items are added to or
  // taken from the menu, and is none once the item leaves the menu.
  int64_t indexOfSelectedItem() const;
  std::shared_ptr<MenuItem> selectedItem() const;
  std::string titleOfSelectedItem() const;
  // The selected item's title as the button shows it: its attributed title, else its title in the
  // button's font; empty without a selection.
  AttributedText displayedTitle() const;
  // The selected item's represented object; empty without a selection.
  std::any selectedRepresentedObject() const;
  // Selects without sending anything; an index outside the items selects none.
  void selectItemAtIndex(int64_t index);
  void selectItem(const MenuItem* item);
  bool selectItemWithTitle(const std::string& title);
  bool selectItemWithTag(int64_t tag);
  // What choosing the item in the menu does: select it, then its action or the button's.
  void chooseItemAtIndex(size_t index);

  // The arrow drawn at the right end. Virtual so that a button drawing its own bezel can keep the
  // arrow where it draws from.
  virtual const Image& arrowImage() const { return arrow_; }
  virtual void setArrowImage(Image image);

  void mouseDown(const Event& event) override;
  void performClick() override;
  Size intrinsicContentSize() const override;
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 protected:
  // Called once the menu shown by performClick has answered and the choice made there, if any,
  // has been performed (its action sent); also when it was dismissed.
  virtual void menuDidFinish() {}

 private:
  std::shared_ptr<Menu> menu_;
  std::weak_ptr<MenuItem> selected_;
  Image arrow_;
};

}  // namespace kui
