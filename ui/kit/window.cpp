/*
 * Keeps a window's state in plain fields, passes changes to the current Presenter through
 * changed(), and carries input to the views. Only origin_, contentSize_ and titleBarHeight_ are
 * stored for geometry; the frame is worked out from them. Input enters at sendEvent, which
 * publishes the event as the current one, and dispatch then picks a receiver from firstResponder_,
 * mouseDownView_ or a hit test. Delegates, responders and completions may change the tree or the
 * windows while they run, so methods hold shared pointers, walk copied lists and update their own
 * fields before calling out. A window must already be owned by a shared_ptr when it is closed or
 * made key or main.
 */
#include "ui/kit/window.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/kit/app_services.h"
#include "ui/kit/application.h"
#include "ui/kit/internal/presenter.h"
#include "ui/kit/log.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/render.h"
#include "ui/kit/view.h"

namespace kui {

namespace {

// Every tracking area of the visible views of the tree, with its rectangle in window coordinates.
void collectTrackingAreas(View& view, std::vector<std::pair<TrackingArea, Rect>>& out) {
  // Returning before the recursion drops the whole subtree: a visible view inside a hidden one
  // adds nothing.
  if (view.isHidden()) return;
  for (const TrackingArea& area : view.trackingAreas()) {
    // With kInVisibleRect the area covers the view's current bounds and its stored rect is
    // ignored.
    Rect rect = (area.options & TrackingArea::kInVisibleRect) != 0 ? view.bounds() : area.rect;
    // The area is copied, so the list stays usable when an owner later changes the view's own
    // list.
    out.emplace_back(area, view.convertRectToView(rect, nullptr));
  }
  for (const std::shared_ptr<View>& sub : view.subviews()) collectTrackingAreas(*sub, out);
}

}  // namespace

// The window starts as its own first responder. firstResponder_ is used without a null check
// throughout, so it must always point at a responder.
Window::Window(Size contentSize) : contentSize_(contentSize), firstResponder_(this) {
  setContentView(std::make_shared<View>());
}

Window::Window(const Rect& contentRect, uint64_t styleMask) : Window(contentRect.size) {
  styleMask_ = styleMask;
  titleBarHeight_ = systemTitleBarHeight(styleMask);
  // The frame starts one title bar above the content: content at y 100 in a titled window gives an
  // origin y of 78.
  origin_ = {contentRect.minX(), contentRect.minY() - titleBarHeight_};
}

// Views, children and the sheet may outlive the window and point back to it with raw pointers, so
// each link is cut here. The parent's list needs no such step, since it holds this window weakly
// and the entry expires.
Window::~Window() {
  if (rootView()) rootView()->setWindowForSubtree(nullptr);
  for (const std::shared_ptr<Window>& child : childWindows()) child->parent_ = nullptr;
  if (sheet_) sheet_->sheetParent_ = nullptr;
}

void eraseWindow(std::vector<std::weak_ptr<Window>>& windows, const Window& window) {
  // Testing expired() as well sweeps out entries of windows already destroyed, whichever window
  // was named.
  std::erase_if(windows,
                [&](const std::weak_ptr<Window>& w) { return w.expired() || w.lock().get() == &window; });
}

void Window::changed(WindowChange change) { Presenter::current()->windowDidChange(*this, change); }

void Window::setTitle(std::string title) {
  title_ = std::move(title);
  changed(WindowChange::kTitle);
}

void Window::setShowsApplicationBadge(bool shows) {
  showsApplicationBadge_ = shows;
  changed(WindowChange::kTitle);
}

void Window::setStyleMask(uint64_t mask) {
  // The content rectangle must be taken before titleBarHeight_ changes, as both conversions read
  // that field. Going from titled to borderless with the frame at y 100, the content is at 122, so
  // the new origin y is 122 and the content does not move on screen.
  Rect content = contentRectForFrameRect(frame());
  styleMask_ = mask;
  titleBarHeight_ = systemTitleBarHeight(mask);
  origin_ = frameRectForContentRect(content).origin;
  changed(WindowChange::kStyle);
}

double Window::systemTitleBarHeight(uint64_t styleMask) const {
  return (styleMask & kWindowStyleTitled) != 0 && !drawsOwnTitleBar_ ? kTitleBarHeight : 0;
}

void Window::setDrawsOwnTitleBar(bool draws) {
  if (drawsOwnTitleBar_ == draws) return;
  // Same order as in setStyleMask: measure the content with the old title bar height, then place
  // the frame with the new one.
  Rect content = contentRectForFrameRect(frame());
  drawsOwnTitleBar_ = draws;
  titleBarHeight_ = systemTitleBarHeight(styleMask_);
  origin_ = frameRectForContentRect(content).origin;
  changed(WindowChange::kStyle);
}

void Window::performWindowDrag(const Event& mouseDown) { dragAnchor_ = mouseDown.locationInWindow; }

void Window::setTitleBarHeight(double height) {
  // origin_ stays, so here the frame's top holds still while the content shifts and the frame's
  // height changes. A later setStyleMask or a switch of setDrawsOwnTitleBar computes the height
  // afresh from the style.
  titleBarHeight_ = height;
  changed(WindowChange::kFrame);
}

void Window::setAlphaValue(double alpha) {
  alpha_ = alpha;
  changed(WindowChange::kAlpha);
}

// Geometry.

Rect Window::frame() const {
  // Derived on each call: a 400 by 300 content under a 22 point title bar gives a 400 by 322
  // frame.
  return Rect(origin_, Size{contentSize_.width, contentSize_.height + titleBarHeight_});
}

Rect Window::contentRectForFrameRect(const Rect& f) const {
  // The floor of 0 keeps a frame shorter than the title bar from giving a negative content height.
  return Rect(f.minX(), f.minY() + titleBarHeight_, f.width(), std::max(0.0, f.height() - titleBarHeight_));
}

Rect Window::frameRectForContentRect(const Rect& c) const {
  return Rect(c.minX(), c.minY() - titleBarHeight_, c.width(), c.height() + titleBarHeight_);
}

// Every move goes through here, setFrameOrigin included. State is settled first (origin, content
// size, children), then the delegate, the observers and finally the backend hear of it.
void Window::setFrame(const Rect& requested) {
  Rect old = frame();
  // The upper bound is raised to the minimum when the two conflict, because std::clamp needs low
  // <= high. The minimum therefore wins: min width 500 with max width 300 gives 500.
  Size size{std::clamp(requested.width(), minSize_.width, std::max(minSize_.width, maxSize_.width)),
            std::clamp(requested.height(), minSize_.height, std::max(minSize_.height, maxSize_.height))};
  Rect f(requested.origin, size);
  // Compared after clamping, so a request that the limits turn back into the present frame tells
  // no one.
  if (f == old) return;
  origin_ = f.origin;
  if (f.size != old.size) setContentSize(contentRectForFrameRect(f).size);
  // Children shift by the distance moved, not to a set place; a change of size alone leaves them
  // where they are.
  if (f.origin != old.origin) moveChildren(f.minX() - old.minX(), f.minY() - old.minY());
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // The tests use the local copies, so a delegate that moves the window again from its callback
  // does not alter which of these calls follow.
  if (f.origin != old.origin) {
    if (delegate_) delegate_->windowDidMove(*this);
    center.post(kWindowDidMoveNotification, this);
  }
  if (f.size != old.size) {
    if (delegate_) delegate_->windowDidResize(*this);
    center.post(kWindowDidResizeNotification, this);
  }
  changed(WindowChange::kFrame);
}

void Window::setMinSize(Size size) {
  minSize_ = size;
  // Setting the frame to itself applies the new limit at once: a 400 wide window given a minimum
  // of 500 grows to 500, and one that already fits returns early.
  setFrame(frame());
}

void Window::setMaxSize(Size size) {
  maxSize_ = size;
  setFrame(frame());
}

Screen Window::screen() const {
  std::vector<Screen> screens = AppServices::shared()->screens();
  if (screens.empty()) return Screen{};
  // The first screen is the fallback when no overlap has a positive area. best points into the
  // local vector, so the result is returned as a copy.
  const Screen* best = &screens.front();
  double most = 0;
  for (const Screen& s : screens) {
    Rect common = s.frame.intersection(frame());
    double area = common.width() * common.height();
    // The strict comparison lets the earlier screen keep a tie.
    if (area > most) {
      most = area;
      best = &s;
    }
  }
  return *best;
}

void Window::center() {
  Rect visible = screen().visibleFrame;
  Rect f = frame();
  // Half the spare room goes on each side: a 400 wide window in a visible width of 1000 starts 300
  // in. A window larger than the screen gets a negative offset and sticks out equally on both
  // sides.
  double x = visible.minX() + (visible.width() - f.width()) / 2;
  setFrameOrigin({x, visible.minY() + (visible.height() - f.height()) / 2});
}

Point Window::cascadeTopLeftFromPoint(Point topLeft) {
  if (topLeft != Point{0, 0}) {
    // An empty visible frame bounds nothing, so it skips the restart below; otherwise any window
    // of some size would seem to leave it.
    Rect visible = screen().visibleFrame;
    Rect placed(topLeft, frame().size);
    // A window that would leave the visible frame starts the cascade over at its top left.
    if (!visible.isEmpty() && (placed.maxX() > visible.maxX() || placed.maxY() > visible.maxY())) {
      topLeft = visible.origin;
    }
    setFrameTopLeftPoint(topLeft);
  }
  // Read again after the move, so the answer follows the place the window really took: a frame at
  // (100, 100) answers (120, 120).
  Rect f = frame();
  return {f.minX() + kCascadeOffset, f.minY() + kCascadeOffset};
}

Point Window::convertPointToScreen(Point point) const {
  // The window's coordinates start below the system title bar: with the frame at (10, 20) and a 22
  // point bar, (5, 5) becomes (15, 47). convertPointFromScreen undoes exactly this.
  return {origin_.x + point.x, origin_.y + titleBarHeight_ + point.y};
}

Point Window::convertPointFromScreen(Point point) const {
  return {point.x - origin_.x, point.y - origin_.y - titleBarHeight_};
}

// Order.

void Window::setLevel(int level) {
  level_ = level;
  // Only a window on screen is placed again; a hidden one just stores its level.
  if (visible_) Application::shared().orderFront(*this);
  changed(WindowChange::kLevel);
}

bool Window::canBecomeKeyWindow() const {
  // A borderless window without the resizable bit can't become key, and makeKeyWindow then does
  // nothing.
  return (styleMask_ & (kWindowStyleTitled | kWindowStyleResizable)) != 0;
}

// A sheet may become key but not main, so its parent can stay the main window.
bool Window::canBecomeMainWindow() const { return (styleMask_ & kWindowStyleTitled) != 0 && !isSheet(); }

void Window::orderFront() {
  visible_ = true;
  Application::shared().orderFront(*this);
  // Children follow their parent so that they land above it, and their own children after them. A
  // hidden child is shown too, which is how children return after deminiaturize.
  for (const std::shared_ptr<Window>& child : childWindows()) child->orderFront();
  changed(WindowChange::kOrderedFront);
}

void Window::orderOut() {
  if (!visible_) return;
  // Cleared before the children leave, so that the parent no longer counts as visible while they
  // go. The children leave before this window does, so they are off screen too when the
  // application deals with it.
  visible_ = false;
  for (const std::shared_ptr<Window>& child : childWindows()) child->orderOut();
  Application::shared().orderOut(*this);
  changed(WindowChange::kOrderedOut);
}

void Window::makeKeyWindow() {
  // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the window.
  if (canBecomeKeyWindow()) Application::shared().setKeyWindow(shared_from_this());
}

void Window::makeMainWindow() {
  if (canBecomeMainWindow()) Application::shared().setMainWindow(shared_from_this());
}

void Window::makeKeyAndOrderFront() {
  orderFront();
  makeKeyWindow();
  makeMainWindow();
}

// Answers strong pointers in a new vector, so callers can loop over it while callbacks add, remove
// or release children. Expired entries are skipped here and erased by removeChildWindow.
std::vector<std::shared_ptr<Window>> Window::childWindows() const {
  std::vector<std::shared_ptr<Window>> children;
  for (const std::weak_ptr<Window>& w : children_) {
    if (std::shared_ptr<Window> child = w.lock()) children.push_back(std::move(child));
  }
  return children;
}

void Window::addChildWindow(const std::shared_ptr<Window>& child) {
  if (!child || child.get() == this) return;
  // Leaving the old parent first also covers adding a child twice to the same parent: the list
  // never holds it twice.
  if (child->parent_ != nullptr) child->parent_->removeChildWindow(*child);
  child->parent_ = this;
  children_.push_back(child);
  if (visible_ && child->visible_) child->orderFront();
}

void Window::removeChildWindow(Window& child) {
  eraseWindow(children_, child);
  // The check leaves the link alone when the child belongs to another window.
  if (child.parent_ == this) child.parent_ = nullptr;
}

void Window::moveChildren(double dx, double dy) {
  for (const std::shared_ptr<Window>& child : childWindows()) {
    // The child's own setFrame moves its children in turn, so the whole family shifts by the same
    // distance.
    child->setFrameOrigin({child->frame().minX() + dx, child->frame().minY() + dy});
  }
}

// Sheets.

void Window::beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(int64_t)> completion) {
  if (!sheet) return;
  // A refused sheet is left untouched, and its completion is neither stored nor called.
  if (sheet_) {
    Log::error("a window shows one sheet at a time: the new sheet is not shown");
    return;
  }
  // This strong reference keeps the sheet alive while it is shown; the child list holds it only
  // weakly.
  sheet_ = sheet;
  sheet->sheetParent_ = this;
  sheetCompletion_ = std::move(completion);
  // The sheet is centred across the parent: a 400 wide sheet on a 600 wide parent at x 100 goes to
  // x 200.
  Rect f = frame();
  // Below the title bar, the window's own too (which lies inside the frame all the same).
  sheet->setFrameOrigin({f.minX() + (f.width() - sheet->frame().width()) / 2, f.minY() + titleBarHeight()});
  addChildWindow(sheet);
  sheet->orderFront();
  sheet->makeKeyWindow();
  Presenter::current()->beginSheet(*this, *sheet);
}

