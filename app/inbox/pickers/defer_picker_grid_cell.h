// One option of the defer grid (defer_picker_grid_view.h): a snooze type shown as an image above its
// title, in one of three states. Normal is white with the title in dark grey; highlighted (the
// keyboard's place) is the lightest grey; chosen is yellow with the title in white and the option's
// active image. Normal and highlighted cells draw a one-point line in the light grey along each edge
// whose border flag is set; a chosen cell draws none.
//
// Layout (constraints): an image container fills the cell above the title, which spans the cell's
// width and ends 16 points above its bottom; the image lies in the container, centred horizontally
// with its centre 8 points below the container's centre.
//
// The option of type 5 reads "This Weekend", or "Next Weekend" on the first and the last day of the
// user's weekend (the bridge's weekend days, today's weekday in the shared Gregorian calendar); the
// title is decided when the cell gets its type.
//
// A mouse-down tells the delegate the cell was pressed; the cell changes nothing itself.
//
// Ownership: made with std::make_shared; the delegate is not owned and is cleared by its owner before
// it goes. Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/controls/ks_view.h"
#include "app/controls/labels.h"
#include "app/controls/named_images.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/event.h"
#include "ui/kit/image_view.h"
#include "ui/kit/view.h"

namespace kestrun {

class DeferPickerGridCell;

class DeferPickerGridCellDelegate {
 public:
  virtual void cellDidPressed(DeferPickerGridCell& cell) = 0;

 protected:
  ~DeferPickerGridCellDelegate() = default;
};

class DeferPickerGridCell : public kui::View {
 public:
  enum State : int { kStateNormal = 0, kStateHighlighted = 1, kStateChosen = 2 };

  static constexpr double kLabelBottomInset = 16;
  static constexpr double kImageCenterOffset = 8;

  DeferPickerGridCell(const kui::Rect& frame, int snoozeType);

  // Font p, centred: dark grey for normal and highlighted cells, white for a chosen one. Made once.
  static const kui::TextAttributes& normalAttributes();
  static const kui::TextAttributes& chosenAttributes();

  int snoozeType() const { return snoozeType_; }
  // Sets the title and the two images of the type ("later-*" and "later-*-active") and shows them
  // as the state says. A type the grid does not offer has an empty title and no images.
  void setSnoozeType(int snoozeType);
  const std::string& title() const { return title_; }
  const ImageRef& image() const { return image_; }
  const ImageRef& alternateImage() const { return alternateImage_; }
  const std::shared_ptr<kui::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<KTLabel>& label() const { return label_; }

  int state() const { return state_; }
  // Shows the title in the state's attributes and the state's image, and redraws.
  void setState(int state);

  bool hasTopBorder() const { return hasTopBorder_; }
  void setHasTopBorder(bool has);
  bool hasBottomBorder() const { return hasBottomBorder_; }
  void setHasBottomBorder(bool has);
  bool hasLeftBorder() const { return hasLeftBorder_; }
  void setHasLeftBorder(bool has);
  bool hasRightBorder() const { return hasRightBorder_; }
  void setHasRightBorder(bool has);

  // False on the first and the last day of the user's weekend, true on every other day, and true
  // (the option's own title) when the calendar cannot tell today's weekday; that failure is logged.
  static bool isThisWeekend();

  DeferPickerGridCellDelegate* delegate() const { return delegate_; }
  void setDelegate(DeferPickerGridCellDelegate* delegate) { delegate_ = delegate; }

  void mouseDown(const kui::Event& event) override;
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override;

 private:
  // Shows the title and image of the current type and state.
  void showState();

  int snoozeType_ = 0;
  std::string title_;
  ImageRef image_;
  ImageRef alternateImage_;
  std::shared_ptr<KSView> containerView_;
  std::shared_ptr<kui::ImageView> imageView_;
  std::shared_ptr<KTLabel> label_;
  int state_ = kStateNormal;
  bool hasTopBorder_ = false;
  bool hasBottomBorder_ = false;
  bool hasLeftBorder_ = false;
  bool hasRightBorder_ = false;
  DeferPickerGridCellDelegate* delegate_ = nullptr;
};

}  // namespace kestrun
