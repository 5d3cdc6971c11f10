// A picker in a real window: its bubble opens attached to a point of the window, below it with its
// arrow pointing at the point, showing the picker's view and no more; Escape typed through the X server closes it as cancelled, and so does a click into the
// window while another picker is open.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/inbox/pickers/picker_popover.h"
#include "ui/kit/bundle.h"
#include "ui/kit/color.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/label.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace kestrun {
namespace {

using kui::testing::Picture;

// What the picker's delegate and its onComplete hear, one line each.
class RecordingDelegate : public PickerPopoverDelegate {
 public:
  void popoverDidFinishPickingWithSnoozeType(int) override { calls.push_back("snooze"); }
  void popoverDidFinishPickingWithDate(double) override { calls.push_back("date"); }
  void popoverDidFinishPickingWithListID(const std::string&) override { calls.push_back("list"); }
  void popoverDidFinishPickingWithAutoSwipeItemID(const std::string&, int, const std::string&,
                                                  const std::string&, kestrun::ItemState, int,
                                                  std::optional<double>, const std::string&) override {
    calls.push_back("rule");
  }
  void popoverDidHandleAutoSwipeSuggetion(bool, const std::string&) override {
    calls.push_back("suggestion");
  }
  void popoverDidCancel() override { calls.push_back("didCancel"); }
  void popoverDidComplete() override { calls.push_back("didComplete"); }

  std::vector<std::string> calls;
};

// A picker of 220 by 120: a title and, under it, a blue band that a picture finds.
class BandPicker : public PickerPopover {
 public:
  static constexpr kui::Size kSize = {220, 120};
  static constexpr kui::Rect kBand = kui::Rect(20, 60, 180, 40);
  static constexpr kui::Color kBlue = {0, 0.4, 1, 1};

  std::shared_ptr<kui::View> pickerView() override {
    if (!PickerPopover::pickerView()) {
      auto view = std::make_shared<kui::View>(kui::Rect({0, 0}, kSize));
      auto title = kui::Label::labelWithString("Later today");
      title->setFrame(kui::Rect({20, 20}, title->fittingSize()));
      view->addSubview(title);
      auto band = std::make_shared<kui::View>(kBand);
      band->layer().setBackgroundColor(kBlue);
      view->addSubview(band);
      setPickerView(std::move(view));
    }
    return PickerPopover::pickerView();
  }
};

// The GtkPopover that shows the picker's bubble, or null.
GtkWidget* gtkPopoverOf(const PickerPopover& picker) {
  if (!picker.popoverWindow()) return nullptr;
  kui::gtk::WindowCanvas* canvas = kui::gtk::presenter()->canvasOf(*picker.popoverWindow()->window());
  return canvas ? gtk_widget_get_ancestor(canvas->widget(), GTK_TYPE_POPOVER) : nullptr;
}

bool shows(const PickerPopover& picker) {
  GtkWidget* popover = gtkPopoverOf(picker);
  return popover != nullptr && gtk_widget_get_mapped(popover);
}

// Where the widget's top left corner lies in the surface of its window, or of the window that its
// popover pops up from.
std::optional<kui::Point> inToplevel(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr) return std::nullopt;
  graphene_point_t in = GRAPHENE_POINT_INIT(0, 0);
  graphene_point_t out;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) return std::nullopt;
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(native, &sx, &sy);
  kui::Point at{out.x + sx, out.y + sy};
  if (GDK_IS_POPUP(surface)) {
    at.x += gdk_popup_get_position_x(GDK_POPUP(surface));
    at.y += gdk_popup_get_position_y(GDK_POPUP(surface));
  }
  return at;
}

// Where a picker's bubble shows: the part of its canvas that shows (the picker's view) in the
// parent's surface, the parent window's canvas there, and that part's place in the GtkPopover.
struct Shown {
  std::optional<kui::Rect> contents;
  std::optional<kui::Point> windowAt;
  std::optional<kui::Point> inPopover;
};

