// The welcome steps' form controls: the rows' geometry with and without a line, the fields'
// truncation and placeholders, the buttons' pictures and titles (drawn two points higher than a
// plain button draws them) and the form's border. Headless: recorded drawing, fixed metrics, the
// bundle's pictures as built.
#include "app/shell/welcome/kt_welcome_form_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/palette.h"
#include "app/controls/simple_views.h"
#include "app/controls/typography.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/window.h"

namespace kestrun {
namespace {

// Calls drawRect directly with the view's whole bounds and a fresh context, so no window or
// display pass is needed and each call returns just the operations of that one drawing. The tests
// compare these strings word for word, which makes both their order and their number format part
// of what is checked.
std::vector<std::string> drawn(kui::View& view) {
  kui::RecordingDrawContext context;
  view.drawRect(context, view.bounds());
  return context.operations();
}

// The recorded operations that begin with `prefix`.
std::vector<std::string> operationsStartingWith(const std::vector<std::string>& operations,
                                                const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& operation : operations) {
    // Searching backwards from position 0 can match only at the very start, so a prefix that turns
    // up later in an operation, such as inside a drawn title, does not count. Matches keep their
    // drawing order, and an empty prefix would match every operation.
    if (operation.rfind(prefix, 0) == 0) found.push_back(operation);
  }
  return found;
}

// GoogleTest builds a new fixture for each test, so the main bundle is installed before a test
// body creates any control and taken away after it. The bundle is set through a static call and
// would otherwise stay in place for whatever runs next in the same process.
class WelcomeFormsTest : public ::testing::Test {
 protected:
  WelcomeFormsTest() {
    kui::Bundle::setMain(
        std::make_shared<kui::Bundle>(kui::BundleInfo{"id", "1", "1", KESTRUN_BUNDLE_RESOURCES}));
  }
  ~WelcomeFormsTest() override { kui::Bundle::setMain(nullptr); }

