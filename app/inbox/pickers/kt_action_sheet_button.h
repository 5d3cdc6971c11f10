// The wide buttons of an action sheet (kt_action_sheet_view.h): 240 by 32 points, stacked so that
// they touch, the first rounded at the top and the last at the bottom.
//
// KTActionSheetButtonCell holds what the button's face is drawn from and draws it: a one-point
// outline in kestrunLightGrayColor with corners of radius 4 only at the rounded ends (the other
// end runs out of the frame and is cut off there), filled with the alternate background while the
// button is pressed or on and with the default background otherwise (no fill without one), a
// one-point line along the bottom edge when that edge is not rounded (the line between two
// buttons), then the title as any borderless button draws it.
//
// KTActionSheetButton is a toggle: a click, or Return while it has the keyboard, turns it on (the
// pressed colour and the white alternate title) and sends its action. Its face shows the selected
// background while it is first responder and the unselected one otherwise. A plain title is set in
// actionSheetButtonDefaultFont, centred, kestrunDarkestGrayColor, with a white alternate title; an
// attributed title (setAttributedTitle) keeps its own attributes and has no alternate. Keys other
// than Return go up the responder chain, to the sheet view that holds the button.
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ui/kit/button.h"
#include "ui/kit/color.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/event.h"
#include "ui/kit/geometry.h"

namespace kestrun {

class KTActionSheetButtonCell {
 public:
  // Fill when neither pressed nor on; none draws no fill.
  const std::optional<kui::Color>& defaultBackgroundColor() const { return defaultBackgroundColor_; }
  void setBackgroundColor(std::optional<kui::Color> color) { defaultBackgroundColor_ = std::move(color); }
  // Fill while pressed or on.
  const std::optional<kui::Color>& alternateBackgroundColor() const { return alternateBackgroundColor_; }
  void setAlternateBackgroundColor(std::optional<kui::Color> color) {
    alternateBackgroundColor_ = std::move(color);
  }
  bool hasRoundedTop() const { return hasRoundedTop_; }
  void setHasRoundedTop(bool rounded) { hasRoundedTop_ = rounded; }
  bool hasRoundedBottom() const { return hasRoundedBottom_; }
  void setHasRoundedBottom(bool rounded) { hasRoundedBottom_ = rounded; }

  // Draws `controlView`'s face in `frame` (in the button's flipped coordinates) as the header says,
  // clipped to the frame; the button's highlight and state say whether it is pressed or on.
  void drawWithFrame(kui::DrawContext& context, const kui::Rect& frame, kui::Button& controlView) const;

 private:
  std::optional<kui::Color> defaultBackgroundColor_;
  std::optional<kui::Color> alternateBackgroundColor_;
  bool hasRoundedTop_ = false;
  bool hasRoundedBottom_ = false;
};

class KTActionSheetButton : public kui::Button {
 public:
  static constexpr double kWidth = 240;
  static constexpr double kHeight = 32;

  // Toggle, borderless, centred, laid out by its own width and height constraints.
  KTActionSheetButton() : KTActionSheetButton(kui::Rect()) {}
  explicit KTActionSheetButton(const kui::Rect& frame);

  const KTActionSheetButtonCell& cell() const { return cell_; }

  // In the normal attributes, with the alternate title in the white ones.
  void setTitle(std::string title) override;

  const std::optional<kui::Color>& unselectedStateBackgroundColor() const {
    return unselectedStateBackgroundColor_;
  }
  // Also the face's background from now on.
  void setUnselectedStateBackgroundColor(std::optional<kui::Color> color);
  const std::optional<kui::Color>& selectedStateBackgroundColor() const {
    return selectedStateBackgroundColor_;
  }
  void setSelectedStateBackgroundColor(std::optional<kui::Color> color);
  const std::optional<kui::Color>& pressedStateBackgroundColor() const {
    return pressedStateBackgroundColor_;
  }
  // Also the face's alternate background.
  void setPressedStateBackgroundColor(std::optional<kui::Color> color);
  void setHasRoundedTop(bool rounded);
  void setHasRoundedBottom(bool rounded);

  bool acceptsFirstResponder() const override { return true; }
  // Show the selected background, and the unselected one again.
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // Return clicks the button.
  bool keyDown(const kui::Event& event) override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  KTActionSheetButtonCell cell_;
  std::optional<kui::Color> unselectedStateBackgroundColor_;
  std::optional<kui::Color> selectedStateBackgroundColor_;
  std::optional<kui::Color> pressedStateBackgroundColor_;
};

}  // namespace kestrun
