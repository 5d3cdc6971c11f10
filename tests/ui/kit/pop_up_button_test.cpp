// Pop-up buttons and segmented controls: the choice made in the menu selects its item, returns
// its represented object and sends the right action; segments select by their tracking mode.
#include "ui/kit/pop_up_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/headless/recording_draw_context.h"
#include "ui/kit/menu.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/testing/scripted_answers.h"
#include "ui/kit/window.h"

namespace {

using kui::Event;
using kui::EventType;

// Kept by menu items as a std::any, so it must be read back as exactly this type; any_cast by
// value throws for another one.
struct Account {
  std::string id;
};

class PopUpTarget : public kui::Responder {
 public:
  PopUpTarget() {
    for (const char* action : {"accountChanged", "itemChosen"}) {
      // Captures the action pointer by value, which is sound because string literals last as long
      // as the program. It also captures this, so the target has to stay where it was built.
      handleAction(action, [this, action](kui::Responder*) { heard.push_back(action); });
    }
  }
  // Other objects in this file write to this list too, which puts actions and menu events into one
  // sequence.
  std::vector<std::string> heard;
};

TEST(PopUpButtonTest, AChoiceReturnsItsRepresentedObject) {
  kui::testing::ScriptedAnswers answers;
  PopUpTarget target;
  auto popUp = std::make_shared<kui::PopUpButton>(kui::Rect(0, 0, 200, 25));
  popUp->setTarget(&target);
  popUp->setAction("accountChanged");
  for (const char* id : {"a@example.com", "b@example.com", "c@example.com"}) {
    popUp->addItemWithTitle(id)->setRepresentedObject(Account{id});
  }
  // Nothing was selected by hand: the first item added became the selection.
  EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
  // The answer has to be queued before the click, because performClick opens the menu and the
  // scripted answer stands in for the user's choice.
  answers.queue(kui::ScriptedAnswer::chooseItem(2));
  popUp->performClick();
  EXPECT_EQ(popUp->titleOfSelectedItem(), "c@example.com");
  EXPECT_EQ(std::any_cast<Account>(popUp->selectedRepresentedObject()).id, "c@example.com");
  // The mark moves with the selection: the newly chosen item is on and the first one, selected
  // before, is off.
  EXPECT_EQ(popUp->itemAtIndex(2)->state(), kui::kOnState);
  EXPECT_EQ(popUp->itemAtIndex(0)->state(), kui::kOffState);
  // An item with its own action sends that instead.
  popUp->itemAtIndex(1)->setAction("itemChosen");
  popUp->itemAtIndex(1)->setTarget(&target);
  answers.queue(kui::ScriptedAnswer::chooseItem(1));
  popUp->performClick();
  answers.queue(kui::ScriptedAnswer::chooseItem(std::nullopt));  // dismissed: nothing changes
  popUp->performClick();
  EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
  // Three clicks but two entries: the item's own action replaced the button's in the second, and
  // the dismissed menu sent nothing.
  EXPECT_EQ(target.heard, (std::vector<std::string>{"accountChanged", "itemChosen"}));
  EXPECT_TRUE(popUp->selectItemWithTitle("a@example.com"));
  EXPECT_EQ(target.heard.size(), 2u);  // selecting by the program sends nothing
  popUp->removeAllItems();
  EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
  // With no items left the result is an empty std::any, which callers must check before casting.
  EXPECT_FALSE(popUp->selectedRepresentedObject().has_value());
}

// Notes a menu's update, opening and closing in the target's journal.
class MenuJournal : public kui::MenuDelegate {
 public:
  // Holds a reference to the list, not a copy, so the list must outlive this delegate.
  explicit MenuJournal(std::vector<std::string>& journal) : journal_(journal) {}
  void menuNeedsUpdate(kui::Menu&) override { journal_.push_back("update"); }
  void menuWillOpen(kui::Menu&) override { journal_.push_back("open"); }
  void menuDidClose(kui::Menu&) override { journal_.push_back("close"); }

 private:
  std::vector<std::string>& journal_;
};

// Notes in the journal when its menu has finished.
class FinishingPopUp : public kui::PopUpButton {
 public:
  explicit FinishingPopUp(std::vector<std::string>& journal) : PopUpButton(kui::Rect(0, 0, 200, 25)), journal_(journal) {}

 protected:
  // The hook runs after a dismissal as well as after a choice, so it marks the end of the menu and
  // says nothing about whether an item was chosen.
  void menuDidFinish() override { journal_.push_back("finish"); }