  // A row laid out at the top of a container `width` points wide, which sets only its width. The
  // container holds the row.
  static std::shared_ptr<kui::View> layOutRow(bool hasSeparator, double width) {
    auto container = std::make_shared<kui::View>(kui::Rect(0, 0, width, 300));
    auto row = std::make_shared<KTWelcomeLabelFieldView>(std::make_shared<KTWelcomeTextField>(), "Name", 75,
                                                         hasSeparator);
    // With the mask translated, the row's initial frame would become constraints of its own and
    // compete with the two formats below.
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(row);
    container->addVisualConstraints("H:|[row]|", 0, {}, {{"row", row.get()}});
    // Only the top edge is pinned, so the row's height has to come from its own inner constraints.
    // Ending this format with a bar as well would force the row to the container's 300 points and
    // hide a wrong height.
    container->addVisualConstraints("V:|[row]", 0, {}, {{"row", row.get()}});
    // Frames are worked out in this pass; before it the row has no laid-out geometry to check.
    container->layoutSubtreeIfNeeded();
    return container;
  }
};

// Across 260 points: 16 of margin, 75 of label and a gap of 16 put the field at 107, and a right
// margin of 16 leaves it 260 - 16 - 107 = 137 wide. Down the row: 16 + 18 + 16 = 50, plus 1 for
// the line when there is one. The line is 260 - 2 * 16 = 228 wide.
TEST_F(WelcomeFormsTest, ARowFollowsItsLabelAndItsLineLiesSixteenPointsInFromBothSides) {
  // authMediumFont is 14 points: the label is one 17.5-point line, 18 points high.
  struct Case {
    bool hasSeparator;
    double width;
    double rowHeight;
    kui::Rect field;
    std::optional<kui::Rect> line;
  };
  for (const Case& c : {
           // The third case widens the container by 40 points, and both the field and the line
           // grow by exactly that much while the label keeps its 75.
           Case{true, 260, 51, {107, 16, 137, 18}, kui::Rect(16, 50, 228, 1)},
           Case{false, 260, 50, {107, 16, 137, 18}, std::nullopt},
           Case{true, 300, 51, {107, 16, 177, 18}, kui::Rect(16, 50, 268, 1)},
       }) {
    SCOPED_TRACE(::testing::Message() << "separator " << c.hasSeparator << " width " << c.width);
    const std::shared_ptr<kui::View> container = layOutRow(c.hasSeparator, c.width);
    // The container owns the row, so this plain pointer is good only while `container` is in
    // scope.
    auto* row = dynamic_cast<KTWelcomeLabelFieldView*>(container->subviews()[0].get());
    EXPECT_EQ(row->frame(), kui::Rect(0, 0, c.width, c.rowHeight));
    // Fatal on purpose: the checks below index the subviews, and the line's index 2 exists only
    // when the row was made with a separator.
    ASSERT_EQ(row->subviews().size(), c.line ? 3u : 2u);
    EXPECT_EQ(row->subviews()[0]->frame(), kui::Rect(16, 16, 75, 18));  // the label
    // Compares identity, not equality: the second subview must be the very object that field()
    // hands out.
    EXPECT_EQ(row->subviews()[1].get(), row->field().get());
    EXPECT_EQ(row->field()->frame(), c.field);
    if (c.line) {
      EXPECT_NE(dynamic_cast<KTSeparatorView*>(row->subviews()[2].get()), nullptr);
      EXPECT_EQ(row->subviews()[2]->frame(), *c.line);
    }
  }
}

// The row needs no container here, since only properties set during construction are read and no
// frame is.
TEST_F(WelcomeFormsTest, ARowDressesItsLabelAndFieldAndKeepsTheFieldItWasMadeWith) {
  auto field = std::make_shared<KTWelcomeTextField>();
  KTWelcomeLabelFieldView row(field, "Address", 75, true);
  auto label = std::dynamic_pointer_cast<KTSimpleLabel>(row.subviews()[0]);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->stringValue(), "Address");
  EXPECT_EQ(label->font(), PellavineFont::authMediumFont());
  EXPECT_EQ(label->textColor(), PellavineColor::kestrunDarkestGrayColor());
  EXPECT_EQ(field->font(), PellavineFont::authRegularFont());
  EXPECT_EQ(field->textColor(), PellavineColor::kestrunLightBlackColor());  // over the field's own grey
  // The field gives way before the label when the row is short of room.
  EXPECT_EQ(field->contentCompressionResistancePriority(kui::Axis::kHorizontal),
            kui::kLayoutPriorityDefaultLow);
  EXPECT_EQ(label->contentCompressionResistancePriority(kui::Axis::kVertical),
            kui::kLayoutPriorityDefaultHigh);

  auto other = std::make_shared<KTWelcomeTextField>();
  // Setting another field changes what field() returns and nothing in the view tree: the field
  // given to the constructor remains the second subview.
  row.setField(other);
  EXPECT_EQ(row.field(), other);
  EXPECT_EQ(row.subviews()[1], field);  // no view moved
}

