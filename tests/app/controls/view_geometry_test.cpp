/*
 * Checks the view helpers for drawing, frame arithmetic, constraints, focus and picturing. Drawing
 * cases hand a recording context to a helper and compare the logged operations, order included,
 * while geometry cases read the view's frame back after a call. Small view subclasses supply what
 * a plain view lacks: an unflipped coordinate system, a chosen intrinsic size, focus, and
 * something to paint. Many expected numbers depend on rounding, which differs from helper to
 * helper: the getters round up, but several setters keep fractions.
 */
#include "app/controls/view_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

using Ops = std::vector<std::string>;

// With y growing upwards, the top edge is at the largest y. The edge helpers have to ask the view
// which way it runs.
class UnflippedView : public kui::View {
 public:
  using kui::View::View;
  bool isFlipped() const override { return false; }
};

// A plain view serves as the flipped one, so this relies on views being flipped by default.
std::shared_ptr<kui::View> makeView(bool flipped, const kui::Rect& frame) {
  if (flipped) return std::make_shared<kui::View>(frame);
  return std::make_shared<UnflippedView>(frame);
}

TEST(ViewGeometryTest, SeparatorsLieOnTheEdgeTheViewDrawsThem) {
  struct Case {
    bool flipped;
    bool atTop;
    std::string rect;
  };
  // The separator is 1 point thick in a view 40 high, so it starts at 0 or at 40 - 1 = 39.
  // Flipping the view swaps which of the two is the top. The margin comes off both sides, 300 - 2
  // x 10 = 280, and the frame's origin of 5, 5 plays no part because drawing is in the view's own
  // coordinates.
  const Case cases[] = {
      {false, false, "rect(10, 0, 280, 1)"},
      {false, true, "rect(10, 39, 280, 1)"},
      {true, true, "rect(10, 0, 280, 1)"},
      {true, false, "rect(10, 39, 280, 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.flipped ? "flipped " : "unflipped ") + (c.atTop ? "top" : "bottom"));
    auto view = makeView(c.flipped, {5, 5, 300, 40});
    kui::RecordingDrawContext context;
    if (c.atTop) {
      KestrunView::drawTopSeparatorWithMargin(*view, context, 10);
    } else {
      KestrunView::drawBottomSeparatorWithMargin(*view, context, 10);
    }
    EXPECT_EQ(context.operations(), Ops{"fill " + c.rect + " #E2E6E6FF"});
  }
}

TEST(ViewGeometryTest, SeparatorColourAndMarginVariants) {
  auto view = makeView(true, {0, 0, 120, 30});
  kui::RecordingDrawContext context;
  // Passing false as the last argument draws in whatever fill colour the context already holds,
  // here this red.
  context.setFillColor(PellavineColor::kestrunRedColor());
  KestrunView::drawBottomSeparatorWithMarginUsePresetColor(*view, context, 20, false);
  KestrunView::drawTopSeparatorWithMarginUsePresetColor(*view, context, 20, false);
  // The plain variant sets the standard separator colour on the context and leaves it there. The
  // next preset call therefore comes out grey instead of red, so the order of these calls matters.
  KestrunView::drawTopSeparator(*view, context);
  // The preset colour stays set, as the platform's colour set does.
  KestrunView::drawBottomSeparatorWithMarginUsePresetColor(*view, context, 0, false);
  KestrunView::drawBottomSeparator(*view, context);
  EXPECT_EQ(context.operations(), (Ops{
                                      "fill rect(20, 29, 80, 1) #EF540CFF",
                                      "fill rect(20, 0, 80, 1) #EF540CFF",
                                      "fill rect(0, 0, 120, 1) #E2E6E6FF",
                                      "fill rect(0, 29, 120, 1) #E2E6E6FF",
                                      "fill rect(0, 29, 120, 1) #E2E6E6FF",
                                  }));
}

TEST(ViewGeometryTest, RoundedBordersAndBackgroundsFollowTheInsetBounds) {
  auto view = makeView(false, {30, 30, 100, 40});
  // A bounds origin other than zero shows that the path follows the bounds, not the frame or a
  // fixed 0, 0. Inset by half a point on each side, it becomes (2.5, 3.5, 99, 39), which keeps a
  // 1-point stroke centred on the path inside the view.
  view->setBoundsOrigin({2, 3});
  kui::RecordingDrawContext context;
  context.setLineWidth(3);
  KestrunView::drawRoundedBorder(*view, context);
  // The plain border also changes the fill colour, unlike the variant that is given a colour.
  EXPECT_EQ(context.fillColor(), PellavineColor::kestrunMediumLightGrayColor());
  EXPECT_EQ(context.lineWidth(), 3);  // the border's width is the path's own

  KestrunView::drawRoundedBorderWithColor(*view, context, PellavineColor::kestrunBlueColor());
  EXPECT_EQ(context.fillColor(), PellavineColor::kestrunMediumLightGrayColor());  // stroke colour only
  EXPECT_EQ(context.strokeColor(), PellavineColor::kestrunBlueColor());

  // The background fills in its colour but sets the stroke colour as well, so later strokes in
  // this context would be green.
  KestrunView::drawRoundedBackgroundWithColor(*view, context, PellavineColor::kestrunGreenColor());
  EXPECT_EQ(context.strokeColor(), PellavineColor::kestrunGreenColor());

  const std::string path = "roundedRect((2.5, 3.5, 99, 39) radii 4 4 4 4)";
  EXPECT_EQ(context.operations(),
            (Ops{
                "stroke " + path + " #CED4D6FF width 1",
                "stroke " + path + " " + PellavineColor::kestrunBlueColor().hex() + " width 1",
                "fill " + path + " " + PellavineColor::kestrunGreenColor().hex(),
            }));
  // Passing false leaves out the half-point inset and gives the full bounds.
  EXPECT_EQ(KestrunView::roundedRectWithRadius(*view, 6, false).description(),
            "roundedRect((2, 3, 100, 40) radii 6 6 6 6)");
}

// Reports whatever intrinsic size the case hands in, including the marker for no size in one
// direction.
class SizedView : public kui::View {
 public:
  SizedView(const kui::Rect& frame, kui::Size intrinsic) : kui::View(frame), intrinsic_(intrinsic) {}
  kui::Size intrinsicContentSize() const override { return intrinsic_; }

 private:
  kui::Size intrinsic_;
};

class FocusableView : public kui::View {
 public:
  using kui::View::View;
  bool acceptsFirstResponder() const override { return true; }
};

class PaintedView : public kui::View {
 public:
  using kui::View::View;
  // Paints in the context's current fill colour without setting one, so the picture shows the
  // context's default black.
  void drawRect(kui::DrawContext& context, const kui::Rect& /*dirtyRect*/) override {
    context.fillRect({0, 0, 4, 4});
  }
};

TEST(ViewGeometryTest, DimensionGettersRoundUpToWholePoints) {
  using D = ViewDimensions;
  EXPECT_EQ(D::left(*makeView(true, {10.2, 0, 5, 5})), 11);
  // Edges are added up from the exact frame and rounded last: right is 10.25 + 30.25 = 40.5, so
  // 41. Adding the rounded left and width would give 11 + 31 = 42. The centre works the same way,
  // 10.25 + 15.125 = 25.375, so 26.
  auto view = makeView(true, {10.25, 20.5, 30.25, 40.125});
  EXPECT_EQ(D::left(*view), 11);
  EXPECT_EQ(D::top(*view), 21);
  EXPECT_EQ(D::right(*view), 41);
  EXPECT_EQ(D::bottom(*view), 61);
  EXPECT_EQ(D::width(*view), 31);
  EXPECT_EQ(D::height(*view), 41);
  EXPECT_EQ(D::center(*view), (kui::Point{26, 41}));
  // Origin and size come back unrounded, unlike the single-number getters.
  EXPECT_EQ(D::origin(*view), (kui::Point{10.25, 20.5}));
  EXPECT_EQ(D::size(*view), (kui::Size{30.25, 40.125}));
}

TEST(ViewGeometryTest, DimensionSettersChangeOnePartOfTheFrame) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*set)(kui::View&);
    kui::Rect frame;
  };
  using D = ViewDimensions;
  // The odd size of 31 brings out the rounding: centring on 100 gives 100 - 15.5 = 84.5, and the
  // frame lands on 85. Setting the right or bottom edge moves the view without resizing it, 100 -
  // 31 = 69. A left or top of 7.5 is stored as given.
  const Case cases[] = {
      {"setCenter",
       [](kui::View& v) {
         D::setCenter(v, {100, 100});
       },
       {85, 85, 31, 31}},
      {"setCenterX", [](kui::View& v) { D::setCenterX(v, 100); }, {85, 6, 31, 31}},
      {"setCenterY", [](kui::View& v) { D::setCenterY(v, 100); }, {5, 85, 31, 31}},
      {"setLeft", [](kui::View& v) { D::setLeft(v, 7.5); }, {7.5, 6, 31, 31}},
      {"setTop", [](kui::View& v) { D::setTop(v, 7.5); }, {5, 7.5, 31, 31}},
      {"setRight", [](kui::View& v) { D::setRight(v, 100); }, {69, 6, 31, 31}},
      {"setBottom", [](kui::View& v) { D::setBottom(v, 100); }, {5, 69, 31, 31}},
      {"setWidth", [](kui::View& v) { D::setWidth(v, 12); }, {5, 6, 12, 31}},
      {"setHeight", [](kui::View& v) { D::setHeight(v, 12); }, {5, 6, 31, 12}},
      {"setOrigin",
       [](kui::View& v) {
         D::setOrigin(v, {1, 2});
       },
       {1, 2, 31, 31}},
      {"setSize",
       [](kui::View& v) {
         D::setSize(v, {3, 4});
       },
       {5, 6, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = makeView(true, {5, 6, 31, 31});
    c.set(*view);
    EXPECT_EQ(view->frame(), c.frame);
  }
  // Centring again in one axis leaves the other where it is.
  auto view = makeView(true, {5, 6, 31, 31});
  // Repeating the call must not make the view creep by the rounded half point. Vertically, 50 -
  // 15.5 = 34.5 becomes 35 each time.
  for (int i = 0; i < 3; ++i) ViewDimensions::setCenterX(*view, 100);
  for (int i = 0; i < 3; ++i) ViewDimensions::setCenterY(*view, 50);
  EXPECT_EQ(view->frame(), (kui::Rect{85, 35, 31, 31}));
}

TEST(ViewGeometryTest, AnimatedMovesKeepTheRoundedSize) {
  auto view = makeView(true, {10.2, 5.5, 30.5, 20});
  // The parts that are not being moved are taken from the rounded getters, so 10.2 becomes 11 and
  // the width 30.5 becomes 31. The target itself keeps its fraction, as 2.5 does below. The frame
  // is read straight after the call, so it must already hold the end position.
  ViewDimensions::animateToTop(*view, 40);
  EXPECT_EQ(view->frame(), (kui::Rect{11, 40, 31, 20}));
  ViewDimensions::animateToLeft(*view, 2.5);
  EXPECT_EQ(view->frame(), (kui::Rect{2.5, 40, 31, 20}));
}

TEST(ViewGeometryTest, CenterAndResizeSelfTakesTheIntrinsicSize) {
  auto parent = makeView(true, {0, 0, 100, 50});
  auto child = std::make_shared<SizedView>(kui::Rect{1, 1, 5, 5}, kui::Size{40, 21});
  parent->addSubview(child);
  // The result is not rounded: (100 - 40) / 2 = 30 and (50 - 21) / 2 = 14.5.
  KestrunView::centerAndResizeSelf(*child);
  EXPECT_EQ(child->frame(), (kui::Rect{30, 14.5, 40, 21}));

  auto alone = std::make_shared<SizedView>(kui::Rect{1, 1, 5, 5}, kui::Size{40, 20});
  KestrunView::centerAndResizeSelf(*alone);
  // Without a superview the space counts as zero by zero, so the view is centred on the origin: (0
  // - 40) / 2 = -20.
  EXPECT_EQ(alone->frame(), (kui::Rect{-20, -10, 40, 20}));

  // No intrinsic height: the frame's height stays, rather than turning negative.
  auto wide = std::make_shared<SizedView>(kui::Rect{1, 1, 5, 10}, kui::Size{40, kui::kNoIntrinsicMetric});
  parent->addSubview(wide);
  KestrunView::centerAndResizeSelf(*wide);
  // The kept height of 10 is also the one used for centring, (50 - 10) / 2 = 20.
  EXPECT_EQ(wide->frame(), (kui::Rect{30, 20, 40, 10}));
}

TEST(ViewGeometryTest, ConstraintShortcutsAddWhatTheyReturn) {
  auto parent = makeView(true, {0, 0, 200, 100});
  auto a = makeView(true, {});
  auto b = makeView(true, {});
  KestrunView::addSubviews(*parent, {a, b});
  EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<kui::View>>{a, b}));
  // Turned off so that the constraints under test place these views, not ones derived from their
  // frames.
  a->setTranslatesAutoresizingMaskIntoConstraints(false);
  b->setTranslatesAutoresizingMaskIntoConstraints(false);

  struct Case {
    kui::ConstraintRef made;
    kui::View* first;
    kui::LayoutAttribute attribute;
    kui::LayoutRelation relation;
    kui::View* second;
  };
  using A = kui::LayoutAttribute;
  using R = kui::LayoutRelation;
  // Building this table already adds the constraints to the parent, as each helper both installs
  // and returns one. That is why the parent holds four after the loop.
  const Case cases[] = {
      {KestrunView::matchAttribute(*parent, A::kCenterY, a.get(), b.get()), a.get(), A::kCenterY, R::kEqual,
       b.get()},
      {KestrunView::maximizeHeightOfSubview(*parent, a.get()), a.get(), A::kHeight, R::kEqual, parent.get()},
      {KestrunView::maximizeWidthOfSubview(*parent, b.get()), b.get(), A::kWidth, R::kEqual, parent.get()},
      {KestrunView::clampHeightOfSubview(*parent, b.get()), b.get(), A::kHeight, R::kLessThanOrEqual,
       parent.get()},
  };
  for (const Case& c : cases) {
    const kui::Constraint& made = *c.made;
    EXPECT_EQ(made.firstItem(), c.first);
    EXPECT_EQ(made.firstAttribute(), c.attribute);
    EXPECT_EQ(made.relation(), c.relation);
    EXPECT_EQ(made.secondItem(), c.second);
    EXPECT_EQ(made.secondAttribute(), c.attribute);
    EXPECT_EQ(made.multiplier(), 1);
    EXPECT_EQ(made.constant(), 0);
    EXPECT_TRUE(made.isRequired());
    // The constraint is held by the parent passed in, even where it relates two of its children.
    EXPECT_EQ(made.holder(), parent.get());
  }
  EXPECT_EQ(parent->constraints().size(), 4u);

  // A fresh parent keeps the four constraints above out of the count and the layout below.
  auto row = makeView(true, {0, 0, 200, 100});
  auto c = makeView(true, {});
  auto d = makeView(true, {});
  KestrunView::addSubviews(*row, {c, d});
  c->setTranslatesAutoresizingMaskIntoConstraints(false);
  d->setTranslatesAutoresizingMaskIntoConstraints(false);
  const auto visual = KestrunView::addVisualConstraintMetrics(*row, "H:|-(m)-[c]-[d(==30)]|", {{"m", 12}},
                                                              {{"c", c.get()}, {"d", d.get()}});
  // The format yields the leading gap, the gap between the views, the width of d and the trailing
  // edge.
  EXPECT_EQ(visual.size(), 4u);
  EXPECT_EQ(row->constraints(), visual);
  row->layoutSubtreeIfNeeded();
  EXPECT_EQ(c->frame().minX(), 12);
  // c takes what is left: 200 - 12 - 8 - 30 = 150, where 8 is the standard gap that a bare hyphen
  // stands for. d then starts at 12 + 150 + 8 = 170.
  EXPECT_EQ(c->frame().width(), 150);
  EXPECT_EQ(d->frame().minX(), 170);

  // A malformed format adds nothing.
  EXPECT_TRUE(KestrunView::addVisualConstraint(*row, "H:|-[c", {{"c", c.get()}}).empty());
  EXPECT_EQ(row->constraints().size(), 4u);
}

