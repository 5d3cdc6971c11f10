// The contact completion list over the real core and bridge: the sample mailbox synced from the
// local sync server, and fifteen contacts of our own, "Quinn 1" to "Quinn 15", so that one text
// matches more contacts than the list shows. The list hangs under a field of a plain window; a
// stand-in for the token field hears what the list asks and, as the field does, closes and
// releases the list when it takes a contact or is told to dismiss it. Pointer events go to the
// list's own window.
#include "app/compose/contact/contact_dropdown_window_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/compose/contact/contact_dropdown_cell_view.h"
#include "app/compose/contact/contact_dropdown_row_view.h"
#include "app/controls/ks_view.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "tests/app/controls/recorded_drawing.h"
#include "ui/kit/event.h"
#include "ui/kit/popover.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::ContactDropdownCellView;
using kestrun::ContactDropdownRowView;
using kestrun::ContactDropdownWindowController;
using kestrun::PellavineColor;
using kestrun::PellavineFont;
using kui::Rect;

using Lines = std::vector<std::string>;

constexpr int kQuinns = 15;
const char kLongName[] = "Vivienne Worthington-Abercrombie";
const char kLongAddress[] = "vivienne@a-rather-long-domain-name.example";

std::string quinnAddress(int n) { return "quinn" + std::to_string(n) + "@relay.example"; }

// What the token field does with the list: takes the highlighted contact, or dismisses the list;
// either way it then closes and releases it.
class TokenFieldStandIn : public kestrun::ContactDropdownWindowControllerDelegate {
 public:
  void dropdownDidSelectContact() override {
    std::optional<kestrun::Contact> contact = dropdown->currentlySelectedContact();
    calls.push_back("select " + (contact ? contact->emailAddress() : std::string("nothing")));
    release();
  }
  void dropdownNeedsDismissal() override {
    calls.push_back("dismiss");
    release();
  }
  void release() {
    dropdown->close();
    dropdown.reset();
  }

  std::shared_ptr<ContactDropdownWindowController> dropdown;
  Lines calls;
};

class ContactDropdownTest : public SampleAccountTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    Json::array contacts;
    for (int n = 1; n <= kQuinns; ++n) {
      contacts.push_back(Json::object{{"address", quinnAddress(n)}, {"name", "Quinn " + std::to_string(n)}});
    }
    contacts.push_back(Json::object{{"address", kLongAddress}, {"name", kLongName}});
    FinishedRecorder added;
    Api::createContactsFromList(Json(contacts), added.block());
    ASSERT_TRUE(drain_calls(added));
    ASSERT_NO_FATAL_FAILURE(settle());

    // The parent's content is at (100, 122) on the screen; the field's bottom edge is 70 down, and
    // its middle 200 across.
    parent_ = std::make_shared<kui::Window>(Rect(100, 122, 800, 600), kui::kWindowStyleTitled);
    field_ = std::make_shared<kestrun::KSView>(Rect(50, 40, 300, 30));
    parent_->contentView()->addSubview(field_);
    parent_->makeKeyAndOrderFront();

    field_stand_in_.dropdown = ContactDropdownWindowController::create();
    dropdown_ = field_stand_in_.dropdown;
    dropdown_->setDelegate(&field_stand_in_);
    dropdown_->attachToView(field_);
  }
  void TearDown() override {
    if (field_stand_in_.dropdown) field_stand_in_.release();
    parent_->close();
  }

  // Looks `text` up and waits for the list to show.
  void showFor(const std::string& text) {
    dropdown_->lookup(text);
    ASSERT_TRUE(drain_until([&] { return dropdown_->isVisible(); })) << text;
  }

  kestrun::ContactDropdownTableView& table() const { return *dropdown_->tableView(); }
  // The list's window, held by the test so that it outlives a list released under an event.
  std::shared_ptr<kui::Window> listWindow() const { return dropdown_->window()->window(); }

  std::shared_ptr<ContactDropdownCellView> cell(int64_t row) const {
    return std::dynamic_pointer_cast<ContactDropdownCellView>(table().viewAtRow(row, true));
  }
  // Each row as its cell draws it: "*" for the highlight (which draws no line), else "^" for a
  // top line and "_" for a bottom one.
  Lines looks() const {
    Lines shown;
    for (int64_t row = 0; row < table().numberOfRows(); ++row) {
      std::shared_ptr<ContactDropdownCellView> c = cell(row);
      if (!c) return {"no cell at " + std::to_string(row)};
      if (c->isSelected()) {
        shown.push_back("*");
        continue;
      }
      shown.push_back(std::string(c->drawsTopSeparator() ? "^" : "") + (c->drawsBottomSeparator() ? "_" : ""));
    }
    return shown;
  }
  // The middle of a row, in the list window's coordinates.
  kui::Point middleOf(int64_t row) const {
    const Rect rect = table().rectOfRow(row);
    return table().convertPointToView({rect.midX(), rect.midY()}, nullptr);
  }

  std::shared_ptr<kui::Window> parent_;
  std::shared_ptr<kestrun::KSView> field_;
  TokenFieldStandIn field_stand_in_;
  std::shared_ptr<ContactDropdownWindowController> dropdown_;
};

