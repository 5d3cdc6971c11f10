// Visual formats parsed into constraints and solved into frames, as the application lays out its
// windows, rows and forms.
#include "ui/kit/internal/layout_solver.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ui/kit/testing/log_capture.h"
#include "ui/kit/view.h"
#include "ui/kit/visual_format.h"

namespace {

using kui::Axis;
using kui::ConstraintRef;
using kui::LayoutAttribute;
using kui::Rect;
using kui::Size;
using kui::View;

// Stands for a dimension in which a view has no content size of its own. Width and height are
// independent: {kNone, 64} is a toolbar of fixed height whose width is left to the constraints.
constexpr double kNone = kui::kNoIntrinsicMetric;

// A view whose content has a size, as a label or a button has.
class Sized : public View {
 public:
  explicit Sized(Size size) : size_(size) {}
  Size intrinsicContentSize() const override { return size_; }

 private:
  Size size_;
};

// One row of the table below: the container and its views go in, the solved frames come out.
// Frames are in the container's coordinates with y growing downwards, so a view placed under a
// toolbar 64 high has y = 64.
struct Case {
  std::string name;
  Size container;
  // A vector rather than a map, so the views become subviews in the order written here.
  std::vector<std::pair<std::string, Size>> views;  // with their content sizes
  std::vector<std::pair<std::string, uint32_t>> formats;
  std::map<std::string, double> metrics;
  // first.attribute == second.attribute; "" is the container
  std::vector<std::tuple<std::string, LayoutAttribute, std::string, LayoutAttribute>> equal;
  std::map<std::string, Rect> expected;
};

// A container of a given size with named views inside. The container owns the views through its
// subviews, while `views` holds plain pointers that serve both as the name table of the formats
// and for lookups. An entry is good only as long as something still holds its view.
class Fixture {
 public:
  explicit Fixture(Size size) : container(std::make_shared<View>(Rect({0, 0}, size))) {}

  // The view's frame is left to the constraints because the translation of its autoresizing mask
  // is switched off. The local shared pointer ends with the call, so the returned pointer relies
  // on the container's reference. A second view under the same name would replace the entry in
  // `views` while the first stayed in the tree.
  View* add(const std::string& name, Size content) {
    auto view = std::make_shared<Sized>(content);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(view);
    views[name] = view.get();
    return view.get();
  }
  // The empty name gives the container, which lets a Case compare a view with it. An unknown name
  // throws from at() instead of quietly adding a null entry as the map's own operator[] would.
  View* operator[](const std::string& name) { return name.empty() ? container.get() : views.at(name); }

