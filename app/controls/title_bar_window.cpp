#include "app/controls/title_bar_window.h"

#include <algorithm>
#include <utility>

#include "app/controls/text_drawing.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/event.h"

namespace kestrun {
namespace {

// The kit's content view of a title-bar window: the window's background under the title bar and
// the content, which it places.
class FrameView : public kui::View {
 public:
  explicit FrameView(TitleBarWindow& window) : window_(window) {}

  void drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) override {
    context.setFillColor(window_.backgroundColor());
    context.fillRect(dirtyRect);
  }

  void layout() override {
    kui::View::layout();
    const kui::Size size = bounds().size;
    const double bar = std::min(window_.titleBarHeight(), size.height);
    if (window_.titleBarView()) window_.titleBarView()->setFrame(kui::Rect(0, 0, size.width, bar));
    if (window_.contentView())
      window_.contentView()->setFrame(kui::Rect(0, bar, size.width, size.height - bar));
  }

 private:
  TitleBarWindow& window_;
};

}  // namespace

// Buttons.

TitleBarWindowButton::TitleBarWindowButton(kui::Size size, std::string groupID)
    : kui::View(kui::Rect(kui::Point{}, size)), groupID_(std::move(groupID)) {
  trackingArea_ = addTrackingArea(kui::TrackingArea{
      {}, kui::TrackingArea::kMouseEnteredAndExited | kui::TrackingArea::kInVisibleRect, this});
}

TitleBarWindowButton::~TitleBarWindowButton() { removeTrackingArea(trackingArea_); }

ImageRef TitleBarWindowButton::currentImage() const {
  if (isPressed_ && pressed_) return pressed_;
  if (isRollover_ && rollover_) return rollover_;
  kui::Window* window = this->window();
  if (window == nullptr || window->isKeyWindow()) return active_;
  return window->isMainWindow() ? activeNotKey_ : inactive_;
}

void TitleBarWindowButton::setRollover(bool rollover) {
  if (isRollover_ == rollover) return;
  isRollover_ = rollover;
  setNeedsDisplay();
}

void TitleBarWindowButton::setGroupRollover(bool rollover) {
  if (superview() == nullptr) {
    setRollover(rollover);
    return;
  }
  for (const std::shared_ptr<kui::View>& sibling : superview()->subviews()) {
    auto* button = dynamic_cast<TitleBarWindowButton*>(sibling.get());
    if (button != nullptr && button->groupID_ == groupID_) button->setRollover(rollover);
  }
}

bool TitleBarWindowButton::contains(const kui::Event& event) const {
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
  if (inside == isPressed_) return;
  isPressed_ = inside;
  setNeedsDisplay();
}

void TitleBarWindowButton::mouseUp(const kui::Event& event) {
  if (!enabled_) return;
  isPressed_ = false;
  setNeedsDisplay();
  if (contains(event) && action_) action_();
}

void TitleBarWindowButton::mouseEntered(const kui::Event&) { setGroupRollover(true); }

void TitleBarWindowButton::mouseExited(const kui::Event&) { setGroupRollover(false); }

// Title bar.

TitleBarView::TitleBarView(TitleBarWindow& window) : window_(window) {}

void TitleBarView::drawRect(kui::DrawContext& context, const kui::Rect&) {
  const kui::Rect b = bounds();
  const bool active = window_.isMainWindow();
  const TitleBarWindow::Gradient& gradient = window_.titleBarGradient(active);
  context.fillGradient(kui::Path::rect(b), kui::Gradient{{{0, gradient.start}, {1, gradient.end}}},
                       {b.minX(), b.minY()}, {b.minX(), b.maxY()});
  context.setFillColor(window_.baselineSeparatorColor(active));
  context.fillRect(kui::Rect(b.minX(), b.maxY() - 1, b.width(), 1));

  const std::string& title = window_.title();
  if (title.empty()) return;
  kui::TextAttributes attributes;
  attributes.font = window_.titleFont();
  attributes.foregroundColor = window_.titleTextColor();
  double width = std::min(unwrappedWidthForAttributes(title, attributes), b.width());
  drawCenteredInRect(context, attributedString(title, window_.titleFont(), window_.titleTextColor()),
                     kui::Rect(b.minX() + (b.width() - width) / 2, b.minY(), width, b.height() - 1));
}