// Only the attached sheet can be ended, so a second call for the same sheet does nothing. The
// fields are emptied before any call goes out, and the local pointer keeps the sheet alive to the
// end even if no one else holds it.
void Window::endSheet(Window& sheet, int64_t returnCode) {
  if (&sheet != sheet_.get()) return;
  std::shared_ptr<Window> ended = std::move(sheet_);
  std::function<void(int64_t)> completion = std::move(sheetCompletion_);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  sheetCompletion_ = nullptr;
  ended->sheetParent_ = nullptr;
  removeChildWindow(*ended);
  ended->orderOut();
  Presenter::current()->endSheet(*this, *ended);
  if (visible_) makeKeyWindow();
  // Called last, when sheet_ is free again, so the completion may begin the next sheet.
  if (completion) completion(returnCode);
}

// Closing, miniaturizing, full screen.

void Window::performClose() {
  // Without a delegate the window closes at once. close() itself never asks, so it can't be
  // refused.
  if (delegate_ != nullptr && !delegate_->windowShouldClose(*this)) return;
  close();
}

void Window::close() {
  std::shared_ptr<Window> keep = shared_from_this();  // the delegate may let go of the window
  if (delegate_ != nullptr) delegate_->windowWillClose(*this);
  NotificationCenter::defaultCenter().post(kWindowWillCloseNotification, this);
  if (sheet_) endSheet(*sheet_, kModalResponseStop);
  // A sheet closed as a window ends as a cancel would; else its parent would hold it for good.
  if (sheetParent_ != nullptr) sheetParent_->endSheet(*this, kModalResponseCancel);
  // Does nothing for a sheet, which endSheet has already taken off screen and out of its parent's
  // children.
  orderOut();
  if (parent_ != nullptr) parent_->removeChildWindow(*this);
}

