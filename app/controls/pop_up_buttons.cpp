/*
 * Draws a pop-up button in the application's own style while the base class keeps the menu and
 * selection. drawRect() works out a frame from the bounds and hands it with the displayed title to
 * the cell, which paints the border and arrow and then the title. The button forwards arrow
 * changes to the cell and requests the redraw itself, as the cell knows no view.
 */
#include "app/controls/pop_up_buttons.h"

#include <algorithm>
#include <cmath>

#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/menu.h"
#include "ui/kit/text_measurer.h"

namespace kestrun {

KSPopUpButtonCell::KSPopUpButtonCell() {
  ImageRef dropdown = PellavineImage::imageNamed("dropdown");
  // Without the picture arrow_ stays invalid, which leaves setArrowImage() free to fill it later.
  if (dropdown) arrow_ = *dropdown;
}

void KSPopUpButtonCell::setArrowImage(kui::Image image) {
  if (!arrow_.isValid()) arrow_ = std::move(image);
}

void KSPopUpButtonCell::drawWithFrame(kui::DrawContext& context, const kui::Rect& frame,
                                      const kui::AttributedText& title) const {
  drawBezelWithFrame(context, frame);
  drawTitleWithFrame(context, title, frame);
}

void KSPopUpButtonCell::drawBezelWithFrame(kui::DrawContext& context, const kui::Rect& frame) const {
  context.save();
  context.setStrokeColor(kui::Color::white(2.0 / 3));  // the platform's light grey
  // A stroke straddles its path, so the half-point inset keeps a one-point line inside the frame.
  context.strokePath(kui::Path::roundedRect(frame.insetBy(0.5, 0.5), kui::CornerRadii::all(kCornerRadius)));
  if (arrow_.isValid()) {
    // In a frame 95 wide and 24 high, an arrow 7 high lands at x 70 and y 9, as 8.5 is rounded up
    // to a whole point.
    kui::Rect at(frame.width() - kArrowFromRight, std::ceil((frame.height() - arrow_.size.height) / 2),
                 arrow_.size.width, arrow_.size.height);
    context.drawImage(arrow_, kui::Rect({0, 0}, arrow_.size), at);
  }
  context.restore();
}

void KSPopUpButtonCell::drawTitleWithFrame(kui::DrawContext& context, const kui::AttributedText& title,
                                           const kui::Rect& frame) const {
  if (title.isEmpty()) return;
  kui::TextDrawOptions options;
  options.maxLines = 1;
  options.truncation = kui::Truncation::kTail;
  kui::Rect rect(kTitleLeft, frame.minY(), frame.width(), frame.height());
  // Centred on the frame's height, as the arrow is: drawn from the frame's top, the line sat high
  // in the border.
  const double lineHeight = kui::TextMeasurer::current()->layout(title, kui::layoutOptionsFor(rect, options)).size.height;
  // A 17-point line in a 24-point frame moves down 4. A line taller than the frame stays at its
  // top instead of moving above it.
  rect.origin.y += std::max(0.0, std::round((frame.height() - lineHeight) / 2));
  context.drawText(title, rect, options);
}

void KSPopUpButton::setPreferredHeight(double height) {
  preferredHeight_ = height;
  setNeedsDisplay();
}

void KSPopUpButton::setArrowImage(kui::Image image) {
  cell_.setArrowImage(std::move(image));
  setNeedsDisplay();
}

void KSPopUpButton::setupPopUpButton(KSPopUpButton& button, const std::vector<std::string>& options,
                                     int64_t selectedIndex) {
  std::shared_ptr<kui::Menu> menu = kui::Menu::create();
  menu->setAutoenablesItems(false);
  kui::TextAttributes attributes = KestrunTextAttributes::dictionaryWithFont(
      PellavineFont::h3(), kui::TextAlignment::kLeft, PellavineColor::kestrunMediumGrayColor());
  for (const std::string& option : options) {
    std::shared_ptr<kui::MenuItem> item = kui::MenuItem::create(option);
    item->setAttributedTitle(kui::AttributedText(option, attributes));
    menu->addItem(std::move(item));
  }
  button.setMenu(std::move(menu));
  // The index refers to the new menu, so selection has to follow setMenu().
  button.selectItemAtIndex(selectedIndex);
}

kui::Size KSPopUpButton::intrinsicContentSize() const {
  kui::Size size = kui::PopUpButton::intrinsicContentSize();
  return {size.width + kExtraWidth, size.height};
}

void KSPopUpButton::drawRect(kui::DrawContext& context, const kui::Rect&) {
  // The whole button, not just the part to redraw: the bezel belongs to the frame.
  kui::Rect b = bounds();
  // Bounds of 100 by 30 with a preferred height of 24 give a frame of 95 by 24.
  kui::Rect frame(b.minX(), b.minY(), b.width() - kNarrower,
                  preferredHeight_ != 0 ? preferredHeight_ : b.height());
  cell_.drawWithFrame(context, frame, displayedTitle());
}

}  // namespace kestrun