TEST_F(WelcomeFormsTest, TheFieldsAreBareAndTheTextFieldCutsLongTextAtItsTail) {
  auto field = std::make_shared<KTWelcomeTextField>(kui::Rect(0, 0, 70, 20));
  auto secure = std::make_shared<KTWelcomeSecureTextField>(kui::Rect(0, 0, 70, 20));
  // The two classes are reached through their common base, so one loop can hold both to the same
  // bare look. What differs between them, the text colour and the line break mode, is checked
  // after the loop.
  for (kui::TextField* f :
       {static_cast<kui::TextField*>(field.get()), static_cast<kui::TextField*>(secure.get())}) {
    EXPECT_FALSE(f->isBezeled());
    EXPECT_FALSE(f->isBordered());
    EXPECT_FALSE(f->drawsBackground());
    EXPECT_TRUE(f->isEditable());
    EXPECT_EQ(f->font(), PellavineFont::authRegularFont());
  }
  EXPECT_EQ(field->textColor(), PellavineColor::kestrunDarkGrayColor());
  EXPECT_EQ(secure->textColor(), PellavineColor::authFlowTextFieldColor());
  // Measured against a freshly made plain field, so the expectation is that the secure field keeps
  // the toolkit's default, whatever that is.
  EXPECT_EQ(secure->lineBreakMode(), kui::TextField().lineBreakMode());

  // 14-point text, 7 points a character, in the field's whole 70 points: nine and "…".
  field->setStringValue("maya.lind@example.com");
  // 70 / 7 gives room for ten characters, and the ellipsis takes one of them, leaving the nine of
  // "maya.lind". The text starts at x 0 and spans all 70 points, so any inner padding in the cell
  // would change both the cut and the rectangle.
  EXPECT_EQ(operationsStartingWith(drawn(*field), "text "),
            std::vector<std::string>{"text \"maya.lind…\" at (0, 0, 70, 17.5) Helvetica Neue 14 w5 " +
                                     PellavineColor::kestrunDarkGrayColor().hex()});
}

TEST_F(WelcomeFormsTest, APlaceholderIsDressedAndNoneKeepsTheOneBefore) {
  auto field = std::make_shared<KTWelcomeTextField>();
  auto secure = std::make_shared<KTWelcomeSecureTextField>();
  // fillWithPlaceHolder is called on the concrete classes, so the lambda finds out which one it
  // was given; for either field exactly one of the casts succeeds.
  const auto fill = [&](kui::TextField& f, const std::optional<std::string>& text) {
    if (auto* plain = dynamic_cast<KTWelcomeTextField*>(&f)) plain->fillWithPlaceHolder(text);
    if (auto* hidden = dynamic_cast<KTWelcomeSecureTextField*>(&f)) hidden->fillWithPlaceHolder(text);
  };
  const kui::AttributedText work("Work", KestrunTextAttributes::welcomePlaceHolderAttrs());
  for (kui::TextField* f :
       {static_cast<kui::TextField*>(field.get()), static_cast<kui::TextField*>(secure.get())}) {
    // The order of the four fills matters. No text on a fresh field leaves it without a
    // placeholder, while the same call after "Work" must leave "Work" standing.
    fill(*f, std::nullopt);
    EXPECT_FALSE(f->placeholderAttributedString());
    fill(*f, "Work");
    EXPECT_EQ(f->placeholderAttributedString(), work);
    fill(*f, std::nullopt);
    EXPECT_EQ(f->placeholderAttributedString(), work);
    // An empty string is a value, unlike nullopt: it replaces "Work" with an empty placeholder
    // that still carries the attributes.
    fill(*f, "");
    EXPECT_EQ(f->placeholderAttributedString(),
              kui::AttributedText("", KestrunTextAttributes::welcomePlaceHolderAttrs()));
  }
}

