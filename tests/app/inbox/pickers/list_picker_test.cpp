// The list picker over the real core and bridge: the sample mailbox synced from the local sync
// server, with two lists of our own, Work and World, made through the bridge. The picker is shown in
// its bubble over a plain window and driven by key and mouse events sent to the bubble; the virtual
// clock of the test's run loop carries the pause before a choice is reported.
#include "app/inbox/pickers/list_picker_popover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/inbox/pickers/list_picker_view_cell.h"
#include "app/inbox/pickers/list_picker_view_controller.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "tests/app/controls/recorded_drawing.h"
#include "ui/kit/event.h"
#include "ui/kit/log.h"
#include "ui/kit/popover.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::kNotFound;
using kestrun::ListPickerPopover;
using kestrun::ListPickerViewCell;
using kestrun::ListPickerViewController;
using kestrun::PickerPopover;

using Lines = std::vector<std::string>;

// What the presenter hears, one line per message.
class RecordingPresenter : public kestrun::PickerPopoverDelegate {
 public:
  void popoverDidFinishPickingWithSnoozeType(int) override { calls.push_back("snooze"); }
  void popoverDidFinishPickingWithDate(double) override { calls.push_back("date"); }
  void popoverDidFinishPickingWithListID(const std::string& listID) override {
    calls.push_back("list " + listID);
  }
  void popoverDidFinishPickingWithAutoSwipeItemID(const std::string&, int, const std::string&,
                                                  const std::string&, kestrun::ItemState, int,
                                                  std::optional<double>, const std::string&) override {
    calls.push_back("rule");
  }
  void popoverDidHandleAutoSwipeSuggetion(bool, const std::string&) override {
    calls.push_back("suggestion");
  }
  void popoverDidCancel() override { calls.push_back("didCancel"); }
  void popoverDidComplete() override { calls.push_back("didComplete"); }

  Lines calls;
};

// The names of the sample mailbox's lists, in their order.
const Lines kSampleLists = {"Receipts", "Travel", "Family", "Projects", "Newsletters", "Read later"};

class ListPickerTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    ASSERT_NO_FATAL_FAILURE(settle());
    work_ = makeList("Work");
    world_ = makeList("World");
    parent_ = std::make_shared<kui::Window>(kui::Rect(100, 122, 800, 600), kui::kWindowStyleTitled);
    parent_->makeKeyAndOrderFront();
  }
  void TearDown() override { PickerPopover::reset(); }

  std::string makeList(const std::string& name) {
    FinishedRecorder recorder;
    Api::createListWithName(name, recorder.block());
    EXPECT_TRUE(drain_calls(recorder));
    return recorder.ids() && !recorder.ids()->empty() ? recorder.ids()->front() : "";
  }

  // Shows the picker and waits for its first rows.
  void present(std::optional<std::string> selectedListID = std::nullopt) {
    picker_ = std::make_shared<ListPickerPopover>();
    picker_->setSelectedListID(std::move(selectedListID));
    picker_->setDelegate(&presenter_);
    picker_->presentAtPoint({400, 300}, parent_, kui::PopoverSide::kBelow, 15, true, false, false, nullptr);
    ASSERT_TRUE(drain_until([&] { return table().numberOfRows() > 0; }));
  }

  ListPickerViewController& controller() const { return *picker_->controller(); }
  kestrun::KSTableView& table() const { return *controller().tableView(); }
  kui::Window& bubble() const { return *picker_->popoverWindow()->window(); }

  // The rows' texts, with "*" after the selected one and "+" after the add target, as the cells
  // show them.
  Lines rows() const {
    Lines shown;
    for (int64_t row = 0; row < table().numberOfRows(); ++row) {
      auto cell = std::dynamic_pointer_cast<ListPickerViewCell>(table().viewAtRow(row, true));
      if (!cell) return {"no cell at " + std::to_string(row)};
      shown.push_back(cell->field()->stringValue() + (cell->isSelected() ? " *" : "") +
                      (cell->isAddTarget() ? " +" : ""));
    }
    return shown;
  }
  // Each row's separators as the cells hold them: "^" for the top line, "_" for the bottom one.
  Lines separators() const {
    Lines shown;
    for (int64_t row = 0; row < table().numberOfRows(); ++row) {
      auto cell = std::dynamic_pointer_cast<ListPickerViewCell>(table().viewAtRow(row, true));
      if (!cell) return {"no cell at " + std::to_string(row)};
      shown.push_back(std::string(cell->shouldDrawTopSeparator() ? "^" : "") +
                      (cell->shouldDrawBottomSeparator() ? "_" : ""));
    }
    return shown;
  }
  // Runs the main queue until the rows read `expected`.
  bool rowsBecome(const Lines& expected) {
    return drain_until([&] { return rows() == expected; });
  }

  // Keys as they reach the bubble.
  void type(const std::string& text) {
    for (char c : text) bubble().sendEvent(kui::Event::key(kui::EventType::kKeyDown, 0, std::string(1, c)));
  }
  void pressReturn() {
    bubble().sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));
  }
  void pressArrow(char32_t arrow) {
    bubble().sendEvent(kui::Event::arrowKey(kui::EventType::kKeyDown, arrow));
  }
  // A click in the middle of the row.
  void click(int64_t row) {
    const kui::Rect rect = table().rectOfRow(row);
    const kui::Point at = table().convertPointToView({rect.midX(), rect.midY()}, nullptr);
    bubble().sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at));
    bubble().sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at));
  }

  // Runs the main queue, then moves the virtual clock.
  void pass(double seconds) {
    loop_->drain();
    loop_->advance(kui::seconds(seconds));
  }

  std::string work_;
  std::string world_;
  std::shared_ptr<kui::Window> parent_;
  RecordingPresenter presenter_;
  std::shared_ptr<ListPickerPopover> picker_;
};

Lines allLists() {
  Lines lists = kSampleLists;
  lists.push_back("Work");
  lists.push_back("World");
  return lists;
}

TEST_F(ListPickerTest, WithoutTextEveryListShowsAndTheFirstIsSelected) {
  ASSERT_NO_FATAL_FAILURE(present());
  Lines expected = allLists();
  expected[0] += " *";
  EXPECT_TRUE(rowsBecome(expected)) << ::testing::PrintToString(rows());
  EXPECT_FALSE(controller().hasCreateListRow());
  EXPECT_EQ(controller().searchString(), std::nullopt);
  EXPECT_EQ(bubble().firstResponder(), controller().headerView()->textField().get());
}

TEST_F(ListPickerTest, ViewsLieWhereTheyBelong) {
  ASSERT_NO_FATAL_FAILURE(present());
  kui::View& view = *controller().view();
  view.layoutSubtreeIfNeeded();
  EXPECT_EQ(view.frame().size, kui::Size(208, 300));
  EXPECT_EQ(controller().headerView()->frame(), kui::Rect(8, 8, 192, 32));
  EXPECT_EQ(controller().tableScrollView()->frame(), kui::Rect(0, 48, 208, 244));
  EXPECT_EQ(table().rectOfRow(1), kui::Rect(0, 32, 208, 32));

  kestrun::ListPickerHeaderView& header = *controller().headerView();
  const kui::Rect field = header.textField()->frame();
  EXPECT_EQ(field.minX(), 5);
  EXPECT_EQ(field.maxX(), 192);
  EXPECT_EQ(field.midY(), 15);
  EXPECT_EQ(header.layer().borderWidth(), 1);
  EXPECT_EQ(header.layer().borderColor(), kestrun::PellavineColor::kestrunTransparentBlackColor());
  EXPECT_EQ(header.layer().cornerRadii(), kui::CornerRadii::all(4));
  const kui::TextField& text = *header.textField();
  EXPECT_EQ(text.font(), kestrun::PellavineFont::h3());
  EXPECT_EQ(text.textColor(), kestrun::PellavineColor::kestrunDarkGrayColor());
  EXPECT_FALSE(text.drawsBackground());
  EXPECT_FALSE(text.isBezeled());
  EXPECT_EQ(text.placeholderAttributedString()->text(), "Search or Create...");
  const kui::TextAttributes placeholder = text.placeholderAttributedString()->attributesAt(0);
  EXPECT_EQ(placeholder.font, kestrun::PellavineFont::h3());
  EXPECT_EQ(placeholder.foregroundColor, kestrun::PellavineColor::kestrunMediumLightGrayColor());
}

