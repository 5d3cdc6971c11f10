/*
 * Fills and paints one sidebar row. fillWithType turns a type into stored images, text, count and
 * colour, and drawRect reads those fields and the selection, so a row can be repainted without its
 * type. The hotkey notifications flip showHotkeys_, a flag that filling leaves alone; drawRect
 * combines it with hasHotkeysToShow_ to choose between digit and icon. Positions are worked out
 * from the bottom edge and pass through fromBottom just before they are drawn.
 */
#include "app/inbox/sidebar/sidebar_view_cell.h"

#include <cmath>
#include <string>
#include <utility>

#include "app/controls/discoverable_button.h"
#include "app/controls/hotkey_util.h"
#include "app/controls/palette.h"
#include "app/controls/text_drawing.h"
#include "app/controls/typography.h"
#include "ui/kit/bundle.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/log.h"
#include "ui/kit/path.h"

namespace kestrun {
namespace {

// The coloured and the white image of a header place, "<base>_colored" and "<base>_white", through
// the process-wide image cache: each of the fourteen is read from the bundle once.
struct Icons {
  // Leaves both images null, for the rows without an icon.
  Icons() = default;
  explicit Icons(const std::string& base)
      : colored(PellavineImage::cachedImageNamed(base + "_colored")),
        white(PellavineImage::cachedImageNamed(base + "_white")) {}
  ImageRef colored;
  ImageRef white;
};

}  // namespace

SidebarViewCell::SidebarViewCell() {
  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  center.addObserver(this, KTShowHotkeyNotification, nullptr,
                     [this](const kui::Notification& notification) { showHotkeys(notification); });
  center.addObserver(this, KTHideHotkeyNotification, nullptr,
                     [this](const kui::Notification& notification) { hideHotkeys(notification); });
}

// The centre's handlers capture this and must not outlive the cell.
SidebarViewCell::~SidebarViewCell() { kui::NotificationCenter::defaultCenter().removeObserver(this); }

// The type is not stored here: type() changes through setType alone.
void SidebarViewCell::fillWithType(int32_t type, const std::string& title, int64_t count, bool isSelected) {
  // Kept in a local because fill takes the count by pointer and copies it; a null pointer empties
  // count_, which is not the same as a count of 0, shown as "0".
  const std::string number = std::to_string(count);
  // Fills the row of a place; no icons for the rows without them, `shown` null for no count.
  const auto fill = [this](Icons icons, std::string text, const std::string* shown, bool header,
                           const kui::Color& color, bool hotkey) {
    icon_ = std::move(icons.colored);
    altIcon_ = std::move(icons.white);
    text_ = std::move(text);
    count_ = shown ? std::optional<std::string>(*shown) : std::nullopt;
    isHeader_ = header;
    highlightColor_ = color;
    hasHotkeysToShow_ = hotkey;
  };
  switch (type) {
    case sidebar_cell::kInbox:
      fill(Icons("sidebar_kestrun"), "Kestrun", &number, true, PellavineColor::kestrunBlueColor(), true);
      break;
    case sidebar_cell::kAccount:
      fill(Icons{}, title, &number, false, PellavineColor::kestrunBlueColor(), false);
      break;
    case sidebar_cell::kLater:
      fill(Icons("sidebar_clock"), "Later", &number, true, PellavineColor::kestrunYellowColor(), true);
      break;
    case sidebar_cell::kLists:
      fill(Icons("sidebar_list"), "Lists", nullptr, true, PellavineColor::kestrunManillaColor(), true);
      break;
    case sidebar_cell::kList:
      fill(Icons{}, title, &number, false, PellavineColor::kestrunManillaColor(), false);
      break;
    case sidebar_cell::kArchive:
      fill(Icons("sidebar_check"), "Archive", nullptr, true, PellavineColor::kestrunGreenColor(), true);
      break;
    case sidebar_cell::kTrash:
      fill(Icons("sidebar_delete"), "Trash", nullptr, true, PellavineColor::kestrunRedColor(), true);
      break;
    case sidebar_cell::kSpam:
      fill(Icons{}, kui::localized("Spam"), nullptr, false, PellavineColor::kestrunRedColor(), false);
      break;
    case sidebar_cell::kSent:
      fill(Icons("sidebar_sent"), "Sent", nullptr, true, PellavineColor::kestrunMediumGrayColor(), true);
      break;
    case sidebar_cell::kDrafts:
      fill(Icons("sidebar_draft"), kui::localized("Drafts"), nullptr, true,
           PellavineColor::kestrunMediumGrayColor(), true);
      break;
    case sidebar_cell::kNone:
      kui::Log::error(kNoneTypeError);
      icon_ = nullptr;
      altIcon_ = nullptr;
      text_.clear();
      count_.reset();
      break;
    default:
      kui::Log::error(kUnknownTypeError);
      break;
  }
  // Reached by every type, also by the two branches that log an error, so hint and selection
  // follow the latest call.
  hotkeyHint_ = KTHotkeyUtil::hotkeyForSidebarViewCellType(type);
  setIsSelected(isSelected);
  setNeedsDisplay();
}

void SidebarViewCell::showHotkeys(const kui::Notification& /*notification*/) {
  // Set on rows without a digit too, where hasHotkeysToShow_ keeps it from showing.
  showHotkeys_ = true;
  redraw();
}

void SidebarViewCell::hideHotkeys(const kui::Notification& /*notification*/) {
  showHotkeys_ = false;
  redraw();
}

void SidebarViewCell::redraw() { setNeedsDisplay(); }

// In a row 32 high the text rectangle, y -4 and height 32, has its upper edge at 28 and so lands 4
// below the row's top; the icon, y 6 and 20 high, lands at 6 again.
kui::Rect SidebarViewCell::fromBottom(const kui::Rect& rect) const {
  return kui::Rect(rect.minX(), bounds().height() - rect.maxY(), rect.width(), rect.height());
}

void SidebarViewCell::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  context.setFillColor(kui::Color::white());
  context.fillRect(dirtyRect);

