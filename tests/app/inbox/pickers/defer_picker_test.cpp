// The defer picker in its bubble over the main window, with the real core and bridge over the sample
// mailbox (the user's devices, the weekend days of the preferences) and the virtual clock: the grid's
// places, frames and borders, its highlight memory and keys, the pause before a pick is reported,
// the calendar behind "Pick Date", the weekend option's title, and a deferral made through the shell.
#include "app/inbox/pickers/defer_picker_popover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/date_text.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "tests/app/controls/recorded_drawing.h"
#include "tests/app/shell/shell_fixture.h"
#include "ui/kit/event.h"
#include "ui/kit/window.h"

namespace shell_test {
namespace {

using kestrun::DeferPickerCalendarView;
using kestrun::DeferPickerGridCell;
using kestrun::DeferPickerGridView;
using kestrun::DeferPickerPopover;
using kestrun::PellavineColor;
using Log = std::vector<std::string>;

// Noon UTC of days of December 2026, seconds since 1970: the same weekday in every time zone within
// eleven hours of UTC.
constexpr double kSaturday = 1797076800;
constexpr double kSunday = 1797163200;
constexpr double kWednesday = 1797422400;
constexpr double kFriday = 1797595200;
constexpr double kDay = 86400;

// What the picker's delegate hears, one line per message.
class Recorder : public kestrun::PickerPopoverDelegate {
 public:
  void popoverDidFinishPickingWithSnoozeType(int snoozeType) override {
    log.push_back("snooze " + std::to_string(snoozeType));
  }
  void popoverDidFinishPickingWithDate(double date) override {
    log.push_back("date " + std::to_string(static_cast<int64_t>(date)));
  }
  void popoverDidFinishPickingWithListID(const std::string& listID) override {
    log.push_back("list " + listID);
  }
  void popoverDidFinishPickingWithAutoSwipeItemID(const std::string&, int, const std::string&,
                                                  const std::string&, kestrun::ItemState, int,
                                                  std::optional<double>, const std::string&) override {
    log.push_back("rule");
  }
  void popoverDidHandleAutoSwipeSuggetion(bool, const std::string&) override { log.push_back("suggestion"); }
  void popoverDidCancel() override { log.push_back("cancel"); }
  void popoverDidComplete() override { log.push_back("complete"); }

  Log log;
};

class DeferPickerTest : public MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
    DeferPickerGridView::resetLastChosenSnoozeType();
  }
  void TearDown() override {
    kestrun::PickerPopover::dismissAllPopovers();
    loop_->drain();
    kestrun::KestrunUtilsDate::setNow(nullptr);
    DeferPickerGridView::resetLastChosenSnoozeType();
    MainWindowTest::TearDown();
  }

  // A picker (a new one unless given) presented over the main window, the recorder its delegate.
  std::shared_ptr<DeferPickerPopover> present(
      std::shared_ptr<DeferPickerPopover> picker = std::make_shared<DeferPickerPopover>()) {
    picker->setDelegate(&recorder_);
    picker->presentAtPoint({400, 300}, controller().mainWindow(), kui::PopoverSide::kBelow, 15, false, true,
                           false, nullptr);
    EXPECT_TRUE(picker->popoverWindow() && picker->popoverWindow()->isShown());
    bubble(*picker).layoutIfNeeded();
    return picker;
  }
  static kui::Window& bubble(const DeferPickerPopover& picker) { return *picker.popoverWindow()->window(); }
  static DeferPickerGridView& grid(DeferPickerPopover& picker) { return *picker.gridView(); }