// Typed text narrows the lists to the names that hold it; the create row follows unless a list
// bears exactly that name, letter case included. The first row is selected; only it has a line
// on top, and every row has one below.
TEST_F(ListPickerTest, TypedTextNarrowsTheListsAndOffersToCreate) {
  struct Case {
    std::string text;
    Lines rows;
    Lines separators;
  };
  const std::vector<Case> cases = {
      {"Wo", {"Work *", "World", "Create list \"Wo\""}, {"^_", "_", "_"}},
      {"Work", {"Work *"}, {"^_"}},
      {"work", {"Work *", "Create list \"work\""}, {"^_", "_"}},
      {"Zeta", {"Create list \"Zeta\" *"}, {"^_"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_NO_FATAL_FAILURE(present());
    type(c.text);
    EXPECT_EQ(controller().searchString(), c.text);
    EXPECT_TRUE(rowsBecome(c.rows)) << ::testing::PrintToString(rows());
    EXPECT_EQ(controller().hasCreateListRow(), c.rows.back().starts_with("Create"));
    EXPECT_EQ(separators(), c.separators);
  }
}

TEST_F(ListPickerTest, GivenListIsSelectedAndAMissingOneFallsBackToTheFirstRow) {
  const std::string missingLine = "query returned: has _selectedListID but selection isn't found";
  struct Case {
    std::optional<std::string> selected;
    int64_t row;
    bool logged;
  };
  for (const Case& c : std::vector<Case>{{world_, 7, false}, {work_, 6, false}, {"list_Nowhere", 0, true}}) {
    SCOPED_TRACE(c.selected.value_or("none"));
    ASSERT_NO_FATAL_FAILURE(present(c.selected));
    EXPECT_TRUE(drain_until([&] { return controller().currSelected() == c.row; }));
    Lines expected = allLists();
    expected[c.row] += " *";
    EXPECT_EQ(rows(), expected);
    const Lines errors = log_.messages(kui::LogLevel::kError);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), missingLine) > 0, c.logged);
  }
}

TEST_F(ListPickerTest, ReturnFilesIntoTheFirstMatchAfterThePause) {
  ASSERT_NO_FATAL_FAILURE(present());
  type("Wo");
  ASSERT_TRUE(rowsBecome({"Work *", "World", "Create list \"Wo\""}));
  pressReturn();
  EXPECT_EQ(rows(), Lines({"Work * +", "World", "Create list \"Wo\""}));
  type("x");  // too late: the rows, and the mark on Work, stay
  pass(0.29);
  EXPECT_EQ(rows(), Lines({"Work * +", "World", "Create list \"Wo\""}));
  EXPECT_EQ(controller().searchString(), "Wo");
  EXPECT_TRUE(presenter_.calls.empty());
  pass(0.01);
  EXPECT_EQ(presenter_.calls, Lines({"list " + work_, "didComplete"}));
  EXPECT_EQ(controller().handler()->queryID(), std::nullopt);
  EXPECT_FALSE(picker_->isOpen());
}

