/*
 * Keeps a tree of views and the matching tree of layers in step, and carries geometry, layout,
 * constraints, hit testing and key events through it. addSubview() and removeFromSuperview() do
 * the linking: they move the layer with the view, hand the window pointer down the subtree, call
 * the will and did callbacks around the change, and mark the parent for layout and display. A size
 * change resizes the subviews at once by their masks, while layout() waits on needsLayout_ until
 * layoutSubtreeIfNeeded() walks down. Superview and window are plain pointers, so removal and
 * destruction both clear them.
 */
#include "ui/kit/view.h"

#include <algorithm>
#include <set>
#include <utility>

#include "ui/kit/draw_context.h"
#include "ui/kit/internal/layout_solver.h"
#include "ui/kit/log.h"
#include "ui/kit/view_controller.h"
#include "ui/kit/visual_format.h"
#include "ui/kit/window.h"

namespace kui {

namespace {

uint64_t nextTrackingAreaId = 1;  // main thread

// The tracking areas of every view alive, so that a window never reports to an area whose view
// went while it was reporting to another owner.
std::set<uint64_t>& liveTrackingAreas() {
  // Allocated and not deleted, so a view destroyed during static destruction can still erase its
  // ids.
  static auto* const live = new std::set<uint64_t>;  // main thread
  return *live;
}

// Every view of the subtree, the root first.
void collect(View* root, std::vector<View*>& out) {
  out.push_back(root);
  for (const std::shared_ptr<View>& sub : root->subviews()) collect(sub.get(), out);
}

}  // namespace

View::View() : layer_(Layer::create()) { layer_->setDelegate(this); }

View::View(const Rect& frame) : View() { layer_->setFrame(frame); }

bool isTrackingAreaLive(uint64_t id) { return liveTrackingAreas().count(id) != 0; }

View::~View() {
  for (const TrackingArea& area : trackingAreas_) liveTrackingAreas().erase(area.id);
  // Whoever kept a constraint of this view may still change or add it.
  for (const ConstraintRef& c : constraints_) c->holder_ = nullptr;
  // The layer is shared and may outlive the view; it must not keep a delegate that is gone.
  layer_->setDelegate(nullptr);
  // Subviews that live on (someone else holds them) are in no tree any more.
  for (const std::shared_ptr<View>& sub : subviews_) {
    sub->superview_ = nullptr;
    std::vector<View*> subtree;
    collect(sub.get(), subtree);
    // The pointers are cleared directly here: the views that live on get no viewWillMoveToWindow()
    // or viewDidMoveToWindow() call.
    for (View* v : subtree) v->window_ = nullptr;
  }
}

void View::setFrame(const Rect& frame) {
  Size oldSize = this->frame().size;
  layer_->setFrame(frame);
  sizeMayHaveChanged(oldSize);
}

void View::setBounds(const Rect& bounds) {
  Size oldSize = this->bounds().size;
  layer_->setBounds(bounds);
  sizeMayHaveChanged(oldSize);
}

void View::sizeMayHaveChanged(Size oldSize) {
  // A pure move, or a scroll that changes the bounds origin alone, ends here without resizing or
  // layout.
  if (bounds().size == oldSize) return;
  resizeSubviewsWithOldSize(oldSize);
  needsLayout_ = true;
}

// A view counts as its own descendant, which is how addSubview() refuses to add a view to itself.
// Null gives false.
bool View::isDescendantOf(const View* view) const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

void View::setWindowForSubtree(Window* window) {
  std::vector<View*> subtree;
  collect(this, subtree);
  // Three passes rather than one, so that the will callbacks find the whole subtree still in the
  // old window and the did callbacks find all of it in the new one.
  for (View* v : subtree) v->viewWillMoveToWindow(window);
  for (View* v : subtree) v->window_ = window;
  for (View* v : subtree) v->viewDidMoveToWindow();
}

void View::addSubview(std::shared_ptr<View> view, Ordering ordering, const View* relativeTo) {
  if (!view) return;
  if (isDescendantOf(view.get())) {
    Log::error("a view cannot be added as a subview of itself or of one of its own subviews");
    return;
  }
  // A view that is not a subview of this one counts as no reference: the new view goes to the
  // front or the back.
  if (relativeTo != nullptr && relativeTo->superview_ != this) relativeTo = nullptr;
  if (view.get() == relativeTo) return;
  // Leaving the old place comes before the search for the sibling, because the old superview may
  // be this view and the erase would shift the positions. A move within one view therefore runs
  // the removal callbacks and prunes constraints too.
  if (view->superview_ != nullptr) view->removeFromSuperview();

  view->viewWillMoveToSuperview(this);
  auto sibling = std::find_if(subviews_.begin(), subviews_.end(),
                              [relativeTo](const std::shared_ptr<View>& v) { return v.get() == relativeTo; });
  auto at = relativeTo == nullptr ? (ordering == Ordering::kAbove ? subviews_.end() : subviews_.begin())
                                  : (ordering == Ordering::kAbove ? sibling + 1 : sibling);
  // The layer goes to the same place among the sublayers, which may also hold layers of the view's own.
  const auto& sublayers = layer_->sublayers();
  // The index is counted among the sublayers, not the subviews. With subviews A, B and sublayers
  // own, A, B, adding above A inserts at subview index 1 but layer index 2.
  size_t layerIndex = ordering == Ordering::kAbove ? sublayers.size() : 0;
  if (relativeTo != nullptr) {
    auto found = std::find(sublayers.begin(), sublayers.end(), relativeTo->layer_);
    layerIndex = static_cast<size_t>(found - sublayers.begin()) + (ordering == Ordering::kAbove ? 1 : 0);
  }
  View* added = view.get();
  subviews_.insert(at, std::move(view));
  layer_->insertSublayer(added->layer_, layerIndex);
  added->superview_ = this;
  if (added->window_ != window_) added->setWindowForSubtree(window_);
  added->viewDidMoveToSuperview();
  added->setBackgroundStyle(interiorBackgroundStyle());
  needsLayout_ = true;
  setNeedsDisplay();
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (parent == nullptr) return;
  std::shared_ptr<View> keep = shared_from_this();  // this view may have no other owner

  // Both steps need the old links: pruning climbs superview_ to reach the ancestors, and the
  // window is told while the view is still in its tree.
  pruneConstraintsOnRemoval();
  if (window_ != nullptr) window_->viewWillLeave(*this);
  viewWillMoveToSuperview(nullptr);
  // The callback may have moved this view itself, or changed its superview's subviews: the place
  // is looked up only now.
  if (superview_ != parent) return;
  std::erase_if(parent->subviews_, [this](const std::shared_ptr<View>& v) { return v.get() == this; });
  layer_->removeFromSuperlayer();
  superview_ = nullptr;
  if (window_ != nullptr) setWindowForSubtree(nullptr);
  viewDidMoveToSuperview();
  parent->needsLayout_ = true;
  parent->setNeedsDisplay();
}

// Works in two directions: the ancestors lose constraints that mention the subtree, and the
// subtree loses constraints that mention a view outside it. A constraint held inside the subtree
// between two of its own views survives the move.
void View::pruneConstraintsOnRemoval() {
  std::vector<View*> subtree;
  collect(this, subtree);
  auto inSubtree = [&](const View* v) { return std::find(subtree.begin(), subtree.end(), v) != subtree.end(); };
  auto dropIf = [](View* holder, auto predicate) {
    // Collected first and removed afterwards, since removeConstraint() erases from the vector
    // being read here.
    std::vector<ConstraintRef> dropped;
    for (const ConstraintRef& c : holder->constraints_) {
      if (predicate(*c)) dropped.push_back(c);
    }
    holder->removeConstraints(dropped);
  };
  for (View* ancestor = superview_; ancestor != nullptr; ancestor = ancestor->superview_) {
    dropIf(ancestor, [&](const Constraint& c) { return inSubtree(c.firstItem()) || inSubtree(c.secondItem()); });
  }
  for (View* v : subtree) {
    dropIf(v, [&](const Constraint& c) {
      return (c.firstItem() != nullptr && !inSubtree(c.firstItem())) ||
             (c.secondItem() != nullptr && !inSubtree(c.secondItem()));
    });
  }
}

// Adds the replacement just above the old view, then removes the old one: A, old, B becomes A,
// old, new, B and then A, new, B. Does nothing when `old` is not a subview of this view or the
// replacement is null or `old` itself.
void View::replaceSubview(const View* old, std::shared_ptr<View> replacement) {
  if (old == nullptr || old->superview_ != this || !replacement || replacement.get() == old) return;
  addSubview(std::move(replacement), Ordering::kAbove, old);
  // The old view's own owner may be this view alone.
  for (const std::shared_ptr<View>& sub : subviews_) {
    if (sub.get() == old) {
      // The removal erases the element `sub` refers to, so the view is held by a pointer of its
      // own and the loop ends right after.
      std::shared_ptr<View> leaving = sub;
      leaving->removeFromSuperview();
      break;
    }
  }
}

void View::replaceSubviewKeepingConstraints(const View* old, std::shared_ptr<View> replacement) {
  if (old == nullptr || old->superview_ != this || !replacement || replacement.get() == old) return;
  // The rewritten constraints are made before the swap, because removing the old view drops the
  // originals from this view.
  std::vector<ConstraintRef> carried;
  for (const ConstraintRef& c : constraints_) {
    if (c->mentions(old)) carried.push_back(c->replacingItem(old, replacement.get()));
  }
  View* added = replacement.get();
  replaceSubview(old, std::move(replacement));
  // addSubview() may have refused the replacement, for instance when it is an ancestor of this
  // view; the constraints are then not added.
  if (added->superview_ == this) addConstraints(carried);
}

void View::setBackgroundStyle(BackgroundStyle style) {
  if (style != backgroundStyle_) {
    backgroundStyle_ = style;
    setNeedsDisplay();
  }
  // Runs even when this view's own style is unchanged, since interiorBackgroundStyle() is virtual
  // and may answer something new.
  for (const std::shared_ptr<View>& sub : subviews_) sub->setBackgroundStyle(interiorBackgroundStyle());
}

void View::setHidden(bool hidden) {
  if (hidden == layer_->isHidden()) return;
  layer_->setHidden(hidden);
  if (superview_ != nullptr) superview_->needsLayout_ = true;
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    if (v->isHidden()) return true;
  }
  return false;
}

