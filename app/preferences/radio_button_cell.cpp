/*
 * Draws a radio button from two pictures and a one-line title, in place of the standard look.
 * drawRect() hands the picture and the title their frames, and the two helpers shift what they are
 * given, so the offsets in both places add up and intrinsicContentSize() has to match their sum.
 */
#include "app/preferences/radio_button_cell.h"

#include "app/controls/named_images.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/text_measurer.h"

namespace kestrun {

KTRadioButtonCell::KTRadioButtonCell() {
  setButtonType(kui::ButtonType::kRadio);
  setBordered(false);
  // A picture missing from the bundle is simply not set, and drawImageWithFrame() draws nothing
  // for an invalid image.
  if (ImageRef off = PellavineImage::imageNamed("settings-radio-unselected")) setImage(*off);
  if (ImageRef on = PellavineImage::imageNamed("settings-radio-selected")) setAlternateImage(*on);
}

void KTRadioButtonCell::drawImageWithFrame(kui::DrawContext& context, const kui::Image& image,
                                           const kui::Rect& frame) const {
  if (!image.isValid()) return;
  // A disabled button shows its picture at half opacity.
  context.drawImage(image, kui::Rect({0, 0}, image.size),
                    kui::Rect(frame.minX(), frame.minY() + 1, kImageSize, kImageSize), isEnabled() ? 1 : 0.5);
}

kui::Rect KTRadioButtonCell::drawTitleWithFrame(kui::DrawContext& context, const kui::AttributedText& title,
                                                const kui::Rect& frame) const {
  kui::Rect moved(frame.minX() + 16, frame.minY(), frame.width(), frame.height());
  kui::TextDrawOptions options;
  options.maxLines = 1;
  options.truncation = kui::Truncation::kTail;
  context.drawText(title, moved, options);
  return moved;
}

kui::Size KTRadioButtonCell::intrinsicContentSize() const {
  const double titleWidth = kui::TextMeasurer::current()->lineWidth(displayedTitle());
  // The title starts at 18 + 16 = 34 points, so a title 50 wide asks for 84.
  return {kImageSize + 16 + titleWidth, kImageSize};
}

// The whole button is redrawn whatever part is dirty.
void KTRadioButtonCell::drawRect(kui::DrawContext& context, const kui::Rect&) {
  const kui::Rect b = bounds();
  drawImageWithFrame(context, displayedImage(), b);
  const kui::AttributedText title = displayedTitle();
  if (!title.isEmpty()) {
    drawTitleWithFrame(context, title,
                       kui::Rect(b.minX() + kImageSize, b.minY(), b.width() - kImageSize, b.height()));
  }
}

}  // namespace kestrun