  static void arrow(DeferPickerPopover& picker, char32_t character) {
    bubble(picker).sendEvent(kui::Event::arrowKey(kui::EventType::kKeyDown, character));
  }
  static void key(DeferPickerPopover& picker, uint16_t code, const std::string& characters) {
    bubble(picker).sendEvent(kui::Event::key(kui::EventType::kKeyDown, code, characters));
  }
  // A click in the middle of a view of the bubble.
  static void click(DeferPickerPopover& picker, kui::View& view,
                    std::optional<kui::Point> at = std::nullopt) {
    const kui::Rect bounds = view.bounds();
    const kui::Point point =
        view.convertPointToView(at.value_or(kui::Point{bounds.midX(), bounds.midY()}), nullptr);
    bubble(picker).sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, point));
    bubble(picker).sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, point));
  }

  // The type of the cell each place shows (0 for an empty place), and the highlighted place.
  static std::vector<int> placeTypes(const DeferPickerGridView& grid) {
    std::vector<int> types;
    for (int place = 0; place < DeferPickerGridView::kPlaces; ++place) {
      const DeferPickerGridCell* cell = grid.cellAtPlace(place);
      types.push_back(cell ? cell->snoozeType() : 0);
    }
    return types;
  }

  // A phone of the signed-in user joins and changes a preference: the server tells every device of
  // the user its new state, which now counts a mobile device.
  void signInOnAPhone() {
    sync_server_test::trust_authority(server_->authority_pem());
    phone_ = std::make_unique<sync_server_test::SyncClient>(server_->port());
    ASSERT_TRUE(phone_->wait_connected());
    const jsonette::Json reply = phone_->request(
        "USER_NEW_DEVICE",
        jsonette::Json::object{{"harnvik_credentials", jsonette::Json::object{{"uid", "1001"}}},
                               {"name", "phone"},
                               {"type", "iphone"},
                               {"vendor_id", "P1"}});
    ASSERT_TRUE(reply["result"].is_object()) << reply.dump();
    phone_->authenticate(reply["result"]);
    phone_->request(
        "PREFERENCE_UPDATE",
        jsonette::Json::object{{"preferences", jsonette::Json::object{{"hours_for_later_today", 3}}}});
    ASSERT_TRUE(drain_until([] { return kestrun::Api::userHasMobileKestrunApp(); }));
  }

  Recorder recorder_;
  std::unique_ptr<sync_server_test::SyncClient> phone_;
};

TEST_F(DeferPickerTest, PlacesShareTheirBordersAndTheOuterEdgeHasNone) {
  auto picker = present();
  DeferPickerGridView& view = grid(*picker);
  EXPECT_EQ(view.frame().size, kui::Size(302, 302));
  EXPECT_EQ(std::make_shared<DeferPickerGridView>(kui::Rect(5, 5, 10, 10))->frame(),
            kui::Rect(0, 0, 302, 302))
      << "whatever frame given";
  EXPECT_EQ(picker->popoverWindow()->contentView().get(), &view);
  // Column (and row) spans: 0-101, 100-202, 201-302; a border on each inner side.
  const struct {
    double origin, length;
    bool before, after;
  } spans[] = {{0, 101, false, true}, {100, 102, true, true}, {201, 101, true, false}};
  for (int place = 0; place < DeferPickerGridView::kPlaces; ++place) {
    SCOPED_TRACE(place);
    const auto& column = spans[place % 3];
    const auto& row = spans[place / 3];
    const DeferPickerGridView::PlaceLayout layout = DeferPickerGridView::layoutOfPlace(place);
    EXPECT_EQ(layout.frame, kui::Rect(column.origin, row.origin, column.length, row.length));
    EXPECT_EQ((std::vector<bool>{layout.left, layout.right, layout.top, layout.bottom}),
              (std::vector<bool>{column.before, column.after, row.before, row.after}));
    const DeferPickerGridCell* cell = view.cellAtPlace(place);
    if (!cell) continue;
    EXPECT_EQ(cell->frame(), layout.frame);
    EXPECT_EQ((std::vector<bool>{cell->hasLeftBorder(), cell->hasRightBorder(), cell->hasTopBorder(),
                                 cell->hasBottomBorder()}),
              (std::vector<bool>{column.before, column.after, row.before, row.after}));
  }

  // The middle cell, not highlighted: white, and a light grey line along each edge.
  DeferPickerGridCell& middle = *view.cellAtPlace(4);
  const std::string white = "#FFFFFFFF";
  const std::string line = PellavineColor::kestrunLightGrayColor().hex();
  EXPECT_EQ(kestrun::drawn(middle), (std::vector<std::string>{
                                        "fill rect(0, 0, 102, 102) " + white,
                                        "fill rect(0, 0, 102, 1) " + line,
                                        "fill rect(0, 101, 102, 1) " + line,
                                        "fill rect(0, 0, 1, 102) " + line,
                                        "fill rect(101, 0, 1, 102) " + line,
                                    }));
  // The highlighted corner cell: the lightest grey, lines on its inner sides only.
  EXPECT_EQ(kestrun::drawn(*view.cellAtPlace(0)),
            (std::vector<std::string>{
                "fill rect(0, 0, 101, 101) " + PellavineColor::kestrunLightestGrayColor().hex(),
                "fill rect(0, 100, 101, 1) " + line, "fill rect(100, 0, 1, 101) " + line}));

  // The cell's picture in the upper part, its title ending 16 points above the bottom.
  EXPECT_EQ(middle.label()->frame().maxY(), 102 - DeferPickerGridCell::kLabelBottomInset);
  EXPECT_EQ(middle.label()->frame().width(), 102);
  const kui::Rect image = middle.imageView()->convertRectToView(middle.imageView()->bounds(), &middle);
  EXPECT_EQ(image.size, kui::Size(32, 32));
  EXPECT_EQ(image.midX(), 51);
  EXPECT_EQ(image.midY(), middle.label()->frame().minY() / 2 + DeferPickerGridCell::kImageCenterOffset);
}

