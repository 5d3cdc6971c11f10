// A button that shows its keyboard shortcut on request: while the main window's hotkey hints are
// on, a white plate with the shortcut's text (hotkey_util.h) covers the button's picture. The
// plate fades in over 0.1 s on KTShowHotkeyNotification and out over 0.05 s on
// KTHideHotkeyNotification, both animations of the layer's opacity under the key "opacity".
//
// Only a discoverable button listens. The plate is a layer of its own above the button's layer,
// drawn by the button; it is made at the first show, takes the button's bounds at every show and
// stays (at opacity 0) while hidden. A hide before any show, or a second hide, does nothing; a show
// while shown plays the fade-in again. Font, colours and border are read at each drawing of the
// plate.
//
// The shortcut shown is keyEquivalent() and keyEquivalentModifierMask(), which this class makes
// virtual so that a subclass can keep a shortcut apart from the one kui::Button answers to (the
// action bar's buttons). Through a kui::Button reference, the shortcut the keyboard triggers is
// reached.
//
// Threads: main thread only; the notifications are posted and delivered there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/kt_button.h"
#include "ui/kit/color.h"
#include "ui/kit/font.h"
#include "ui/kit/layer.h"

namespace kestrun {

// Posted on the default centre with no object and no user information.
inline constexpr char KTShowHotkeyNotification[] = "KTShowHotkeyNotification";
inline constexpr char KTHideHotkeyNotification[] = "KTHideHotkeyNotification";

class KTDiscoverableButton : public KTButton {
 public:
  static constexpr double kFadeInDuration = 0.1;
  static constexpr double kFadeOutDuration = 0.05;

  KTDiscoverableButton() : KTDiscoverableButton(kui::Rect()) {}
  explicit KTDiscoverableButton(const kui::Rect& frame);
  ~KTDiscoverableButton() override;

  bool discoverable() const { return discoverable_; }
  // Starts (true) or stops (false) listening to the two notifications.
  void setDiscoverable(bool discoverable);

  void showHotkeys();
  void hideHotkeys();

  // h3, kestrunDarkGrayColor, kestrunMediumLightGrayColor and a border, by default.
  const kui::Font& keyEquivalentFont() const { return keyEquivalentFont_; }
  void setKeyEquivalentFont(const kui::Font& font) { keyEquivalentFont_ = font; }
  const kui::Color& keyEquivalentTextColor() const { return keyEquivalentTextColor_; }
  void setKeyEquivalentTextColor(const kui::Color& color) { keyEquivalentTextColor_ = color; }
  const kui::Color& keyEquivalentBorderColor() const { return keyEquivalentBorderColor_; }
  void setKeyEquivalentBorderColor(const kui::Color& color) { keyEquivalentBorderColor_ = color; }
  bool keyEquivalentHasBorder() const { return keyEquivalentHasBorder_; }
  void setKeyEquivalentHasBorder(bool hasBorder) { keyEquivalentHasBorder_ = hasBorder; }

  virtual std::string keyEquivalent() const { return kui::Button::keyEquivalent(); }
  virtual void setKeyEquivalent(std::string key) { kui::Button::setKeyEquivalent(std::move(key)); }
  virtual uint64_t keyEquivalentModifierMask() const { return kui::Button::keyEquivalentModifierMask(); }
  virtual void setKeyEquivalentModifierMask(uint64_t mask) {
    kui::Button::setKeyEquivalentModifierMask(mask);
  }

  // The plate; null until the first show.
  const std::shared_ptr<kui::Layer>& hintLayer() const { return hintLayer_; }

  // Draws the plate when asked for the hint layer, the button otherwise.
  void drawLayer(kui::Layer& layer, kui::DrawContext& context) override;

 private:
  void drawHint(kui::DrawContext& context);

  bool discoverable_ = false;
  kui::Font keyEquivalentFont_;
  kui::Color keyEquivalentTextColor_;
  kui::Color keyEquivalentBorderColor_;
  bool keyEquivalentHasBorder_ = true;
  std::shared_ptr<kui::Layer> hintLayer_;
};

}  // namespace kestrun