void View::layout() { layOutSubviews(*this); }

void View::layoutSubtreeIfNeeded() {
  if (needsLayout_) {
    // Cleared before layout() runs, so that a request made during layout stays set for the next
    // pass.
    needsLayout_ = false;
    layout();
  }
  // A copy: layout code may add or remove subviews.
  std::vector<std::shared_ptr<View>> subviews = subviews_;
  for (const std::shared_ptr<View>& sub : subviews) sub->layoutSubtreeIfNeeded();
}

void View::addConstraint(const ConstraintRef& constraint) {
  if (!constraint) return;
  // A constraint has one holder at a time: adding it here takes it from its former one. Adding it
  // again to the same view moves it to the end of the list instead of duplicating it.
  if (constraint->holder_ != nullptr) constraint->holder_->removeConstraint(constraint);
  constraint->holder_ = this;
  constraints_.push_back(constraint);
  needsLayout_ = true;
}

void View::addConstraints(const std::vector<ConstraintRef>& constraints) {
  for (const ConstraintRef& c : constraints) addConstraint(c);
}

void View::removeConstraint(const ConstraintRef& constraint) {
  auto found = std::find(constraints_.begin(), constraints_.end(), constraint);
  if (found == constraints_.end()) return;
  (*found)->holder_ = nullptr;
  constraints_.erase(found);
  needsLayout_ = true;
}

