// The auto-swipe suggestion in the main window, over the real core and bridge with the sample
// mailbox synced from the local sync server: another device of the user stores a suggestion on a
// conversation (as the service does), the store shows it pending, and the bar above the
// conversation and the popover at its row offer it. The main window controller carries out the
// answers; the virtual clock carries the popover's delays and the row's slide; the events are read
// back from the ledger.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/triage_values.h"
#include "app/controls/named_images.h"
#include "app/controls/palette.h"
#include "app/inbox/autoswipe/auto_swipe_suggestion_popover.h"
#include "app/inbox/autoswipe/auto_swipe_suggestion_toolbar.h"
#include "tests/app/controls/recorded_drawing.h"
#include "tests/app/shell/archiving_key.h"
#include "tests/app/shell/shell_fixture.h"
#include "ui/kit/event.h"
#include "ui/kit/path.h"

namespace shell_test {
namespace {

using jsonette::Json;
using kestrun::Api;
using kestrun::AutoSwipeSuggestionPopover;
using kestrun::AutoSwipeSuggestionToolbar;
using kestrun::AutoSwipeSuggestionView;
using kestrun::PellavineColor;
using kestrun::PellavineImage;
using std::chrono::milliseconds;

constexpr char kTapped[] = "user_tapped_auto_swipe_suggestion";
constexpr char kCreated[] = "user_created_auto_swipe_rule";
constexpr double kSlide = 0.27;  // a triage's slide out of its row

class SuggestionTest : public MainWindowTest {
 protected:
  // Another device stores on the conversation of `row` a pending suggestion: always move mail from
  // its sender, named `sender`, to `itemState`. Answers the item once the store and the row's view
  // in the inbox show the suggestion: a live update that came later would present the
  // conversation again.
  kestrun::Item suggest(size_t row, kestrun::ItemState itemState,
                        const std::string& sender = "Ola Nordmann") {
    if (!device_) device_ = otherDevice();
    Json::object action{{"state", kestrun::toInt(itemState)}};
    if (itemState == kestrun::ItemState::List) action["list_name"] = "Work";
    if (itemState == kestrun::ItemState::Later) {
      action["deferral_type"] = 4;
      action["deferral_data"] = Json::object{{"snooze_type", 4}};
    }
    const Json rule = Json::object{
        {"_id", "rule-" + id(row)},
        {"user_id", "1001"},
        {"state", static_cast<int>(kestrun::AutoSwipeState::Suggested)},
        {"pattern", Json::object{{"key", 31}, {"value", "ola@nowhere.example"}, {"aux", sender}}},
        {"action", action}};
    const Json reply = device_->request(
        "ITEM_UPDATE",
        Json::object{{"doc", Json::object{{"_id", id(row)}, {"acct_id", items_[row].accountID()}, {"auto_swipe", rule}}}});
    EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
    std::optional<kestrun::Item> item;
    EXPECT_TRUE(drain_until([&] {
      item = Api::itemWithID(id(row));
      return item && item->autoSwipeState() == kestrun::AutoSwipeState::Suggested &&
             item->autoSwipeItemState() == itemState;
    })) << "row " << row << " shows no suggestion";
    EXPECT_TRUE(drain_until([&] { return rowShowsSuggestion(id(row)); }))
        << "the inbox's row " << row << " shows no suggestion";
    return item.value_or(items_[row]);
  }

  // Shows the row's conversation as a click does, its handler run.
  void show(size_t row) {
    select({id(row)});
    loop_->advance(milliseconds(80));
  }

  // The popover the controller opens for the pill of `row`, counting its completion-handler runs.
  std::shared_ptr<AutoSwipeSuggestionPopover> openPopover(size_t row) {
    // The count outlives the test: a popover still open at its end is cancelled while the shell's
    // fixture tears the main window down.
    controller().inboxViewWantsSuggestionPopoverAtPoint({300, 120}, id(row),
                                                        [runs = onCompleteRuns_] { ++*runs; });
    const auto open = kestrun::PickerPopover::openPopovers();
    EXPECT_FALSE(open.empty());
    auto popover = open.empty() ? nullptr : std::dynamic_pointer_cast<AutoSwipeSuggestionPopover>(open.back());
    EXPECT_TRUE(popover && popover->isOpen() && popover->popoverWindow());
    return popover;
  }
  // A key pressed while the popover's bubble is the key window.
  static void press(AutoSwipeSuggestionPopover& popover, const kui::Event& key) {
    popover.popoverWindow()->window()->sendEvent(key);
  }
  static kui::Event key(uint16_t code, const char* characters) {
    return kui::Event::key(kui::EventType::kKeyDown, code, characters);
  }