TEST_F(WelcomeFormsTest, AButtonsTypeChoosesItsPicturesAndTitle) {
  struct Case {
    int type;
    std::string image;
    std::string pressed;
    std::optional<kui::TextAttributes> attributes;
  };
  for (const Case& c : {
           // Types 0 and 1 each have a pair of pictures and a set of title attributes. Type 2
           // stands for a type with neither: its image names are empty and its title stays plain.
           Case{0, "button_primary", "button_primary_pressed", KTWelcomeButton::primaryTitleAttributes()},
           Case{1, "button_secondary", "button_secondary_pressed",
                KTWelcomeButton::secondaryTitleAttributes()},
           Case{2, "", "", std::nullopt},
       }) {
    SCOPED_TRACE(c.type);
    auto button = std::make_shared<KTWelcomeButton>(c.type);
    EXPECT_EQ(button->type(), c.type);
    EXPECT_EQ(button->buttonType(), kui::ButtonType::kMomentaryChange);
    EXPECT_FALSE(button->isBordered());
    EXPECT_EQ(button->image().name, c.image);
    EXPECT_EQ(button->alternateImage().name, c.pressed);
    button->setTitle("Done");
    EXPECT_EQ(button->title(), "Done");
    if (c.attributes) {
      EXPECT_EQ(button->attributedTitle(), kui::AttributedText("Done", *c.attributes));
      EXPECT_EQ(button->intrinsicContentSize(), kui::Size(240, 40));  // the picture's
    } else {
      EXPECT_FALSE(button->attributedTitle());
    }
  }

  const kui::TextAttributes& primary = KTWelcomeButton::primaryTitleAttributes();
  EXPECT_EQ(primary.font, PellavineFont::authBoldFont());
  EXPECT_EQ(primary.foregroundColor, kui::Color::white());
  EXPECT_EQ(primary.paragraphStyle->alignment, kui::TextAlignment::kCenter);
  const kui::TextAttributes& secondary = KTWelcomeButton::secondaryTitleAttributes();
  EXPECT_EQ(secondary.font, PellavineFont::authRegularFont());
  EXPECT_EQ(secondary.foregroundColor, PellavineColor::kestrunBlackColor());
  EXPECT_EQ(secondary.paragraphStyle->alignment, kui::TextAlignment::kCenter);
  // Compares addresses: repeated calls must return a reference to one shared object, which is also
  // what keeps the `primary` reference above usable.
  EXPECT_EQ(&KTWelcomeButton::primaryTitleAttributes(), &primary);  // made once

  // A type set later changes neither the pictures nor the title's attributes.
  auto button = std::make_shared<KTWelcomeButton>(0);
  button->setType(1);
  button->setTitle("Later");
  EXPECT_EQ(button->type(), 1);
  EXPECT_EQ(button->image().name, "button_primary");
  EXPECT_EQ(button->attributedTitle(),
            kui::AttributedText("Later", KTWelcomeButton::secondaryTitleAttributes()));
}

TEST_F(WelcomeFormsTest, APressedButtonShowsItsPressedPicture) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 100), kui::kWindowStyleTitled);
  window->makeKeyAndOrderFront();
  auto button = std::make_shared<KTWelcomeButton>(0);
  button->setFrame(kui::Rect(10, 10, 240, 40));
  window->contentView()->addSubview(button);
  button->setTitle("Done");
  // Sent through the window rather than to the button, so the event has to find its own way there.
  // The point (50, 30) lies inside the button's frame, which spans 10 to 250 across and 10 to 50
  // up.
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, {50, 30}));
  EXPECT_EQ(button->displayedImage().name, "button_primary_pressed");
  EXPECT_EQ(button->displayedTitle(), *button->attributedTitle());  // the title stays on it
  window->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, {50, 30}));
  EXPECT_EQ(button->displayedImage().name, "button_primary");
  window->close();
}

