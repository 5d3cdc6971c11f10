#include "ui/kit/window.h"

#include <utility>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/render.h"
#include "ui/kit/view.h"

namespace kui {

namespace {

// Every tracking area of the visible views of the tree, with its rectangle in window coordinates.
void collectTrackingAreas(View& view, std::vector<std::pair<TrackingArea, Rect>>& out) {
  if (view.isHidden()) return;
  for (const TrackingArea& area : view.trackingAreas()) {
    Rect rect = (area.options & TrackingArea::kInVisibleRect) != 0 ? view.bounds() : area.rect;
    out.emplace_back(area, view.convertRectToView(rect, nullptr));
  }
  for (const std::shared_ptr<View>& sub : view.subviews()) collectTrackingAreas(*sub, out);
}

}  // namespace

Window::Window(Size contentSize) : contentSize_(contentSize), firstResponder_(this) {
  setContentView(std::make_shared<View>());
}

Window::~Window() {
  if (contentView_) contentView_->setWindowForSubtree(nullptr);
}

void Window::setContentView(std::shared_ptr<View> view) {
  if (contentView_) {
    viewWillLeave(*contentView_);
    contentView_->setWindowForSubtree(nullptr);
  }
  contentView_ = std::move(view);
  if (!contentView_) return;
  contentView_->removeFromSuperview();
  contentView_->setFrame(Rect({0, 0}, contentSize_));
  contentView_->setWindowForSubtree(this);
}

void Window::setContentSize(Size size) {
  contentSize_ = size;
  if (contentView_) contentView_->setFrame(Rect({0, 0}, size));
}

bool Window::makeFirstResponder(Responder* responder) {
  if (responder == nullptr) responder = this;
  if (responder == firstResponder_) return true;
  if (!firstResponder_->resignFirstResponder()) return false;
  firstResponder_ = this;
  if (responder == this) return true;
  if (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder()) return false;
  firstResponder_ = responder;
  return true;
}

void Window::viewWillLeave(View& view) {
  auto* first = dynamic_cast<View*>(firstResponder_);
  if (first != nullptr && first->isDescendantOf(&view)) firstResponder_ = this;
  if (std::shared_ptr<View> down = mouseDownView_.lock(); down && down->isDescendantOf(&view)) mouseDownView_.reset();
}

Responder* Window::nextResponder() const {
  if (Responder* explicitNext = Responder::nextResponder()) return explicitNext;
  std::shared_ptr<WindowController> controller = windowController_.lock();
  return controller.get();
}

View* Window::viewAt(Point locationInWindow) const {
  return contentView_ ? contentView_->hitTest(locationInWindow) : nullptr;
}

void Window::sendEvent(const Event& event) {
  Event::setCurrentModifierFlags(event.modifierFlags & kDeviceIndependentModifierMask);
  switch (event.type) {
    case EventType::kLeftMouseDown:
    case EventType::kRightMouseDown: {
      View* hit = viewAt(event.locationInWindow);
      if (hit != nullptr && hit != firstResponder_ && hit->acceptsFirstResponder()) makeFirstResponder(hit);
      mouseDownView_ = hit ? hit->weak_from_this() : std::weak_ptr<View>();
      Responder* target = hit ? static_cast<Responder*>(hit) : this;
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
      std::shared_ptr<View> down = mouseDownView_.lock();
      Responder* target = down ? static_cast<Responder*>(down.get()) : this;
      if (event.type == EventType::kLeftMouseDragged || event.type == EventType::kRightMouseDragged) {
        target->mouseDragged(event);
      } else {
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
      dispatchKeyDown(event);
      break;
    case EventType::kKeyUp:
      firstResponder_->keyUp(event);
      break;
    case EventType::kFlagsChanged:
      firstResponder_->flagsChanged(event);
      break;
  }
}

bool Window::dispatchKeyDown(const Event& event) {
  bool equivalentFirst = (event.modifierFlags & (kCommandKeyMask | kControlKeyMask | kFunctionKeyMask)) != 0;
  if (equivalentFirst && performKeyEquivalent(event)) return true;
  if (firstResponder_->keyDown(event)) return true;
  return !equivalentFirst && performKeyEquivalent(event);
}

bool Window::performKeyEquivalent(const Event& event) {
  if (contentView_ && contentView_->performKeyEquivalent(event)) return true;
  KeyEquivalentHandler* menu = Application::shared().mainMenu();
  return menu != nullptr && menu->performKeyEquivalent(event);
}

void Window::updateTrackingAreas(const Event& event) {
  if (!contentView_) return;
  std::vector<std::pair<TrackingArea, Rect>> areas;
  collectTrackingAreas(*contentView_, areas);
  std::set<uint64_t> inside;
  // Owners may change the tree while they hear of the move: every area was collected before, and
  // one whose view has gone meanwhile is skipped.
  for (const auto& [area, rect] : areas) {
    bool isInside = rect.contains(event.locationInWindow);
    bool wasInside = trackingAreasInside_.count(area.id) != 0;
    if (isInside) inside.insert(area.id);
    if (area.owner == nullptr || !isTrackingAreaLive(area.id)) continue;
    if ((area.options & TrackingArea::kMouseEnteredAndExited) != 0 && isInside != wasInside) {
      Event crossing = event;
      crossing.type = isInside ? EventType::kMouseEntered : EventType::kMouseExited;
      if (isInside) {
        area.owner->mouseEntered(crossing);
      } else {
        area.owner->mouseExited(crossing);
      }
    }
    if ((area.options & TrackingArea::kMouseMoved) != 0 && isInside && event.type == EventType::kMouseMoved &&
        isTrackingAreaLive(area.id)) {
      area.owner->mouseMoved(event);
    }
  }
  trackingAreasInside_ = std::move(inside);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

bool Window::isMainWindow() const { return Application::shared().mainWindow().get() == this; }

void Window::layoutIfNeeded() {
  if (contentView_) contentView_->layoutSubtreeIfNeeded();
}

void Window::display(DrawContext& context) {
  if (contentView_) renderLayer(contentView_->layer(), context);
}

void WindowController::setWindow(std::shared_ptr<Window> window) {
  if (window_ && window_->windowController().get() == this) window_->setWindowController(nullptr);
  window_ = std::move(window);
  if (window_) window_->setWindowController(shared_from_this());
}

}  // namespace kui