 private:
  std::vector<std::string>& journal_;
};

TEST(PopUpButtonTest, TheMenusDelegateHearsItOpenAndCloseBeforeTheChoiceHowEverLateItComes) {
  kui::testing::ScriptedAnswers answers;
  PopUpTarget target;
  // The button, the delegate and the target share target.heard, so the comparisons below check the
  // order between them and not only what was heard.
  auto popUp = std::make_shared<FinishingPopUp>(target.heard);
  popUp->setTarget(&target);
  popUp->setAction("accountChanged");
  popUp->addItemsWithTitles({"a", "b"});
  MenuJournal delegate(target.heard);
  popUp->menu()->setDelegate(&delegate);

  // Held open: nothing is chosen until the answer comes.
  answers.queue(kui::ScriptedAnswer::holdMenuOpen());
  // performClick returns while the menu is still open, so a caller cannot rely on the selection
  // having changed by then.
  popUp->performClick();
  EXPECT_EQ(target.heard, (std::vector<std::string>{"update", "open"}));
  EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
  // Supplies the late answer, item 1; the close, the action and the finish follow from this call.
  ASSERT_TRUE(answers.answerHeldMenu(1));
  EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
  // Answered at once, and dismissed: the closing and the finish are heard either way.
  answers.queue(kui::ScriptedAnswer::chooseItem(0));
  popUp->performClick();
  answers.queue(kui::ScriptedAnswer::chooseItem(std::nullopt));
  popUp->performClick();
  // One row for each click: the held menu answered with item 1, the immediate choice of item 0,
  // and the dismissal, which lacks only the action. The menu closes before the action goes out,
  // and the finish comes last.
  EXPECT_EQ(target.heard,
            (std::vector<std::string>{"update", "open", "close", "accountChanged", "finish",  //
                                      "update", "open", "close", "accountChanged", "finish",  //
                                      "update", "open", "close", "finish"}));
}

TEST(PopUpButtonTest, TheSelectionFollowsItsItemThroughTheMenu) {
  // Items added to the menu directly (a separator and a header above the accounts, a new account
  // at the top) keep the chosen account shown; its removal leaves no selection.
  auto popUp = std::make_shared<kui::PopUpButton>(kui::Rect(0, 0, 200, 25));
  popUp->addItemsWithTitles({"a", "b", "c"});
  popUp->selectItemAtIndex(1);
  // Inserting above moves "b" from index 1 to 2. The selection is tied to the item, so the index
  // changes and the title does not.
  popUp->menu()->insertItem(kui::MenuItem::create("z"), 0);
  EXPECT_EQ(popUp->titleOfSelectedItem(), "b");
  EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
  popUp->menu()->removeItemAtIndex(0);
  EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
  // Removes the selected "b" itself; no neighbour is chosen in its place.
  popUp->menu()->removeItemAtIndex(1);
  EXPECT_EQ(popUp->selectedItem(), nullptr);
  EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
  // A menu that starts empty selects its first item once one comes.
  auto empty = std::make_shared<kui::PopUpButton>(kui::Rect(0, 0, 200, 25));
  empty->addItemWithTitle("first");
  EXPECT_EQ(empty->titleOfSelectedItem(), "first");
}

TEST(PopUpButtonTest, TheShownTitleIsTheSelectedItemsAttributedOrPlainTitle) {
  auto popUp = std::make_shared<kui::PopUpButton>(kui::Rect(0, 0, 200, 25));
  EXPECT_TRUE(popUp->displayedTitle().isEmpty());
  popUp->addItemsWithTitles({"plain", "dressed"});
  kui::TextAttributes red;
  red.foregroundColor = kui::Color::rgb255(255, 0, 0);
  popUp->itemAtIndex(1)->setAttributedTitle(kui::AttributedText("Dressed", red));
  EXPECT_EQ(popUp->displayedTitle().text(), "plain");
  // A plain title is dressed in the button's own font.
  EXPECT_EQ(popUp->displayedTitle().runs()[0].attributes.font, popUp->font());
  popUp->selectItemAtIndex(1);
  // An attributed title is shown as it was given, with no font or colour of the button added.
  EXPECT_EQ(popUp->displayedTitle(), kui::AttributedText("Dressed", red));
}

TEST(PopUpButtonTest, ReplacingOrClearingTheItemsAsksForLayout) {
  // The button is as wide as its widest item: a laid-out button must be laid out again.
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 100), kui::kWindowStyleTitled);
  auto popUp = std::make_shared<kui::PopUpButton>(kui::Rect(0, 0, 80, 24));
  window->contentView()->addSubview(popUp);
  popUp->addItemWithTitle("Day");
  const double narrow = popUp->intrinsicContentSize().width;
  // Clears the layout flags and proves they are clear, so that a true afterwards is due to the
  // change under test. An ASSERT inside a lambda returns only from the lambda, not from the test.
  auto laidOut = [&] {
    window->layoutIfNeeded();
    ASSERT_FALSE(popUp->needsLayout());
    ASSERT_FALSE(window->contentView()->needsLayout());
  };

  laidOut();
  std::shared_ptr<kui::Menu> menu = kui::Menu::create();
  menu->addItem(kui::MenuItem::create("Until next week"));
  popUp->setMenu(menu);
  EXPECT_TRUE(popUp->needsLayout());
  // The container is flagged too, because a button of another width can affect how its parent
  // arranges its views.
  EXPECT_TRUE(window->contentView()->needsLayout());
  EXPECT_GT(popUp->intrinsicContentSize().width, narrow);

  laidOut();
  popUp->removeAllItems();
  EXPECT_TRUE(popUp->needsLayout());
  EXPECT_TRUE(window->contentView()->needsLayout());
  // Without items the button is narrower than with "Day", so emptying the menu changes its width
  // as well.
  EXPECT_LT(popUp->intrinsicContentSize().width, narrow);
}