TEST_F(DeferPickerTest, WithoutTheMobileApplicationItsPlaceStaysEmptyAndTheArrowsSkipIt) {
  ASSERT_FALSE(kestrun::Api::userHasMobileKestrunApp());
  auto picker = present();
  EXPECT_EQ(placeTypes(grid(*picker)), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 0, 9}));
  EXPECT_EQ(grid(*picker).cells().size(), 8u);
  EXPECT_EQ(grid(*picker).cellAtPlace(8)->title(), "Pick Date");
  EXPECT_EQ(grid(*picker).cellAtPlace(8)->frame(), kui::Rect(201, 201, 101, 101));

  // From place 6 (bottom left): Right over the empty place to 8, Left back to 6; Down from 4 would
  // land on it and has nowhere further to go.
  const struct {
    char32_t arrow;
    int64_t place;
  } steps[] = {
      {kui::kDownArrowCharacter, 3}, {kui::kDownArrowCharacter, 6},  {kui::kRightArrowCharacter, 8},
      {kui::kLeftArrowCharacter, 6}, {kui::kUpArrowCharacter, 3},    {kui::kRightArrowCharacter, 4},
      {kui::kDownArrowCharacter, 4}, {kui::kRightArrowCharacter, 5}, {kui::kDownArrowCharacter, 8},
  };
  for (const auto& step : steps) {
    arrow(*picker, step.arrow);
    EXPECT_EQ(grid(*picker).selectedCellIndex(), step.place);
    EXPECT_EQ(grid(*picker).cellAtPlace(step.place)->state(), DeferPickerGridCell::kStateHighlighted);
    const auto& cells = grid(*picker).cells();
    EXPECT_EQ(
        std::count_if(cells.begin(), cells.end(),
                      [](const auto& cell) { return cell->state() != DeferPickerGridCell::kStateNormal; }),
        1)
        << "one highlight";
  }
  key(*picker, kui::keycode::kReturn, "\r");
  EXPECT_EQ(grid(*picker).cellAtPlace(8)->state(), DeferPickerGridCell::kStateChosen);
  EXPECT_TRUE(picker->calendarView()->window()) << "Pick Date pressed";
}

TEST_F(DeferPickerTest, WithTheMobileApplicationEveryPlaceHasItsOption) {
  ASSERT_NO_FATAL_FAILURE(signInOnAPhone());
  auto picker = present();
  EXPECT_EQ(placeTypes(grid(*picker)), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 12, 9}));
  EXPECT_EQ(grid(*picker).cellAtPlace(7)->title(), "Mobile");
  EXPECT_EQ(grid(*picker).cellAtPlace(7)->image()->name, "later-mobile");
  for (char32_t step : {kui::kDownArrowCharacter, kui::kDownArrowCharacter, kui::kRightArrowCharacter}) {
    arrow(*picker, step);
  }
  EXPECT_EQ(grid(*picker).selectedCellIndex(), 7);
  EXPECT_EQ(DeferPickerGridView::lastChosenSnoozeType(), 12);
}