  size_t logged(const char* type) { return eventData(type).size(); }
  void pass(double seconds) { loop_->advance(kui::seconds(seconds)); }

  std::unique_ptr<sync_server_test::SyncClient> device_;
  std::shared_ptr<int> onCompleteRuns_ = std::make_shared<int>(0);
};

// The button's plate as the recording context writes it, in `color`.
std::string plate(const kui::View& button, const kui::Color& color) {
  const kui::Rect b = button.bounds();
  return "fill " + kui::Path::roundedRect(b, kui::CornerRadii::all(4)).description() + " " + color.hex();
}

TEST_F(SuggestionTest, FillingShowsTheSuggestedStateAndLogsOneTap) {
  struct Case {
    kestrun::ItemState itemState;
    kestrun::ImageRef icon;
    kui::Color color;
    kui::Color pressed;
  };
  const Case cases[] = {
      {kestrun::ItemState::Later, PellavineImage::autoswipeBarClockIcon(),
       PellavineColor::kestrunYellowColor(), PellavineColor::kestrunDarkYellowColor()},
      {kestrun::ItemState::Archive, PellavineImage::autoswipeBarCheckIcon(),
       PellavineColor::kestrunGreenColor(), PellavineColor::kestrunDarkGreenColor()},
      {kestrun::ItemState::Trash, PellavineImage::autoswipeBarDeleteIcon(), PellavineColor::kestrunRedColor(),
       PellavineColor::kestrunDarkRedColor()},
      {kestrun::ItemState::List, PellavineImage::autoswipeBarListIcon(),
       PellavineColor::kestrunManillaColor(), PellavineColor::kestrunDarkManillaColor()},
  };
  ASSERT_GE(items_.size(), std::size(cases) + 1);
  const auto made = std::make_shared<AutoSwipeSuggestionView>(false);
  AutoSwipeSuggestionView& view = *made;
  size_t row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(kestrun::toInt(c.itemState));
    const kestrun::Item item = suggest(row++, c.itemState);
    const size_t taps = logged(kTapped);
    view.fillWithItem(item);
    EXPECT_EQ(logged(kTapped), taps + 1);
    EXPECT_EQ(view.itemID(), item.itemID());
    EXPECT_EQ(view.autoSwipeField(), 31);
    EXPECT_EQ(view.autoSwipeItemState(), c.itemState);
    EXPECT_EQ(view.autoSwipeState(), kestrun::AutoSwipeState::Suggested);
    ASSERT_NE(c.icon, nullptr);
    EXPECT_EQ(view.autoswipeIconView()->image(), c.icon);
    ASSERT_TRUE(item.autoSwipe() && item.autoSwipe()->toolTipString());
    EXPECT_EQ(view.descriptionLabel()->stringValue(), *item.autoSwipe()->toolTipString());

    kestrun::KTRoundedButton& button = *view.acceptButton();
    button.setFrameSize({102, 32});
    EXPECT_THAT(kestrun::drawn(button), ::testing::Contains(plate(button, c.color)));
    button.highlight(true);
    EXPECT_THAT(kestrun::drawn(button), ::testing::Contains(plate(button, c.pressed))) << "pressed";
    button.highlight(false);
  }

  // A suggestion for another state (spam here) shows no icon and keeps the colours it finds.
  const kestrun::Item other = suggest(row, kestrun::ItemState::Spam);
  view.fillWithItem(other);
  EXPECT_EQ(view.autoswipeIconView()->image(), nullptr);
  EXPECT_EQ(view.acceptButton()->backgroundColor(), cases[3].color);
  EXPECT_EQ(view.acceptButton()->alternateBackgroundColor(), cases[3].pressed);
  EXPECT_EQ(view.autoSwipeItemState(), kestrun::ItemState::Spam);
  const std::vector<Json> taps = eventData(kTapped);
  ASSERT_EQ(taps.size(), std::size(cases) + 1);
  EXPECT_EQ(taps[1]["state"], Json("user_archived_item")) << taps[1].dump();
  EXPECT_EQ(taps[1]["type"], Json("sender")) << taps[1].dump();
  EXPECT_EQ(logged(kCreated), 0u) << "filling creates no rule";
}

TEST_F(SuggestionTest, ReturnAndSpaceAcceptThePopoversSuggestion) {
  const struct {
    const char* what;
    kui::Event key;
  } cases[] = {{"Return", key(kui::keycode::kReturn, "\r")}, {"Space", key(kui::keycode::kSpace, " ")}};
  size_t row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const kestrun::Item item = suggest(row, kestrun::ItemState::Archive);
    std::shared_ptr<AutoSwipeSuggestionPopover> popover = openPopover(row);
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->itemID(), item.itemID());
    EXPECT_EQ(popover->suggestionView()->itemID(), item.itemID());
    EXPECT_EQ(popover->suggestionView()->ignoreButton(), nullptr);
    EXPECT_EQ(popover->popoverWindow()->contentView(), popover->pickerView());
    EXPECT_EQ(popover->popoverWindow()->window()->firstResponder(), popover->suggestionView().get())
        << "the suggestion has the keyboard";
    const size_t created = logged(kCreated);
    press(*popover, c.key);
    EXPECT_EQ(logged(kCreated), created + 1);
    pass(AutoSwipeSuggestionPopover::kReportDelay);
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(triagedRows(), std::vector<std::string>{"2 " + id(row)});
    runMainQueue();
    restRows();
    ++row;
  }
  EXPECT_EQ(*onCompleteRuns_, 0) << "completed, never cancelled";
}

