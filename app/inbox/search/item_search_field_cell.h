// The look of the inbox search field: its rounded white box, where its search button, text,
// cancel button and spinner lie, its "Search..." placeholder and the "⌥F" plate it shows while the
// main window shows hotkeys. ItemSearchField owns one and asks it for all of these.
//
// Geometry in the field's bounds (w x h, flipped): search button (5, (h - 25) / 2, 25, 25), text
// (30, 8, w - 50, 25), cancel button (w - 30, (h - 25) / 2, 25, 25), spinner (w - 55,
// (h - 20) / 2, 20, 20).
//
// Ownership: the spinner is the field's own (kui::SearchField's), which the cell styles and shows;
// the cell holds it once it has styled it.
// Threads: main thread only.
#pragma once

#include <memory>

#include "app/controls/named_images.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/search_field.h"
#include "ui/kit/spinner.h"
#include "ui/kit/view.h"

namespace kestrun {

class ItemSearchField;

class ItemSearchFieldCell {
 public:
  static constexpr const char* kPlaceholder = "Search...";
  static constexpr const char* kHotkey = "⌥F";
  static constexpr double kCornerRadius = 4;
  static constexpr double kHotkeyInset = 6;
  static constexpr double kHotkeyCornerRadius = 2;
  static constexpr double kHotkeyTextOffset = 2;  // down from the plate's top

  // The placeholder in h3 and medium light grey; the cancel button's images.
  ItemSearchFieldCell();

  const kui::AttributedText& placeholderAttributedString() const { return placeholder_; }
  // Both "as-bar-button-cancel"; null without the bundle's picture. The alternate image is kept
  // for the cell's users: the field draws no pressed state, which would look the same.
  const ImageRef& cancelButtonImage() const { return cancelImage_; }
  const ImageRef& cancelButtonAlternateImage() const { return cancelAlternateImage_; }

  static kui::Rect searchButtonRectForBounds(const kui::Rect& bounds);
  static kui::Rect textRectForBounds(const kui::Rect& bounds);
  static kui::Rect cancelButtonRectForBounds(const kui::Rect& bounds);
  static kui::Rect spinnerRectForBounds(const kui::Rect& bounds);

  // The field's spinner styled as a spinning wheel shown even while stopped; null until the first
  // draw or the first showSpinner.
  const std::shared_ptr<kui::Spinner>& spinner() const { return spinner_; }
  // Puts the spinner up at its place in `controlView` and starts it / stops it and takes it out.
  void showSpinner(kui::SearchField& controlView);
  void hideSpinner(kui::SearchField& controlView);

  bool showHotkeyOverlay() const { return showHotkeyOverlay_; }
  void setShowHotkeyOverlay(bool show) { showHotkeyOverlay_ = show; }

  // The box, the field's interior (text, placeholder, buttons), the hotkey plate when shown and,
  // while the field is edited, its focus ring.
  void drawWithFrame(kui::DrawContext& context, const kui::Rect& frame, ItemSearchField& controlView);

 private:
  void makeSpinner(kui::SearchField& controlView);

  kui::AttributedText placeholder_;
  ImageRef cancelImage_;
  ImageRef cancelAlternateImage_;
  std::shared_ptr<kui::Spinner> spinner_;
  bool showHotkeyOverlay_ = false;
};

}  // namespace kestrun