TEST_F(ContactDropdownTest, FifteenMatchesShowTenRowsUnderTheFieldWithTheFirstHighlighted) {
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  EXPECT_EQ(dropdown_->handler()->count(), 15u);
  ASSERT_EQ(table().numberOfRows(), 10);

  // Ten rows of 32 with 8 above and below, hanging from the middle of the field's bottom edge.
  const kui::Popover& window = *dropdown_->window();
  EXPECT_EQ(window.window()->frame(), Rect(300 - 200, 192, 400, 336));
  EXPECT_EQ(dropdown_->containerView()->frame(), Rect(0, 0, 400, 336));
  EXPECT_TRUE(dropdown_->containerView()->isFlipped());
  EXPECT_EQ(dropdown_->dropdownView()->frame(), Rect(0, 8, 400, 320));
  EXPECT_EQ(table().rectOfRow(9), Rect(0, 288, 400, 32));
  EXPECT_FALSE(window.showsArrow());
  EXPECT_EQ(window.backgroundColor(), kui::Color::white(1, 0.95));
  EXPECT_EQ(window.cornerRadius(), 4);
  EXPECT_EQ(window.borderWidth(), 0);
  EXPECT_EQ(parent_->childWindows(), std::vector<std::shared_ptr<kui::Window>>{window.window()});
  // The field keeps the keyboard.
  EXPECT_TRUE(parent_->isKeyWindow());
  EXPECT_FALSE(window.window()->isKeyWindow());

  std::set<std::string> shown;
  for (int64_t row = 0; row < 10; ++row) {
    ASSERT_TRUE(cell(row));
    ASSERT_TRUE(cell(row)->contact());
    const kestrun::Contact contact = *cell(row)->contact();
    EXPECT_EQ(cell(row)->nameLabel()->stringValue(), contact.fullDisplayName() + " " + contact.emailAddress());
    shown.insert(contact.emailAddress());
    auto rowView = std::dynamic_pointer_cast<ContactDropdownRowView>(table().rowViewAtRow(row, false));
    ASSERT_TRUE(rowView);
    EXPECT_EQ(rowView->isFirstRow(), row == 0);
    EXPECT_EQ(rowView->isLastRow(), row == 9);
  }
  EXPECT_EQ(shown.size(), 10u);
  EXPECT_EQ(table().selectedRow(), 0);
  EXPECT_TRUE(dropdown_->selectionIsValid());
  EXPECT_EQ(dropdown_->currentlySelectedContact()->emailAddress(), cell(0)->contact()->emailAddress());
}