// The popover's view takes its fitting size: a short description hugs its text, a long one stops
// at 480 points; the bubble is the icon, the description and the button (16 + 32 + 16 + text + 16
// + 102 + 16). The fixed measurer gives the 14-point description 7 points a character.
TEST_F(SuggestionTest, ThePopoversDescriptionHugsItsTextUpTo480Points) {
  const struct {
    const char* sender;
    bool capped;
  } cases[] = {{"Ola", false}, {"Ola Nordmann", true}};
  size_t row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sender);
    suggest(row, kestrun::ItemState::Archive, c.sender);
    std::shared_ptr<AutoSwipeSuggestionPopover> popover = openPopover(row++);
    ASSERT_TRUE(popover);
    popover->popoverWindow()->window()->layoutIfNeeded();  // as the bubble's display does
    const kestrun::KTLabel& label = *popover->suggestionView()->descriptionLabel();
    const double text = 7.0 * static_cast<double>(label.stringValue().size());
    ASSERT_EQ(text > 480, c.capped) << label.stringValue();
    const double labelWidth = c.capped ? 480 : text;
    EXPECT_EQ(label.frame().width(), labelWidth);
    EXPECT_EQ(popover->pickerView()->frame().size, (kui::Size{labelWidth + 198, 64}));
    EXPECT_EQ(popover->popoverWindow()->contentView(), popover->pickerView()) << "as the bubble shows it";
    EXPECT_EQ(popover->suggestionView()->acceptButton()->frame().maxX() + 16, labelWidth + 198);
    // A capped description ends in an ellipsis rather than in a cut letter.
    const std::vector<std::string> drawing = kestrun::drawn(*popover->suggestionView()->descriptionLabel());
    EXPECT_EQ(std::any_of(drawing.begin(), drawing.end(),
                          [](const std::string& op) { return op.find("\xE2\x80\xA6\" at") != std::string::npos; }),
              c.capped);
  }
}

// After the acceptance the bubble closes as completed at 0.2 s; at 0.4 s the controller swipes the
// row to the rule's destination, and the core accepts the rule when the slide ends. One result:
// later clicks and keys do nothing; a triage key no longer reaches the selected conversation.
TEST_F(SuggestionTest, AnAcceptedPopoverClosesThenTheRowIsAutoSwiped) {
  const kestrun::Item item = suggest(1, kestrun::ItemState::Archive);
  show(0);
  std::shared_ptr<AutoSwipeSuggestionPopover> popover = openPopover(1);
  ASSERT_TRUE(popover);
  const std::weak_ptr<AutoSwipeSuggestionPopover> alive = popover;
  AutoSwipeSuggestionView& view = *popover->suggestionView();
  view.acceptButton()->performClick();
  popover.reset();  // as the presenter keeps none
  ASSERT_EQ(logged(kCreated), 1u);
  EXPECT_EQ(eventData(kCreated)[0]["from_suggestion"], Json(true));

  pass(0.19);
  ASSERT_FALSE(alive.expired());
  EXPECT_TRUE(alive.lock()->isOpen());
  view.clickAcceptButton();
  press(*alive.lock(), key(kui::keycode::kReturn, "\r"));
  press(*alive.lock(), kestrun_test::archivingArrowKey());
  press(*alive.lock(), key(kui::keycode::kEscape, "\x1b"));
  EXPECT_TRUE(triagedRows().empty()) << "the selected row left alone";
  EXPECT_TRUE(alive.lock()->isOpen()) << "until its own close";
  alive.lock()->autoSwipeSuggestionDidAccept();
  pass(0.01);
  EXPECT_FALSE(alive.lock()->isOpen()) << "closed at 0.2 s";
  EXPECT_EQ(*onCompleteRuns_, 0) << "as completed";
  EXPECT_TRUE(triagedRows().empty()) << "nothing swiped yet";

  pass(0.1);
  ASSERT_FALSE(alive.expired()) << "the report still to come holds it";
  pass(0.09);
  EXPECT_TRUE(triagedRows().empty());
  pass(0.01);
  EXPECT_EQ(triagedRows(), std::vector<std::string>{"2 " + item.itemID()}) << "swiped at 0.4 s";
  EXPECT_TRUE(alive.expired());

  pass(kSlide);
  EXPECT_TRUE(becomes(item.itemID(), kestrun::ItemState::Archive));
  EXPECT_TRUE(drain_until([&] {
    std::optional<kestrun::Item> stored = Api::itemWithID(item.itemID());
    return stored && stored->autoSwipeState() == kestrun::AutoSwipeState::Active;
  })) << "the rule accepted in the core";
  EXPECT_EQ(logged(kCreated), 1u) << "one acceptance";
  EXPECT_EQ(logged(kTapped), 1u) << "one filling";
}

