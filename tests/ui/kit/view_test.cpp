// Views: the subview tree, hit testing, coordinates, tracking areas, autoresizing and drawing of the
// tree with its layers.
#include "ui/kit/view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/render.h"
#include "ui/kit/testing/log_capture.h"
#include "ui/kit/window.h"

namespace {

using kui::Color;
using kui::Event;
using kui::EventType;
using kui::Point;
using kui::Rect;
using kui::Size;
using kui::View;
using kui::Window;
using Operations = std::vector<std::string>;

// The returned pointer is the sole owner at first, so a view lives only while the test or a
// superview keeps it. The name serves as an identifier that assertions can read.
std::shared_ptr<View> view(const Rect& frame, const std::string& name = "") {
  auto v = std::make_shared<View>(frame);
  v->setIdentifier(name);
  return v;
}

// Turning a list of views into identifiers in the same order lets one comparison check both
// membership and order, and a failure prints names instead of addresses.
std::vector<std::string> names(const std::vector<std::shared_ptr<View>>& views) {
  std::vector<std::string> all;
  for (const auto& v : views) all.push_back(v->identifier());
  return all;
}

TEST(ViewTest, SubviewsKeepTheirOrderAndTheirWindow) {
  auto window = std::make_shared<Window>(Size{400, 300});
  auto root = window->contentView();
  auto a = view({0, 0, 10, 10}, "a");
  auto b = view({0, 0, 10, 10}, "b");
  auto c = view({0, 0, 10, 10}, "c");
  root->addSubview(a);
  root->addSubview(b);
  // With no sibling named, "below" means below all of them, so c lands at index 0 although it was
  // added last.
  root->addSubview(c, View::Ordering::kBelow, nullptr);
  EXPECT_EQ(names(root->subviews()), (std::vector<std::string>{"c", "a", "b"}));
  // c already belongs to root, so it is taken from index 0 and put back just after a. The list
  // must still have three entries, with c in it once.
  root->addSubview(c, View::Ordering::kAbove, a.get());  // moves
  EXPECT_EQ(names(root->subviews()), (std::vector<std::string>{"a", "c", "b"}));
  auto d = view({0, 0, 10, 10}, "d");
  // a is already in the window when d joins it, so d has to pick up the window through its new
  // superview.
  a->addSubview(d);
  EXPECT_EQ(d->window(), window.get());
  EXPECT_TRUE(d->isDescendantOf(root.get()));

  // The replacement takes the slot of the view it replaces, between a and b. The local pointer c
  // keeps the replaced view alive, so its cleared superview can still be read.
  root->replaceSubview(c.get(), view({0, 0, 10, 10}, "e"));
  EXPECT_EQ(names(root->subviews()), (std::vector<std::string>{"a", "e", "b"}));
  EXPECT_EQ(c->superview(), nullptr);

  // Removal cuts one link only, the one between root and a. The subtree under a stays whole: d
  // loses its window but keeps a as its superview, which the next step relies on.
  a->removeFromSuperview();
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_EQ(d->window(), nullptr);
  EXPECT_EQ(d->superview(), a.get());

  // A view cannot become a subview of its own subview.
  kui::testing::LogCapture log;
  // a is still d's superview here, so accepting this call would close a loop in the tree. The call
  // must log one error and leave both views as they were, with a at the top and d empty.
  d->addSubview(a);
  EXPECT_EQ(log.messages(kui::LogLevel::kError).size(), 1u);
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_TRUE(d->subviews().empty());
}

// A view that leaves a row of placeholders in its superview as it goes.
class LeavesPlaceholders : public View {
 public:
  // The hook runs for arrivals as well as departures. Only a null destination together with a
  // superview still set means the view is leaving, and at that moment the old superview can still
  // be reached and changed.
  void viewWillMoveToSuperview(View* superview) override {
    if (superview != nullptr || this->superview() == nullptr) return;
    for (int i = 0; i < 20; ++i) this->superview()->addSubview(view({0, 0, 1, 1}, "placeholder"));
  }
};

TEST(ViewTest, AViewMayChangeItsSuperviewsSubviewsAsItLeaves) {
  auto parent = view({0, 0, 100, 100}, "parent");
  auto leaving = std::make_shared<LeavesPlaceholders>();
  parent->addSubview(view({0, 0, 1, 1}, "first"));
  parent->addSubview(leaving);
  // The hook runs inside this call and grows the parent's list from 2 entries to 22 before the
  // view is taken out. A position or iterator obtained before the hook could be stale by then.
  // What must remain is "first" plus the 20 placeholders, with the same 21 entries among the
  // layers.
  leaving->removeFromSuperview();
  EXPECT_EQ(leaving->superview(), nullptr);
  EXPECT_EQ(leaving->layer().superlayer(), nullptr);
  std::vector<std::string> expected{"first"};
  expected.insert(expected.end(), 20, "placeholder");
  EXPECT_EQ(names(parent->subviews()), expected);
  EXPECT_EQ(parent->layer().sublayers().size(), 21u);
}

TEST(ViewTest, HitTestingFindsTheFrontmostVisibleView) {
  auto root = view({0, 0, 300, 200}, "root");
  auto back = view({0, 0, 100, 100}, "back");
  auto front = view({50, 50, 100, 100}, "front");
  auto raised = view({40, 40, 20, 20}, "raised");
  root->addSubview(raised);
  root->addSubview(back);
  root->addSubview(front);
  raised->layer().setZPosition(1);  // drawn last, so hit first, though added first
  auto inner = view({10, 10, 20, 20}, "inner");
  front->addSubview(inner);
  // Moving the bounds origin to y = 100 shifts what front shows up by 100: inner, at y 10 in
  // front, now lies at 50 + 10 - 100 = -40 in root. It is outside front's frame, so it must not be
  // hit.
  front->setBoundsOrigin({0, 100});  // front's content scrolled by 100
  EXPECT_EQ(root->hitTest({10, 10})->identifier(), "back");
  // All three siblings contain this point: back spans 0 to 100, front 50 to 150 and raised 40 to
  // 60. Order of adding would choose front, and the z position overrides that.
  EXPECT_EQ(root->hitTest({55, 55})->identifier(), "raised");
  // In front's own coordinates this point is (20, 120) because of the scroll, far below inner's 10
  // to 30, so front itself answers.
  EXPECT_EQ(root->hitTest({70, 70})->identifier(), "front");
  EXPECT_EQ(root->hitTest({250, 150})->identifier(), "root");
  EXPECT_EQ(root->hitTest({300, 10}), nullptr);  // the maximum edge is outside
  front->setBoundsOrigin({0, 0});
  // Without the scroll the point is (15, 15) inside front, which lies within inner. Once inner is
  // hidden, the same point falls through to the view behind it, front.
  EXPECT_EQ(root->hitTest({65, 65})->identifier(), "inner");
  inner->setHidden(true);
  EXPECT_EQ(root->hitTest({65, 65})->identifier(), "front");
}

TEST(ViewTest, ConvertsPointsBetweenViewsOfOneTree) {
  auto root = view({0, 0, 500, 500});
  auto list = view({16, 64, 352, 400});
  auto row = view({0, 96, 336, 96});
  root->addSubview(list);
  list->addSubview(row);
  list->setBoundsOrigin({0, 40});  // scrolled
  // Going up, each step adds the frame origin and subtracts the superview's bounds origin: y is 10
  // + 96 - 40 + 64 = 130 and x is 10 + 0 + 16 = 26. Passing no view converts to the top of the
  // tree, even though this tree is in no window.
  EXPECT_EQ(row->convertPointToView({10, 10}, nullptr), (Point{26, 130}));
  EXPECT_EQ(row->convertPointFromView({26, 130}, nullptr), (Point{10, 10}));
  // The target is list's own content, so the scroll of 40 doesn't enter: only row's frame origin
  // is added.
  EXPECT_EQ(row->convertPointToView({0, 0}, list.get()), (Point{0, 96}));
  auto sibling = view({400, 0, 50, 50});
  root->addSubview(sibling);
  // The path climbs to the common ancestor and down again. The origin (1, 2) becomes (17, 122) in
  // root, and subtracting sibling's x of 400 gives -383. No step scales, so the size stays 3 by 4.
  EXPECT_EQ(row->convertRectToView({1, 2, 3, 4}, sibling.get()), Rect(-383, 122, 3, 4));
  EXPECT_EQ(sibling->convertRectFromView({1, 2, 3, 4}, row.get()), Rect(-383, 122, 3, 4));
}

// Records what its tracking area reports.
class Hover : public kui::Responder {
 public:
  // The owner is a plain responder and not a view, so an area may report to an object outside the
  // tree. Each line holds the kind of event and its place in the window, so one comparison covers
  // order and coordinates.
  void mouseEntered(const Event& e) override { heard.push_back("entered " + kui::toString(e.locationInWindow)); }
  void mouseExited(const Event& e) override { heard.push_back("exited " + kui::toString(e.locationInWindow)); }
  void mouseMoved(const Event& e) override { heard.push_back("moved " + kui::toString(e.locationInWindow)); }
  std::vector<std::string> heard;
};

TEST(ViewTest, TrackingAreasReportEnteringMovingAndLeaving) {
  auto window = std::make_shared<Window>(Size{400, 300});
  auto row = view({100, 100, 200, 50});
  window->contentView()->addSubview(row);
  Hover owner;
  // The rectangle is in row's coordinates. With row at (100, 100), the area covers 100 to 150 in
  // the window on both axes. The owner is passed by address, so it has to be alive when events are
  // sent.
  uint64_t id = row->addTrackingArea(
      {{0, 0, 50, 50}, kui::TrackingArea::kMouseEnteredAndExited | kui::TrackingArea::kMouseMoved, &owner});
  // The first point is outside and reports nothing. The second crosses in, giving "entered" and
  // then "moved" for a single event. The third only moves, and the fourth, 10 points past the
  // right edge, gives "exited" without a "moved".
  for (Point p : {Point{10, 10}, Point{110, 110}, Point{120, 120}, Point{160, 120}}) {
    window->sendEvent(Event::mouse(EventType::kMouseMoved, p));
  }
  EXPECT_EQ(owner.heard, (std::vector<std::string>{"entered (110, 110)", "moved (110, 110)", "moved (120, 120)",
                                                   "exited (160, 120)"}));
  row->removeTrackingArea(id);
  owner.heard.clear();
  // This is the point that reported an entry before, so silence now shows that the removal took
  // effect.
  window->sendEvent(Event::mouse(EventType::kMouseMoved, {110, 110}));
  EXPECT_TRUE(owner.heard.empty());
}

// The kit has no notion of an inactive application: an area that asks to report only while the
// application is active reports as any other does.
TEST(ViewTest, TrackingAreasActiveInTheActiveAppReportAsTheAppIsAlwaysActive) {
  auto window = std::make_shared<Window>(Size{400, 300});
  auto row = view({100, 100, 200, 50});
  window->contentView()->addSubview(row);
  Hover owner;
  row->addTrackingArea({{0, 0, 50, 50},
                        kui::TrackingArea::kMouseEnteredAndExited | kui::TrackingArea::kMouseMoved |
                            kui::TrackingArea::kActiveInActiveApp,
                        &owner});
  // One point inside and one beyond the right edge of 150 are enough to draw all three kinds of
  // report. Nothing in the test activates the application first.
  for (Point p : {Point{110, 110}, Point{160, 120}}) {
    window->sendEvent(Event::mouse(EventType::kMouseMoved, p));
  }
  EXPECT_EQ(owner.heard,
            (std::vector<std::string>{"entered (110, 110)", "moved (110, 110)", "exited (160, 120)"}));
}

TEST(ViewTest, MouseDragsAndUpsGoToTheViewThatGotTheDown) {
  struct Recorder : View {
    void mouseDown(const Event&) override { heard.push_back("down"); }
    void mouseDragged(const Event& e) override { heard.push_back("dragged " + kui::toString(e.locationInWindow)); }
    void mouseUp(const Event&) override { heard.push_back("up"); }
    void scrollWheel(const Event& e) override { heard.push_back("scroll " + kui::formatNumber(e.scrollingDeltaX)); }
    std::vector<std::string> heard;
  };
  auto window = std::make_shared<Window>(Size{400, 300});
  auto row = std::make_shared<Recorder>();
  row->setFrame({0, 0, 100, 100});
  window->contentView()->addSubview(row);
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {50, 50}));
  // The press at (50, 50) chose row by hit testing. Until the button is released that choice
  // holds, so the drag is not hit tested again and the location is still given in window
  // coordinates.
  window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, {350, 50}));  // outside the row: still the row's
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {350, 50}));
  // The button is up again, so the scroll is aimed by its own location, which is back inside row.
  window->sendEvent(Event::scroll({50, 50}, -3.5, 0, kui::EventPhase::kBegan));
  EXPECT_EQ(row->heard, (std::vector<std::string>{"down", "dragged (350, 50)", "up", "scroll -3.5"}));
}