void Window::miniaturize() {
  if (miniaturized_) return;
  if (delegate_ != nullptr) delegate_->windowWillMiniaturize(*this);
  // Set before orderOut, so whoever hears of that change already finds isMiniaturized() true.
  // deminiaturize clears it before showing the window for the same reason.
  miniaturized_ = true;
  orderOut();
  NotificationCenter::defaultCenter().post(kWindowDidMiniaturizeNotification, this);
  changed(WindowChange::kMiniaturized);
}

void Window::deminiaturize() {
  if (!miniaturized_) return;
  miniaturized_ = false;
  makeKeyAndOrderFront();
  NotificationCenter::defaultCenter().post(kWindowDidDeminiaturizeNotification, this);
  changed(WindowChange::kMiniaturized);
}

void Window::toggleFullScreen() {
  if (delegate_ != nullptr) {
    // The delegate is told while the flag still has its old value.
    fullScreen_ ? delegate_->windowWillExitFullScreen(*this) : delegate_->windowWillEnterFullScreen(*this);
  }
  fullScreen_ = !fullScreen_;
  changed(WindowChange::kFullScreen);
}

void Window::beginLiveResize() {
  if (delegate_ != nullptr) delegate_->windowWillStartLiveResize(*this);
}

void Window::becomeKeyWindow() {
  if (delegate_ != nullptr) delegate_->windowDidBecomeKey(*this);
}

