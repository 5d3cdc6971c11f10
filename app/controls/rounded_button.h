// A text button on a rounded coloured plate: a white centred title in roundedButtonFont over
// backgroundColor, or over alternateBackgroundColor while pressed when one is set. Its size is
// fixed by `width` and `height` where they are above 0, else it is 32 points wider than its title
// and 32 high. It posts no click notification (it is no KTButton).
//
// KTTextButtonCell draws the plate and then the button's content; the button hands it its colours.
// The class-wide title attributes are built on first use and live for the process.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/kit/button.h"
#include "ui/kit/color.h"

namespace kestrun {

class KTTextButtonCell {
 public:
  static constexpr double kCornerRadius = 4;

  // The plate's colour; without one the cell draws no plate.
  const std::optional<kui::Color>& backgroundColor() const { return background_; }
  void setBackgroundColor(std::optional<kui::Color> color) { background_ = std::move(color); }
  const std::optional<kui::Color>& alternateBackgroundColor() const { return alternate_; }
  void setAlternateBackgroundColor(std::optional<kui::Color> color) { alternate_ = std::move(color); }

  // Fills the frame as a rectangle with corners of kCornerRadius, in the alternate colour when
  // highlighted and there is one, else in the background colour; then draws the interior.
  void drawWithFrame(kui::DrawContext& context, const kui::Rect& frame, bool highlighted,
                     const std::function<void()>& drawInterior) const;

 private:
  std::optional<kui::Color> background_;
  std::optional<kui::Color> alternate_;
};

class KTRoundedButton : public kui::Button {
 public:
  static constexpr double kTitlePadding = 32;
  static constexpr double kDefaultHeight = 32;

  // Borderless, momentary change, centred, laid out by constraints, no fixed size.
  KTRoundedButton() : KTRoundedButton(kui::Rect()) {}
  explicit KTRoundedButton(const kui::Rect& frame);

  // roundedButtonFont, white, centred.
  static const kui::TextAttributes& titleAttributes();

  // Shows the title in the class's title attributes.
  void setTitle(std::string title) override;

  const std::optional<kui::Color>& backgroundColor() const { return cell_.backgroundColor(); }
  void setBackgroundColor(const kui::Color& color);
  const std::optional<kui::Color>& alternateBackgroundColor() const {
    return cell_.alternateBackgroundColor();
  }
  void setAlternateBackgroundColor(const kui::Color& color);
  const KTTextButtonCell& cell() const { return cell_; }

  // Points; 0 leaves the dimension to the title.
  double width() const { return width_; }
  void setWidth(double width);
  double height() const { return height_; }
  void setHeight(double height);

  kui::Size intrinsicContentSize() const override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  KTTextButtonCell cell_;
  double width_ = 0;
  double height_ = 0;
};

}  // namespace kestrun