// Takes the keyboard on a click, and counts the clicks it gets.
class Clickable : public View {
 public:
  // The count lives outside the view, so the test can still read it after the view has been
  // destroyed.
  explicit Clickable(int* clicks) : clicks_(clicks) {}
  // Accepting the keyboard is what makes a click on this view ask the current first responder to
  // resign, before the click itself is delivered.
  bool acceptsFirstResponder() const override { return true; }
  void mouseDown(const Event&) override { ++*clicks_; }

 private:
  int* clicks_;
};

// A first responder that, resigning, takes another view out of the window (a field whose end of
// editing closes a list of suggestions).
class RemovesOnResign : public View {
 public:
  bool acceptsFirstResponder() const override { return true; }
  // This runs in the middle of the window's handling of a click, after the target has been found.
  // Returning true lets the change of first responder go on although the target may have left the
  // tree.
  bool resignFirstResponder() override {
    if (std::shared_ptr<View> v = victim.lock()) v->removeFromSuperview();
    return true;
  }
  // A weak reference keeps this view from being a second owner, so taking the victim out of the
  // tree can really destroy it.
  std::weak_ptr<View> victim;
};

TEST(ViewTest, AClickedViewThatTheOldFirstResponderRemovesGetsNoClick) {
  for (bool keptElsewhere : {true, false}) {
    SCOPED_TRACE(keptElsewhere ? "kept by another owner" : "owned by the tree alone");
    auto window = std::make_shared<Window>(Size{400, 300});
    auto field = std::make_shared<RemovesOnResign>();
    field->setFrame({0, 0, 100, 20});
    window->contentView()->addSubview(field);
    int clicks = 0;
    auto suggestion = std::make_shared<Clickable>(&clicks);
    suggestion->setFrame({0, 20, 100, 20});
    window->contentView()->addSubview(suggestion);
    field->victim = suggestion;
    // The field has to hold the keyboard before the click, otherwise nothing would resign and the
    // removal would never happen.
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    std::weak_ptr<View> watch = suggestion;
    // From here the tree holds the last strong reference in the second round, so the removal
    // destroys the view while the window is still dispatching the press.
    if (!keptElsewhere) suggestion.reset();
    window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {50, 30}));
    window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {50, 30}));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(watch.expired(), !keptElsewhere);
    // Neither the field, which resigned, nor the removed view may hold the keyboard, so it falls
    // back to the window itself.
    EXPECT_EQ(window->firstResponder(), window.get());
  }
}