void View::removeConstraints(const std::vector<ConstraintRef>& constraints) {
  for (const ConstraintRef& c : constraints) removeConstraint(c);
}

std::vector<ConstraintRef> View::addVisualConstraints(std::string_view format, uint32_t options,
                                                      const std::map<std::string, double>& metrics,
                                                      const std::map<std::string, View*>& views, Error* error) {
  VisualFormatResult result = constraintsWithVisualFormat(format, options, metrics, views);
  if (result.error) {
    Log::error(result.error->description());
    // Written on failure only; on success the caller's value stays as it was.
    if (error) *error = *result.error;
    return {};
  }
  addConstraints(result.constraints);
  return result.constraints;
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
  translatesMask_ = translates;
  if (superview_ != nullptr) superview_->needsLayout_ = true;
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
  // A copy that shares ownership, because a resize override may change the subviews during the
  // loop.
  std::vector<std::shared_ptr<View>> subviews = subviews_;
  for (const std::shared_ptr<View>& sub : subviews) {
    if (sub->translatesMask_ && sub->autoresizingMask_ != kViewNotSizable) sub->resizeWithOldSuperviewSize(oldSize);
  }
}

// Must run after the superview has its new size, which is read here and compared with the old one.
// The closing setFrame() passes the change on to this view's own subviews.
void View::resizeWithOldSuperviewSize(Size oldSuperviewSize) {
  if (superview_ == nullptr) return;
  Size now = superview_->bounds().size;
  Rect f = frame();
  // Shares `delta` equally among the flexible parts of one axis: the leading margin, the length
  // and the trailing margin.
  auto share = [](double delta, bool minFlexible, bool sizeFlexible, bool maxFlexible, double& origin,
                  double& length) {
    int parts = (minFlexible ? 1 : 0) + (sizeFlexible ? 1 : 0) + (maxFlexible ? 1 : 0);
    if (parts == 0 || delta == 0) return;
    // The trailing margin counts as a part but is not stored: it is what remains. When the
    // superview widens from 100 to 130 with width and right margin flexible, each part gets 15:
    // the width grows by 15 and the margin takes the rest.
    double each = delta / parts;
    if (minFlexible) origin += each;
    // Shrinking stops at zero, as a length must not turn negative.
    if (sizeFlexible) length = std::max(0.0, length + each);
  };
  uint32_t m = autoresizingMask_;
  share(now.width - oldSuperviewSize.width, m & kViewMinXMargin, m & kViewWidthSizable, m & kViewMaxXMargin,
        f.origin.x, f.size.width);
  share(now.height - oldSuperviewSize.height, m & kViewMinYMargin, m & kViewHeightSizable, m & kViewMaxYMargin,
        f.origin.y, f.size.height);
  setFrame(f);
}