Shown shownOf(const PickerPopover& picker) {
  Shown shown;
  GtkWidget* popover = gtkPopoverOf(picker);
  if (popover == nullptr) return shown;
  GtkWidget* canvas = kui::gtk::presenter()->canvasOf(*picker.popoverWindow()->window())->widget();
  GtkWidget* visible = gtk_widget_get_parent(canvas);
  if (std::optional<kui::Point> at = inToplevel(visible)) {
    shown.contents = kui::Rect(*at, {static_cast<double>(gtk_widget_get_width(visible)),
                                     static_cast<double>(gtk_widget_get_height(visible))});
  }
  shown.windowAt = inToplevel(kui::gtk::presenter()->canvasOf(*picker.popoverWindow()->parentWindow())->widget());
  graphene_point_t in = GRAPHENE_POINT_INIT(0, 0);
  graphene_point_t out;
  if (gtk_widget_compute_point(visible, popover, &in, &out)) shown.inPopover = kui::Point{out.x, out.y};
  return shown;
}

bool showsAnything(const Picture& picture, int y) {
  for (int x = 0; x < picture.width(); ++x) {
    if (Picture::channel(picture.at(x, y), 0) >= 128) return true;
  }
  return false;
}

class PickerPopoverWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kui::testing::installRealBackend());
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
    window = std::make_shared<kui::Window>(kui::Rect(100, 100, 600, 400), kui::kWindowStyleTitled);
    window->setTitle("Inbox");
  }
  void TearDown() override {
    PickerPopover::reset();
    if (window) window->close();
    kui::Bundle::setMain(nullptr);
  }

  std::shared_ptr<BandPicker> present(kui::Point point, kui::PopoverSide side = kui::PopoverSide::kBelow) {
    auto picker = std::make_shared<BandPicker>();
    picker->setDelegate(&delegate);
    picker->presentAtPoint(point, window, side, 5, true, true, false,
                           [this] { delegate.calls.push_back("onComplete"); });
    return picker;
  }

  std::shared_ptr<kui::Window> window;
  RecordingDelegate delegate;
};

TEST_F(PickerPopoverWindowTest, OpensAtAPointOfTheWindowAndEscapeCancelsIt) {
  ASSERT_TRUE(kui::testing::showAndWait(window));
  kui::testing::RealInput input(*window);
  const kui::Point point{300, 120};
  std::shared_ptr<BandPicker> picker = present(point);
  ASSERT_TRUE(kui::testing::waitFor([&] { return shows(*picker); }));
  EXPECT_TRUE(picker->popoverWindow()->window()->isKeyWindow());

  // The bubble lies centred under the point, GTK's tail between them, and shows the picker's view
  // and nothing else.
  GtkWidget* popover = gtkPopoverOf(*picker);
  EXPECT_EQ(gtk_popover_get_position(GTK_POPOVER(popover)), GTK_POS_BOTTOM);
  EXPECT_TRUE(gtk_popover_get_has_arrow(GTK_POPOVER(popover)));
  GtkWidget* bubbleCanvas = kui::gtk::presenter()->canvasOf(*picker->popoverWindow()->window())->widget();
  ASSERT_TRUE(kui::testing::waitForPaint(bubbleCanvas));
  Shown shown = shownOf(*picker);
  ASSERT_TRUE(shown.contents && shown.windowAt && shown.inPopover);
  EXPECT_EQ(shown.contents->size, BandPicker::kSize);
  EXPECT_NEAR(shown.contents->minX() - shown.windowAt->x, point.x - BandPicker::kSize.width / 2, 1);
  std::optional<Picture> picture = kui::testing::capture(popover);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "picker-popover-open");
  // The tail's tip is the first row of the picture that shows anything.
  int tip = 0;
  while (tip < picture->height() && !showsAnything(*picture, tip)) ++tip;
  const double tail = shown.inPopover->y - tip;
  EXPECT_GT(tail, 0) << "GTK's tail above the contents";
  EXPECT_NEAR(shown.contents->minY() - shown.windowAt->y - point.y, 5 + tail, 1) << "the distance, then the tail";
  const kui::Rect band = BandPicker::kBand.offsetBy(shown.inPopover->x, shown.inPopover->y);
  size_t blueInBand = 0, blueElsewhere = 0;
  for (int y = 0; y < picture->height(); ++y) {
    for (int x = 0; x < picture->width(); ++x) {
      const uint32_t pixel = picture->at(x, y);
      if (Picture::channel(pixel, 3) < 200 || Picture::channel(pixel, 1) > 50) continue;
      ++(band.contains({x + 0.5, y + 0.5}) ? blueInBand : blueElsewhere);
    }
  }
  EXPECT_EQ(blueInBand, static_cast<size_t>(BandPicker::kBand.width() * BandPicker::kBand.height()));
  EXPECT_EQ(blueElsewhere, 0u);

  ASSERT_TRUE(input.key("Escape"));
  EXPECT_TRUE(kui::testing::waitFor([&] { return !picker->isOpen(); }));
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"onComplete", "didCancel"}));
  EXPECT_TRUE(kui::testing::waitFor([&] { return !shows(*picker); }));
}