// A bubble closed otherwise between the acceptance and its own closing ends as completed, not
// cancelled: one result per presentation, and the row is swiped at 0.4 s all the same.
TEST_F(SuggestionTest, AnAcceptanceStandsWhenTheBubbleClosesMeanwhile) {
  const struct {
    const char* what;
    std::function<void()> close;
  } cases[] = {
      {"the list scrolled", [this] { controller().inboxViewDidScroll(); }},
      {"a click into the main window", [this] { controller().mainWindow()->makeKeyWindow(); }},
      {"another picker", [this] { controller().presentDeferPopoverNearButton(nullptr, {}); }},
  };
  size_t row = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    suggest(row, kestrun::ItemState::Archive);
    std::shared_ptr<AutoSwipeSuggestionPopover> popover = openPopover(row);
    ASSERT_TRUE(popover);
    popover->suggestionView()->clickAcceptButton();
    pass(0.1);
    c.close();
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(*onCompleteRuns_, 0) << "completed, not cancelled";
    pass(0.3);
    EXPECT_EQ(triagedRows(), std::vector<std::string>{"2 " + id(row)});
    EXPECT_EQ(*onCompleteRuns_, 0);
    runMainQueue();
    restRows();
    ++row;
  }
}

// A controller dropped between the bubble's close and the report is forgotten by the popover,
// which the report still holds: nothing calls the controller after it has gone.
TEST_F(SuggestionTest, ADelegateGoneBeforeTheReportIsNotCalled) {
  suggest(1, kestrun::ItemState::Archive);
  std::weak_ptr<AutoSwipeSuggestionPopover> alive = openPopover(1);
  ASSERT_FALSE(alive.expired());
  alive.lock()->suggestionView()->clickAcceptButton();
  pass(0.3);
  ASSERT_FALSE(alive.expired());
  EXPECT_TRUE(kestrun::PickerPopover::openPopovers().empty()) << "out of the open set";
  controller().tearDown();
  kestrun::MainWindowController::reset();
  EXPECT_EQ(alive.lock()->delegate(), nullptr);
  pass(0.1);
  EXPECT_TRUE(alive.expired());
  EXPECT_TRUE(triagedRows().empty());
}

// Escape only closes the bubble; any other key closes it and then reaches the main window, which
// handles it as its own: the archiving arrow archives the selected row.
TEST_F(SuggestionTest, AnotherKeyCancelsThePopoverAndReachesTheMainWindow) {
  const struct {
    const char* what;
    kui::Event key;
    bool archives;
  } cases[] = {{"Escape", key(kui::keycode::kEscape, "\x1b"), false},
               {"archiving arrow", kestrun_test::archivingArrowKey(), true}};
  suggest(2, kestrun::ItemState::Trash);
  show(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int runs = *onCompleteRuns_;
    std::shared_ptr<AutoSwipeSuggestionPopover> popover = openPopover(2);
    ASSERT_TRUE(popover);
    press(*popover, c.key);
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(*onCompleteRuns_, runs + 1) << "cancelled";
    pass(AutoSwipeSuggestionPopover::kReportDelay);
    EXPECT_EQ(triagedRows(), c.archives ? std::vector<std::string>{"2 " + id(2)} : std::vector<std::string>{});
  }
  runMainQueue();
  EXPECT_TRUE(becomes(id(2), kestrun::ItemState::Archive)) << "the key's triage, not the suggestion's trash";
  EXPECT_EQ(logged(kCreated), 0u);
}

