// A view: a rectangle of a window with its subviews in order, drawn by drawRect() into its layer,
// laid out by layout() (by default from its constraints), and a link of the responder chain.
//
// Geometry is flipped everywhere: a subview's frame is in its superview's bounds coordinates, origin
// top left. The frame and bounds are the layer's (layer.h): inside an animating transaction a frame
// change animates on screen while frame() answers the new value at once. isFlipped() only changes
// how drawRect() draws: an unflipped view draws with the y axis pointing up from its bottom edge.
//
// Subviews draw in ascending z position of their layers, in order among equals, over their
// superview's content; hit testing goes the other way. Tracking areas report the pointer entering,
// leaving and moving within a rectangle of the view to their owner (the window watches them).
//
// Responder chain: the view, its view controller when it has one, then its explicit next responder
// when one is set, else its superview, else its window. So a controller is spliced in right after
// its view, and setNextResponder() lands behind the controller.
//
// Constraints: a view holds the constraints added to it (constraint.h). A view removed from its
// superview takes out of its old ancestors every constraint that mentions it or its subviews, and
// drops the constraints its own subtree holds on views outside it. replaceSubviewKeepingConstraints()
// carries the constraints the receiver holds on the old view over to the new one.
//
// Ownership: a view owns its subviews (std::shared_ptr); superview() and window() are plain
// pointers kept by their owners; the view controller is held weakly. Views are always made with
// std::make_shared.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/constraint.h"
#include "ui/kit/error.h"
#include "ui/kit/geometry.h"
#include "ui/kit/layer.h"
#include "ui/kit/responder.h"

namespace kui {

class DrawContext;
class ViewController;
class Window;

enum AutoresizingMask : uint32_t {
  kViewNotSizable = 0,
  kViewMinXMargin = 1,  // the left margin grows and shrinks with the superview
  kViewWidthSizable = 2,
  kViewMaxXMargin = 4,
  kViewMinYMargin = 8,  // the top margin (flipped)
  kViewHeightSizable = 16,
  kViewMaxYMargin = 32,  // the bottom margin (flipped)
};

struct TrackingArea {
  enum Option : uint32_t {
    kMouseEnteredAndExited = 0x01,
    kMouseMoved = 0x02,
    // Reports only while the application is active. The kit has no notion of an inactive
    // application yet, so it treats the application as always active and this area reports as
    // one without the bit does.
    kActiveInActiveApp = 0x40,
    // The view's visible rectangle, whatever `rect` says.
    kInVisibleRect = 0x200,
  };

  Rect rect;  // in the view's bounds coordinates
  uint32_t options = kMouseEnteredAndExited;
  Responder* owner = nullptr;  // not owned; removed by its owner before it goes
  uint64_t id = 0;             // given by addTrackingArea
};

// Whether a tracking area is still registered by a live view.
bool isTrackingAreaLive(uint64_t id);

// What lies behind a view's content, which the content follows: kEmphasized is a strong selection
// colour (the selected row of a table that has the keyboard in the key window), on which text
// takes the selected-text colour; kNormal is everything else.
enum class BackgroundStyle : int { kNormal = 0, kEmphasized = 1 };

class View : public Responder, public LayerDelegate, public std::enable_shared_from_this<View> {
 public:
  enum class Ordering { kAbove, kBelow };

  View();
  explicit View(const Rect& frame);
  ~View() override;

  // Geometry.
  Rect frame() const { return layer_->frame(); }
  virtual void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin) { setFrame(Rect(origin, frame().size)); }
  void setFrameSize(Size size) { setFrame(Rect(frame().origin, size)); }
  Rect bounds() const { return layer_->bounds(); }
  void setBounds(const Rect& bounds);
  void setBoundsOrigin(Point origin) { setBounds(Rect(origin, bounds().size)); }
  virtual bool isFlipped() const { return true; }