TEST(ViewGeometryTest, ReplacingASubviewCarriesItsConstraintsAndPriorities) {
  auto parent = makeView(true, {0, 0, 200, 100});
  auto old = makeView(true, {});
  auto sibling = makeView(true, {});
  auto other = makeView(true, {});
  parent->addSubview(old);
  parent->addSubview(sibling);
  parent->addSubview(other);
  // This constraint names the old view as its second item and has a constant and a priority that
  // differ from the defaults, so losing either while carrying it over would show.
  auto spacing =
      kui::Constraint::make(sibling.get(), kui::LayoutAttribute::kLeading, kui::LayoutRelation::kEqual,
                            old.get(), kui::LayoutAttribute::kTrailing, 1, 8, 750);
  auto unrelated = kui::Constraint::make(other.get(), kui::LayoutAttribute::kTop, kui::LayoutRelation::kEqual,
                                         sibling.get(), kui::LayoutAttribute::kBottom);
  parent->addConstraints({spacing, unrelated});

  // Replacing a view with itself must change nothing, neither its place in the parent nor the
  // constraint objects.
  KestrunView::replaceSubviewKeepingConstraints(*parent, old.get(), old);
  EXPECT_EQ(parent->constraints(), (std::vector<kui::ConstraintRef>{spacing, unrelated}));
  EXPECT_EQ(old->superview(), parent.get());

  auto replacement = makeView(true, {});
  KestrunView::replaceSubviewKeepingConstraints(*parent, old.get(), replacement);
  EXPECT_EQ(old->superview(), nullptr);
  // The replacement takes over the old view's position among the subviews instead of going to the
  // end.
  EXPECT_EQ(parent->subviews().front(), replacement);
  ASSERT_EQ(parent->constraints().size(), 2u);
  // Constraints that do not mention the old view stay as the same objects. The one that did is
  // made anew for the replacement and comes after them, so the order in the list changes.
  EXPECT_EQ(parent->constraints()[0], unrelated);
  const kui::Constraint& carried = *parent->constraints()[1];
  EXPECT_EQ(carried.firstItem(), sibling.get());
  EXPECT_EQ(carried.secondItem(), replacement.get());
  EXPECT_EQ(carried.secondAttribute(), kui::LayoutAttribute::kTrailing);
  EXPECT_EQ(carried.constant(), 8);
  EXPECT_EQ(carried.priority(), 750);
}

