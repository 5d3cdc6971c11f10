/*
 * Dims a window by laying one view over its root view and animating that view's alpha. Input on
 * the view calls back into the backdrop, which starts the fade-out; when that ends, the delegate
 * is told and is expected to close the backdrop. The view and the animations can outlast the
 * backdrop, so the view's back pointer is cleared on close and the completions hold weak pointers.
 */
#include "app/compose/focus_backdrop_window.h"

#include "app/controls/palette.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/transaction.h"

namespace kestrun {

void FocusBackdropView::drawRect(kui::DrawContext& context, const kui::Rect& dirtyRect) {
  context.setFillColor(PellavineColor::kestrunDarkestGrayColor());
  // The see-through look comes from the view's alpha, not from this fill.
  context.fillRect(dirtyRect);
}

void FocusBackdropView::fadeBackdrop() {
  if (backdrop_ != nullptr) backdrop_->fadeOut();
}

void FocusBackdropView::mouseDown(const kui::Event&) { fadeBackdrop(); }
void FocusBackdropView::mouseDragged(const kui::Event&) { fadeBackdrop(); }
void FocusBackdropView::mouseUp(const kui::Event&) { fadeBackdrop(); }
void FocusBackdropView::rightMouseDown(const kui::Event&) { fadeBackdrop(); }
void FocusBackdropView::rightMouseUp(const kui::Event&) { fadeBackdrop(); }
void FocusBackdropView::scrollWheel(const kui::Event&) { fadeBackdrop(); }
bool FocusBackdropView::keyDown(const kui::Event&) {
  fadeBackdrop();
  return true;
}
void FocusBackdropView::keyUp(const kui::Event&) { fadeBackdrop(); }

FocusBackdropWindow::FocusBackdropWindow(const kui::Screen& screen, FocusBackdropWindowDelegate* delegate,
                                         std::weak_ptr<kui::Window> covered)
    : frame_(screen.frame),
      delegate_(delegate),
      covered_(std::move(covered)),
      view_(std::make_shared<FocusBackdropView>(this)) {
  // The frame is set in orderFront alone; the mask makes the view follow later resizes of the
  // covered content. Alpha 0 lets the first fade start from invisible.
  view_->setAutoresizingMask(kui::kViewWidthSizable | kui::kViewHeightSizable);
  view_->setAlpha(0);
}

FocusBackdropWindow::~FocusBackdropWindow() { close(); }

double FocusBackdropWindow::presentedAlpha() const { return view_->layer().presentation().opacity; }

void FocusBackdropWindow::orderFront() {
  if (closed_) return;
  std::shared_ptr<kui::Window> covered = covered_.lock();
  // The covered window is held weakly and may be gone. The view then stays out of any tree, though
  // fadeIn still sets its alpha.
  if (!covered || !covered->rootView()) return;
  const std::shared_ptr<kui::View>& root = covered->rootView();
  view_->setFrame(root->bounds());
  root->addSubview(view_);  // in front of the window's own views
}

void FocusBackdropWindow::fadeIn() {
  orderFront();
  std::weak_ptr<FocusBackdropWindow> weak = weak_from_this();
  kui::runAnimationGroup(
      [this](kui::Transaction& transaction) {
        transaction.setAnimationDuration(kFadeDuration);
        transaction.setTimingFunction(kui::TimingFunction::easeIn());
        view_->setAlpha(kAlpha);
      },
      [weak] {
        // Set when the animation ends, not when it starts, and skipped if the backdrop has been
        // destroyed by then.
        if (auto self = weak.lock()) self->displaying_ = true;
      });
}

void FocusBackdropWindow::fadeOut() {
  // A drag or scroll sends many events, and the first one starts the fade. The flag is not reset,
  // so a backdrop fades out at most once and the delegate hears of it at most once.
  if (isFadingOut_) return;
  isFadingOut_ = true;
  std::weak_ptr<FocusBackdropWindow> weak = weak_from_this();
  kui::runAnimationGroup(
      [this](kui::Transaction& transaction) {
        transaction.setAnimationDuration(kFadeDuration);
        transaction.setTimingFunction(kui::TimingFunction::easeOut());
        view_->setAlpha(0);
      },
      [weak] {
        auto self = weak.lock();
        if (self && !self->closed_ && self->delegate_ != nullptr) self->delegate_->focusBackdropWindowDidFade();
      });
}

// Closing is final: orderFront refuses afterwards. The destructor calls this too, so a second call
// has to do nothing.
void FocusBackdropWindow::close() {
  if (closed_) return;
  closed_ = true;
  // Others may still hold the view; without its back pointer, a late event does nothing.
  view_->backdrop_ = nullptr;
  view_->removeFromSuperview();
}

}  // namespace kestrun