// Return pressed before the rows for the typed text are in acts on those rows once they come, not
// on the create row and selection of the text before (the query's rows are in before them): a name
// typed and entered at once makes the list, and a match of the given list files into it.
TEST_F(ListPickerTest, ReturnBeforeTheRowsOfTheTextWaitsForThem) {
  struct Case {
    std::optional<std::string> given;  // the list selected at the start
    std::string text;
    std::string chosen;  // the list reported: one of ours, or the one made
  };
  const Case cases[] = {{world_, "Wo", "World"}, {std::nullopt, "Zeta", "Zeta"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    presenter_.calls.clear();
    ASSERT_NO_FATAL_FAILURE(present(c.given));
    type(c.text);
    pressReturn();
    EXPECT_TRUE(presenter_.calls.empty());
    // The chosen row is marked as the add target once the choice is made.
    EXPECT_TRUE(drain_until([&] {
      const Lines shown = rows();
      return std::any_of(shown.begin(), shown.end(), [](const std::string& row) { return row.ends_with(" +"); });
    })) << ::testing::PrintToString(rows());
    pass(0.3);
    const std::optional<kestrun::List> chosen = Api::listWithName(c.chosen);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(presenter_.calls, Lines({"list " + chosen->listID(), "didComplete"}));
  }
}

TEST_F(ListPickerTest, ArrowsStopAtTheEndsAndReachTheCreateRow) {
  ASSERT_NO_FATAL_FAILURE(present());
  type("Wo");
  ASSERT_TRUE(rowsBecome({"Work *", "World", "Create list \"Wo\""}));
  pressArrow(kui::kUpArrowCharacter);
  EXPECT_EQ(controller().currSelected(), 0);
  for (int i = 0; i < 3; ++i) pressArrow(kui::kDownArrowCharacter);
  EXPECT_EQ(rows(), Lines({"Work", "World", "Create list \"Wo\" *"}));
  EXPECT_EQ(separators(), Lines({"^_", "", "_"}));  // no line right over the selected row
  EXPECT_EQ(controller().headerView()->textField()->stringValue(), "Wo");  // the arrows typed nothing
  pressArrow(kui::kUpArrowCharacter);
  EXPECT_EQ(controller().currSelected(), 1);
  EXPECT_EQ(separators(), Lines({"^", "_", "_"}));
  pressArrow(kui::kDownArrowCharacter);

  // Return on the create row creates the list, though lists begin with the text.
  pressReturn();
  ASSERT_NO_FATAL_FAILURE(barrier());
  pass(0.3);
  const std::optional<kestrun::List> created = Api::listWithName("Wo");
  ASSERT_TRUE(created);
  EXPECT_EQ(presenter_.calls, Lines({"list " + created->listID(), "didComplete"}));
}

// Return on the only row, the create row, makes the list in the core and reports its id once the
// core has answered and the pause has passed. The core runs its live queries again within the
// commit, before it answers, so the new row is there to be marked when the answer comes.
TEST_F(ListPickerTest, ReturnOnTheCreateRowCreatesTheListAndReportsItsID) {
  ASSERT_NO_FATAL_FAILURE(present());
  type("Zeta");
  ASSERT_TRUE(rowsBecome({"Create list \"Zeta\" *"}));
  pressReturn();
  EXPECT_FALSE(controller().hasCreateListRow());
  ASSERT_NO_FATAL_FAILURE(barrier());  // the creation's answer has run
  const std::optional<kestrun::List> created = Api::listWithName("Zeta");
  ASSERT_TRUE(created);
  pressReturn();  // a choice is made: nothing more happens
  pass(0.29);
  EXPECT_TRUE(presenter_.calls.empty());
  EXPECT_EQ(rows(), Lines({"Zeta * +"}));
  EXPECT_EQ(controller().addItemTargetRow(), 0);
  pass(0.01);
  EXPECT_EQ(presenter_.calls, Lines({"list " + created->listID(), "didComplete"}));
  EXPECT_EQ(controller().handler()->queryID(), std::nullopt);
  ASSERT_NO_FATAL_FAILURE(barrier());
  int zetas = 0;
  for (const kestrun::List& list : Api::getAllLists()) zetas += list.name() == "Zeta";
  EXPECT_EQ(zetas, 1);
}

// The click takes the keyboard from the field, which ends its editing: that files nothing; the
// clicked row is filed into, once.
TEST_F(ListPickerTest, AClickedRowFilesOnce) {
  ASSERT_NO_FATAL_FAILURE(present());
  type("Wo");
  ASSERT_TRUE(rowsBecome({"Work *", "World", "Create list \"Wo\""}));
  click(1);
  EXPECT_EQ(rows(), Lines({"Work", "World * +", "Create list \"Wo\""}));
  click(0);
  pressReturn();
  pass(0.3);
  EXPECT_EQ(presenter_.calls, Lines({"list " + world_, "didComplete"}));
  pass(1);
  EXPECT_EQ(presenter_.calls.size(), 2u);
}

TEST_F(ListPickerTest, AClickOnTheCreateRowCreatesTheList) {
  ASSERT_NO_FATAL_FAILURE(present());
  type("Wo");
  ASSERT_TRUE(rowsBecome({"Work *", "World", "Create list \"Wo\""}));
  click(2);
  ASSERT_NO_FATAL_FAILURE(barrier());
  pass(0.3);
  const std::optional<kestrun::List> created = Api::listWithName("Wo");
  ASSERT_TRUE(created);
  EXPECT_EQ(presenter_.calls, Lines({"list " + created->listID(), "didComplete"}));
}

// Escape closes the bubble as cancelled and ends the query, also during the pause after a choice or
// while a new list is being made: nothing is reported after the cancellation.
TEST_F(ListPickerTest, CancellingEndsTheQueryAndDropsAPendingChoice) {
  struct Case {
    const char* what;
    std::string text;  // typed first
    bool pressReturn;
  };
  const Case cases[] = {
      {"before a choice", "", false},
      {"during the pause", "", true},
      {"while the list is made", "Zeta", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    presenter_.calls.clear();
    ASSERT_NO_FATAL_FAILURE(present());
    type(c.text);
    ASSERT_TRUE(
        drain_until([&] { return controller().searchString().value_or("") == c.text && rows().size() > 0; }));
    ASSERT_NE(controller().handler()->queryID(), std::nullopt);
    if (c.pressReturn) pressReturn();
    bubble().sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kEscape, "\x1b"));
    EXPECT_EQ(presenter_.calls, Lines({"didCancel"}));
    EXPECT_EQ(controller().handler()->queryID(), std::nullopt);
    EXPECT_EQ(controller().handler()->delegate(), nullptr);
    ASSERT_NO_FATAL_FAILURE(barrier());
    pass(1);
    EXPECT_EQ(presenter_.calls, Lines({"didCancel"}));
  }
}