TEST_F(DeferPickerTest, ArrowsHoldAtTheEdgesAndEveryArrowIsHandled) {
  struct Case {
    int64_t from;
    char32_t arrow;
    int64_t to;
  };
  const Case cases[] = {
      {0, kui::kUpArrowCharacter, 0},    {0, kui::kLeftArrowCharacter, 0}, {2, kui::kRightArrowCharacter, 2},
      {2, kui::kUpArrowCharacter, 2},    {6, kui::kDownArrowCharacter, 6}, {8, kui::kDownArrowCharacter, 8},
      {8, kui::kRightArrowCharacter, 8}, {3, kui::kLeftArrowCharacter, 3}, {5, kui::kRightArrowCharacter, 5},
      {4, kui::kUpArrowCharacter, 1},    {4, kui::kLeftArrowCharacter, 3}, {1, kui::kDownArrowCharacter, 4},
      {3, kui::kRightArrowCharacter, 4},
  };
  // Each case reaches its starting place with the arrows from place 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(static_cast<int>(c.arrow - 0xF700)));
    auto view = std::make_shared<DeferPickerGridView>();
    for (char32_t step : std::vector<char32_t>(c.from / 3, kui::kDownArrowCharacter)) {
      view->performKeyEquivalent(kui::Event::arrowKey(kui::EventType::kKeyDown, step));
    }
    for (char32_t step : std::vector<char32_t>(c.from % 3, kui::kRightArrowCharacter)) {
      view->performKeyEquivalent(kui::Event::arrowKey(kui::EventType::kKeyDown, step));
    }
    ASSERT_EQ(view->selectedCellIndex(), c.from);
    EXPECT_TRUE(view->performKeyEquivalent(kui::Event::arrowKey(kui::EventType::kKeyDown, c.arrow)));
    EXPECT_EQ(view->selectedCellIndex(), c.to);
    DeferPickerGridView::resetLastChosenSnoozeType();
  }
  // Any other key is not the grid's.
  auto view = std::make_shared<DeferPickerGridView>();
  EXPECT_FALSE(
      view->performKeyEquivalent(kui::Event::key(kui::EventType::kKeyDown, 0, "a", kui::kCommandKeyMask)));
}

TEST_F(DeferPickerTest, TheNextGridOpensOnTheLastTypePickedOrMovedTo) {
  auto first = present();
  EXPECT_EQ(grid(*first).selectedCellIndex(), 0);
  EXPECT_EQ(grid(*first).cellAtPlace(0)->title(), "Later Today");
  EXPECT_EQ(grid(*first).cellAtPlace(0)->state(), DeferPickerGridCell::kStateHighlighted);
  click(*first, *grid(*first).cellAtPlace(2));
  EXPECT_EQ(grid(*first).selectedCellIndex(), 0) << "a press leaves the highlight's place";
  loop_->advance(kui::seconds(DeferPickerPopover::kPickDelay));

  auto second = present();
  EXPECT_EQ(grid(*second).selectedCellIndex(), 2) << "Tomorrow, picked";
  arrow(*second, kui::kDownArrowCharacter);
  second->close();

  auto third = present();
  EXPECT_EQ(grid(*third).selectedCellIndex(), 5) << "In a Month, moved to";
  EXPECT_EQ(recorder_.log, (Log{"snooze 4", "complete", "cancel"}));
}