TEST(ViewGeometryTest, InvalidatingPropagatesToTheTopOfTheTree) {
  auto top = makeView(true, {0, 0, 100, 100});
  auto middle = makeView(true, {0, 0, 50, 50});
  auto leaf = makeView(true, {0, 0, 10, 10});
  top->addSubview(middle);
  middle->addSubview(leaf);
  // The flags are cleared first because the views may already need layout from being set up, which
  // would let the checks pass without the call.
  for (auto* v : {top.get(), middle.get(), leaf.get()}) v->setNeedsLayout(false);
  KestrunView::propagateInvalidateIntrinsicContentSize(*leaf);
  EXPECT_TRUE(top->needsLayout());
  EXPECT_TRUE(middle->needsLayout());
  EXPECT_TRUE(leaf->needsLayout());
}

// Focus counts for the focused view and those that contain it, but not for one beside it.
TEST(ViewGeometryTest, FirstResponderReachesTheViewsAboveIt) {
  auto window = std::make_shared<kui::Window>(kui::Size{400, 300});
  auto outer = makeView(true, {0, 0, 200, 200});
  auto field = std::make_shared<FocusableView>(kui::Rect{0, 0, 50, 20});
  auto beside = makeView(true, {200, 0, 200, 200});
  window->contentView()->addSubview(outer);
  window->contentView()->addSubview(beside);
  outer->addSubview(field);
  EXPECT_FALSE(KestrunView::hasFirstResponder(*outer));  // the window is first responder

  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  EXPECT_TRUE(KestrunView::hasFirstResponder(*field));
  EXPECT_TRUE(KestrunView::hasFirstResponder(*outer));
  EXPECT_TRUE(KestrunView::hasFirstResponder(*window->contentView()));
  EXPECT_FALSE(KestrunView::hasFirstResponder(*beside));

  // A view that is in no window has no first responder to ask about, and the answer is false.
  auto unplaced = makeView(true, {});
  EXPECT_FALSE(KestrunView::hasFirstResponder(*unplaced));
}

TEST(ViewGeometryTest, AHiddenViewIsPicturedAndStaysHidden) {
  auto parent = makeView(true, {0, 0, 100, 100});
  auto view = std::make_shared<PaintedView>(kui::Rect{20, 30, 10, 10});
  parent->addSubview(view);
  view->setHidden(true);
  kui::RecordingDrawContext image;
  // The view has to be drawn although it is hidden, and its hidden state must be the same
  // afterwards.
  KestrunView::imageRepresentation(*view, image);
  EXPECT_TRUE(view->isHidden());
  const Ops& ops = image.operations();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), "save");
  // The square is logged at 0, 0, in the view's own coordinates, not at its place of 20, 30 in the
  // parent. It is searched for anywhere in the list because other operations surround it.
  EXPECT_NE(std::find(ops.begin(), ops.end(), "fill rect(0, 0, 4, 4) #000000FF"), ops.end());
}

}  // namespace
}  // namespace kestrun