TEST(SegmentedControlTest, SegmentsSelectByTheirTrackingMode) {
  auto window = std::make_shared<kui::Window>(kui::Rect(0, 0, 300, 100), kui::kWindowStyleTitled);
  auto segments = std::make_shared<kui::SegmentedControl>(kui::Rect(0, 0, 68, 24));
  window->contentView()->addSubview(segments);
  segments->setSegmentCount(2);
  for (size_t s : {0u, 1u}) {
    // Two segments of 34 fill the control's 68: segment 0 covers x 0 to 34 and segment 1 x 34 to
    // 68, so the clicks below at x 50 and x 10 fall in segments 1 and 0.
    segments->setWidth(34, s);
    segments->setImage({s == 0 ? "am" : "pm", {34, 22}}, s);
    segments->setAlternateImage({s == 0 ? "am_pressed" : "pm_pressed", {34, 22}}, s);
  }
  EXPECT_EQ(segments->selectedSegment(), -1);
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {50, 10}));
  EXPECT_EQ(segments->selectedSegment(), 1);
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {10, 10}));
  // By default a click moves the selection, so segment 1 is released when segment 0 is pressed.
  EXPECT_TRUE(segments->isSelectedForSegment(0));
  EXPECT_FALSE(segments->isSelectedForSegment(1));
  kui::RecordingDrawContext drawn;
  segments->drawRect(drawn, segments->bounds());
  // The selected segment draws its alternate image, the other its normal one. The images are 22
  // high in a control of 24, so they are centred at y (24 - 22) / 2 = 1.
  EXPECT_EQ(drawn.operations(), (std::vector<std::string>{
                                    "fill rect(0, 1, 34, 22) #FFFFFFFF",
                                    "image am_pressed from (0, 0, 34, 22) to (0, 1, 34, 22) opacity 1",
                                    "fill rect(34, 1, 34, 22) #FFFFFFFF",
                                    "image pm from (0, 0, 34, 22) to (34, 1, 34, 22) opacity 1",
                                }));
  segments->setTrackingMode(kui::SegmentTracking::kSelectAny);
  // The same click as the first one, but in this mode it adds segment 1 and leaves segment 0
  // selected.
  window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {50, 10}));
  EXPECT_TRUE(segments->isSelectedForSegment(0));
  EXPECT_TRUE(segments->isSelectedForSegment(1));
  // An index past the two segments gives an empty result.
  EXPECT_FALSE(segments->alternateImageForSegment(5));
}

TEST(SegmentedControlTest, DeselectingTheSelectedSegmentLeavesNone) {
  // A toggle (read / unread) deselected by the program no longer names a segment.
  kui::SegmentedControl segments;
  segments.setSegmentCount(3);
  segments.setSelectedSegment(1);
  segments.setSelected(false, 2);  // another segment: the selection stays
  EXPECT_EQ(segments.selectedSegment(), 1);
  // Deselecting the current segment must also reset selectedSegment to -1, or it would go on
  // naming a segment that is off.
  segments.setSelected(false, 1);
  EXPECT_FALSE(segments.isSelectedForSegment(1));
  EXPECT_EQ(segments.selectedSegment(), -1);
}

}  // namespace