// Down and Up move the highlight within the ten rows shown, as do hovers given rows past the ends.
TEST_F(ContactDropdownTest, TheHighlightStaysWithinTheRowsShown) {
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  struct Step {
    const char* what;
    void (*act)(ContactDropdownWindowController&);
    int64_t highlighted;
  };
  const Step steps[] = {
      {"Up on the first row", [](ContactDropdownWindowController& d) { d.moveUp(); }, 0},
      {"Down", [](ContactDropdownWindowController& d) { d.moveDown(); }, 1},
      {"hover far below", [](ContactDropdownWindowController& d) { d.hoverOnRow(42); }, 9},
      {"Down on the tenth row", [](ContactDropdownWindowController& d) { d.moveDown(); }, 9},
      {"Up", [](ContactDropdownWindowController& d) { d.moveUp(); }, 8},
      {"hover above the first", [](ContactDropdownWindowController& d) { d.hoverOnRow(-3); }, 0},
      {"no highlight", [](ContactDropdownWindowController& d) { d.tableView()->deselectAll(); }, -1},
      {"Down with nothing highlighted", [](ContactDropdownWindowController& d) { d.moveDown(); }, 0},
  };
  for (const Step& step : steps) {
    step.act(*dropdown_);
    EXPECT_EQ(table().selectedRow(), step.highlighted) << step.what;
    EXPECT_EQ(dropdown_->selectionIsValid(), step.highlighted >= 0) << step.what;
  }
  dropdown_->tableView()->deselectAll();
  EXPECT_EQ(dropdown_->currentlySelectedContact(), std::nullopt);
}

// No line touches the highlight: the row above it and the highlight itself draw no bottom line,
// and only the first row draws a top one. The rows around the old highlight get theirs back.
TEST_F(ContactDropdownTest, SeparatorsLeaveTheHighlightAlone) {
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  EXPECT_EQ(looks(), Lines({"*", "_", "_", "_", "_", "_", "_", "_", "_", "_"}));
  dropdown_->hoverOnRow(4);
  EXPECT_EQ(looks(), Lines({"^_", "_", "_", "", "*", "_", "_", "_", "_", "_"}));
  dropdown_->moveDown();
  EXPECT_EQ(looks(), Lines({"^_", "_", "_", "_", "", "*", "_", "_", "_", "_"}));
  dropdown_->hoverOnRow(1);
  EXPECT_EQ(looks(), Lines({"^", "*", "_", "_", "_", "_", "_", "_", "_", "_"}));

  // Drawn: the highlight is a rounded fill inset from the row's sides; the others their lines.
  EXPECT_EQ(kestrun::drawn(*cell(1)),
            Lines({"fill roundedRect((8.5, 0.5, 383, 31) radii 4 4 4 4) #F6F8F8FF",
                   "stroke roundedRect((8.5, 0.5, 383, 31) radii 4 4 4 4) #E2E6E6FF width 1"}));
  EXPECT_EQ(kestrun::drawn(*cell(0)), Lines({"fill rect(8, 0, 384, 1) #E2E6E6FF"}));
  EXPECT_EQ(kestrun::drawn(*cell(2)), Lines({"fill rect(8, 31, 384, 1) #E2E6E6FF"}));
}

TEST_F(ContactDropdownTest, HoveringHighlightsTheRowUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  std::shared_ptr<kui::Window> list = listWindow();
  list->sendEvent(kui::Event::mouse(kui::EventType::kMouseMoved, middleOf(3)));
  EXPECT_EQ(table().selectedRow(), 3);
  EXPECT_EQ(looks(), Lines({"^_", "_", "", "*", "_", "_", "_", "_", "_", "_"}));
  list->sendEvent(kui::Event::mouse(kui::EventType::kMouseMoved, middleOf(7)));
  EXPECT_EQ(table().selectedRow(), 7);
  EXPECT_EQ(dropdown_->currentlySelectedContact()->emailAddress(), cell(7)->contact()->emailAddress());
  // The list grew to its ten rows after it entered its window: its last row reports too.
  list->sendEvent(kui::Event::mouse(kui::EventType::kMouseMoved, middleOf(9)));
  EXPECT_EQ(table().selectedRow(), 9);
  EXPECT_TRUE(field_stand_in_.calls.empty());
}