void Window::resignKeyWindow() {
  if (delegate_ != nullptr) delegate_->windowDidResignKey(*this);
}

void Window::becomeMainWindow() {
  if (delegate_ != nullptr) delegate_->windowDidBecomeMain(*this);
}

void Window::resignMainWindow() {
  if (delegate_ != nullptr) delegate_->windowDidResignMain(*this);
}

void Window::setContentView(std::shared_ptr<View> view) {
  // With a frame view the content is its subview, and the frame view's layout decides its place;
  // without one the content is the root and fills the content size.
  if (frameView_) {
    if (contentView_) contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    if (!contentView_) return;
    frameView_->addSubview(contentView_, View::Ordering::kBelow, nullptr);
    frameView_->layout();
    return;
  }
  if (contentView_) {
    // Must come before the link to the window is cut, so that the keyboard and a pending mouse
    // press are handed back while the view still belongs here.
    viewWillLeave(*contentView_);
    contentView_->setWindowForSubtree(nullptr);
  }
  contentView_ = std::move(view);
  if (!contentView_) return;
  // The view may still sit in another tree; it leaves that one before joining this window.
  contentView_->removeFromSuperview();
  contentView_->setFrame(Rect({0, 0}, contentSize_));
  contentView_->setWindowForSubtree(this);
}