// The bar shows the shown conversation's pending suggestion at 64 points and folds to 0 for one
// without, in one layout pass each: no frame between, no animation.
TEST_F(SuggestionTest, TheBarSwitchesBetweenFullHeightAndNoneAtOnce) {
  const kestrun::Item item = suggest(1, kestrun::ItemState::List);
  AutoSwipeSuggestionToolbar& bar = *controller().autoSwipeToolbar();
  kui::Window& window = *controller().mainWindow();
  kui::View& conversationView = *conversation().view();
  window.layoutIfNeeded();
  EXPECT_TRUE(bar.isHidden()) << "a new bar is hidden";
  EXPECT_EQ(bar.frame().height(), 0);
  EXPECT_EQ(conversationView.frame().minY(), 0);

  const struct {
    size_t row;
    bool shown;
  } steps[] = {{1, true}, {0, false}, {1, true}, {2, false}};
  size_t taps = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.row);
    show(step.row);
    window.layoutIfNeeded();
    const double height = step.shown ? 64 : 0;
    EXPECT_EQ(bar.isHidden(), !step.shown);
    EXPECT_EQ(bar.frame(), (kui::Rect{592, 0, 672, height}));
    EXPECT_EQ(conversationView.frame().minY(), height);
    EXPECT_EQ(conversationView.frame().maxY(), controller().containerView()->frame().height());
    EXPECT_TRUE(bar.layer().animationKeys().empty());
    EXPECT_TRUE(conversationView.layer().animationKeys().empty());
    pass(1);
    EXPECT_EQ(bar.frame().height(), height) << "and stays";
    if (step.shown) ++taps;
    EXPECT_EQ(logged(kTapped), taps) << "each filling logs one tap";

    // Showing a shown bar or hiding a hidden one changes nothing, not even the layout.
    ASSERT_FALSE(controller().containerView()->needsLayout());
    if (step.shown) {
      bar.animateIn();
    } else {
      bar.animateOut();
    }
    EXPECT_FALSE(controller().containerView()->needsLayout());
    EXPECT_EQ(bar.isHidden(), !step.shown);
  }
  show(1);
  window.layoutIfNeeded();
  EXPECT_EQ(bar.itemID(), item.itemID());
  EXPECT_EQ(bar.descriptionLabel()->stringValue(), *item.autoSwipe()->toolTipString());
  EXPECT_EQ(bar.autoswipeIconView()->image(), PellavineImage::autoswipeBarListIcon());
  EXPECT_EQ(kestrun::drawn(bar), (std::vector<std::string>{
                                     "fill " + kui::Path::rect({0, 0, 672, 64}).description() + " #FFFFFFFF",
                                     "fill " + kui::Path::rect({0, 63, 672, 1}).description() + " " +
                                         PellavineColor::kestrunLightGrayColor().hex()}))
      << "white, with the separator along the bottom";
}

// The bar's buttons answer for the shown conversation: ignoring marks the suggestion ignored in the
// core; accepting logs the rule and swipes the row to the rule's destination.
TEST_F(SuggestionTest, TheBarsButtonsIgnoreOrAcceptTheShownSuggestion) {
  suggest(1, kestrun::ItemState::Trash);
  suggest(2, kestrun::ItemState::Archive);
  AutoSwipeSuggestionToolbar& bar = *controller().autoSwipeToolbar();

  show(1);
  ASSERT_FALSE(bar.isHidden());
  bar.ignoreButton()->performClick();
  EXPECT_TRUE(drain_until([&] {
    std::optional<kestrun::Item> stored = Api::itemWithID(id(1));
    return stored && stored->autoSwipeState() == kestrun::AutoSwipeState::Ignored;
  })) << "ignored in the core";
  // And in the row's view: the list's update, if it came after row 2 is shown, would present row 2
  // again.
  ASSERT_TRUE(drain_until([&] { return rowShowsSuggestion(id(1), false); }))
      << "the inbox's row 1 still shows the suggestion, or has no view";
  EXPECT_EQ(logged(kCreated), 0u);
  EXPECT_TRUE(triagedRows().empty());

  show(2);
  ASSERT_FALSE(bar.isHidden());
  bar.acceptButton()->performClick();
  EXPECT_EQ(logged(kCreated), 1u);
  EXPECT_EQ(triagedRows(), std::vector<std::string>{"2 " + id(2)});
  pass(kSlide);
  EXPECT_TRUE(becomes(id(2), kestrun::ItemState::Archive));
}

}  // namespace
}  // namespace shell_test