TEST(ViewTest, AutoresizingSharesAChangeAmongTheFlexibleParts) {
  auto root = view({0, 0, 300, 200});
  auto fill = view({10, 10, 280, 100});
  fill->setAutoresizingMask(kui::kViewWidthSizable | kui::kViewMaxYMargin);
  auto right = view({250, 10, 40, 20});
  right->setAutoresizingMask(kui::kViewMinXMargin);
  auto centred = view({100, 50, 100, 100});
  centred->setAutoresizingMask(kui::kViewMinXMargin | kui::kViewMaxXMargin | kui::kViewMinYMargin |
                               kui::kViewMaxYMargin);
  for (const auto& v : {fill, right, centred}) root->addSubview(v);
  // Root grows by 100 each way. The width of fill takes all of it, 280 to 380, while its lower
  // margin absorbs the height. The left margin of right moves it from 250 to 350. The opposite
  // margins of centred split it, 50 each, which gives (150, 100).
  root->setFrameSize({400, 300});
  EXPECT_EQ(fill->frame(), Rect(10, 10, 380, 100));
  EXPECT_EQ(right->frame(), Rect(350, 10, 40, 20));
  EXPECT_EQ(centred->frame(), Rect(150, 100, 100, 100));
}

TEST(ViewTest, MainWindowChangesAreToldAndPosted) {
  auto first = std::make_shared<Window>();
  auto second = std::make_shared<Window>();
  std::vector<std::string> heard;
  int observer = 0;
  kui::NotificationCenter& center = kui::NotificationCenter::defaultCenter();
  // An empty name and a null object subscribe to everything posted, so an unexpected notification
  // would add a line and fail the comparison. The local's address serves as the key for removal,
  // which must come before the captured locals go out of scope.
  center.addObserver(&observer, "", nullptr, [&](const kui::Notification& n) {
    heard.push_back(n.name + (n.object == first.get() ? " first" : " second"));
  });
  kui::Application& app = kui::Application::shared();
  app.setMainWindow(first);
  // The old main window resigns before the new one is announced, so an observer never hears of two
  // at once.
  app.setMainWindow(second);
  EXPECT_TRUE(second->isMainWindow());
  EXPECT_FALSE(first->isMainWindow());
  // Clearing the main window makes second resign as well, and leaves the shared application
  // without one for the tests that follow.
  app.setMainWindow(nullptr);
  center.removeObserver(&observer);
  EXPECT_EQ(heard, (std::vector<std::string>{"WindowDidBecomeMain first", "WindowDidResignMain first",
                                             "WindowDidBecomeMain second", "WindowDidResignMain second"}));
}