void Window::setFrameView(std::shared_ptr<View> view) {
  if (view == frameView_) return;
  // Held here because the next call clears contentView_, which may be its last owner.
  std::shared_ptr<View> content = contentView_;
  // Taken out while the old frameView_ is still set, so setContentView undoes the arrangement that
  // was in force. The last call then sees the new one and places the content to suit.
  setContentView(nullptr);
  if (frameView_) {
    viewWillLeave(*frameView_);
    frameView_->setWindowForSubtree(nullptr);
  }
  frameView_ = std::move(view);
  if (frameView_) {
    frameView_->removeFromSuperview();
    frameView_->setFrame(Rect({0, 0}, contentSize_));
    frameView_->setWindowForSubtree(this);
  }
  setContentView(std::move(content));
}

// Applies no size limits and tells neither the delegate nor the backend; setFrame adds those steps
// around it.
void Window::setContentSize(Size size) {
  contentSize_ = size;
  if (rootView()) rootView()->setFrame(Rect({0, 0}, size));
}

bool Window::makeFirstResponder(Responder* responder) {
  if (responder == nullptr) responder = this;
  if (responder == firstResponder_) return true;
  if (!firstResponder_->resignFirstResponder()) return false;
  // Read after the resignation, which may itself have moved the part, for example by taking a view
  // out of the window.
  Responder* before = firstResponder_;
  // The window holds the part while the candidate is asked, so firstResponder_ is valid during
  // those calls and stays so if the candidate refuses.
  firstResponder_ = this;
  // A view of another window, or one that the resigning responder took out of this one, cannot
  // hold this window's keyboard.
  auto* view = dynamic_cast<View*>(responder);
  bool became =
      responder == this || ((view == nullptr || view->window() == this) &&
                            responder->acceptsFirstResponder() && responder->becomeFirstResponder());
  if (became) firstResponder_ = responder;
  // One report covers the whole exchange, a refusal included: when the part goes from a view to
  // the window because the new view declined, the backend still hears of it.
  if (firstResponder_ != before) changed(WindowChange::kFirstResponder);
  return became;
}