void View::invalidateIntrinsicContentSize() {
  needsLayout_ = true;
  if (superview_ != nullptr) superview_->needsLayout_ = true;
}

void View::setContentHuggingPriority(LayoutPriority priority, Axis axis) {
  hugging_[static_cast<int>(axis)] = priority;
  invalidateIntrinsicContentSize();
}

void View::setContentCompressionResistancePriority(LayoutPriority priority, Axis axis) {
  compression_[static_cast<int>(axis)] = priority;
  invalidateIntrinsicContentSize();
}

// Qualified because the member of the same name hides the free function.
Size View::fittingSize() { return kui::fittingSize(*this); }

uint64_t View::addTrackingArea(TrackingArea area) {
  // Replaces whatever id the caller passed. Ids count up from 1 and are not reused after a
  // removal, so an old id does not match a newer area.
  area.id = nextTrackingAreaId++;
  trackingAreas_.push_back(area);
  liveTrackingAreas().insert(area.id);
  return area.id;
}

void View::removeTrackingArea(uint64_t id) {
  // The id leaves the live set only if this view had the area; another view's id changes nothing.
  if (std::erase_if(trackingAreas_, [id](const TrackingArea& area) { return area.id == id; }) != 0) {
    liveTrackingAreas().erase(id);
  }
}

std::vector<View*> View::subviewsInDrawingOrder() const {
  std::vector<View*> order;
  for (const std::shared_ptr<View>& sub : subviews_) order.push_back(sub.get());
  std::stable_sort(order.begin(), order.end(),
                   [](const View* a, const View* b) { return a->layer_->zPosition() < b->layer_->zPosition(); });
  return order;
}

// Climbs to the top view, cutting at each step, then converts what is left back. A view with frame
// (0, -30, 100, 200) in a 100 by 50 parent at origin 0 becomes (0, -30, 100, 200) in the parent,
// is cut to (0, 0, 100, 50), and returns as (0, 30, 100, 50). Hidden views are not considered.
Rect View::visibleRect() const {
  Rect visible = bounds();
  const View* v = this;
  // Into each ancestor's bounds coordinates in turn, cutting by each ancestor's bounds.
  for (const View* up = superview_; up != nullptr; v = up, up = up->superview_) {
    visible =
        visible.offsetBy(v->frame().minX() - v->bounds().minX(), v->frame().minY() - v->bounds().minY());
    visible = visible.intersection(up->bounds());
    if (visible.isEmpty()) return Rect();
  }
  // `v` is now the top view, whose bounds coordinates `visible` is in.
  return convertRectFromView(visible, v);
}