  // Tree.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  Window* window() const { return window_; }
  void addSubview(std::shared_ptr<View> view) { addSubview(std::move(view), Ordering::kAbove, nullptr); }
  // Above or below `relativeTo` (a subview), or above or below all subviews when it is null.
  void addSubview(std::shared_ptr<View> view, Ordering ordering, const View* relativeTo);
  void removeFromSuperview();
  // The replacement takes the old view's place in the order; the old view leaves with its
  // constraints, as removeFromSuperview() takes them.
  void replaceSubview(const View* old, std::shared_ptr<View> replacement);
  void replaceSubviewKeepingConstraints(const View* old, std::shared_ptr<View> replacement);
  bool isDescendantOf(const View* view) const;
  // Subviews from back to front, as they draw (ascending z position, in order among equals); hit
  // testing asks them front to back.
  std::vector<View*> subviewsInDrawingOrder() const;

  // Called on every view of a subtree around its moves.
  virtual void viewWillMoveToWindow(Window* /*window*/) {}
  virtual void viewDidMoveToWindow() {}
  virtual void viewWillMoveToSuperview(View* /*superview*/) {}
  virtual void viewDidMoveToSuperview() {}

  // Look.
  Layer& layer() const { return *layer_; }
  const std::shared_ptr<Layer>& layerPointer() const { return layer_; }
  bool isHidden() const { return layer_->isHidden(); }
  void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;
  double alpha() const { return layer_->opacity(); }
  void setAlpha(double alpha) { layer_->setOpacity(alpha); }
  std::string identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  // Views that fill their frame completely.
  virtual bool isOpaque() const { return false; }
  // The background the content lies on. Setting it gives the subviews the interior style, and
  // so does adding one (a table cell's labels follow the cell, those it adds later too); the
  // views whose style changed redraw.
  BackgroundStyle backgroundStyle() const { return backgroundStyle_; }
  void setBackgroundStyle(BackgroundStyle style);
  // The style the subviews lie on: the view's own, but where the view draws a background of its
  // own under them (a selected table row).
  virtual BackgroundStyle interiorBackgroundStyle() const { return backgroundStyle_; }

  // Drawing.
  bool needsDisplay() const { return layer_->needsDisplay(); }
  void setNeedsDisplay() { layer_->setNeedsDisplay(); }
  // Draws the view's content; `dirtyRect` is the part to draw, in bounds coordinates.
  virtual void drawRect(DrawContext& /*context*/, const Rect& /*dirtyRect*/) {}

  // Layout.
  bool needsLayout() const { return needsLayout_; }
  void setNeedsLayout(bool needs = true) { needsLayout_ = needs; }
  // Places the subviews; by default solves the constraints this view and its subviews hold.
  virtual void layout();
  // Lays out this view when it needs it, then its subviews, top down.
  void layoutSubtreeIfNeeded();