bool Window::selectNextKeyView(View* from) {
  std::set<View*> seen;
  View* first = from ? from->nextKeyView() : nullptr;
  // The seen set ends the walk on a closed loop. In a loop A, B, C started from A the order is B,
  // C, then A itself.
  for (View* v = first; v != nullptr && seen.insert(v).second; v = v->nextKeyView()) {
    if (v->window() == this && !v->isHiddenOrHasHiddenAncestor() && v->acceptsFirstResponder()) {
      return makeFirstResponder(v);
    }
  }
  return false;
}

bool Window::selectPreviousKeyView(View* from) {
  if (!rootView() || from == nullptr) return false;
  // The loop is kept forwards: the view before is the one whose next view is `from`.
  std::vector<View*> all;
  // Walks the tree with an explicit stack. Hidden views are collected too, since they can still be
  // links in the loop.
  std::vector<View*> pending{rootView().get()};
  while (!pending.empty()) {
    View* v = pending.back();
    pending.pop_back();
    all.push_back(v);
    for (const std::shared_ptr<View>& sub : v->subviews()) pending.push_back(sub.get());
  }
  std::set<View*> seen;
  // Each round steps back one link. In a loop A, B, C started from C, the view before is B; if B
  // is hidden, the next round looks for the view before B and finds A.
  for (View* target = from; target != nullptr && seen.insert(target).second;) {
    auto before =
        std::find_if(all.begin(), all.end(), [target](View* v) { return v->nextKeyView() == target; });
    if (before == all.end()) return false;
    target = *before;
    if (!target->isHiddenOrHasHiddenAncestor() && target->acceptsFirstResponder()) {
      return makeFirstResponder(target);
    }
  }
  return false;
}

void Window::viewWillLeave(View& view) {
  // Null when the part lies with the window or another responder that is not a view, and then
  // there is nothing to hand back.
  auto* first = dynamic_cast<View*>(firstResponder_);
  if (first != nullptr && first->isDescendantOf(&view)) {
    // The window takes the part before the old responder is told, so that the delegate it tells
    // may hand the keyboard on, and a removal made meanwhile finds nothing more to end.
    firstResponder_ = this;
    // Keeps the old responder alive through its callback. The weak pointer gives null, where
    // shared_from_this would throw, if no shared_ptr owns the view.
    std::shared_ptr<View> keep = first->weak_from_this().lock();
    first->loseFirstResponder();
    changed(WindowChange::kFirstResponder);
  }
  // Later drags and the button's release then go to the window instead of a view that has left.
  if (std::shared_ptr<View> down = mouseDownView_.lock(); down && down->isDescendantOf(&view)) mouseDownView_.reset();
}

Responder* Window::nextResponder() const {
  if (Responder* explicitNext = Responder::nextResponder()) return explicitNext;
  std::shared_ptr<WindowController> controller = windowController_.lock();
  return controller.get();
}

View* Window::viewAt(Point locationInWindow) const {
  return rootView() ? rootView()->hitTest(locationInWindow) : nullptr;
}