void TitleBarView::layout() {
  kui::View::layout();
  const kui::Rect b = bounds();
  double x = window_.trafficLightLeftMargin();
  for (const auto* button : {&window_.closeButton(), &window_.minimizeButton(), &window_.zoomButton()}) {
    if (!*button) continue;
    kui::Size size = (*button)->frame().size;
    (*button)->setFrameOrigin({x, (b.height() - size.height) / 2});
    x += size.width + window_.trafficLightSeparation();
  }
  if (std::shared_ptr<kui::View> full = window_.fullScreenButtonToLayout()) {
    kui::Size size = full->frame().size;
    double margin = window_.fullScreenButtonHorizontalMargin();
    double left = window_.fullScreenButtonOnRight() ? b.width() - margin - size.width : margin;
    full->setFrameOrigin({left, window_.fullScreenButtonTopMargin()});
  }
}

void TitleBarView::mouseDown(const kui::Event& event) {
  if (kui::Window* window = this->window()) window->performWindowDrag(event);
}

// Window.

TitleBarWindow::TitleBarWindow(const kui::Rect& contentRect, uint64_t styleMask)
    : kui::Window(contentRect, styleMask) {
  setDrawsOwnTitleBar(true);
  titleBar_ = std::make_shared<TitleBarView>(*this);
  auto frame = std::make_shared<FrameView>(*this);
  frame->addSubview(titleBar_);
  setFrameView(frame);
  setTitleBarHeight((styleMask & kui::kWindowStyleTitled) != 0 ? kui::Window::kTitleBarHeight : 0);
}

void TitleBarWindow::setTitle(std::string title) {
  kui::Window::setTitle(std::move(title));
  titleBar_->setNeedsDisplay();
}

void TitleBarWindow::setTitleBarHeight(double height) {
  // The content keeps its place on screen: the frame grows or shrinks at the top.
  const double change = height - titleBarHeight_;
  titleBarHeight_ = height;
  kui::Rect f = frame();
  setFrame(kui::Rect(f.minX(), f.minY() - change, f.width(), f.height() + change));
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
                                   std::shared_ptr<TitleBarWindowButton> button,
                                   std::function<void()> action) {
  if (slot) slot->removeFromSuperview();
  slot = std::move(button);
  if (slot) {
    slot->setAction(std::move(action));
    titleBar_->addSubview(slot);
  }
  titleBarChanged();
}

void TitleBarWindow::setCloseButton(std::shared_ptr<TitleBarWindowButton> button) {
  replaceButton(close_, std::move(button), [this] { performClose(); });
}

void TitleBarWindow::setMinimizeButton(std::shared_ptr<TitleBarWindowButton> button) {
  replaceButton(minimize_, std::move(button), [this] { miniaturize(); });
}

void TitleBarWindow::setZoomButton(std::shared_ptr<TitleBarWindowButton> button) {
  replaceButton(zoom_, std::move(button), [this] { toggleFullScreen(); });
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
  std::shared_ptr<kui::View> full = fullScreenButtonToLayout();
  if (full != fullScreenButton_) {
    if (fullScreenButton_) fullScreenButton_->removeFromSuperview();
    fullScreenButton_ = full;
    if (full) titleBar_->addSubview(full);
  }
  titleBar_->layout();
  titleBar_->setNeedsDisplay();
  for (const std::shared_ptr<kui::View>& button : titleBar_->subviews()) button->setNeedsDisplay();
}

void TitleBarWindow::becomeKeyWindow() {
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