// Below, extending right: the bubble starts a corner and half an arrow base left of the point, and
// GTK's tail still points at the point, not at the bubble's middle.
TEST_F(PickerPopoverWindowTest, ABubbleNearAnEndPointsItsTailAtThePoint) {
  ASSERT_TRUE(kui::testing::showAndWait(window));
  const kui::Point point{150, 120};
  std::shared_ptr<BandPicker> picker = present(point, kui::PopoverSide::kBelowExtendingRight);
  ASSERT_TRUE(kui::testing::waitFor([&] { return shows(*picker); }));
  GtkWidget* popover = gtkPopoverOf(*picker);
  ASSERT_TRUE(kui::testing::waitForPaint(kui::gtk::presenter()->canvasOf(*picker->popoverWindow()->window())->widget()));
  Shown shown = shownOf(*picker);
  ASSERT_TRUE(shown.contents && shown.windowAt && shown.inPopover);
  const double left = shown.contents->minX() - shown.windowAt->x;
  EXPECT_NEAR(left, point.x - (4 + 15 / 2.0), 1);
  std::optional<Picture> picture = kui::testing::capture(popover);
  ASSERT_TRUE(picture);
  kui::testing::savePicture(*picture, "picker-popover-below-extending-right");
  // The tail's middle, a little above the contents, in the popover's picture.
  const int y = static_cast<int>(shown.inPopover->y) - 3;
  ASSERT_GE(y, 0);
  int first = -1, last = -1;
  for (int x = 0; x < picture->width(); ++x) {
    if (Picture::channel(picture->at(x, y), 0) < 128) continue;
    if (first < 0) first = x;
    last = x;
  }
  ASSERT_GE(first, 0) << "no tail";
  EXPECT_NEAR((first + last + 1) / 2.0, shown.inPopover->x + point.x - left, 2);
}

TEST_F(PickerPopoverWindowTest, AClickIntoTheWindowCancelsTheOpenPicker) {
  ASSERT_TRUE(kui::testing::showAndWait(window));
  kui::testing::RealInput input(*window);
  std::shared_ptr<BandPicker> first = present({150, 80});
  ASSERT_TRUE(kui::testing::waitFor([&] { return shows(*first); }));
  std::shared_ptr<BandPicker> second = present({300, 120});
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"onComplete", "didCancel"})) << "the first gave way";
  ASSERT_TRUE(kui::testing::waitFor([&] { return shows(*second) && !shows(*first); }));
  delegate.calls.clear();

  ASSERT_TRUE(input.click({40, 360}));
  EXPECT_TRUE(kui::testing::waitFor([&] { return !second->isOpen(); }));
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"onComplete", "didCancel"}));
  EXPECT_TRUE(kui::testing::waitFor([&] { return !shows(*second); }));
  EXPECT_TRUE(window->isKeyWindow());
}

}  // namespace
}  // namespace kestrun