bool Window::routeAsCurrent(const Event& event, const std::function<bool()>& route) {
  Event::setCurrentModifierFlags(event.modifierFlags & kDeviceIndependentModifierMask);
  Application& application = Application::shared();
  // Events can nest when a handler sends another one, so the outer event is put back afterwards.
  // The modifier flags are not: they stay those of the event set last.
  const Event* outer = application.currentEvent();
  application.setCurrentEvent(&event);
  bool handled = route();
  application.setCurrentEvent(outer);
  return handled;
}

void Window::sendEvent(const Event& event) {
  routeAsCurrent(event, [&] {
    dispatch(event);
    return true;
  });
}

void Window::dispatch(const Event& event) {
  if (dragAnchor_) {
    // The window follows the pointer; the views hear nothing of the drag.
    if (event.type == EventType::kLeftMouseDragged) {
      // Locations are relative to the window, so the anchor never needs updating. Pressed at (50,
      // 10) with the pointer now at (53, 10), the window moves 3 to the right and the pointer is
      // at (50, 10) in it again.
      Point at = frame().origin;
      setFrameOrigin({at.x + event.locationInWindow.x - dragAnchor_->x,
                      at.y + event.locationInWindow.y - dragAnchor_->y});
      return;
    }
    if (event.type == EventType::kLeftMouseUp) {
      dragAnchor_.reset();
      // The release is swallowed with the drag, so the view that got the press is forgotten here.
      mouseDownView_.reset();
      return;
    }
  }
  switch (event.type) {
    case EventType::kLeftMouseDown:
    case EventType::kRightMouseDown: {
      View* under = viewAt(event.locationInWindow);
      // Held: the old first responder, resigning, may take the view out of the tree.
      std::shared_ptr<View> hit = under ? under->shared_from_this() : nullptr;
      if (hit && hit.get() != firstResponder_ && hit->acceptsFirstResponder()) {
        makeFirstResponder(hit.get());
        if (hit->window() != this) hit.reset();  // it left the window meanwhile: the click is the window's
      }
      // Recorded before the handler runs, so that viewWillLeave can clear it if the handler
      // removes the view. Both buttons share this field, and the latest press sets it.
      mouseDownView_ = hit;
      Responder* target = hit ? static_cast<Responder*>(hit.get()) : this;
      if (event.type == EventType::kLeftMouseDown) {
        target->mouseDown(event);
      } else {
        target->rightMouseDown(event);
      }
      break;
    }
    case EventType::kLeftMouseDragged:
    case EventType::kRightMouseDragged:
    case EventType::kLeftMouseUp:
    case EventType::kRightMouseUp: {
      if (event.type == EventType::kLeftMouseDragged || event.type == EventType::kRightMouseDragged) {
        updateTrackingAreas(event);
      }
      // Looked up after the tracking areas were updated, since their owners may have taken the
      // view out.
      std::shared_ptr<View> down = mouseDownView_.lock();
      Responder* target = down ? static_cast<Responder*>(down.get()) : this;
      if (event.type == EventType::kLeftMouseDragged || event.type == EventType::kRightMouseDragged) {
        target->mouseDragged(event);
      } else {
        // Cleared before the handler runs; the local pointer keeps the view alive until it
        // returns.
        mouseDownView_.reset();
        if (event.type == EventType::kLeftMouseUp) {
          target->mouseUp(event);
        } else {
          target->rightMouseUp(event);
        }
      }
      break;
    }
    case EventType::kMouseMoved:
      updateTrackingAreas(event);
      break;
    case EventType::kMouseEntered:
    case EventType::kMouseExited:
      break;  // tracking areas make their own
    case EventType::kScrollWheel: {
      View* hit = viewAt(event.locationInWindow);
      if (hit != nullptr) {
        hit->scrollWheel(event);
      } else {
        scrollWheel(event);
      }
      break;
    }
    case EventType::kKeyDown:
      if (!dispatchKeyEquivalent(event)) dispatchKeyToResponders(event);
      break;
    case EventType::kKeyUp:
      firstResponder_->keyUp(event);
      break;
    case EventType::kFlagsChanged:
      firstResponder_->flagsChanged(event);
      break;
  }
}