// The handler holds a new lookup's first result as soon as it is asked for, while the list shows
// the previous one until that result's delivery runs. Meanwhile the pointer, the arrow keys,
// Return and a click go on working on the rows the user sees.
TEST_F(ContactDropdownTest, UntilANewResultIsShownTheListTakesTheContactsItShows) {
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  Lines shown;
  for (int64_t row = 0; row < 10; ++row) shown.push_back(cell(row)->contact()->emailAddress());
  const auto highlighted = [&] {
    std::optional<kestrun::Contact> contact = dropdown_->currentlySelectedContact();
    return contact ? contact->emailAddress() : std::string("nothing");
  };
  std::shared_ptr<kui::Window> list = listWindow();

  dropdown_->lookup("quinn1");  // 1 and 10 to 15
  ASSERT_EQ(dropdown_->handler()->count(), 7u) << "the new result is to be in the handler already";
  ASSERT_EQ(table().numberOfRows(), 10);
  list->sendEvent(kui::Event::mouse(kui::EventType::kMouseMoved, middleOf(9)));
  EXPECT_EQ(table().selectedRow(), 9);
  EXPECT_EQ(highlighted(), shown[9]);
  dropdown_->moveUp();
  dropdown_->moveDown();
  EXPECT_EQ(table().selectedRow(), 9);
  EXPECT_EQ(highlighted(), shown[9]);
  Lines redrawn;
  for (int64_t row = 0; row < 10; ++row) {
    redrawn.push_back(cell(row) && cell(row)->contact() ? cell(row)->contact()->emailAddress() : "empty");
  }
  EXPECT_EQ(redrawn, shown);

  const kui::Point at = middleOf(8);
  dropdown_.reset();
  list->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at));
  list->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at));
  EXPECT_EQ(field_stand_in_.calls, Lines({"select " + shown[8]}));
}

// The list's window never takes the keyboard, and its first click already takes the contact; the
// field then closes and releases the list under the click.
TEST_F(ContactDropdownTest, AClickCommitsItsRowInTheInactiveWindow) {
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  std::shared_ptr<kui::Window> list = listWindow();
  ASSERT_FALSE(list->isKeyWindow());
  const std::string clicked = cell(5)->contact()->emailAddress();
  const kui::Point at = middleOf(5);
  std::weak_ptr<ContactDropdownWindowController> released = dropdown_;
  dropdown_.reset();
  list->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseDown, at));
  list->sendEvent(kui::Event::mouse(kui::EventType::kLeftMouseUp, at));
  EXPECT_EQ(field_stand_in_.calls, Lines({"select " + clicked}));
  EXPECT_TRUE(released.expired());
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(parent_->childWindows().empty());
  EXPECT_TRUE(parent_->isKeyWindow());
}

TEST_F(ContactDropdownTest, ANewLookupNarrowsAndRefitsTheList) {
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  dropdown_->hoverOnRow(6);
  dropdown_->lookup("quinn1");  // 1 and 10 to 15
  ASSERT_TRUE(drain_until([&] { return table().numberOfRows() == 7; }));
  EXPECT_EQ(dropdown_->window()->window()->frame(), Rect(100, 192, 400, 7 * 32 + 16));
  EXPECT_EQ(dropdown_->dropdownView()->frame(), Rect(0, 8, 400, 224));
  EXPECT_EQ(table().selectedRow(), 0);
  EXPECT_EQ(looks(), Lines({"*", "_", "_", "_", "_", "_", "_"}));
  EXPECT_EQ(parent_->childWindows().size(), 1u);
}

// A text that nothing matches never shows the list: the field is asked to dismiss it, and does.
TEST_F(ContactDropdownTest, NoMatchNeverShowsTheWindowAndAsksForDismissal) {
  std::weak_ptr<ContactDropdownWindowController> released = dropdown_;
  std::shared_ptr<kui::Popover> window = dropdown_->window();
  dropdown_->lookup("no-such-person-anywhere");
  dropdown_.reset();
  ASSERT_TRUE(drain_until([&] { return !field_stand_in_.calls.empty(); }));
  EXPECT_EQ(field_stand_in_.calls, Lines({"dismiss"}));
  EXPECT_TRUE(released.expired());
  EXPECT_EQ(window->window()->frame(), Rect());  // never placed
  EXPECT_FALSE(window->window()->isVisible());
  EXPECT_TRUE(parent_->childWindows().empty());
  EXPECT_TRUE(kui::Popover::shownPopovers().empty());
}

