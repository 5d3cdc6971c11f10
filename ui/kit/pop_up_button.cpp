/*
 * Keeps the selection as a weak reference to a menu item, not as an index, and derives index,
 * title and represented object from it when asked. The selecting methods all end in
 * selectItemAtIndex, which also marks the items on or off. A click runs performClick, the menu's
 * answer, chooseItemAtIndex and then menuDidFinish. Measuring and drawing share the two constants
 * below, so a change to either moves both.
 */
#include "ui/kit/pop_up_button.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/application.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/internal/presenter.h"
#include "ui/kit/text_measurer.h"

namespace kui {

namespace {

constexpr double kArrowRoom = 22;
constexpr double kTitleInset = 8;

}  // namespace

PopUpButton::PopUpButton() : PopUpButton(Rect()) {}

PopUpButton::PopUpButton(const Rect& frame) : Control(frame), menu_(Menu::create()) {
  // The button validates nothing: its items are always enabled.
  menu_->setAutoenablesItems(false);
}

void PopUpButton::setMenu(std::shared_ptr<Menu> menu) {
  // A null menu is replaced by an empty one, so menu_ is not null and the other methods use it
  // unchecked.
  menu_ = menu ? std::move(menu) : Menu::create();
  selectItemAtIndex(menu_->numberOfItems() > 0 ? 0 : -1);
  invalidateIntrinsicContentSize();
}

std::shared_ptr<MenuItem> PopUpButton::addItemWithTitle(std::string title) {
  std::shared_ptr<MenuItem> item = MenuItem::create(std::move(title));
  menu_->addItem(item);
  // With no selection the first item is taken, which need not be the one just added: adding C to
  // an unselected A and B selects A.
  if (!selectedItem()) selectItemAtIndex(0);
  invalidateIntrinsicContentSize();
  return item;
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
  for (const std::string& title : titles) addItemWithTitle(title);
}

void PopUpButton::removeAllItems() {
  menu_->removeAllItems();
  selectItemAtIndex(-1);
  invalidateIntrinsicContentSize();
}

std::shared_ptr<MenuItem> PopUpButton::selectedItem() const {
  std::shared_ptr<MenuItem> item = selected_.lock();
  // An item held elsewhere outlives its removal from the menu, so being alive is not enough: it
  // must still belong to this menu.
  return item && item->menu() == menu_ ? item : nullptr;
}

int64_t PopUpButton::indexOfSelectedItem() const {
  std::shared_ptr<MenuItem> item = selectedItem();
  return item ? menu_->indexOfItem(*item) : -1;
}

std::string PopUpButton::titleOfSelectedItem() const {
  std::shared_ptr<MenuItem> item = selectedItem();
  return item ? item->title() : std::string();
}

AttributedText PopUpButton::displayedTitle() const {
  std::shared_ptr<MenuItem> item = selectedItem();
  if (!item) return AttributedText();
  TextAttributes attributes;
  attributes.font = font();
  return item->attributedTitle().value_or(AttributedText(item->title(), attributes));
}

std::any PopUpButton::selectedRepresentedObject() const {
  std::shared_ptr<MenuItem> item = selectedItem();
  return item ? item->representedObject() : std::any();
}

void PopUpButton::selectItemAtIndex(int64_t index) {
  int64_t count = static_cast<int64_t>(menu_->numberOfItems());
  std::shared_ptr<MenuItem> chosen =
      index >= 0 && index < count ? menu_->itemAtIndex(static_cast<size_t>(index)) : nullptr;
  selected_ = chosen;
  // Each item's state is written, so at most one is on; for an index of -1 chosen is null and all
  // go off.
  for (const std::shared_ptr<MenuItem>& item : menu_->items()) item->setState(item == chosen ? kOnState : kOffState);
  setNeedsDisplay();
}

void PopUpButton::selectItem(const MenuItem* item) {
  selectItemAtIndex(item == nullptr ? -1 : menu_->indexOfItem(*item));
}

bool PopUpButton::selectItemWithTitle(const std::string& title) {
  std::shared_ptr<MenuItem> item = menu_->itemWithTitle(title);
  // A title that is not found leaves the selection as it was, unlike an index outside the items.
  if (item) selectItem(item.get());
  return item != nullptr;
}

bool PopUpButton::selectItemWithTag(int64_t tag) {
  std::shared_ptr<MenuItem> item = menu_->itemWithTag(tag);
  if (item) selectItem(item.get());
  return item != nullptr;
}

void PopUpButton::chooseItemAtIndex(size_t index) {
  std::shared_ptr<MenuItem> item = menu_->itemAtIndex(index);
  // A missing, disabled or separator item changes no selection and sends nothing.
  if (!item || !item->isEnabled() || item->isSeparatorItem()) return;
  // Selected before anything is sent, so that the action's receiver reads the new choice from the
  // button.
  selectItemAtIndex(static_cast<int64_t>(index));
  if (!item->action().empty()) {
    Application::shared().sendAction(item->action(), item->target(), item.get());
  } else {
    sendAction();
  }
}

void PopUpButton::setArrowImage(Image image) {
  arrow_ = std::move(image);
  setNeedsDisplay();
}

void PopUpButton::mouseDown(const Event&) { performClick(); }

void PopUpButton::performClick() {
  if (!isEnabled()) return;
  // The answer may come after the button is gone; a weak reference neither keeps it alive nor
  // leaves the callback with a dangling pointer.
  std::weak_ptr<View> self = weak_from_this();
  menu_->popUp(*this, Point{0, bounds().maxY()}, [self](std::optional<size_t> chosen) {
    // Held for the whole answer: the choice's action may drop the button from its view.
    auto button = std::static_pointer_cast<PopUpButton>(self.lock());
    if (!button) return;
    if (chosen) button->chooseItemAtIndex(*chosen);
    button->menuDidFinish();
  });
}

Size PopUpButton::intrinsicContentSize() const {
  const std::shared_ptr<const TextMeasurer> measurer = TextMeasurer::current();
  double widest = 0;
  for (const std::shared_ptr<MenuItem>& item : menu_->items()) {
    TextAttributes attributes;
    attributes.font = font();
    // Measured over all the items, so the width does not change with the selection. A widest title
    // of 61.2 gives 62 + 8 + 22 = 92; a line height of 18.2 gives 19 + 6 = 25, and 22 is the least
    // height.
    widest = std::max(
        widest,
        measurer->lineWidth(item->attributedTitle().value_or(AttributedText(item->title(), attributes))));
  }
  return {std::ceil(widest) + kTitleInset + kArrowRoom,
          std::max(22.0, std::ceil(measurer->metrics(font()).lineHeight) + 6)};
}

void PopUpButton::drawRect(DrawContext& context, const Rect&) {
  Rect b = bounds();
  context.setStrokeColor(Color::white(0.67));
  // Half a point inwards, so that a line one point wide falls wholly inside the bounds.
  context.strokePath(Path::roundedRect(b.insetBy(0.5, 0.5), CornerRadii::all(5)));
  const Image& arrow = arrowImage();
  if (arrow.isValid()) {
    // Rounded up to a whole point: an arrow 9 high in a button 22 high would sit at 6.5 and is put
    // at 7.
    Rect at(b.maxX() - 25, std::ceil((b.height() - arrow.size.height) / 2), arrow.size.width,
            arrow.size.height);
    context.drawImage(arrow, Rect({0, 0}, arrow.size), at);
  }
  AttributedText title = displayedTitle();
  if (title.isEmpty()) return;
  TextDrawOptions options;
  options.maxLines = 1;
  options.truncation = Truncation::kTail;
  double height = TextMeasurer::current()->boundingRect(title, b.width()).height();
  // A button narrower than the inset and the arrow's room together (30) would give the title a
  // negative width; it gets 0.
  context.drawText(title,
                   Rect(kTitleInset, (b.height() - height) / 2,
                        std::max(0.0, b.width() - kTitleInset - kArrowRoom), height),
                   options);
}

}  // namespace kui