bool Window::meetsKeyEquivalentsFirst(const Event& event) {
  // Shift or option alone does not count, so a typed capital goes to the responders first.
  return (event.modifierFlags & (kCommandKeyMask | kControlKeyMask | kFunctionKeyMask)) != 0;
}

bool Window::dispatchKeyEquivalent(const Event& event) {
  return meetsKeyEquivalentsFirst(event) && performKeyEquivalent(event);
}

bool Window::dispatchKeyToResponders(const Event& event) {
  if (firstResponder_->keyDown(event)) return true;
  // Offered only to keys that dispatchKeyEquivalent passed over, so no key is offered twice.
  // Command-S goes to the equivalents, then the responders; a plain letter goes the other way
  // round.
  return !meetsKeyEquivalentsFirst(event) && performKeyEquivalent(event);
}

bool Window::performKeyEquivalent(const Event& event) {
  // The view tree comes first, so a control there wins over a menu item with the same key.
  if (rootView() && rootView()->performKeyEquivalent(event)) return true;
  KeyEquivalentHandler* menu = Application::shared().mainMenu();
  return menu != nullptr && menu->performKeyEquivalent(event);
}

void Window::updateTrackingAreas(const Event& event) {
  if (!rootView()) return;
  std::vector<std::pair<TrackingArea, Rect>> areas;
  collectTrackingAreas(*rootView(), areas);
  std::set<uint64_t> inside;
  // Owners may change the tree while they hear of the move: every area was collected before, and
  // one whose view has gone meanwhile is skipped.
  for (const auto& [area, rect] : areas) {
    bool isInside = rect.contains(event.locationInWindow);
    bool wasInside = trackingAreasInside_.count(area.id) != 0;
    if (isInside) inside.insert(area.id);
    // owner is a raw pointer in a copied area: it may be used only while the area's id is still
    // live.
    if (area.owner == nullptr || !isTrackingAreaLive(area.id)) continue;
    if ((area.options & TrackingArea::kMouseEnteredAndExited) != 0 && isInside != wasInside) {
      // The crossing keeps the move's location and modifiers; only its type differs.
      Event crossing = event;
      crossing.type = isInside ? EventType::kMouseEntered : EventType::kMouseExited;
      if (isInside) {
        area.owner->mouseEntered(crossing);
      } else {
        area.owner->mouseExited(crossing);
      }
    }
    // Liveness is tested again because the entered handler just above may have removed the area.
    // Drags bring crossings but no moved events.
    if ((area.options & TrackingArea::kMouseMoved) != 0 && isInside && event.type == EventType::kMouseMoved &&
        isTrackingAreaLive(area.id)) {
      area.owner->mouseMoved(event);
    }
  }
  // The new set replaces the old one, so an area that was not collected this time drops out
  // without an exited event.
  trackingAreasInside_ = std::move(inside);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

bool Window::isMainWindow() const { return Application::shared().mainWindow().get() == this; }

void Window::layoutIfNeeded() {
  if (rootView()) rootView()->layoutSubtreeIfNeeded();
}

void Window::display(DrawContext& context) {
  if (rootView()) renderLayer(rootView()->layer(), context);
}

void WindowController::showWindow() {
  if (window_) window_->makeKeyAndOrderFront();
}

void WindowController::close() {
  // window_ is kept, so showWindow can bring the same window back.
  if (window_) window_->close();
}

void WindowController::setWindow(std::shared_ptr<Window> window) {
  // The old window is released only if it still names this controller; another may have taken it
  // over.
  if (window_ && window_->windowController().get() == this) window_->setWindowController(nullptr);
  window_ = std::move(window);
  // The controller owns the window and the window refers back weakly, so the two form no ownership
  // cycle. The controller itself must be owned by a shared_ptr here.
  if (window_) window_->setWindowController(shared_from_this());
}

}  // namespace kui