TEST_F(DeferPickerTest, ReturnAndSpacePressTheHighlightAndAClickAnyCell) {
  struct Case {
    const char* what;
    std::function<void(DeferPickerPopover&)> press;
    int type;
  };
  const Case cases[] = {
      {"Return", [](DeferPickerPopover& p) { key(p, kui::keycode::kReturn, "\r"); }, 3},
      {"Space", [](DeferPickerPopover& p) { key(p, kui::keycode::kSpace, " "); }, 3},
      {"a click", [](DeferPickerPopover& p) { click(p, *p.gridView()->cellAtPlace(6)); }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeferPickerGridView::resetLastChosenSnoozeType();
    recorder_.log.clear();
    auto picker = present();
    arrow(*picker, kui::kRightArrowCharacter);  // "This Evening"
    c.press(*picker);
    loop_->advance(kui::seconds(DeferPickerPopover::kPickDelay));
    EXPECT_EQ(recorder_.log, (Log{"snooze " + std::to_string(c.type), "complete"}));
  }
}

TEST_F(DeferPickerTest, APickShowsTheChosenLookThenReportsOnceAfterThePause) {
  auto picker = present();
  DeferPickerGridCell& tomorrow = *grid(*picker).cellAtPlace(2);
  click(*picker, tomorrow);
  EXPECT_EQ(tomorrow.state(), DeferPickerGridCell::kStateChosen);
  EXPECT_EQ(grid(*picker).cellAtPlace(0)->state(), DeferPickerGridCell::kStateNormal);
  EXPECT_EQ(tomorrow.imageView()->image()->name, "later-tomorrow-active");
  EXPECT_EQ(tomorrow.label()->attributedStringValue().attributesAt(0).foregroundColor, kui::Color::white());
  EXPECT_EQ(kestrun::drawn(tomorrow), (std::vector<std::string>{"fill rect(0, 0, 101, 101) " +
                                                                PellavineColor::kestrunYellowColor().hex()}))
      << "no borders";
  // The others keep their look: grey title, plain picture.
  const DeferPickerGridCell& today = *grid(*picker).cellAtPlace(0);
  EXPECT_EQ(today.imageView()->image()->name, "later-today");
  EXPECT_EQ(today.label()->attributedStringValue().attributesAt(0).foregroundColor,
            PellavineColor::kestrunDarkGrayColor());

  // Further presses, clicks and keys change nothing.
  key(*picker, kui::keycode::kReturn, "\r");
  click(*picker, *grid(*picker).cellAtPlace(4));
  EXPECT_TRUE(grid(*picker).performKeyEquivalent(
      kui::Event::arrowKey(kui::EventType::kKeyDown, kui::kRightArrowCharacter)));
  EXPECT_EQ(grid(*picker).cellAtPlace(4)->state(), DeferPickerGridCell::kStateNormal);
  EXPECT_EQ(tomorrow.state(), DeferPickerGridCell::kStateChosen);

  loop_->advance(kui::seconds(DeferPickerPopover::kPickDelay - 0.01));
  EXPECT_TRUE(recorder_.log.empty());
  EXPECT_TRUE(picker->isOpen());
  loop_->advance(kui::seconds(0.01));
  EXPECT_EQ(recorder_.log, (Log{"snooze 4", "complete"}));
  EXPECT_FALSE(picker->isOpen());
  loop_->advance(kui::seconds(1));
  EXPECT_EQ(recorder_.log, (Log{"snooze 4", "complete"}));
  EXPECT_EQ(DeferPickerGridView::lastChosenSnoozeType(), 4);
}

TEST_F(DeferPickerTest, APickerClosedDuringThePauseReportsOnlyItsCancellation) {
  auto picker = present();
  click(*picker, *grid(*picker).cellAtPlace(1));
  loop_->advance(kui::seconds(0.1));
  bubble(*picker).sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kEscape, "\x1b"));
  loop_->advance(kui::seconds(1));
  EXPECT_EQ(recorder_.log, (Log{"cancel"}));
}

TEST_F(DeferPickerTest, APickerShownAgainReportsOnlyWhatIsPickedInItsNewPresentation) {
  // Closed without a pick, then shown again: the new pick goes through.
  auto picker = present();
  picker->close();
  present(picker);
  click(*picker, *grid(*picker).cellAtPlace(2));
  loop_->advance(kui::seconds(DeferPickerPopover::kPickDelay));
  EXPECT_EQ(recorder_.log, (Log{"cancel", "snooze 4", "complete"}));
  EXPECT_FALSE(picker->isOpen());

  // Closed during the pause and shown again before it ends: the old pick stays dropped.
  recorder_.log.clear();
  auto again = present();
  click(*again, *grid(*again).cellAtPlace(1));
  again->close();
  present(again);
  loop_->advance(kui::seconds(1));
  EXPECT_EQ(recorder_.log, (Log{"cancel"}));
  EXPECT_TRUE(again->isOpen());
}

