// The application's pop-up button: the platform pop-up's menu and selection with its own look, a
// light-grey rounded border with the "dropdown" arrow 25 points from its right end and the title 8
// points from its left, both centred on its height. It draws 5 points narrower than its frame, and at `preferredHeight` from
// its top when that is set, so that a row of controls can centre a slimmer pop-up. It posts no
// click notification (it is no KTButton).
//
// KSPopUpButtonCell does the drawing and keeps the arrow: the first arrow it gets stays, so the
// "dropdown" picture set when it is made is never replaced.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/kit/attributed_text.h"
#include "ui/kit/image.h"
#include "ui/kit/pop_up_button.h"

namespace kestrun {

class KSPopUpButtonCell {
 public:
  static constexpr double kCornerRadius = 5;
  static constexpr double kArrowFromRight = 25;
  static constexpr double kTitleLeft = 8;

  // Starts with the bundle's "dropdown" picture (none when the bundle has no such picture).
  KSPopUpButtonCell();

  const kui::Image& arrowImage() const { return arrow_; }
  // Takes the image only while the cell has none.
  void setArrowImage(kui::Image image);

  // The bezel, then the title.
  void drawWithFrame(kui::DrawContext& context, const kui::Rect& frame,
                     const kui::AttributedText& title) const;
  // The border, inset half a point, and the arrow at its own size, centred on the frame's height.
  void drawBezelWithFrame(kui::DrawContext& context, const kui::Rect& frame) const;
  // The title on one line from kTitleLeft over the frame's width, centred on the frame's height.
  void drawTitleWithFrame(kui::DrawContext& context, const kui::AttributedText& title,
                          const kui::Rect& frame) const;

 private:
  kui::Image arrow_;
};

class KSPopUpButton : public kui::PopUpButton {
 public:
  static constexpr double kNarrower = 5;
  // The room the bezel leaves around the title beyond the platform pop-up's.
  static constexpr double kExtraWidth = kNarrower + 12;

  KSPopUpButton() : KSPopUpButton(kui::Rect()) {}
  explicit KSPopUpButton(const kui::Rect& frame) : kui::PopUpButton(frame) {}

  // Points; 0 draws at the full height.
  double preferredHeight() const { return preferredHeight_; }
  void setPreferredHeight(double height);

  const kui::Image& arrowImage() const override { return cell_.arrowImage(); }
  void setArrowImage(kui::Image image) override;
  const KSPopUpButtonCell& cell() const { return cell_; }

  // Gives the button a new menu of the options, in order, each without action or key equivalent
  // and titled in h3, left-aligned, kestrunMediumGrayColor, and selects the one at the index
  // (none outside the options). Sends nothing.
  static void setupPopUpButton(KSPopUpButton& button, const std::vector<std::string>& options,
                               int64_t selectedIndex);

  // The platform pop-up's width plus kExtraWidth; its height (the preferred height only draws).
  kui::Size intrinsicContentSize() const override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  KSPopUpButtonCell cell_;
  double preferredHeight_ = 0;
};

}  // namespace kestrun
