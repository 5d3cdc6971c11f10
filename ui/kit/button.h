// A button: push buttons, image buttons with an alternate image, check boxes (state 0/1), radio
// buttons, toggles and link-like borderless text buttons, chosen by the button type (the
// platform's values) and the bordered flag.
//
// A click is a mouse-down and a mouse-up inside the button; a drag out of it before the mouse-up
// is no click. A click (or performClick, or the button's key equivalent) first changes the
// state by the type: toggles, on-off and switch (check box) buttons flip between off and on (a
// mixed check box goes on), a radio button turns on; then the action is sent. While the mouse is
// down on a continuous button, the action is also sent once after periodicDelay and then every
// periodicInterval, until the mouse-up.
//
// What shows: the alternate image and title while a momentary-change button is pressed, and while
// a toggle, on-off, switch or radio button is on; the image and title otherwise. Check boxes and
// radio buttons draw their box before the title; one with an image shows the image, at its own
// size, in place of the box.
//
// Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/kit/attributed_text.h"
#include "ui/kit/color.h"
#include "ui/kit/control.h"
#include "ui/kit/image.h"
#include "ui/kit/timer.h"

namespace kui {

enum class ButtonType : int {
  kMomentaryLight = 0,
  kPushOnPushOff = 1,
  kToggle = 2,
  kSwitch = 3,
  kRadio = 4,
  kMomentaryChange = 5,
  kOnOff = 6,
  kMomentaryPushIn = 7,
};

class Button : public Control {
 public:
  static constexpr double kBoxSize = 14;
  static constexpr double kBoxGap = 4;

  using Control::Control;

  ButtonType buttonType() const { return type_; }
  void setButtonType(ButtonType type);
  const std::string& title() const { return title_; }
  // Virtual so that a button can dress a plain title in its own attributes.
  virtual void setTitle(std::string title);
  const std::optional<AttributedText>& attributedTitle() const { return attributedTitle_; }
  void setAttributedTitle(std::optional<AttributedText> title);
  const std::string& alternateTitle() const { return alternateTitle_; }
  void setAlternateTitle(std::string title);
  const std::optional<AttributedText>& attributedAlternateTitle() const { return attributedAlternateTitle_; }
  void setAttributedAlternateTitle(std::optional<AttributedText> title);
  const Image& image() const { return image_; }
  void setImage(Image image);
  const Image& alternateImage() const { return alternateImage_; }
  void setAlternateImage(Image image);
  bool isBordered() const { return bordered_; }
  void setBordered(bool bordered);
  // The title's colour when the title is not attributed.
  const Color& contentTintColor() const { return tint_; }
  void setContentTintColor(const Color& color);

  int state() const { return state_; }
  virtual void setState(int state);
  bool allowsMixedState() const { return allowsMixed_; }
  void setAllowsMixedState(bool allows) { allowsMixed_ = allows; }
  bool isHighlighted() const { return highlighted_; }
  void highlight(bool highlighted);

  // A key equivalent clicks the button; its modifier mask is none by default.
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }
  uint64_t keyEquivalentModifierMask() const { return keyMask_; }
  void setKeyEquivalentModifierMask(uint64_t mask) { keyMask_ = mask; }

  double periodicDelay() const { return periodicDelay_; }
  double periodicInterval() const { return periodicInterval_; }
  void setPeriodicDelay(double delay, double interval);

  // What shows now: the alternate image and title when pressed or on (see above).
  bool showsAlternate() const;
  const Image& displayedImage() const;
  AttributedText displayedTitle() const;

  void performClick() override;
  bool performKeyEquivalent(const Event& event) override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  Size intrinsicContentSize() const override;
  void drawRect(DrawContext& context, const Rect& dirtyRect) override;

 protected:
  // Changes the state as a click does for this type.
  virtual void advanceState();

 private:
  bool inside(const Event& event) const;
  void stopPeriodic();
  // The size of a check box's or radio button's mark: its image's, else the box's.
  Size markSize() const;
  void drawBox(DrawContext& context, const Rect& box) const;

  ButtonType type_ = ButtonType::kMomentaryPushIn;
  std::string title_;
  std::optional<AttributedText> attributedTitle_;
  std::string alternateTitle_;
  std::optional<AttributedText> attributedAlternateTitle_;
  Image image_;
  Image alternateImage_;
  bool bordered_ = true;
  Color tint_ = Color::black();
  int state_ = kOffState;
  bool allowsMixed_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  std::string keyEquivalent_;
  uint64_t keyMask_ = 0;
  double periodicDelay_ = 0.4;
  double periodicInterval_ = 0.075;
  Timer periodic_;
};

}  // namespace kui