  const kui::Size iconSize = icon_ ? icon_->size : kui::Size(kNoIconSide, kNoIconSide);
  // Rounding up half the width keeps x whole: a width of 21 gives 16 - 11 = 5.
  const kui::Rect iconRect(kIconCenterX - std::ceil(iconSize.width / 2), kIconY, iconSize.width, iconSize.height);
  // Adding 1 moves it up, since y still counts from the bottom here.
  const kui::Rect hotkeyRect = iconRect.offsetBy(0, 1);
  const bool selected = isSelected();
  const kui::Color& countColor = selected ? kui::Color::white() : PellavineColor::kestrunMediumGrayColor();
  const kui::Font& countFont = PellavineFont::sidebarRegularFont();
  const std::string countText = count_.value_or("");
  // Measured in the font it is drawn in, since the title's width depends on it. A count 14 wide
  // leaves the title 136 - 19 = 117 points, up to x 149; the count, ending at 168, starts at 154,
  // which is the 5-point gap.
  const double countWidth = unwrappedWidthForAttributes(
      countText, KestrunTextAttributes::dictionaryWithFont(countFont, kui::TextAlignment::kRight, countColor));
  const kui::Rect textRect(kTextX, kTextY, kTextWidth - (countWidth + kCountGap), kHeight);
  const kui::Rect countRect(0, kTextY, kCountRight, kHeight);
  // A title wrapped onto a second line would draw it over the row below.
  const kui::TextDrawOptions oneLine{.maxLines = 1, .truncation = kui::Truncation::kTail};

  if (selected) {
    // The plate goes down before the text, or it would cover it.
    context.setFillColor(highlightColor_);
    context.fillPath(kui::Path::roundedRect(fromBottom(kui::Rect(0, 0, kSelectedWidth, kHeight)),
                                            kui::CornerRadii::all(kCornerRadius)));
    drawInRectWithOptions(context, text_, fromBottom(textRect), PellavineFont::sidebarBoldFont(),
                          kui::Color::white(), oneLine);
  } else if (isHeader_) {
    drawInRectWithOptions(context, text_, fromBottom(textRect), PellavineFont::sidebarRegularFont(),
                          PellavineColor::kestrunDarkestGrayColor(), oneLine);
  } else {
    drawInRectWithOptions(context, text_, fromBottom(textRect), PellavineFont::sidebarRegularFont(),
                          PellavineColor::kestrunMediumGrayColor(), oneLine);
  }
  drawInRect(context, countText, fromBottom(countRect), countFont, countColor, kui::TextAlignment::kRight);

  // White on the plate, because the plate itself has highlightColor_ and a mark in that colour
  // would vanish.
  const kui::Color& markColor = selected ? kui::Color::white() : highlightColor_;
  if (hasHotkeysToShow_ && showHotkeys_) {
    kui::TextAttributes hint =
        KestrunTextAttributes::dictionaryWithFont(PellavineFont::h3(), kui::TextAlignment::kCenter, markColor);
    drawVerticallyCenteredInRect(context, hotkeyHint_.value_or(""), fromBottom(hotkeyRect), hint, false, true);
    context.setStrokeColor(markColor);
    context.setLineWidth(1);
    context.strokePath(kui::Path::roundedRect(fromBottom(iconRect).insetBy(0.5, 0.5),
                                              kui::CornerRadii::all(kHotkeyCornerRadius)));
    // Leaves before the icon, which would otherwise be drawn over the digit in the same place.
    return;
  }
  // Account, list and spam rows have neither image, so nothing is drawn for them.
  const ImageRef& image = selected ? altIcon_ : icon_;
  if (image) context.drawImage(*image, kui::Rect(kui::Point(), image->size), fromBottom(iconRect));
}

}  // namespace kestrun