  // Constraints.
  const std::vector<ConstraintRef>& constraints() const { return constraints_; }
  void addConstraint(const ConstraintRef& constraint);
  void addConstraints(const std::vector<ConstraintRef>& constraints);
  void removeConstraint(const ConstraintRef& constraint);
  void removeConstraints(const std::vector<ConstraintRef>& constraints);
  // Makes the constraints of a visual format (visual_format.h) and adds them to this view. A
  // malformed format adds nothing: the error names the format and the position.
  std::vector<ConstraintRef> addVisualConstraints(std::string_view format, uint32_t options,
                                                  const std::map<std::string, double>& metrics,
                                                  const std::map<std::string, View*>& views, Error* error = nullptr);
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
  uint32_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }
  // Resizes the subviews that follow their autoresizing masks after this view's size changed.
  virtual void resizeSubviewsWithOldSize(Size oldSize);
  // Follows the autoresizing mask after the superview's size changed; a change in an axis is shared
  // equally by the flexible parts of that axis.
  virtual void resizeWithOldSuperviewSize(Size oldSuperviewSize);
  // The size the content wants; kNoIntrinsicMetric in an axis without one.
  virtual Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
  void invalidateIntrinsicContentSize();
  LayoutPriority contentHuggingPriority(Axis axis) const { return hugging_[static_cast<int>(axis)]; }
  void setContentHuggingPriority(LayoutPriority priority, Axis axis);
  LayoutPriority contentCompressionResistancePriority(Axis axis) const {
    return compression_[static_cast<int>(axis)];
  }
  void setContentCompressionResistancePriority(LayoutPriority priority, Axis axis);
  // From the top edge to the baseline that baseline constraints align, when the view is `height`
  // points high: the bottom edge by default. The layout solver places baselines before it knows
  // the heights, so the answer must be linear in the height: a fixed distance from the top (a line
  // of text), from the bottom, or from the middle (text centred vertically).
  virtual double baselineOffsetFromTop(double height) const { return height; }
  // The smallest size the view's constraints and content allow (internal/layout_solver.h).
  Size fittingSize();

  // Accessibility: the value an assistive technology reads (a field's text); none by default.
  virtual std::optional<std::string> accessibilityValue() const { return std::nullopt; }

  // The key view loop: the view Tab moves the keyboard to from this one (Window::selectNextKeyView).
  View* nextKeyView() const { return nextKeyView_.lock().get(); }
  void setNextKeyView(const std::shared_ptr<View>& view) { nextKeyView_ = view; }

  // Tracking areas.
  uint64_t addTrackingArea(TrackingArea area);
  void removeTrackingArea(uint64_t id);
  const std::vector<TrackingArea>& trackingAreas() const { return trackingAreas_; }

  // The part of the bounds that the ancestors' bounds do not cut away (scrolled out of a clip view,
  // say); empty when none is left.
  Rect visibleRect() const;
  // Told of a document view by its clip view after the clip scrolled or changed size
  // (clip_view.h), so that a view that makes its content on demand (a table) can make what shows.
  virtual void visibleRectDidChange() {}

  // Hit testing and coordinates. `point` is in the superview's bounds coordinates; the answer is the
  // frontmost visible descendant (or this view) under it.
  virtual View* hitTest(Point point);
  // Between this view's bounds coordinates and those of another view of the same tree; null is the
  // window (the coordinates of the tree's top view's frame).
  Point convertPointToView(Point point, const View* view) const;
  Point convertPointFromView(Point point, const View* view) const;
  Rect convertRectToView(const Rect& rect, const View* view) const;
  Rect convertRectFromView(const Rect& rect, const View* view) const;

  // Responder chain.
  std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }
  // Splices the controller in after this view (null takes the controller out). A controller
  // follows one view: the view it followed before no longer has it.
  void setViewController(const std::shared_ptr<ViewController>& controller);
  Responder* nextResponder() const override;
  // The responder after the view and its controller.
  Responder* nextResponderAfterController() const;
  // Offered to the subviews, frontmost first.
  bool performKeyEquivalent(const Event& event) override;

  // The layer's content: drawRect(), flipped for an unflipped view.
  void drawLayer(Layer& layer, DrawContext& context) override;

 private:
  friend class Window;

  // Resizes the subviews and asks for layout when the size differs from `oldSize`.
  void sizeMayHaveChanged(Size oldSize);
  Point toWindow(Point point) const;
  Point fromWindow(Point point) const;
  void setWindowForSubtree(Window* window);
  // Drops the constraints that would outlive the link between this subtree and the rest of the tree.
  void pruneConstraintsOnRemoval();

  std::shared_ptr<Layer> layer_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::weak_ptr<ViewController> viewController_;
  std::string identifier_;
  BackgroundStyle backgroundStyle_ = BackgroundStyle::kNormal;
  bool needsLayout_ = true;
  std::vector<ConstraintRef> constraints_;
  bool translatesMask_ = true;
  uint32_t autoresizingMask_ = kViewNotSizable;
  LayoutPriority hugging_[2] = {kLayoutPriorityDefaultLow, kLayoutPriorityDefaultLow};
  LayoutPriority compression_[2] = {kLayoutPriorityDefaultHigh, kLayoutPriorityDefaultHigh};
  std::vector<TrackingArea> trackingAreas_;
  std::weak_ptr<View> nextKeyView_;
};

}  // namespace kui