TEST_F(DeferPickerTest, PickDateShowsTheCalendarAndOnlyItsButtonSendsTheDate) {
  kestrun::KestrunUtilsDate::setNow([] { return kWednesday; });
  auto picker = present();
  click(*picker, *grid(*picker).cellAtPlace(8));
  DeferPickerCalendarView& calendar = *picker->calendarView();
  EXPECT_EQ(picker->popoverWindow()->contentView().get(), &calendar);
  EXPECT_EQ(picker->pickerView().get(), &grid(*picker)) << "the picker view stays the grid";
  EXPECT_EQ(calendar.frame().size, kui::Size(216, 248));
  EXPECT_EQ(bubble(*picker).firstResponder(), calendar.textDatePicker().get());
  EXPECT_EQ(calendar.textDatePicker()->datePickerElements(), 0xECu);
  EXPECT_EQ(calendar.calendarDatePicker()->datePickerElements(), 0xE0u);
  EXPECT_EQ(calendar.date(), kWednesday);

  // Layout: the text picker 16 below the top, the calendar 8 below it, both centred; the button 24
  // in from the sides and 8 above the bottom.
  bubble(*picker).layoutIfNeeded();
  const kui::Rect text = calendar.textDatePicker()->frame();
  const kui::Rect month = calendar.calendarDatePicker()->frame();
  const kui::Rect button = calendar.pickButton()->frame();
  EXPECT_EQ(text.minY(), 16);
  EXPECT_EQ(month.minY(), text.maxY() + 8);
  EXPECT_EQ(text.midX(), 108);
  EXPECT_EQ(month.midX(), 108);
  EXPECT_EQ(button, kui::Rect(24, 248 - 8 - 32, 216 - 48, 32));
  EXPECT_LE(month.maxY(), button.minY()) << "the calendar clear of the button: " << text << month;
  EXPECT_EQ(calendar.pickButton()->title(), "Pick date");

  // The day typed up by one in the text picker; the calendar follows; time passes, nothing is sent.
  arrow(*picker, kui::kRightArrowCharacter);  // the day segment
  arrow(*picker, kui::kUpArrowCharacter);
  EXPECT_EQ(calendar.date(), kWednesday + kDay);
  EXPECT_EQ(calendar.calendarDatePicker()->dateValue(), calendar.textDatePicker()->dateValue());
  loop_->advance(kui::seconds(5));
  EXPECT_TRUE(recorder_.log.empty());
  EXPECT_TRUE(picker->isOpen());

  click(*picker, *calendar.pickButton());
  EXPECT_EQ(recorder_.log,
            (Log{"date " + std::to_string(static_cast<int64_t>(kWednesday + kDay)), "complete"}));
  calendar.deferDateHandler();
  EXPECT_EQ(recorder_.log.size(), 2u) << "one date per calendar";
}

TEST_F(DeferPickerTest, TheCalendarRefusesDatesBeforeItsOpening) {
  kestrun::KestrunUtilsDate::setNow([] { return kWednesday; });
  auto picker = present();
  for (char32_t step : {kui::kDownArrowCharacter, kui::kDownArrowCharacter, kui::kRightArrowCharacter}) {
    arrow(*picker, step);
  }
  key(*picker, kui::keycode::kReturn, "\r");  // "Pick Date"
  DeferPickerCalendarView& calendar = *picker->calendarView();
  ASSERT_EQ(bubble(*picker).firstResponder(), calendar.textDatePicker().get());
  bubble(*picker).layoutIfNeeded();

  // Typed: the day stepped down from the opening day stays there.
  arrow(*picker, kui::kRightArrowCharacter);
  arrow(*picker, kui::kDownArrowCharacter);
  EXPECT_EQ(calendar.date(), kWednesday);
  // Picked on the calendar: an earlier day of the month is held at the opening; a later one taken.
  kui::DatePicker& month = *calendar.calendarDatePicker();
  auto pointOfDay = [&](int day) {
    for (double y = 0; y < month.bounds().height(); y += 4) {
      for (double x = 0; x < month.bounds().width(); x += 4) {
        if (month.dayAtPoint({x, y}) == day) return kui::Point{x + 2, y + 2};
      }
    }
    ADD_FAILURE() << "no day " << day;
    return kui::Point{};
  };
  click(*picker, month, pointOfDay(2));
  EXPECT_EQ(calendar.date(), kWednesday);
  click(*picker, month, pointOfDay(20));
  EXPECT_EQ(calendar.date(), kWednesday + 4 * kDay);
  EXPECT_EQ(calendar.textDatePicker()->dateValue(), month.dateValue());
  // Set in code: held too.
  calendar.setDate(kWednesday - kDay);
  EXPECT_EQ(calendar.date(), kWednesday);
  EXPECT_EQ(month.dateValue(), static_cast<int64_t>(kWednesday * 1000));
  calendar.deferDateHandler();
  EXPECT_EQ(recorder_.log, (Log{"date " + std::to_string(static_cast<int64_t>(kWednesday)), "complete"}));
}