  std::shared_ptr<View> container;
  std::map<std::string, View*> views;
};

// Runs every row through the same path: build the tree, add the formats, add the equalities, lay
// out once, compare the frames. In the first row b starts at 16 + 192 + 16 = 224 and c at 224 +
// 352 + 16 = 592; c then takes the remaining 1280 - 592 = 688, which its lower bound of 500
// allows.
TEST(LayoutTest, TheApplicationsFormatsSolveToTheFramesTheyImply) {
  const LayoutAttribute kCenterY = LayoutAttribute::kCenterY;
  // A bare "-" stands for 20 next to the container's edge and 8 between two views, so in the last
  // row a and b share 236 - 20 - 8 - 20 = 188 and get 94 each. An inequality gives way before an
  // exact size: in the title bar _stackView ends at 586 + 120 = 706, _composeButton starts at 1280
  // - 16 - 32 = 1232, and the ">=0" gap takes the 526 between. With t(<=800) it is the trailing 34
  // that yields, growing to 1400 - 834 = 566.
  const std::vector<Case> cases = {
      {"main window columns, literal sizes",
       {1280, 860},
       {{"a", {kNone, kNone}}, {"b", {kNone, kNone}}, {"c", {kNone, kNone}}},
       {{"H:|-(16)-[a(192)]-(16)-[b(352)]-(16)-[c(>=500)]-(0)-|", 0}, {"V:|[a]|", 0}, {"V:|[b]|", 0}, {"V:|[c]|", 0}},
       {},
       {},
       {{"a", {16, 0, 192, 860}}, {"b", {224, 0, 352, 860}}, {"c", {592, 0, 688, 860}}}},
      {"main window columns, metrics, and the toolbar over the e-mail view",
       {1280, 860},
       {{"sidebarView", {kNone, kNone}},
        {"inboxView", {kNone, kNone}},
        {"emailView", {kNone, kNone}},
        {"multiSelectView", {kNone, kNone}},
        {"autoSwipeToolbar", {kNone, 64}}},
       {{"H:|-(16)-[sidebarView(sidebarWidth)]-(16)-[inboxView(itemWidth)]-(16)-[emailView(>=500)]-(0)-|", 0},
        {"H:[inboxView]-(16)-[multiSelectView]-(16)-|", 0},
        {"V:|[sidebarView]|", 0},
        {"V:|[inboxView]|", 0},
        {"V:|[autoSwipeToolbar][emailView]|", 0},
        {"V:|[multiSelectView]|", 0}},
       {{"itemWidth", 352}, {"sidebarWidth", 192}},
       {{"multiSelectView", LayoutAttribute::kWidth, "autoSwipeToolbar", LayoutAttribute::kWidth},
        {"multiSelectView", LayoutAttribute::kLeft, "autoSwipeToolbar", LayoutAttribute::kLeft}},
       {{"sidebarView", {16, 0, 192, 860}},
        {"inboxView", {224, 0, 352, 860}},
        {"emailView", {592, 64, 688, 796}},
        {"multiSelectView", {592, 0, 672, 860}},
        {"autoSwipeToolbar", {592, 0, 672, 64}}}},
      {"title bar: the inequality gap takes the room",
       {1280, 64},
       {{"_searchField", {kNone, kNone}}, {"_stackView", {120, 32}}, {"_composeButton", {32, 32}}},
       {{"H:|-(searchFieldLeftMargin)-[_searchField(searchFieldWidth)]-(26)-[_stackView]-(>=0)-[_composeButton]-(16)-|",
         0},
        {"V:|-(16)-[_composeButton]-(16)-|", 0},
        {"V:|-(16)-[_searchField(32)]-(16)-|", 0},
        {"V:|-(16)-[_stackView]-(16)-|", 0}},
       {{"searchFieldLeftMargin", 224}, {"searchFieldWidth", 336}},
       {},
       {{"_searchField", {224, 16, 336, 32}}, {"_stackView", {586, 16, 120, 32}}, {"_composeButton", {1232, 16, 32, 32}}}},
      {"a bounded view pinned at both ends: the bound holds and the trailing gap grows",
       {1400, 40},
       {{"t", {kNone, kNone}}},
       {{"H:|-34-[t(<=800)]-34-|", 0}, {"V:|[t]|", 0}},
       {},
       {},
       {{"t", {34, 0, 800, 40}}}},
      {"preferences row with a separator along the bottom",
       {448, 80},
       {{"view", {kNone, kNone}}, {"_separator", {kNone, kNone}}},
       {{"H:|-(16)-[view]-(16)-|", 0}, {"H:|[_separator]|", 0}, {"V:|-(12)-[view]-(16)-[_separator(==1)]|", 0}},
       {},
       {},
       {{"view", {16, 12, 416, 51}}, {"_separator", {0, 79, 448, 1}}}},
      {"label row: the control starts at 112, centred in the row; the label grows to fill",
       {448, 48},
       {{"_label", {60, 17}}, {"_control1", {100, 20}}, {"_separator", {kNone, kNone}}},
       {{"V:|-(12)-[_label]-(11)-[_separator(==1)]|", 0},
        {"H:|[_separator]|", 0},
        {"H:|-(16)-[_label]|", 0},
        {"H:|-(112)-[_control1]", 0}},
       {},
       {{"_control1", kCenterY, "", kCenterY}},
       {{"_label", {16, 12, 432, 24}}, {"_control1", {112, 14, 100, 20}}, {"_separator", {0, 47, 448, 1}}}},
      {"alert with standard spacing",
       {340, 119},
       {{"textLabel", {250, 17}}, {"_urlTextField", {200, 22}}, {"cancelBtn", {70, 24}}, {"_okBtn", {70, 24}}},
       {{"H:|-[textLabel(300)]-|", 0},
        {"H:|-[_urlTextField(300)]-|", 0},
        {"H:[cancelBtn(80)]-[_okBtn(80)]-|", 0},
        {"V:|-[textLabel]-[_urlTextField]-[cancelBtn]", 0},
        {"V:|-[textLabel]-[_urlTextField]-[_okBtn]", 0},
        {"V:[cancelBtn]-|", 0},
        {"V:[_okBtn]-|", 0}},
       {},
       {},
       {{"textLabel", {20, 20, 300, 17}},
        {"_urlTextField", {20, 45, 300, 22}},
        {"cancelBtn", {152, 75, 80, 24}},
        {"_okBtn", {240, 75, 80, 24}}}},
      {"subject header: an open chain with lower bounds",
       {400, 200},
       {{"_banner", {100, 20}}, {"_subjectLabel", {100, 18}}, {"_participantsLabel", {100, 16}}},
       {{"V:|-(8)-[_banner]-(8)-[_subjectLabel(>=34)]-(5)-[_participantsLabel(>=20)]", 0},
        {"H:|[_banner]-(16)-|", 0},
        {"H:|[_subjectLabel]-(16)-|", 0},
        {"H:|[_participantsLabel]-(16)-|", 0}},
       {},
       {},
       {{"_banner", {0, 8, 384, 20}}, {"_subjectLabel", {0, 36, 384, 34}}, {"_participantsLabel", {0, 75, 384, 20}}}},
      {"named metrics in predicates and spacings",
       {300, 100},
       {{"field", {kNone, kNone}}},
       {{"V:|[field(>=minHeight)]-(bottomMargin)-|", 0}, {"H:|[field]|", 0}},
       {{"minHeight", 30}, {"bottomMargin", 10}},
       {},
       {{"field", {0, 0, 300, 90}}}},
      {"views aligned at their tops",
       {300, 16},
       {{"fromLabel", {100, 16}}, {"expandButton", {16, 12}}},
       {{"|[fromLabel]-[expandButton(==16)]|", kui::kAlignAllTop}, {"V:|[fromLabel(==16)]|", 0}},
       {},
       {},
       {{"fromLabel", {0, 0, 276, 16}}, {"expandButton", {284, 0, 16, 12}}}},
      {"views aligned at their vertical centres",
       {300, 40},
       {{"dateLabel", {100, 16}}, {"unreadButton", {16, 10}}},
       {{"|[dateLabel]-[unreadButton(==16)]|", kui::kAlignAllCenterY}, {"V:|-(4)-[dateLabel(==16)]", 0}},
       {},
       {},
       {{"dateLabel", {0, 4, 276, 16}}, {"unreadButton", {284, 7, 16, 10}}}},
      {"a view as wide as another shares the room with it",
       {236, 10},
       {{"a", {kNone, kNone}}, {"b", {kNone, kNone}}},
       {{"H:|-[a]-[b(==a)]-|", 0}, {"V:|[a]|", 0}, {"V:|[b]|", 0}},
       {},
       {},
       {{"a", {20, 0, 94, 10}}, {"b", {122, 0, 94, 10}}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.container);
    // All views have to exist before the first format is read, since a format finds its views by
    // name in f.views.
    for (const auto& [name, content] : c.views) f.add(name, content);
    for (const auto& [format, options] : c.formats) {
      kui::Error error;
      // An empty result is how a format that could not be read shows itself here; the error is
      // printed only when the expectation fails.
      EXPECT_FALSE(f.container->addVisualConstraints(format, options, c.metrics, f.views, &error).empty())
          << format << ": " << error;
    }
    // Equalities that the rows state outside their formats. In the label row the control's centre
    // is tied to the container's, so its y is (48 - 20) / 2 = 14.
    for (const auto& [first, firstAttribute, second, secondAttribute] : c.equal) {
      f.container->addConstraint(
          kui::Constraint::make(f[first], firstAttribute, kui::LayoutRelation::kEqual, f[second], secondAttribute));
    }
    f.container->layoutSubtreeIfNeeded();
    for (const auto& [name, frame] : c.expected) EXPECT_EQ(f[name]->frame(), frame) << name;
  }
}

// A line of text whose baseline lies a fixed distance below its top.
class Text : public Sized {
 public:
  Text(Size size, double baseline) : Sized(size), baseline_(baseline) {}
  // The argument is ignored, so the baseline stays at the same distance from the top whatever
  // value is passed in.
  double baselineOffsetFromTop(double) const override { return baseline_; }

 private:
  double baseline_;
};

// Runs the same row with two kinds of views. With Text the label's baseline is at 16 + 13 = 29, so
// the field's top is 29 - 15 = 14. With plain Sized views the bottom edge serves as the baseline:
// the label ends at 16 + 17 = 33, which puts the field's top at 33 - 22 = 11.
TEST(LayoutTest, BaselinesAlignAtTheHeightsTheViewsTakeOnTheFirstPass) {
  // A label-and-field row of the welcome forms: the field stands on the label's baseline.
  for (bool text : {false, true}) {
    SCOPED_TRACE(text ? "baselines of text" : "baselines at the bottom edges");
    auto row = std::make_shared<View>(Rect(0, 0, 400, 50));
    std::shared_ptr<View> label = text ? std::make_shared<Text>(Size{60, 17}, 13) : std::make_shared<Sized>(Size{60, 17});
    std::shared_ptr<View> field = text ? std::make_shared<Text>(Size{100, 22}, 15) : std::make_shared<Sized>(Size{100, 22});
    for (const std::shared_ptr<View>& v : {label, field}) {
      v->setTranslatesAutoresizingMaskIntoConstraints(false);
      row->addSubview(v);
    }
    std::map<std::string, View*> views{{"label", label.get()}, {"field", field.get()}};
    // Only the label is in a vertical format. Its chain 16 + 17 + 17 = 50 fills the row exactly,
    // while the field gets its height from its content and its position from the baseline
    // constraint alone.
    row->addVisualConstraints("V:|-(16)-[label]-(17)-|", 0, {}, views);
    row->addVisualConstraints("H:|-(16)-[label(==75)]-(16)-[field]-(16)-|", 0, {}, views);
    row->addConstraint(kui::Constraint::make(field.get(), LayoutAttribute::kLastBaseline, kui::LayoutRelation::kEqual,
                                             label.get(), LayoutAttribute::kLastBaseline));
    // Asked before any layout has run, so the answer cannot lean on frames left by an earlier
    // pass. The field ends at 36 or 33, inside the label's chain, and adds nothing to the height.
    EXPECT_EQ(row->fittingSize().height, 50);
    row->layoutSubtreeIfNeeded();
    // The field starts at 16 + 75 + 16 = 107 and ends 16 before the row's right edge, which leaves
    // 400 - 107 - 16 = 277, far more than its content width of 100.
    const Rect expected(107, text ? 16 + 13 - 15 : 16 + 17 - 22, 277, 22);
    EXPECT_EQ(label->frame(), Rect(16, 16, 75, 17));
    EXPECT_EQ(field->frame(), expected);
    // A second pass starts from the frames the first one set and has to arrive at the same place;
    // a baseline computed from a stale height would move the field between passes.
    row->setNeedsLayout();
    row->layoutSubtreeIfNeeded();
    EXPECT_EQ(field->frame(), expected);
  }
}

// The first half has too little room and the second too much; in both, one priority set on one
// view decides which of the two departs from its content width.
TEST(LayoutTest, AShortfallIsTakenFromTheViewThatResistsCompressionLeast) {
  Fixture f({300, 20});
  View* button = f.add("button", {80, 20});
  View* label = f.add("label", {300, 20});
  // Puts the label below the button, whose priority stays at its default. The margins and the
  // button use 16 + 80 + 8 + 16 = 120 of the 300, so the label shrinks from 300 to 180 and starts
  // at 16 + 80 + 8 = 104.
  label->setContentCompressionResistancePriority(kui::kLayoutPriorityDefaultLow, Axis::kHorizontal);
  f.container->addVisualConstraints("H:|-(16)-[button]-(8)-[label]-(16)-|", 0, {}, f.views);
  f.container->layoutSubtreeIfNeeded();
  EXPECT_EQ(button->frame().size.width, 80);
  EXPECT_EQ(label->frame().minX(), 104);
  EXPECT_EQ(label->frame().width(), 180);

  // Room to spare goes to the view that hugs its content least.
  Fixture g({400, 20});
  View* a = g.add("a", {50, 20});
  View* b = g.add("b", {50, 20});
  // At 200 b hugs its content less than a does at the default, so a keeps its 50 and b stretches
  // to 400 - 50 = 350.
  b->setContentHuggingPriority(200, Axis::kHorizontal);
  g.container->addVisualConstraints("H:|[a][b]|", 0, {}, g.views);
  g.container->layoutSubtreeIfNeeded();
  EXPECT_EQ(a->frame().size.width, 50);
  EXPECT_EQ(b->frame().minX(), 50);
  EXPECT_EQ(b->frame().width(), 350);
}

// Fitting sizes are asked for without a layout pass. They come from the constraints and content
// sizes, not from the current frame: the row below is created with height 0 and still reports 86.
TEST(LayoutTest, TheFittingSizeIsTheLongestChainOrTheViewsOwnBound) {
  // A row that grows with its description: the height its vertical chain needs.
  Fixture row({448, 0});
  row.add("_label", {100, 17});
  row.add("_description", {300, 40});
  row.add("_separator", {kNone, kNone});
  row.container->addVisualConstraints("V:|-(12)-[_label]-(0)-[_description]-(16)-[_separator(==1)]|", 0, {}, row.views);
  // The description is the only view tied to both sides, so it alone sets the fitting width. The
  // label and the separator have no horizontal constraints here.
  row.container->addVisualConstraints("H:|-(48)-[_description]-(16)-|", 0, {}, row.views);
  EXPECT_EQ(row.container->fittingSize().height, 12 + 17 + 40 + 16 + 1);
  EXPECT_EQ(row.container->fittingSize().width, 48 + 300 + 16);

  // "V:[contentView(>=minHeight@750)]": a bound the view holds on itself.
  auto content = std::make_shared<View>();
  // The view appears in its own name table, so a format without "|" can bound it without a
  // superview.
  std::map<std::string, View*> self{{"contentView", content.get()}};
  // The priority of 750 makes this bound less than required, yet with nothing competing against it
  // the fitting height still rises to 720.
  content->addVisualConstraints("V:[contentView(>=minHeight@750)]", 0, {{"minHeight", 720}}, self);
  // A format without an "H:" or "V:" prefix runs horizontally, so this one bounds the width.
  content->addVisualConstraints("[contentView(>=minWidth)]", 0, {{"minWidth", 560}}, self);
  EXPECT_EQ(content->fittingSize(), Size(560, 720));

  // Nothing determines the size of a plain view.
  EXPECT_EQ(std::make_shared<View>()->fittingSize(), Size(kNone, kNone));
}

// The form's two dimensions come from different holders. Its height is the chain of its own
// constraints, 10 + 30 + 10 = 50; its width comes from the window's format, 400 - 35 - 35 = 330,
// and passes down to the field, which is stretched from 200.
TEST(LayoutTest, AContainerWithoutIntrinsicSizeTakesTheSizeOfItsContent) {
  Fixture window({400, 300});
  View* form = window.add("formView", {kNone, kNone});
  auto field = std::make_shared<Sized>(Size{200, 30});
  field->setTranslatesAutoresizingMaskIntoConstraints(false);
  form->addSubview(field);
  // A table of its own for the formats the form holds, since the window's table does not know the
  // field.
  std::map<std::string, View*> inner{{"field", field.get()}};
  form->addVisualConstraints("V:|-(10)-[field]-(10)-|", 0, {}, inner);
  form->addVisualConstraints("H:|[field]|", 0, {}, inner);
  window.add("_signinButton", {80, 24});
  // The ">=10" gap absorbs the slack between form and button: 300 - 80 - 50 - 24 - 32 = 114. Were
  // it an exact 10, the chain could not fill the window without changing some other size.
  window.container->addVisualConstraints("V:|-(80)-[formView]-(>=10)-[_signinButton]-(32)-|", 0, {}, window.views);
  window.container->addVisualConstraints("H:|-(35)-[formView]-(35)-|", 0, {}, window.views);
  window.container->layoutSubtreeIfNeeded();
  EXPECT_EQ(form->frame(), Rect(35, 80, 330, 50));
  // The field's frame is relative to the form, not to the window, hence y = 10 rather than 90.
  EXPECT_EQ(field->frame(), Rect(0, 10, 330, 30));
  EXPECT_EQ(window["_signinButton"]->frame().origin.y, 300 - 32 - 24);
}

// Sizes can flow from a subview up to its container through a plain equality of heights, whichever
// of the two is named first in the constraint.
TEST(LayoutTest, AContainerAsHighAsOneOfItsSubviewsTakesThatHeight) {
  // An action bar: buttons in a row on one centre line, the bar as high as its first button.
  Fixture window({500, 300});
  View* bar = window.add("bar", {kNone, kNone});
  std::map<std::string, View*> buttons;
  for (const char* name : {"a", "b", "c"}) {
    auto button = std::make_shared<View>();
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->addSubview(button);
    // These buttons are plain views without a content size, so each one holds its own width and
    // height as constraints.
    button->addConstraint(kui::Constraint::size(button.get(), LayoutAttribute::kWidth, kui::LayoutRelation::kEqual, 32));
    button->addConstraint(kui::Constraint::size(button.get(), LayoutAttribute::kHeight, kui::LayoutRelation::kEqual, 24));
    buttons[name] = button.get();
  }
  // The option ties the buttons' centres to one another, not to the bar; no constraint here places
  // them vertically in it.
  bar->addVisualConstraints("H:|[a]-(8)-[b]-(8)-[c]|", kui::kAlignAllCenterY, {}, buttons);
  bar->addConstraint(kui::Constraint::make(bar, LayoutAttribute::kHeight, kui::LayoutRelation::kEqual, buttons["a"],
                                           LayoutAttribute::kHeight));
  // The width is the closed horizontal chain, 3 * 32 + 2 * 8 = 112. The height has no vertical
  // chain to follow and comes from button a through the equality above.
  EXPECT_EQ(bar->fittingSize(), Size(112, 24));
  // Both formats leave out the closing "|", so the window fixes only the bar's origin and the
  // bar's extent has to come from its own content.
  window.container->addVisualConstraints("H:|-(10)-[bar]", 0, {}, window.views);
  window.container->addVisualConstraints("V:|-(20)-[bar]", 0, {}, window.views);
  window.container->layoutSubtreeIfNeeded();
  EXPECT_EQ(bar->frame(), Rect(10, 20, 112, 24));
  EXPECT_EQ(buttons["c"]->frame(), Rect(80, 0, 32, 24));

  // The other way round: a subview as high as its container makes the container that high.
  auto holder = std::make_shared<View>();
  auto inner = std::make_shared<View>();
  inner->setTranslatesAutoresizingMaskIntoConstraints(false);
  holder->addSubview(inner);
  inner->addConstraint(kui::Constraint::size(inner.get(), LayoutAttribute::kHeight, kui::LayoutRelation::kEqual, 40));
  // Reads as inner height = 0.5 * holder height + 0. The inner height is fixed at 40, so the
  // relation has to be solved backwards: 40 / 0.5 = 80.
  holder->addConstraint(kui::Constraint::make(inner.get(), LayoutAttribute::kHeight, kui::LayoutRelation::kEqual,
                                              holder.get(), LayoutAttribute::kHeight, 0.5, 0));
  EXPECT_EQ(holder->fittingSize().height, 80);
}

// The container ends up with five constraints: the gap, two from the horizontal format (leading
// edge and width) and two from the vertical one (top and bottom).
TEST(LayoutTest, ReplacingASubviewCarriesItsConstraintsToTheNewView) {
  Fixture f({200, 100});
  View* old = f.add("old", {kNone, kNone});
  View* sibling = f.add("sibling", {50, 20});
  // The constant 10 and the priority 750 differ from the defaults, so the checks below would
  // notice a constraint rebuilt without them.
  auto gap = kui::Constraint::make(sibling, LayoutAttribute::kLeading, kui::LayoutRelation::kEqual, old,
                                   LayoutAttribute::kTrailing, 1, 10, 750);
  f.container->addConstraint(gap);
  f.container->addVisualConstraints("H:|-(20)-[old(40)]", 0, {}, f.views);
  f.container->addVisualConstraints("V:|[old]|", 0, {}, f.views);

  // The same view twice changes nothing.
  f.container->replaceSubviewKeepingConstraints(old, f.container->subviews()[0]);
  EXPECT_EQ(f.container->constraints().size(), 5u);

  auto replacement = std::make_shared<View>();
  replacement->setTranslatesAutoresizingMaskIntoConstraints(false);
  // From here on f.views still maps "old" to the earlier view, so the rest of the test works
  // through `replacement` and `sibling` and adds no more formats.
  f.container->replaceSubviewKeepingConstraints(old, replacement);
  ASSERT_EQ(f.container->subviews().size(), 2u);
  // The new view takes the index of the one it replaces, which keeps the order of the subviews.
  EXPECT_EQ(f.container->subviews()[0], replacement);
  ASSERT_EQ(f.container->constraints().size(), 5u);
  for (const ConstraintRef& c : f.container->constraints()) {
    EXPECT_FALSE(c->mentions(old));
    // Only the gap has the sibling as its first item, so this picks it out whatever order the
    // constraints are in.
    if (c->firstItem() == sibling) {
      EXPECT_EQ(c->secondItem(), replacement.get());
      EXPECT_EQ(c->priority(), 750);
      EXPECT_EQ(c->constant(), 10);
    }
  }
  f.container->layoutSubtreeIfNeeded();
  EXPECT_EQ(replacement->frame(), Rect(20, 0, 40, 100));
  // 20 + 40 + 10 = 70: the gap now measures from the trailing edge of the replacement.
  EXPECT_EQ(sibling->frame().origin.x, 70);
}

// Covers both sides of a removal. The format gives three constraints to the container, two of
// which name a; a itself holds one constraint on itself and one that reaches up to the container.
TEST(LayoutTest, ARemovedViewTakesTheConstraintsThatNameItAlong) {
  Fixture f({200, 100});
  View* a = f.add("a", {kNone, kNone});
  View* b = f.add("b", {kNone, kNone});
  f.container->addVisualConstraints("H:|[a]-[b]|", 0, {}, f.views);
  auto own = kui::Constraint::size(a, LayoutAttribute::kWidth, kui::LayoutRelation::kEqual, 10);
  a->addConstraint(own);
  // Held by a but naming its superview, so it loses its meaning once a leaves the tree and has to
  // go, unlike `own`.
  auto toSuperview = kui::Constraint::make(a, LayoutAttribute::kHeight, kui::LayoutRelation::kEqual, f.container.get(),
                                           LayoutAttribute::kHeight);
  a->addConstraint(toSuperview);
  // Without this reference the removal would destroy a, and the checks on its constraints below
  // would read a dead object.
  std::shared_ptr<View> kept = a->shared_from_this();  // the container held a's only reference
  a->removeFromSuperview();
  // The container keeps only what does not name a; a keeps its own size.
  ASSERT_EQ(f.container->constraints().size(), 1u);
  // What is left is the closing "|" of the format, the container's trailing edge against b's.
  EXPECT_EQ(f.container->constraints()[0]->firstItem(), f.container.get());
  EXPECT_EQ(f.container->constraints()[0]->secondItem(), b);
  EXPECT_EQ(a->constraints(), std::vector<ConstraintRef>{own});
  // A dropped constraint also forgets its holder, although the test still keeps the constraint
  // itself alive.
  EXPECT_EQ(toSuperview->holder(), nullptr);
}

// The constraint may outlive its holder, so the link back to the holder must be cleared when the
// view is destroyed.
TEST(LayoutTest, AConstraintKeptAfterItsHolderWentIsHeldByNoOne) {
  // A controller keeps a constraint to change it later; the view it was added to goes first.
  auto sized = std::make_shared<View>();
  ConstraintRef kept = kui::Constraint::size(sized.get(), LayoutAttribute::kHeight, kui::LayoutRelation::kEqual, 10);
  sized->addConstraint(kept);
  sized.reset();
  EXPECT_EQ(kept->holder(), nullptr);
  // Changing a constant marks the holder for layout; with no holder left the call must still go
  // through without reaching for the destroyed view.
  kept->setConstant(20);
  auto other = std::make_shared<View>();
  other->addConstraint(kept);
  EXPECT_EQ(kept->holder(), other.get());
}

TEST(LayoutTest, ChangingAConstantLaysTheHolderOutAgain) {
  Fixture f({300, 200});
  View* bar = f.add("bar", {kNone, kNone});
  // Left open at the bottom, so the height comes from the constraint below alone, the way a bar is
  // collapsed at 0 and shown by a new constant.
  f.container->addVisualConstraints("V:|[bar]", 0, {}, f.views);
  f.container->addVisualConstraints("H:|[bar]|", 0, {}, f.views);
  auto height = kui::Constraint::size(bar, LayoutAttribute::kHeight, kui::LayoutRelation::kEqual, 0);
  bar->addConstraint(height);
  f.container->layoutSubtreeIfNeeded();
  EXPECT_EQ(bar->frame().height(), 0);
  height->setConstant(64);
  // The mark falls on the bar, which holds the constraint. The formats that place the bar belong
  // to the container, and the test marks that one itself before the next pass.
  EXPECT_TRUE(bar->needsLayout());
  f.container->setNeedsLayout();
  f.container->layoutSubtreeIfNeeded();
  EXPECT_EQ(bar->frame(), Rect(0, 0, 300, 64));
}

// Each row gives a format, its options, the zero-based position of the problem and a part of the
// message. A format that breaks off reports its own length, as "H:|-[a" gives 6; an unknown name
// reports where it starts, as zz at 5; a conflict of the options with the direction reports 0.
TEST(LayoutTest, MalformedFormatsGiveAnErrorNamingTheFormatAndPosition) {
  Fixture f({100, 100});
  f.add("a", {kNone, kNone});
  auto orphan = std::make_shared<View>();
  // A copy, so the view without a superview is known to the table of malformed formats but not to
  // the fixture's own, which is used again at the end.
  std::map<std::string, View*> views = f.views;
  views["orphan"] = orphan.get();
  const std::vector<std::tuple<std::string, uint32_t, size_t, std::string>> cases = {
      {"", 0, 0, "expected \"[\" and a view"},
      {"V:|", 0, 3, "expected \"-\", \"[\" or \"|\""},
      {"H:|-[a", 0, 6, "expected \"]\""},
      {"H:|-[zz]-|", 0, 5, "\"zz\" is not a view of the format"},
      {"H:|-(x)-[a]-|", 0, 5, "\"x\" is not a metric"},
      {"H:[a]-(16-|", 0, 9, "expected \")\" or \",\""},
      {"H:[a]-16[a]", 0, 8, "expected \"-\" after the spacing"},
      {"H:|-[a]-|-[a]", 0, 9, "expected the end of the format after the closing \"|\""},
      {"H:[a(>=10@2000)]", 0, 10, "expected a priority from 1 to 1000"},
      {"H:[a]x", 0, 5, "expected \"-\", \"[\" or \"|\""},
      {"H:|[orphan]", 0, 2, "the view next to \"|\" has no superview"},
      {"H:[a]", kui::kAlignAllLeft, 0, "an alignment option along the format's own direction"},
  };
  for (const auto& [format, options, position, problem] : cases) {
    SCOPED_TRACE(format);
    kui::VisualFormatResult result = kui::constraintsWithVisualFormat(format, options, {}, views);
    // An assertion rather than an expectation, because the lines below dereference the error.
    ASSERT_TRUE(result.error.has_value());
    // No partial result: "H:|-[a]-|-[a]" is well formed up to its closing bar and still yields no
    // constraints.
    EXPECT_TRUE(result.constraints.empty());
    EXPECT_EQ(result.error->info.at(kui::kFormatKey), format);
    EXPECT_EQ(result.error->info.at(kui::kPositionKey), std::to_string(position));
    EXPECT_NE(result.error->description().find(problem), std::string::npos) << result.error->description();
    EXPECT_NE(result.error->description().find("\"" + format + "\""), std::string::npos);
  }
  // A view given a malformed format adds nothing, and the log says why.
  kui::testing::LogCapture log;
  kui::Error error;
  // The caller gets the error through the pointer and the same text goes to the log, exactly once.
  EXPECT_TRUE(f.container->addVisualConstraints("H:|-[a", 0, {}, f.views, &error).empty());
  EXPECT_TRUE(f.container->constraints().empty());
  EXPECT_EQ(error.code, kui::kMalformedFormat);
  EXPECT_EQ(log.messages(kui::LogLevel::kError), std::vector<std::string>{error.description()});
}

// Constraints come out in the order the format is read. The two predicates before a make two
// constraints, and "@500" applies only to the predicate it follows, so the first keeps the
// required 1000.
TEST(LayoutTest, FormatsMakeThePlatformsConstraints) {
  Fixture f({100, 100});
  View* a = f.add("a", {kNone, kNone});
  View* b = f.add("b", {kNone, kNone});
  kui::VisualFormatResult result =
      kui::constraintsWithVisualFormat("H:|-(>=8,<=20@500)-[a(==b)]-[b]|", 0, {}, f.views);
  ASSERT_FALSE(result.error) << *result.error;
  ASSERT_EQ(result.constraints.size(), 5u);
  // Compares every part of a constraint at once, including which view comes first, since swapping
  // the items would turn the sign of the constant.
  auto is = [](const ConstraintRef& c, View* first, LayoutAttribute fa, kui::LayoutRelation relation, View* second,
               LayoutAttribute sa, double constant, float priority) {
    return c->firstItem() == first && c->firstAttribute() == fa && c->relation() == relation &&
           c->secondItem() == second && c->secondAttribute() == sa && c->constant() == constant &&
           c->priority() == priority;
  };
  using LA = LayoutAttribute;
  using LR = kui::LayoutRelation;
  View* super = f.container.get();
  EXPECT_TRUE(is(result.constraints[0], a, LA::kLeading, LR::kGreaterThanOrEqual, super, LA::kLeading, 8, 1000));
  EXPECT_TRUE(is(result.constraints[1], a, LA::kLeading, LR::kLessThanOrEqual, super, LA::kLeading, 20, 500));
  EXPECT_TRUE(is(result.constraints[2], a, LA::kWidth, LR::kEqual, b, LA::kWidth, 0, 1000));
  // The later view is the first item and the earlier one the second, so the standard spacing
  // appears as +8.
  EXPECT_TRUE(is(result.constraints[3], b, LA::kLeading, LR::kEqual, a, LA::kTrailing, 8, 1000));
  // At the closing "|" the superview comes first, which keeps the order of later edge before
  // earlier edge.
  EXPECT_TRUE(is(result.constraints[4], super, LA::kTrailing, LR::kEqual, b, LA::kTrailing, 0, 1000));
}

}  // namespace
