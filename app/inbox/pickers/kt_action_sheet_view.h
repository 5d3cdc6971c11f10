// An action sheet: a title, an optional image above it and a column of wide buttons, one per
// choice, worked with the mouse or the keyboard (the arrows move the focus, Return presses). The
// choice goes by index to the KTActionSheetViewDelegate; then the sheet's popover, when it lies in
// one (kt_action_sheet_popover.h), closes as completed. A sheet used on its own stays on screen and
// its owner moves on.
//
// Layout (constraints, flipped): the view is 256 points wide and as high as its content. With an
// image, the image's top is 32 points below the view's top and the title's 16 below the image;
// without, the title's top is 8 below the view's top. The first button is 16 (with an image) or 8
// (without) below the title, each further button touches the one before, and the last ends 8 above
// the view's bottom (without buttons, the title does). Title, image and the 240-point buttons are
// centred horizontally. The first button is rounded at the top, the last at the bottom, so the
// column reads as one rounded box.
//
// Keyboard: the arrows (keys with the numeric-pad flag) become moveUp and moveDown through the
// key bindings. Down focuses the button after the focused one, or the first when no button of the
// sheet has the keyboard; Up the one before, or the last. Both stop at the ends; on a sheet without
// buttons they do nothing.
//
// A sheet may be filled again: each filling replaces every button and the layout of the title and
// the image. Ownership: the delegate is not owned and is cleared by its owner before it goes; the
// popover is held weakly. Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/controls/labels.h"
#include "app/controls/named_images.h"
#include "app/inbox/pickers/kt_action_sheet_button.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/color.h"
#include "ui/kit/event.h"
#include "ui/kit/view.h"

namespace kestrun {

class KTActionSheetPopover;
class KTActionSheetView;

class KTActionSheetViewDelegate {
 public:
  // `index` is the pressed button's place in buttons().
  virtual void didClickButtonAtIndex(KTActionSheetView& actionSheet, size_t index) = 0;

 protected:
  ~KTActionSheetViewDelegate() = default;
};

class KTActionSheetView : public kui::View {
 public:
  static constexpr double kWidth = 256;

  // The sheet's picture: the image at its own size in the middle of the view, which wants the
  // image's size; without an image it draws nothing and wants no size.
  class ImageView : public kui::View {
   public:
    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);
    kui::Size intrinsicContentSize() const override;
    void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

   private:
    ImageRef image_;
  };

  // A button's title: plain (dressed by the button) or attributed (kept as it is).
  using ButtonTitle = std::variant<std::string, kui::AttributedText>;

  KTActionSheetView() : KTActionSheetView(kui::Rect()) {}
  explicit KTActionSheetView(const kui::Rect& frame);
  ~KTActionSheetView() override;

  const std::shared_ptr<KTLabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
  // In the order of the titles given.
  const std::vector<std::shared_ptr<KTActionSheetButton>>& buttons() const { return buttons_; }

  KTActionSheetViewDelegate* delegate() const { return delegate_; }
  void setDelegate(KTActionSheetViewDelegate* delegate) { delegate_ = delegate; }
  std::shared_ptr<KTActionSheetPopover> popover() const { return popover_.lock(); }
  void setPopover(std::weak_ptr<KTActionSheetPopover> popover) { popover_ = std::move(popover); }

  // Shows `title`, `optionalImage` (none when null) and one button per title, whose pressed
  // background is `colorForPressedState`.
  void fillWithTitle(kui::AttributedText title, ImageRef optionalImage,
                     const std::vector<ButtonTitle>& buttonTitles, const kui::Color& colorForPressedState);
  // The buttons' action: reports the sender's index, then closes the popover as completed. A sender
  // that is not one of the sheet's buttons is ignored.
  void buttonPressed(kui::Responder* sender);
  // Stacks the buttons below the title (see the header comment).
  void installButtonLayoutConstraints();

  // The sheet takes the keyboard itself when it has no button to give it to (and after a click
  // beside the buttons), so that the arrows still reach it.
  bool acceptsFirstResponder() const override { return true; }
  bool keyDown(const kui::Event& event) override;
  void moveUp(kui::Responder* sender);
  void moveDown(kui::Responder* sender);

 private:
  // The index of the sheet's button that is the window's first responder; buttons_.size() when
  // none is.
  size_t focusedIndex() const;
  void focus(size_t index);
  // Stops every button of the sheet sending, before the sheet lets go of them.
  void silenceButtons();

  std::shared_ptr<KTLabel> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::vector<std::shared_ptr<KTActionSheetButton>> buttons_;
  KTActionSheetViewDelegate* delegate_ = nullptr;
  std::weak_ptr<KTActionSheetPopover> popover_;
};

}  // namespace kestrun