View* View::hitTest(Point point) {
  // Failing here skips the whole subtree, so a subview that sticks out of its superview's frame is
  // not hit there.
  if (isHidden() || !frame().contains(point)) return nullptr;
  // Into this view's bounds coordinates, which the subviews' frames use: with frame origin (10,
  // 20) and bounds origin (0, 50), the point (15, 25) becomes (5, 55).
  Point local{point.x - frame().minX() + bounds().minX(), point.y - frame().minY() + bounds().minY()};
  std::vector<View*> order = subviewsInDrawingOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (View* hit = (*it)->hitTest(local)) return hit;
  }
  return this;
}

// Each step turns a view's bounds coordinates into its superview's; the last adds the top view's
// frame origin, which gives window coordinates.
Point View::toWindow(Point p) const {
  for (const View* v = this; v != nullptr; v = v->superview_) {
    p = {p.x - v->bounds().minX() + v->frame().minX(), p.y - v->bounds().minY() + v->frame().minY()};
  }
  return p;
}

// The inverse of toWindow(), taken from the top view down: each step subtracts the frame origin
// and adds the bounds origin.
Point View::fromWindow(Point p) const {
  std::vector<const View*> chain;
  for (const View* v = this; v != nullptr; v = v->superview_) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const View* v = *it;
    p = {p.x - v->frame().minX() + v->bounds().minX(), p.y - v->frame().minY() + v->bounds().minY()};
  }
  return p;
}

Point View::convertPointToView(Point point, const View* view) const {
  Point inWindow = toWindow(point);
  return view ? view->fromWindow(inWindow) : inWindow;
}

Point View::convertPointFromView(Point point, const View* view) const {
  return fromWindow(view ? view->toWindow(point) : point);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
  // Converting the origin is enough: the mapping only shifts points, so the size stays the same.
  return Rect(convertPointToView(rect.origin, view), rect.size);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
  return Rect(convertPointFromView(rect.origin, view), rect.size);
}

void View::setViewController(const std::shared_ptr<ViewController>& controller) {
  std::shared_ptr<ViewController> old = viewController_.lock();
  if (old == controller) return;
  // Both sides of the link are kept in step: the view points to its controller, and the
  // controller's splicedAfter_ points back.
  if (old) old->splicedAfter_.reset();
  viewController_ = controller;
  if (!controller) return;
  // A controller is spliced after one view: the view it followed before lets it go, or that
  // view's chain would jump into this one's (and loop, when this view lies inside that one).
  std::shared_ptr<View> before = controller->splicedAfter_.lock();
  // The earlier view is cleared only if it still names this controller; it may have been given
  // another since.
  if (before && before.get() != this && before->viewController_.lock() == controller) before->viewController_.reset();
  // weak_from_this() is empty until a shared_ptr owns the view, so a call from a constructor would
  // leave the controller without its link back.
  controller->splicedAfter_ = weak_from_this();
}

Responder* View::nextResponder() const {
  if (std::shared_ptr<ViewController> controller = viewController_.lock()) return controller.get();
  return nextResponderAfterController();
}

Responder* View::nextResponderAfterController() const {
  // Names the base class on purpose: View's own nextResponder() comes back here when there is no
  // controller, and the two would call each other without end.
  if (Responder* explicitNext = Responder::nextResponder()) return explicitNext;
  if (superview_ != nullptr) return superview_;
  if (window_ != nullptr) return window_;
  return nullptr;
}

bool View::performKeyEquivalent(const Event& event) {
  std::vector<View*> order = subviewsInDrawingOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    // A hidden subview is skipped with everything below it. The first view that answers true ends
    // the search.
    if (!(*it)->isHidden() && (*it)->performKeyEquivalent(event)) return true;
  }
  return false;
}

void View::drawLayer(Layer&, DrawContext& context) {
  Rect b = bounds();
  if (isFlipped()) {
    drawRect(context, b);
    return;
  }
  context.save();
  // Together with the scale this maps y to minY + maxY - y, so the bounds land on themselves
  // upside down: for bounds from 10 to 110, y 10 is drawn at 110 and y 110 at 10. The saved state
  // keeps the flip from reaching later drawing.
  context.translate(0, b.minY() + b.maxY());
  context.scale(1, -1);
  drawRect(context, b);
  context.restore();
}

}  // namespace kui