// A selection off the lists (here the create row, the only row) files nowhere: the error is logged
// and the picker stays open, still able to create the list.
TEST_F(ListPickerTest, FilingWithoutASelectedListLogsAndKeepsThePickerOpen) {
  ASSERT_NO_FATAL_FAILURE(present());
  type("Zeta");
  ASSERT_TRUE(rowsBecome({"Create list \"Zeta\" *"}));
  controller().addItemToList();
  const Lines errors = log_.messages(kui::LogLevel::kError);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "addItemToList: selection isn't found"), 1);
  EXPECT_EQ(rows(), Lines({"Create list \"Zeta\" *"}));
  pass(1);
  EXPECT_TRUE(presenter_.calls.empty());
  EXPECT_TRUE(picker_->isOpen());

  pressReturn();
  ASSERT_NO_FATAL_FAILURE(barrier());
  pass(0.3);
  const std::optional<kestrun::List> created = Api::listWithName("Zeta");
  ASSERT_TRUE(created);
  EXPECT_EQ(presenter_.calls, Lines({"list " + created->listID(), "didComplete"}));
}

// A name the core cannot store (one that is not UTF-8) makes no list. The create row comes back
// selected, and Return tries again; text typed while the list was being made is searched for
// once the creation has failed. Nothing is reported and the picker stays open.
TEST_F(ListPickerTest, AFailedCreationGivesTheCreateRowBack) {
  const std::string name = "\xff";
  const Lines createRow = {"Create list \"" + name + "\" *"};
  ASSERT_NO_FATAL_FAILURE(present());
  type(name);
  ASSERT_TRUE(rowsBecome(createRow)) << ::testing::PrintToString(rows());
  pressReturn();
  EXPECT_EQ(rows(), Lines());
  ASSERT_NO_FATAL_FAILURE(barrier());
  EXPECT_EQ(rows(), createRow);

  pressReturn();
  EXPECT_EQ(rows(), Lines());  // the creation is tried again
  bubble().sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kDelete, "\x7f"));
  ASSERT_NO_FATAL_FAILURE(barrier());
  Lines everyList = allLists();
  everyList[0] += " *";
  EXPECT_TRUE(rowsBecome(everyList)) << ::testing::PrintToString(rows());
  EXPECT_EQ(controller().searchString(), "");

  pass(1);
  EXPECT_TRUE(presenter_.calls.empty());
  EXPECT_TRUE(picker_->isOpen());
  EXPECT_FALSE(Api::listWithName(name));
}

}  // namespace
}  // namespace kestrun_test