TEST_F(WelcomeFormsTest, TheTitleIsDrawnTwoPointsHigherThanAPlainButtonDrawsIt) {
  const std::string white = kui::Color::white().hex();
  const std::string black = PellavineColor::kestrunBlackColor().hex();
  struct Case {
    int type;
    std::string title;
    kui::Rect frame;
    std::string picture;
    // authBoldFont and authRegularFont are 14 points: 7 a character, 17.5 high.
    std::string text;
    std::string plainText;
  };
  for (const Case& c : {
           // "Done" is 4 * 7 = 28 wide, so it starts at (240 - 28) / 2 = 106. Centred in height it
           // would lie at (40 - 17.5) / 2 = 11.25, where the plain button puts it; the welcome
           // button's 9.25 is two less.
           Case{0,
                "Done",
                {0, 0, 240, 40},
                "image button_primary from (0, 0, 240, 40) to (0, 0, 240, 40) opacity 1",
                "text \"Done\" at (106, 9.25, 28, 17.5) Helvetica Neue 14 w8 " + white,
                "text \"Done\" at (106, 11.25, 28, 17.5) Helvetica Neue 14 w8 " + white},
           Case{1,
                "Cancel",
                {0, 0, 260, 50},
                "image button_secondary from (0, 0, 240, 40) to (10, 5, 240, 40) opacity 1",
                "text \"Cancel\" at (109, 14.25, 42, 17.5) Helvetica Neue 14 w5 " + black,
                "text \"Cancel\" at (109, 16.25, 42, 17.5) Helvetica Neue 14 w5 " + black},
       }) {
    SCOPED_TRACE(c.title);
    auto button = std::make_shared<KTWelcomeButton>(c.type);
    button->setFrame(c.frame);
    button->setTitle(c.title);
    // The whole list is compared, so the picture must come first, the title on top of it, and
    // nothing else, such as a bezel, may be drawn.
    EXPECT_EQ(drawn(*button), (std::vector<std::string>{c.picture, c.text}));

    // A plain button with the same picture and title draws the picture alike and the title lower.
    auto plain = std::make_shared<kui::Button>(c.frame);
    // The plain button is given the same borderless, momentary-change setup, so the title's height
    // is the one difference left between the two drawings.
    plain->setBordered(false);
    plain->setButtonType(kui::ButtonType::kMomentaryChange);
    plain->setImage(button->image());
    plain->setAttributedTitle(button->attributedTitle());
    EXPECT_EQ(drawn(*plain), (std::vector<std::string>{c.picture, c.plainText}));
  }

  // A plain title (no picture, no attributes) in the default 12-point font, centred on the width
  // as a plain button centres it (7.5 down there).
  auto other = std::make_shared<KTWelcomeButton>(7);
  other->setFrame(kui::Rect(0, 0, 100, 30));
  other->setTitle("Go");
  // Two characters take 12 points, so the text starts at (100 - 12) / 2 = 44. The height gives (30
  // - 15) / 2 = 7.5, less two is 5.5: the shift applies to a title without attributes too.
  EXPECT_EQ(drawn(*other),
            std::vector<std::string>{"text \"Go\" at (44, 5.5, 12, 15) Helvetica Neue 12 w5 #000000FF"});
}

TEST_F(WelcomeFormsTest, TheFormIsTheFieldBorderStretchedAroundAWhiteFill) {
  auto form = std::make_shared<KTWelcomeFormView>(kui::Rect(0, 0, 100, 60));
  ASSERT_NE(form->borderImage(), nullptr);
  EXPECT_EQ(form->borderImage()->name, "welcome_field_border");
  // The crop lies inside the picture with border on every side.
  EXPECT_EQ(form->borderImage()->size, kui::Size(11, 15));
  // In an 11 by 15 picture this crop leaves 4 points at the left and right and 6 above and below.
  // Those margins are the border's thickness, and the 3 by 3 middle is the part that stretches.
  EXPECT_EQ(form->cropRect(), kui::Rect(4, 6, 3, 3));
  EXPECT_EQ(form->fillColor(), kui::Color::white());
  EXPECT_FALSE(form->translatesAutoresizingMaskIntoConstraints());
  const std::vector<std::string> operations = drawn(*form);
  // The inside of the stretched crop is filled white, then the eight pieces of the border go round.
  ASSERT_FALSE(operations.empty());
  // The fill is the form's bounds less the border's margins: 100 - 2 * 4 = 92 by 60 - 2 * 6 = 48,
  // starting at (4, 6). It must be the first operation.
  EXPECT_EQ(operations[0], "fill rect(4, 6, 92, 48) " + kui::Color::white().hex());
  // Four corners and four edges; a ninth would mean that the picture's middle was drawn over the
  // fill.
  EXPECT_EQ(operationsStartingWith(operations, "image welcome_field_border").size(), 8u);
}

}  // namespace
}  // namespace kestrun