TEST_F(DeferPickerTest, TheWeekendOptionReadsNextWeekendOnTheWeekendsFirstAndLastDay) {
  // Weekends set as the preferences set them: the work week starts the day after the weekend ends.
  const struct {
    int64_t weekendStart, weekendEnd;
    const char* day;
    double now;
    const char* title;
  } cases[] = {
      {6, 0, "Saturday", kSaturday, "Next Weekend"},   {6, 0, "Sunday", kSunday, "Next Weekend"},
      {6, 0, "Wednesday", kWednesday, "This Weekend"}, {5, 6, "Friday", kFriday, "Next Weekend"},
      {5, 6, "Saturday", kSaturday, "Next Weekend"},   {5, 6, "Sunday", kSunday, "This Weekend"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.day) + ", weekend from " + std::to_string(c.weekendStart));
    // The server follows its answer to each change with the user's state; the state answering the
    // first change can come after the second was made and briefly bring back the weekend it
    // replaced. The row is read once both states are in.
    auto states = std::make_shared<std::atomic<int>>(0);
    kestrun::Api::listenToUpdatedFromStateDoc([states](const std::string&, const std::string&) { ++*states; },
                                              states.get());
    int changes = 0;
    if (kestrun::Api::getWorkWeekStartDay() != (c.weekendEnd + 1) % 7) {
      kestrun::Api::setWorkWeekStartDay((c.weekendEnd + 1) % 7);
      ++changes;
    }
    if (kestrun::Api::getWeekendStartDay() != c.weekendStart) {
      kestrun::Api::setWeekendStartDay(c.weekendStart);
      ++changes;
    }
    const bool answered = drain_until([&] { return states->load() >= changes; });
    kestrun::Api::stopListeningForIdentifier(states.get());
    ASSERT_TRUE(answered);
    ASSERT_EQ(kestrun::Api::getWeekendEndDay(), c.weekendEnd);
    kestrun::KestrunUtilsDate::setNow([now = c.now] { return now; });
    recorder_.log.clear();
    auto picker = present();
    DeferPickerGridCell& weekend = *grid(*picker).cellAtPlace(3);
    EXPECT_EQ(weekend.title(), c.title);
    EXPECT_EQ(weekend.label()->attributedStringValue().text(), c.title);
    EXPECT_EQ(weekend.image()->name, "later-thisweekend");
    click(*picker, weekend);
    loop_->advance(kui::seconds(DeferPickerPopover::kPickDelay));
    EXPECT_EQ(recorder_.log, (Log{"snooze 5", "complete"}));
  }
}

// The shell opens the picker for a deferral; the pick defers the swiped conversation in the core
// and logs it, once the pause is over.
TEST_F(DeferPickerTest, APickDefersTheConversationThroughTheShell) {
  const std::string swiped = id(0);
  controller().performGestureState(kestrun::GestureState::Defer, swiped, nullptr);
  ASSERT_FALSE(kestrun::PickerPopover::openPopovers().empty());
  auto picker = std::dynamic_pointer_cast<DeferPickerPopover>(kestrun::PickerPopover::openPopovers().back());
  ASSERT_TRUE(picker);
  ASSERT_TRUE(picker->popoverWindow());
  EXPECT_EQ(bubble(*picker).firstResponder(), picker->gridView().get());
  arrow(*picker, kui::kRightArrowCharacter);
  arrow(*picker, kui::kRightArrowCharacter);
  key(*picker, kui::keycode::kReturn, "\r");
  loop_->advance(kui::seconds(DeferPickerPopover::kPickDelay - 0.01));
  ASSERT_NO_FATAL_FAILURE(roundTrip());
  EXPECT_EQ(stateOf(swiped), 2) << "nothing before the pause ends";
  EXPECT_TRUE(eventValues("user_deferred_item", "type").empty());
  loop_->advance(kui::seconds(0.01));
  runMainQueue();
  EXPECT_TRUE(becomes(swiped, 1));
  EXPECT_EQ(eventValues("user_deferred_item", "type"), (std::vector<std::string>{"tomorrow"}));
  EXPECT_FALSE(picker->isOpen());
}

}  // namespace
}  // namespace shell_test