namespace kestrun {
namespace {

using Lines = std::vector<std::string>;

// A plain row draws its separators 8 points in from both sides; a selected row and the add target
// a rounded fill one point short of the row, the add target in manilla with white text.
TEST(ListPickerViewCellTest, DrawsSeparatorsOrARoundedFill) {
  struct Case {
    const char* name;
    bool top, bottom, selected, addTarget;
    Lines drawing;
    kui::Color text;
  };
  const kui::Color darkest = PellavineColor::kestrunDarkestGrayColor();
  const std::string top = "fill rect(8, 0, 192, 1) #E2E6E6FF";
  const std::string bottom = "fill rect(8, 31, 192, 1) #E2E6E6FF";
  const std::string grey = "fill roundedRect((8, 0, 192, 31) radii 4 4 4 4) #F6F8F8FF";
  const std::string manilla = "fill roundedRect((8, 0, 192, 31) radii 4 4 4 4) #D8A675FF";
  const std::vector<Case> cases = {
      {"both separators", true, true, false, false, {top, bottom}, darkest},
      {"bottom separator", false, true, false, false, {bottom}, darkest},
      {"none", false, false, false, false, {}, darkest},
      {"selected", true, true, true, false, {grey}, darkest},
      {"add target", true, false, true, true, {manilla}, kui::Color::white()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = std::make_shared<ListPickerViewCell>();
    cell->fillWithListName("Work", c.top, c.bottom, c.selected, c.addTarget);
    EXPECT_EQ(cell->frame(), kui::Rect(0, 0, 208, 32));
    EXPECT_EQ(cell->field()->frame(), kui::Rect(16, 0, 176, 32));
    EXPECT_EQ(cell->field()->stringValue(), "Work");
    EXPECT_EQ(cell->field()->font(), PellavineFont::h3());
    EXPECT_EQ(drawn(*cell), c.drawing);
    EXPECT_EQ(cell->field()->textColor(), c.text);
  }
  // A reused cell of the add target filled as a plain row takes its colours back.
  auto cell = std::make_shared<ListPickerViewCell>();
  cell->fillWithListName("Work", false, false, false, true);
  cell->fillWithListName("World", false, false, false, false);
  EXPECT_EQ(cell->field()->textColor(), darkest);
  EXPECT_TRUE(drawn(*cell).empty());
}

}  // namespace
}  // namespace kestrun
