/*
 * Draws and lays out a custom title bar whose frame view and bar keep no look of their own: they
 * read colours, margins and buttons from the window each time. The window's setters store a value,
 * then either mark the bar for display or, where positions or the set of buttons may differ, call
 * titleBarChanged. Buttons track press and rollover themselves and run their action on a release
 * inside their bounds. Key and main changes also go through titleBarChanged, because the button
 * images depend on them.
 */
#include "app/controls/title_bar_window.h"

#include <algorithm>
#include <utility>

#include "app/controls/text_drawing.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/event.h"

namespace kestrun {
namespace {

// The window a view of a title-bar window is in; null once it has left the window or the window
// has gone (the kit clears a tree's window when the window goes), as the views can outlive it.
TitleBarWindow* titleBarWindowOf(const kui::View& view) { return dynamic_cast<TitleBarWindow*>(view.window()); }

// The kit's frame view of a title-bar window: the window's background under the title bar and
// the content, which it places.
class FrameView : public kui::View {
 public:
  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override {
    TitleBarWindow* window = titleBarWindowOf(*this);
    if (window == nullptr) return;
    context.setFillColor(window->backgroundColor());
    context.fillRect(dirtyRect);
  }

  void layout() override {
    kui::View::layout();
    TitleBarWindow* window = titleBarWindowOf(*this);
    if (window == nullptr) return;
    const kui::Size size = bounds().size;
    // A bar taller than the frame is cut to the frame's height, so the content height cannot go
    // negative: with a bar of 40 in a frame 30 high, bar is 30 and the content gets 0.
    const double bar = std::min(window->titleBarHeight(), size.height);
    if (window->titleBarView()) window->titleBarView()->setFrame(kui::Rect(0, 0, size.width, bar));
    if (window->contentView()) window->contentView()->setFrame(kui::Rect(0, bar, size.width, size.height - bar));
  }
};

}  // namespace

// Buttons.

TitleBarWindowButton::TitleBarWindowButton(kui::Size size, std::string groupID)
    : kui::View(kui::Rect(kui::Point{}, size)), groupID_(std::move(groupID)) {
  // The id is kept because the destructor needs it to remove the area, which was given a raw
  // pointer to this button.
  trackingArea_ = addTrackingArea(kui::TrackingArea{
      {}, kui::TrackingArea::kMouseEnteredAndExited | kui::TrackingArea::kInVisibleRect, this});
}

TitleBarWindowButton::~TitleBarWindowButton() { removeTrackingArea(trackingArea_); }

ImageRef TitleBarWindowButton::currentImage() const {
  // A state without an image of its own falls through: a pressed button with no pressed image
  // shows the rollover image if the pointer is over it, else the one for the window's state. The
  // last choice may be null, and drawRect then draws nothing.
  if (isPressed_ && pressed_) return pressed_;
  if (isRollover_ && rollover_) return rollover_;
  kui::Window* window = this->window();
  // Key status is tested before main, so a key window shows the active image even when it is not
  // main. A button outside a window uses the same image.
  if (window == nullptr || window->isKeyWindow()) return active_;
  return window->isMainWindow() ? activeNotKey_ : inactive_;
}

void TitleBarWindowButton::setRollover(bool rollover) {
  if (isRollover_ == rollover) return;
  isRollover_ = rollover;
  setNeedsDisplay();
}

void TitleBarWindowButton::setGroupRollover(bool rollover) {
  // Without a superview there are no siblings to search, so the button changes alone.
  if (superview() == nullptr) {
    setRollover(rollover);
    return;
  }
  for (const std::shared_ptr<kui::View>& sibling : superview()->subviews()) {
    // Subviews of other types give null and are skipped. This button is among its superview's
    // subviews, so the loop sets it too.
    auto* button = dynamic_cast<TitleBarWindowButton*>(sibling.get());
    if (button != nullptr && button->groupID_ == groupID_) button->setRollover(rollover);
  }
}

bool TitleBarWindowButton::contains(const kui::Event& event) const {
  // The null source view stands for window coordinates, which is what locationInWindow holds; the
  // converted point can then be tested against the button's own bounds.
  return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void TitleBarWindowButton::drawRect(kui::DrawContext& context, const kui::Rect&) {
  ImageRef image = currentImage();
  if (image) context.drawImage(*image, kui::Rect(kui::Point{}, image->size), bounds());
}

void TitleBarWindowButton::mouseDown(const kui::Event&) {
  if (!enabled_) return;
  isPressed_ = true;
  setNeedsDisplay();
}

void TitleBarWindowButton::mouseDragged(const kui::Event& event) {
  if (!enabled_) return;
  bool inside = contains(event);
  // Only crossing the edge needs a redraw: dragging out drops the pressed look and dragging back
  // in restores it.
  if (inside == isPressed_) return;
  isPressed_ = inside;
  setNeedsDisplay();
}

void TitleBarWindowButton::mouseUp(const kui::Event& event) {
  if (!enabled_) return;
  isPressed_ = false;
  setNeedsDisplay();
  // The action runs last, once the pressed state is cleared, because it may close the window that
  // holds this button. A release outside the bounds cancels the click.
  if (contains(event) && action_) action_();
}

void TitleBarWindowButton::mouseEntered(const kui::Event&) { setGroupRollover(true); }

void TitleBarWindowButton::mouseExited(const kui::Event&) { setGroupRollover(false); }

// Title bar.

void TitleBarView::drawRect(kui::DrawContext& context, const kui::Rect&) {
  TitleBarWindow* window = titleBarWindowOf(*this);
  if (window == nullptr) return;
  const kui::Rect b = bounds();
  // The bar's look follows main status alone, so a main window that is not key keeps its active
  // gradient and separator.
  const bool active = window->isMainWindow();
  const TitleBarWindow::Gradient& gradient = window->titleBarGradient(active);
  // Y grows downwards here: stop 0 lies at the top edge and stop 1 at the bottom, where the
  // separator then covers the last point.
  context.fillGradient(kui::Path::rect(b), kui::Gradient{{{0, gradient.start}, {1, gradient.end}}},
                       {b.minX(), b.minY()}, {b.minX(), b.maxY()});
  context.setFillColor(window->baselineSeparatorColor(active));
  context.fillRect(kui::Rect(b.minX(), b.maxY() - 1, b.width(), 1));

  const std::string& title = window->title();
  if (title.empty() || window->titleHidden()) return;
  kui::TextAttributes attributes;
  attributes.font = window->titleFont();
  attributes.foregroundColor = window->titleTextColor();
  // The title's rectangle is as wide as its text but no wider than the bar: in a bar of 400, a
  // title of 100 starts at 150, while one of 500 gets the full width from 0. The height leaves out
  // the separator's point.
  double width = std::min(unwrappedWidthForAttributes(title, attributes), b.width());
  drawCenteredInRect(context, attributedString(title, window->titleFont(), window->titleTextColor()),
                     kui::Rect(b.minX() + (b.width() - width) / 2, b.minY(), width, b.height() - 1));
}

void TitleBarView::layout() {
  kui::View::layout();
  TitleBarWindow* window = titleBarWindowOf(*this);
  if (window == nullptr) return;
  const kui::Rect b = bounds();
  // x is the left edge of the next button. With a margin of 10, a separation of 6 and buttons 14
  // wide, they start at 10, 30 and 50.
  double x = window->trafficLightLeftMargin();
  for (const auto* button : {&window->closeButton(), &window->minimizeButton(), &window->zoomButton()}) {
    // An empty slot takes no room, so the buttons after it move left.
    if (!*button) continue;
    kui::Size size = (*button)->frame().size;
    (*button)->setFrameOrigin({x, (b.height() - size.height) / 2});
    x += size.width + window->trafficLightSeparation();
  }
  if (std::shared_ptr<kui::View> full = window->fullScreenButtonToLayout()) {
    kui::Size size = full->frame().size;
    double margin = window->fullScreenButtonHorizontalMargin();
    // On the right the margin counts back from the far edge: in a bar 400 wide, a button of 20
    // with a margin of 10 starts at 370.
    double left = window->fullScreenButtonOnRight() ? b.width() - margin - size.width : margin;
    full->setFrameOrigin({left, window->fullScreenButtonTopMargin()});
  }
}

void TitleBarView::mouseDown(const kui::Event& event) {
  if (kui::Window* window = this->window()) window->performWindowDrag(event);
}

// Window.

TitleBarWindow::TitleBarWindow(const kui::Rect& contentRect, uint64_t styleMask)
    : kui::Window(contentRect, styleMask) {
  setDrawsOwnTitleBar(true);
  titleBar_ = std::make_shared<TitleBarView>();
  auto frame = std::make_shared<FrameView>();
  frame->addSubview(titleBar_);
  setFrameView(frame);
  // This comes last because setting the height lays out the frame view and the title bar, so both
  // must be in place. The stored height starts at 0, so the whole bar is added at the top of the
  // frame; an untitled window gets 0 and its frame does not grow.
  setTitleBarHeight((styleMask & kui::kWindowStyleTitled) != 0 ? kui::Window::kTitleBarHeight : 0);
}

void TitleBarWindow::setTitleHidden(bool hidden) {
  if (titleHidden_ == hidden) return;
  titleHidden_ = hidden;
  if (titleBar_) titleBar_->setNeedsDisplay();
}

void TitleBarWindow::setTitle(std::string title) {
  // The base class takes the string, and the title bar reads it back through title() when it
  // draws.
  kui::Window::setTitle(std::move(title));
  titleBar_->setNeedsDisplay();
}

void TitleBarWindow::setTitleBarHeight(double height) {
  // The content keeps its place on screen: the frame grows or shrinks at the top.
  const double change = height - titleBarHeight_;
  // The height is stored before setFrame, so that any layout the resize starts sees the new value.
  titleBarHeight_ = height;
  kui::Rect f = frame();
  // Global y also grows downwards, so a higher top means a smaller y. Going from 22 to 40 is a
  // change of 18: a frame at y 100 and 300 high moves to y 82 and becomes 318 high, and the
  // content still starts at 122.
  setFrame(kui::Rect(f.minX(), f.minY() - change, f.width(), f.height() + change));
  // Applies the new split between bar and content at once, before titleBarChanged centres the
  // buttons on the bar's new height.
  frameView()->layout();
  titleBarChanged();
}

void TitleBarWindow::setTitleFont(kui::Font font) {
  titleFont_ = std::move(font);
  titleBar_->setNeedsDisplay();
}

void TitleBarWindow::setTitleTextColor(kui::Color color) {
  titleTextColor_ = color;
  titleBar_->setNeedsDisplay();
}

void TitleBarWindow::setTitleBarGradient(bool active, Gradient gradient) {
  (active ? activeGradient_ : inactiveGradient_) = gradient;
  titleBar_->setNeedsDisplay();
}

void TitleBarWindow::setBaselineSeparatorColor(bool active, kui::Color color) {
  (active ? activeSeparator_ : inactiveSeparator_) = color;
  titleBar_->setNeedsDisplay();
}

void TitleBarWindow::replaceButton(std::shared_ptr<TitleBarWindowButton>& slot,
                                   std::shared_ptr<TitleBarWindowButton> button, void (kui::Window::*act)()) {
  // The old button leaves the bar before the slot is overwritten; a null replacement then leaves
  // the slot empty.
  if (slot) slot->removeFromSuperview();
  slot = std::move(button);
  if (slot) {
    // The button acts on the window it is in now: none once it has left it or the window has gone.
    slot->setAction([held = std::weak_ptr<TitleBarWindowButton>(slot), act] {
      // A strong pointer here would make the button own itself through its action. Locking the
      // weak one also keeps the button alive while act runs, even if act takes it out of the
      // window.
      std::shared_ptr<TitleBarWindowButton> self = held.lock();
      if (kui::Window* window = self ? self->window() : nullptr) (window->*act)();
    });
    titleBar_->addSubview(slot);
  }
  // Needed after a removal too, so that the remaining buttons close the gap.
  titleBarChanged();
}

void TitleBarWindow::setCloseButton(std::shared_ptr<TitleBarWindowButton> button) {
  replaceButton(close_, std::move(button), &kui::Window::performClose);
}

void TitleBarWindow::setMinimizeButton(std::shared_ptr<TitleBarWindowButton> button) {
  replaceButton(minimize_, std::move(button), &kui::Window::miniaturize);
}

void TitleBarWindow::setZoomButton(std::shared_ptr<TitleBarWindowButton> button) {
  replaceButton(zoom_, std::move(button), &kui::Window::toggleFullScreen);
}

void TitleBarWindow::setTrafficLightLeftMargin(double margin) {
  trafficLightLeftMargin_ = margin;
  titleBarChanged();
}

void TitleBarWindow::setTrafficLightSeparation(double separation) {
  trafficLightSeparation_ = separation;
  titleBarChanged();
}

void TitleBarWindow::setFullScreenButtonHorizontalMargin(double margin) {
  fullScreenHorizontalMargin_ = margin;
  titleBarChanged();
}

void TitleBarWindow::setFullScreenButtonTopMargin(double margin) {
  fullScreenTopMargin_ = margin;
  titleBarChanged();
}

void TitleBarWindow::setFullScreenButtonOnRight(bool onRight) {
  fullScreenOnRight_ = onRight;
  titleBarChanged();
}

void TitleBarWindow::titleBarChanged() {
  // While TitleBarWindow's constructor runs, this virtual call reaches its own version, which
  // returns null. A subclass's button is therefore first picked up by a later titleBarChanged.
  std::shared_ptr<kui::View> full = fullScreenButtonToLayout();
  // An override may return another view, or null, from one call to the next. The stored pointer
  // tells which view is in the bar, so the old one can be taken out, and an unchanged one is not
  // added again.
  if (full != fullScreenButton_) {
    if (fullScreenButton_) fullScreenButton_->removeFromSuperview();
    fullScreenButton_ = full;
    if (full) titleBar_->addSubview(full);
  }
  titleBar_->layout();
  titleBar_->setNeedsDisplay();
  // The subviews are marked one by one because their images depend on the window's key and main
  // status, which may have changed while their frames did not.
  for (const std::shared_ptr<kui::View>& button : titleBar_->subviews()) button->setNeedsDisplay();
}

void TitleBarWindow::becomeKeyWindow() {
  // The base runs first, so that the status is settled before the bar is laid out and redrawn; the
  // three methods below keep the same order.
  kui::Window::becomeKeyWindow();
  titleBarChanged();
}

void TitleBarWindow::resignKeyWindow() {
  kui::Window::resignKeyWindow();
  titleBarChanged();
}

void TitleBarWindow::becomeMainWindow() {
  kui::Window::becomeMainWindow();
  titleBarChanged();
}

void TitleBarWindow::resignMainWindow() {
  kui::Window::resignMainWindow();
  titleBarChanged();
}

}  // namespace kestrun
