// One row of the sidebar: a place's icon, title and count, drawn on white, or on a rounded plate of
// the place's colour while the row is selected; while the user holds Command the header places show
// their digit (KTHotkeyUtil) in place of the icon.
//
// fillWithType sets everything a row shows from its cell type:
//
//   type  place         icon (coloured / white)  count  header  colour   digit
//   0     the inbox     sidebar_kestrun_*        yes    yes     blue     1
//   1     an account    none                     yes    no      blue     -
//   2     later         sidebar_clock_*          yes    yes     yellow   2
//   3     lists         sidebar_list_*           no     yes     manilla  3
//   4     one list      none                     yes    no      manilla  -
//   5     archive       sidebar_check_*          no     yes     green    4
//   6     trash         sidebar_delete_*         no     yes     red      5
//   7     spam          none                     no     no      red      -
//   8     sent          sidebar_sent_*           no     yes     grey     6
//   9     drafts        sidebar_draft_*          no     yes     grey     7
//
// A title is one line, cut at its end with "…" where it does not fit. Accounts and lists show
// the title they are given; the others their own fixed title ("Spam" and "Drafts" through the main
// bundle's localized lookup). A count shows as its decimal text, 0 included. Type 10 (none) clears
// icon, text and count and logs an error; any other type logs an error and leaves the row as it
// was. Header rows draw their text in the darkest grey, the others in medium grey.
//
// Geometry: rows are kHeight high and drawn in the kit's flipped coordinates; the rectangles below
// are measured from the row's bottom edge (y up), as the row's design gives them, and turned over
// when drawn. Icon: its own size (20 x 20 without one) at x 16 - ceil(width / 2), y 6; the digit is
// centred in the same rectangle moved up a point. Text: x 32, y -4, 32 high, 136 - (count width + 5)
// wide. Count: right-aligned in (0, -4, 168, 32). Selected plate: (0, 0, 176, 32), corner radius 4.
//
// Each cell hears KTShowHotkeyNotification and KTHideHotkeyNotification from its creation until it
// goes. The images come from the process-wide image cache (named_images.h), which reads each from
// the bundle once.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/controls/named_images.h"
#include "app/controls/selectable_table.h"
#include "ui/kit/color.h"
#include "ui/kit/notification_center.h"

namespace kestrun {

// `SidebarViewCellType`.
namespace sidebar_cell {
inline constexpr int32_t kInbox = 0;
inline constexpr int32_t kAccount = 1;
inline constexpr int32_t kLater = 2;
inline constexpr int32_t kLists = 3;
inline constexpr int32_t kList = 4;
inline constexpr int32_t kArchive = 5;
inline constexpr int32_t kTrash = 6;
inline constexpr int32_t kSpam = 7;
inline constexpr int32_t kSent = 8;
inline constexpr int32_t kDrafts = 9;
inline constexpr int32_t kNone = 10;
}  // namespace sidebar_cell

class SidebarViewCell : public KSSelectableTableViewCell {
 public:
  static constexpr double kHeight = 32;
  static constexpr double kSelectedWidth = 176;
  static constexpr double kCornerRadius = 4;
  static constexpr double kIconCenterX = 16;
  static constexpr double kIconY = 6;
  static constexpr double kNoIconSide = 20;
  static constexpr double kTextX = 32;
  static constexpr double kTextY = -4;
  static constexpr double kTextWidth = 136;
  static constexpr double kCountGap = 5;
  static constexpr double kCountRight = 168;
  static constexpr double kHotkeyCornerRadius = 2;
  // The errors logged for type 10 and for a type outside 0 to 10.
  static constexpr const char* kNoneTypeError = "cell type should never be none";
  static constexpr const char* kUnknownTypeError = "cell type should never be default";

  // Starts hearing the hotkey notifications.
  SidebarViewCell();
  ~SidebarViewCell() override;

  void fillWithType(int32_t type, const std::string& title, int64_t count, bool isSelected);

  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }
  // Run when the row is selected; may be empty.
  const std::function<void()>& block() const { return block_; }
  void setBlock(std::function<void()> block) { block_ = std::move(block); }

  const ImageRef& icon() const { return icon_; }
  const ImageRef& altIcon() const { return altIcon_; }
  const std::string& text() const { return text_; }
  const std::optional<std::string>& count() const { return count_; }
  const kui::Color& highlightColor() const { return highlightColor_; }
  const std::optional<std::string>& hotkeyHint() const { return hotkeyHint_; }
  bool isHeader() const { return isHeader_; }
  bool hasHotkeysToShow() const { return hasHotkeysToShow_; }
  bool showHotkeys() const { return showHotkeys_; }

  // The hotkey notifications' handlers: set showHotkeys and repaint.
  void showHotkeys(const kui::Notification& notification);
  void hideHotkeys(const kui::Notification& notification);
  void redraw() override;

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  // A rectangle measured from the bottom edge, in the view's flipped coordinates.
  kui::Rect fromBottom(const kui::Rect& rect) const;

  int32_t type_ = sidebar_cell::kNone;
  std::function<void()> block_;
  ImageRef icon_;
  ImageRef altIcon_;
  std::string text_;
  std::optional<std::string> count_;
  kui::Color highlightColor_;
  std::optional<std::string> hotkeyHint_;
  bool isHeader_ = false;
  bool hasHotkeysToShow_ = false;
  bool showHotkeys_ = false;
};

}  // namespace kestrun