// Fills its dirty rectangle, as a base view with a background colour does.
class Filled : public View {
 public:
  Filled(const Rect& frame, bool flipped) : View(frame), flipped_(flipped) {}
  bool isFlipped() const override { return flipped_; }
  // Everything is drawn in the view's own coordinates. The code is the same for either
  // orientation, since the turn is applied to the context beforehand.
  void drawRect(kui::DrawContext& context, const Rect& dirty) override {
    context.setColor(Color::rgb255(0, 128, 255));
    context.fillRect(dirty);
    context.fillRect({0, 0, 10, 1});  // the top line when flipped, the bottom line when not
  }

 private:
  bool flipped_;
};

TEST(ViewTest, TheTreeDrawsWithItsLayersLook) {
  auto root = view({0, 0, 200, 100});
  auto card = std::make_shared<Filled>(Rect{10, 20, 100, 40}, false);
  root->addSubview(card);
  card->layer().setBackgroundColor(Color::white());
  card->layer().setCornerRadii({4, 4, 0, 4});
  card->layer().setBorderWidth(1);
  card->layer().setBorderColor(Color::black());
  // Opacity applies to the card as a whole: it opens a group around background, content, sublayer
  // and border, so these don't show through one another.
  card->setAlpha(0.5);
  // A layer of the card's own, drawn over the card's content and above its z.
  auto gutter = kui::Layer::create();
  gutter->setFrame({90, 0, 10, 40});
  gutter->setBackgroundColor(Color::white());
  gutter->setZPosition(104);
  card->layer().addSublayer(gutter);
  auto hidden = view({0, 0, 5, 5});
  hidden->setHidden(true);
  root->addSubview(hidden);

  kui::RecordingDrawContext context;
  kui::renderLayer(root->layer(), context);
  // The expected list fixes the order: background, the view's content, sublayers, then the border,
  // which stays on top even of a sublayer with z 104. The unflipped content is turned by moving
  // down 40 and negating y. A border of width 1 is stroked half a point inside, hence 99 by 39 and
  // radii of 3.5, while a radius of 0 stays 0. The hidden view leaves no trace.
  EXPECT_EQ(context.operations(), (Operations{
                                      "save",
                                      "save",
                                      "translate(10, 20)",
                                      "beginGroup(0.5)",
                                      "fill roundedRect((0, 0, 100, 40) radii 4 4 0 4) #FFFFFFFF",
                                      "save",
                                      "translate(0, 40)",
                                      "scale(1, -1)",
                                      "fill rect(0, 0, 100, 40) #0080FFFF",
                                      "fill rect(0, 0, 10, 1) #0080FFFF",
                                      "restore",
                                      "save",
                                      "translate(90, 0)",
                                      "fill rect(0, 0, 10, 40) #FFFFFFFF",
                                      "restore",
                                      "stroke roundedRect((0.5, 0.5, 99, 39) radii 3.5 3.5 0 3.5) #000000FF width 1",
                                      "endGroup",
                                      "restore",
                                      "restore",
                                  }));
  EXPECT_FALSE(card->needsDisplay());
}

}  // namespace