// Shown, then narrowed to nothing: the list goes away.
TEST_F(ContactDropdownTest, AShownListIsDismissedWhenTheTextStopsMatching) {
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  std::shared_ptr<kui::Window> list = listWindow();
  dropdown_->lookup("quinnz");
  dropdown_.reset();
  ASSERT_TRUE(drain_until([&] { return !field_stand_in_.calls.empty(); }));
  EXPECT_EQ(field_stand_in_.calls, Lines({"dismiss"}));
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(parent_->childWindows().empty());
}

TEST_F(ContactDropdownTest, ClosingEndsTheQueryAndHidesTheList) {
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  dropdown_->close();
  EXPECT_FALSE(dropdown_->isVisible());
  EXPECT_EQ(dropdown_->attachedView(), nullptr);
  EXPECT_EQ(dropdown_->handler()->queryID(), std::nullopt);
  EXPECT_FALSE(dropdown_->selectionIsValid());
  EXPECT_EQ(dropdown_->currentlySelectedContact(), std::nullopt);
  EXPECT_TRUE(parent_->childWindows().empty());
  // A list released while it shows (its field went) takes its window away.
  dropdown_->attachToView(field_);
  ASSERT_NO_FATAL_FAILURE(showFor("quinn"));
  std::shared_ptr<kui::Window> list = listWindow();
  dropdown_.reset();
  field_stand_in_.dropdown.reset();
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(parent_->childWindows().empty());
}

// The name in the darkest grey, then the address in a lighter one, on one line that a long entry
// ends with "…".
TEST_F(ContactDropdownTest, ARowShowsTheNameThenTheAddressOnOneLine) {
  ASSERT_NO_FATAL_FAILURE(showFor("maren"));
  ASSERT_EQ(table().numberOfRows(), 1);
  const kui::AttributedText line = cell(0)->nameLabel()->attributedStringValue();
  EXPECT_EQ(line.text(), "Maren Holt maren.holt@fjordline.example");
  const kui::TextAttributes name = line.attributesAt(0);
  const kui::TextAttributes address = line.attributesAt(line.text().find('@'));
  EXPECT_EQ(name.font, PellavineFont::p());
  EXPECT_EQ(name.foregroundColor, PellavineColor::kestrunDarkestGrayColor());
  EXPECT_EQ(address.font, PellavineFont::p());
  EXPECT_EQ(address.foregroundColor, PellavineColor::kestrunMediumGrayColor());
  EXPECT_EQ(cell(0)->nameLabel()->frame(), Rect(16, 8, 368, 20));
  EXPECT_EQ(cell(0)->emailLabel()->frame(), Rect(16, 8, 368, 20));
  EXPECT_EQ(cell(0)->emailLabel()->stringValue(), "");

  dropdown_->lookup("vivienne");
  ASSERT_TRUE(drain_until([&] { return cell(0) && cell(0)->contact() &&
                                       cell(0)->contact()->emailAddress() == kLongAddress; }));
  // The label draws upright in its unflipped coordinates: its one line comes between the flip and
  // the restore.
  const Lines drawn = kestrun::drawn(*cell(0)->nameLabel());
  ASSERT_EQ(drawn.size(), 5u) << ::testing::PrintToString(drawn);
  EXPECT_EQ(drawn[3],
            "text \"Vivienne Worthington-Abercrombie vivienne@a-rather-long…\" at (0, 0, 364, 16.25) "
            "Helvetica Neue 13 w5 #494F50FF");
}

TEST_F(ContactDropdownTest, ASectionChangeIsAProgrammingError) {
  EXPECT_THROW(dropdown_->querySectionUpdated(std::nullopt, 1, -1, 0, *dropdown_->handler()), std::logic_error);
}

}  // namespace
}  // namespace kestrun_test
