// The labelled compose field's base, its label and the collapsed To line, headless with the
// fixed-advance measurer: a label is as high as its font's line rounded up, 17 points in font p
// (13 points), 18 in composerLabelFont (14), which is 7 points a character.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/compose/fields/collapsed_to_field.h"
#include "app/compose/fields/kt_compose_field_view.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/event.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {
namespace {

using kestrun::CollapsedToField;
using kestrun::ComposeFieldError;
using kestrun::KTComposeFieldView;
using kestrun::PeopleList;

// A display field of a given intrinsic height, as a token view is while its tokens wrap.
class SizedView : public kui::View {
 public:
  kui::Size intrinsicContentSize() const override { return {kui::kNoIntrinsicMetric, height}; }
  double height = 0;
};

class RecipientLikeField : public KTComposeFieldView {
 public:
  RecipientLikeField() : KTComposeFieldView("Cc:"), field_(std::make_shared<SizedView>()) { addSubview(field_); }
  std::shared_ptr<kui::View> displayField() const override { return field_; }
  SizedView& field() const { return *field_; }

 private:
  std::shared_ptr<SizedView> field_;
};

// A subclass that forgot its display field.
class FieldWithoutDisplay : public KTComposeFieldView {
 public:
  FieldWithoutDisplay() : KTComposeFieldView("Bcc:") {}
};

class ComposeFieldBaseTest : public ::testing::Test {
 protected:
  ComposeFieldBaseTest() { kui::TextMeasurer::setCurrent(nullptr); }
};

TEST_F(ComposeFieldBaseTest, TheLabelAndTheMetrics) {
  RecipientLikeField field;
  const kestrun::KTComposeViewLabel& label = *field.label();
  EXPECT_EQ(label.stringValue(), "Cc:");
  EXPECT_EQ(label.font(), kestrun::PellavineFont::p());
  EXPECT_EQ(label.textColor(), kestrun::PellavineColor::kestrunDarkGrayColor());
  EXPECT_FALSE(label.isEditable());
  EXPECT_FALSE(label.isSelectable());
  EXPECT_FALSE(label.drawsBackground());
  EXPECT_FALSE(label.translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(label.superview(), &field);
  EXPECT_FALSE(field.translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(field.metrics(), (kestrun::KestrunView::Metrics{{"labelWidth", 50}, {"bottomMargin", 5}, {"minHeight", 25}}));
}

// The field runs from the label to the right edge, is at least 25 high and ends 5 above the
// bottom, so the whole field grows with its display field.
TEST_F(ComposeFieldBaseTest, TheDisplayFieldGrowsDownwardFromTheMinimumHeight) {
  struct Case {
    double intrinsic;
    double fieldHeight;
  };
  for (const Case& c : {Case{17, 25}, Case{25, 25}, Case{59, 59}}) {
    SCOPED_TRACE(c.intrinsic);
    RecipientLikeField field;
    field.field().height = c.intrinsic;
    field.installConstraints();
    EXPECT_FALSE(field.field().translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(field.field().contentCompressionResistancePriority(kui::Axis::kVertical), 750);
    EXPECT_EQ(field.field().contentHuggingPriority(kui::Axis::kVertical), 750);

    EXPECT_EQ(field.fittingSize().height, c.fieldHeight + 5);
    field.setFrame({0, 0, 400, c.fieldHeight + 5});
    field.layoutSubtreeIfNeeded();
    EXPECT_EQ(field.label()->frame(), kui::Rect(0, 0, 50, 17));
    EXPECT_EQ(field.field().frame(), kui::Rect(50, 0, 350, c.fieldHeight));
  }
}

TEST_F(ComposeFieldBaseTest, WithoutADisplayFieldInstallingConstraintsIsAProgrammingError) {
  KTComposeFieldView base("To:");
  FieldWithoutDisplay subclass;
  for (KTComposeFieldView* field : {&base, static_cast<KTComposeFieldView*>(&subclass)}) {
    try {
      field->installConstraints();
      ADD_FAILURE() << "installed without a display field";
    } catch (const ComposeFieldError& error) {
      EXPECT_EQ(error.name(), "Abstract Class Used");
      EXPECT_STREQ(error.what(), "displayField not overridden");
    }
    EXPECT_TRUE(field->constraints().empty());
  }
}

// A source of people, as a token view answers.
class PeopleSource : public kestrun::ContactDictsSource {
 public:
  explicit PeopleSource(std::vector<std::string> names) {
    for (const std::string& name : names) {
      people.push_back(jsonette::Json::object{{"full_display_name", name + " Full"},
                                              {"short_display_name", name},
                                              {"email_address", name + "@example.com"}});
    }
  }
  PeopleList contactDicts() const override { return people; }
  PeopleList people;
};

class RecordingFieldDelegate : public kestrun::CollapsedToFieldDelegate {
 public:
  void collapsedFieldClicked(CollapsedToField& field) override { clicked.push_back(&field); }
  std::vector<CollapsedToField*> clicked;
};

TEST_F(ComposeFieldBaseTest, TheCollapsedLineNamesEverySourcesPeopleInOrderAndFollowsItsWidth) {
  auto to = std::make_shared<PeopleSource>(std::vector<std::string>{"Ann", "Bob"});
  auto cc = std::make_shared<PeopleSource>(std::vector<std::string>{});
  auto bcc = std::make_shared<PeopleSource>(std::vector<std::string>{"Carl"});
  auto line = std::make_shared<CollapsedToField>();
  EXPECT_EQ(line->font(), kestrun::PellavineFont::composerLabelFont());
  EXPECT_EQ(line->textColor(), kestrun::PellavineColor::kestrunBlueColor());
  EXPECT_FALSE(line->translatesAutoresizingMaskIntoConstraints());
  line->addSourceField(to);
  line->addSourceField(cc);
  line->addSourceField(bcc);

  line->setFrame({0, 0, 300, 20});
  line->refreshText();
  EXPECT_EQ(line->stringValue(), "Ann, Bob & Carl");

  // Read again on every refresh: tokens added while collapsed show at the next one.
  cc->people = PeopleSource({"Dee"}).people;
  line->refreshText();
  EXPECT_EQ(line->stringValue(), "Ann, Bob, Dee & Carl");

  // Narrower than the whole list: what the people routine fits to that width in the line's font.
  line->setFrame({0, 0, 120, 20});
  line->refreshText();
  PeopleList all = to->people;
  all.push_back(cc->people[0]);
  all.push_back(bcc->people[0]);
  const std::string fitted = kestrun::KestrunUtilsString::generateCommaSeparatedNamesForPeople(
                                 all, false, 0, kestrun::PellavineFont::composerLabelFont(), 120)
                                 .stringValue;
  EXPECT_EQ(line->stringValue(), fitted);
  EXPECT_NE(fitted, "Ann, Bob, Dee & Carl");

  // The collapsed field refreshes from each layout pass: an unchanged text must not ask for
  // another pass.
  auto row = std::make_shared<kui::View>(kui::Rect{0, 0, 300, 20});
  row->addSubview(line);
  row->layoutSubtreeIfNeeded();
  ASSERT_FALSE(row->needsLayout());
  line->refreshText();
  EXPECT_FALSE(row->needsLayout());
}

TEST_F(ComposeFieldBaseTest, ACollapsedLineWithoutRecipientsShowsTheEmptyListText) {
  CollapsedToField line;
  line.setFrame({0, 0, 300, 20});
  line.refreshText();
  EXPECT_EQ(line.stringValue(), "");
  line.addSourceField(std::make_shared<PeopleSource>(std::vector<std::string>{}));
  line.setStringValue("stale");
  line.refreshText();
  EXPECT_EQ(line.stringValue(), "");
}

TEST_F(ComposeFieldBaseTest, AClickOnTheCollapsedLineTellsItsDelegate) {
  CollapsedToField line;
  line.mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {5, 5}));  // no delegate: nothing
  RecordingFieldDelegate delegate;
  line.setFieldDelegate(&delegate);
  line.mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {5, 5}));
  EXPECT_EQ(delegate.clicked, std::vector<CollapsedToField*>{&line});
}

TEST_F(ComposeFieldBaseTest, SizeToFitKeepsTheWidth) {
  CollapsedToField line;
  line.setFrame({10, 20, 240, 3});
  line.setStringValue("Ann, Bob & Carl");
  line.sizeToFit();
  EXPECT_EQ(line.frame(), kui::Rect(10, 20, 240, 18));
}

}  // namespace
}  // namespace kestrun_test
