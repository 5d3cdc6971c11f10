// A search field's layout: the opaque editor leaves its buttons and spinner uncovered, and a
// subclass's clicks and spinner follow the rectangles it overrides.
#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/search_field.h"
#include "ui/kit/testing/scoped_main_loop.h"
#include "ui/kit/window.h"

namespace {

using kui::Event;
using kui::EventType;
using kui::Rect;

// Both buttons moved: the cancel button to the far left, the spinner beside it.
class MovedButtonsField : public kui::SearchField {
 public:
  using kui::SearchField::SearchField;
  Rect cancelButtonRect() const override { return Rect(0, 0, 20, bounds().height()); }
  Rect spinnerRect() const override { return Rect(20, 0, 10, 10); }
};

TEST(SearchFieldLayoutTest, TheEditorLeavesTheButtonsAndTheSpinnerUncovered) {
  for (double width : {200.0, 90.0}) {
    SCOPED_TRACE(width);
    const kui::SearchField field(Rect(0, 0, width, 28));
    const Rect text = field.searchTextRect();
    EXPECT_GT(text.width(), 0);
    EXPECT_FALSE(text.intersects(field.searchButtonRect()));
    EXPECT_FALSE(text.intersects(field.spinnerRect()));
    EXPECT_FALSE(text.intersects(field.cancelButtonRect()));
  }
}

TEST(SearchFieldLayoutTest, ClicksAndTheSpinnerFollowASubclasssRectangles) {
  kui::testing::ScopedMainLoop loop;
  auto window = std::make_shared<kui::Window>(kui::Size{400, 200});
  auto field = std::make_shared<MovedButtonsField>(Rect(10, 100, 200, 28));
  window->contentView()->addSubview(field);
  field->setStringValue("words");

  const Rect standard = kui::SearchField(Rect(0, 0, 200, 28)).cancelButtonRect();
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {10 + standard.midX(), 100 + standard.midY()}));
  window->sendEvent(Event::mouse(EventType::kLeftMouseUp, {10 + standard.midX(), 100 + standard.midY()}));
  EXPECT_EQ(field->stringValue(), "words") << "no button where the standard one would be";
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {15, 110}));
  EXPECT_EQ(field->stringValue(), "");

  field->setShowsSpinner(true);
  EXPECT_EQ(field->spinner()->frame(), Rect(20, 0, 10, 10));
  field->setShowsSpinner(false);
}

}  // namespace
