// The auto-swipe rule picker over the sample mailbox synced from the local sync server, with
// conversations delivered through the server's control socket for the senders a case needs: the
// field, address and parameter steps in one bubble, the rule they report, and the rule reaching the
// server when the main window controller makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/bridge/triage_values.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "app/conversation/thread_toolbar_view.h"
#include "app/inbox/inbox_view_controller.h"
#include "app/inbox/pickers/auto_swipe_picker_popover.h"
#include "app/inbox/pickers/defer_picker_calendar_view.h"
#include "app/inbox/pickers/defer_picker_grid_view.h"
#include "app/inbox/pickers/list_picker_view_controller.h"
#include "app/shell/main_window_controller.h"
#include "core/model/ks_item.h"
#include "support/event_log.h"
#include "tests/app/bridge/sample_account_fixture.h"
#include "tests/app/shell/notification_fixture.h"
#include "tests/app/shell/shell_singletons.h"
#include "tools/sync_server/control_socket.h"
#include "ui/kit/bundle.h"
#include "ui/kit/event.h"
#include "ui/kit/window.h"

namespace kestrun_test {
namespace {

using kestrun::Api;
using kestrun::AutoSwipePickerPopover;
using kestrun::ItemState;
using kestrun::KTActionSheetView;
using kestrun::PickerPopover;

// One reported rule, with its members in the order of the delegate call's arguments. remindAt is
// optional so that "no date" differs from a date of 0, and the other defaults stand for values a
// rule does not use.
struct Rule {
  std::string itemID;
  int field = 0;
  std::string value;
  std::string auxiliaryInfo;
  int destinationState = 0;
  int snoozeType = 0;
  std::optional<double> remindAt;
  std::string listName;

  // Compares every member, remindAt exactly, so a rule with one extra or missing value does not
  // match.
  bool operator==(const Rule&) const = default;
};

// gtest prints a Rule with this when a comparison fails; without it the message would show raw
// bytes. A missing date is printed as "nil".
std::ostream& operator<<(std::ostream& out, const Rule& rule) {
  return out << "{" << rule.itemID << ", " << rule.field << ", " << rule.value << ", " << rule.auxiliaryInfo
             << ", " << rule.destinationState << ", " << rule.snoozeType << ", "
             << (rule.remindAt ? std::to_string(*rule.remindAt) : "nil") << ", " << rule.listName << "}";
}

// Records what the picker reports, in order.
class Recorder : public kestrun::PickerPopoverDelegate {
 public:
  void popoverDidFinishPickingWithAutoSwipeItemID(const std::string& itemID, int field,
                                                  const std::string& value, const std::string& auxiliaryInfo,
                                                  ItemState destinationState, int snoozeType,
                                                  std::optional<double> remindAt,
                                                  const std::string& listName) override {
    // A rule goes into both lists: calls shows its place among the other reports and rules shows
    // its content. The tests check both, so a rule reported twice or after the completion is
    // noticed.
    calls.push_back("rule");
    rules.push_back({itemID, field, value, auxiliaryInfo, kestrun::toInt(destinationState), snoozeType,
                     remindAt, listName});
  }
  void popoverDidComplete() override { calls.push_back("complete"); }
  void popoverDidCancel() override { calls.push_back("cancel"); }
  void popoverDidFinishPickingWithSnoozeType(int) override { calls.push_back("snoozeType"); }
  void popoverDidFinishPickingWithDate(double) override { calls.push_back("date"); }
  void popoverDidFinishPickingWithListID(const std::string&) override { calls.push_back("listID"); }
  void popoverDidHandleAutoSwipeSuggetion(bool, const std::string&) override {
    calls.push_back("suggestion");
  }

  std::vector<std::string> calls;
  std::vector<Rule> rules;
};

using Calls = std::vector<std::string>;

// The sender of a delivered e-mail. The address is what a sender rule keys on, and the name comes
// back as the rule's auxiliary text.
struct Person {
  std::string name;
  std::string address;
};

// Delivered in this order, not the alphabetical one. (The store keeps addresses in lower case.)
const Person kZoe{"Zoe Park", "zoe.park@example.org"};
const Person kAdam{"Adam Brook", "adam.brook@example.org"};
const Person kMina{"Mina Cole", "mina.cole@example.org"};

class AutoSwipePickerTest : public SampleAccountTest {
 protected:
  // The sample account must be synced and settled before the control socket is opened, so
  // conversations delivered later arrive on top of a finished mailbox. Each step that can fail
  // fatally is wrapped, because a fatal failure inside a helper leaves only the helper and not
  // SetUp.
  void SetUp() override {
    kui::Bundle::setMain(std::make_shared<kui::Bundle>(
        kui::BundleInfo{kBundleIdentifier, "4.1", kBundleVersion, KESTRUN_BUNDLE_RESOURCES}));
    // One screen of 1440 by 900 points, whose usable part is the 875 points below a strip of 25,
    // gives bubble placement the same room in each run.
    services_->setScreens({kui::Screen{{0, 0, 1440, 900}, {0, 25, 1440, 875}}});
    resetShellSingletons();
    // The grid's last chosen type outlives a single picker, so a choice made in an earlier test is
    // cleared here.
    kestrun::DeferPickerGridView::resetLastChosenSnoozeType();
    ASSERT_NO_FATAL_FAILURE(sync_sample_account());
    ASSERT_NO_FATAL_FAILURE(settle());
    control_ = std::make_unique<sync_server::ControlSocket>(*server_, dir_.file("control.sock"));
  }

  // Only the test of the main window creates main_, hence the check. The controller is torn down
  // before the shared objects are reset, so that it can still use them while it shuts down.
  void TearDown() override {
    if (main_) main_->tearDown();
    resetShellSingletons();
    parent_->close();
  }

  // A new inbox conversation with one e-mail from each person, in order; once the store holds all
  // of them.
  kestrun::Item deliverConversation(const std::vector<Person>& senders, const std::string& subject) {
    // Empty for the first e-mail, which makes the server start a new conversation. The answer
    // brings the conversation's ID, and later e-mails pass it back so that they join the same one.
    std::string itemID;
    for (const Person& person : senders) {
      jsonette::Json::object line{{"op", "deliver"},          {"account_id", sample().account_id},
                                  {"from_name", person.name}, {"from_address", person.address},
                                  {"subject", subject},       {"html", "<p>About " + subject + "</p>"}};
      if (!itemID.empty()) line["item_id"] = itemID;
      const jsonette::Json answer =
          notification_test::askControl(dir_.file("control.sock"), jsonette::Json(line).dump());
      // The check is not fatal because gtest's ASSERT macros cannot be used in a function that
      // returns a value.
      EXPECT_EQ(answer["ok"], jsonette::Json(true)) << answer.dump();
      itemID = answer["item_id"].string_value();
    }
    // Delivery is done when the server answers, but the store learns of it later through sync.
    // Waiting for the number of senders, and not just for the item, keeps a half-filled
    // conversation from being returned.
    EXPECT_TRUE(drain_until([&] {
      const std::optional<kestrun::Item> item = Api::itemWithID(itemID);
      return item && item->sendingEmailAddressesInOrder().size() == senders.size();
    })) << "the store holds the conversation of "
        << senders.size() << " senders";
    return Api::itemWithID(itemID).value();
  }

  // A picker for the item and destination, presented near a point of a plain window.
  std::shared_ptr<AutoSwipePickerPopover> present(std::optional<kestrun::Item> item, ItemState destination) {
    // The delegate is set before the picker is presented, so no report can be missed. The caller
    // must hold the returned pointer for as long as it uses the picker's views.
    auto picker = std::make_shared<AutoSwipePickerPopover>(std::move(item), destination);
    picker->setDelegate(&recorder_);
    picker->presentAtPoint({300, 200}, parent_, kui::PopoverSide::kMostRoom, 15, false, true, false, nullptr);
    return picker;
  }

  // The view the bubble shows.
  static kui::View* shown(const AutoSwipePickerPopover& picker) {
    // Gives null when the picker has no bubble window, so a comparison with an expected view fails
    // instead of crashing.
    return picker.popoverWindow() ? picker.popoverWindow()->contentView().get() : nullptr;
  }

  // The view with the bubble's keyboard.
  static kui::Responder* keyboard(const AutoSwipePickerPopover& picker) {
    // Needs a picker that is presented: the bubble window is used here without a check, unlike in
    // shown above.
    return picker.popoverWindow()->window()->firstResponder();
  }

  static std::vector<std::string> buttonTitles(const KTActionSheetView& sheet) {
    std::vector<std::string> titles;
    for (const auto& button : sheet.buttons()) titles.push_back(button->title());
    return titles;
  }

  // Clicks the button in code, so it also works on a sheet that the bubble no longer shows. An
  // index beyond the buttons throws, because at() checks it.
  static void press(const KTActionSheetView& sheet, size_t index) {
    sheet.buttons().at(index)->performClick();
  }

  std::unique_ptr<sync_server::ControlSocket> control_;
  std::shared_ptr<kui::Window> parent_ =
      std::make_shared<kui::Window>(kui::Rect(100, 122, 800, 600), kui::kWindowStyleTitled);
  Recorder recorder_;
  std::shared_ptr<kestrun::MainWindowController> main_;
};

TEST_F(AutoSwipePickerTest, TheFieldStepNamesTheDestinationAndTheOneSender) {
  const kestrun::Item one = deliverConversation({kZoe}, "Garden plans");
  const std::string me = sample().address;
  // The destination alone decides the title, the icon and the pressed colour; the item and the
  // three button titles stay the same through all four cases.
  const struct {
    ItemState destination;
    const char* title;
    const char* icon;
  } cases[] = {{ItemState::Later, "Always snooze to Later", "as-popover-clock"},
               {ItemState::Archive, "Always swipe to Archive", "as-popover-check"},
               {ItemState::Trash, "Always swipe to Trash", "as-popover-delete"},
               {ItemState::List, "Always swipe to List", "as-popover-list"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::shared_ptr<AutoSwipePickerPopover> picker = present(one, c.destination);
    const KTActionSheetView& field = *picker->autoSwipeFieldPicker();
    ASSERT_EQ(shown(*picker), &field);
    const kui::AttributedText title = field.titleLabel()->attributedStringValue();
    EXPECT_EQ(title.text(), c.title);
    EXPECT_EQ(title.attributesAt(0).font, kestrun::PellavineFont::autoSwipePickerTitleDefaultFont());
    EXPECT_EQ(title.attributesAt(0).foregroundColor, kestrun::PellavineColor::kestrunDarkGrayColor());
    ASSERT_TRUE(field.imageView()->image());
    EXPECT_EQ(field.imageView()->image()->name, c.icon);
    // With one sender and one recipient the buttons name the addresses themselves. The recipient
    // is the user, whose address comes from the sample account.
    EXPECT_EQ(buttonTitles(field),
              (std::vector<std::string>{"From " + kZoe.address, "This conversation", "To " + me}));
    for (const auto& button : field.buttons()) {
      EXPECT_EQ(button->pressedStateBackgroundColor(),
                kestrun::PellavineColor::colorForItemState(c.destination));
    }
    EXPECT_EQ(picker->popoverWindow()->window()->firstResponder(), &field) << "the sheet has the keyboard";
  }
}

TEST_F(AutoSwipePickerTest, OneSenderIsChosenWithoutAnAddressStep) {
  const kestrun::Item one = deliverConversation({kZoe}, "Garden plans");
  std::shared_ptr<AutoSwipePickerPopover> picker = present(one, ItemState::Archive);
  // Down focuses the first choice; Return presses it.
  kui::Window& bubble = *picker->popoverWindow()->window();
  // On opening the sheet itself has the keyboard and no button is focused, so the first Down goes
  // to button 0 and Return then presses it.
  bubble.sendEvent(kui::Event::arrowKey(kui::EventType::kKeyDown, kui::kDownArrowCharacter));
  ASSERT_EQ(bubble.firstResponder(), picker->autoSwipeFieldPicker()->buttons()[0].get());
  bubble.sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));

  EXPECT_EQ(recorder_.calls, (Calls{"rule", "complete"}));
  ASSERT_EQ(recorder_.rules.size(), 1u);
  // Field 31 is the sender, with the address as value and the name as auxiliary text. The state 3
  // is Archive; snooze type, date and list name stay at their empty values because that
  // destination needs none.
  EXPECT_EQ(recorder_.rules[0], (Rule{one.itemID(), 31, kZoe.address, kZoe.name, 3, 0, std::nullopt, ""}));
  EXPECT_TRUE(picker->autoSwipeContactPicker()->buttons().empty()) << "never filled";
  EXPECT_FALSE(picker->isOpen());
}

TEST_F(AutoSwipePickerTest, ThreeSendersAreOfferedSorted) {
  const kestrun::Item three = deliverConversation({kZoe, kAdam, kMina}, "Board meeting");
  std::shared_ptr<AutoSwipePickerPopover> picker = present(three, ItemState::Archive);
  const KTActionSheetView& field = *picker->autoSwipeFieldPicker();
  // With more than one sender the button cannot name an address, so its title is general and
  // pressing it opens the address step.
  ASSERT_EQ(field.buttons()[0]->title(), "Messages from a sender...");
  press(field, 0);

  const KTActionSheetView& addresses = *picker->autoSwipeContactPicker();
  ASSERT_EQ(shown(*picker), &addresses);
  const kui::AttributedText title = addresses.titleLabel()->attributedStringValue();
  EXPECT_EQ(title.text(), "Always archive from sender");
  EXPECT_EQ(title.attributesAt(0).font, kestrun::PellavineFont::autoSwipePickerTitleDefaultFont());
  EXPECT_EQ(title.attributesAt(0).foregroundColor, kestrun::PellavineColor::kestrunDarkGrayColor());
  EXPECT_EQ(addresses.imageView()->image(), field.imageView()->image());
  // Delivered as Zoe, Adam, Mina but listed as Adam, Mina, Zoe, which shows that the order comes
  // from sorting and not from arrival.
  EXPECT_EQ(buttonTitles(addresses), (std::vector<std::string>{kAdam.address, kMina.address, kZoe.address}));
  // The bubble fits the new step: the sheet at its fitting size, laid out.
  picker->popoverWindow()->window()->layoutIfNeeded();
  EXPECT_EQ(addresses.frame().width(), KTActionSheetView::kWidth);
  // The sheet ends 8 points below its last button, so the bubble has taken the size of the address
  // step and not kept that of the field step.
  EXPECT_EQ(addresses.frame().height(), addresses.buttons().back()->frame().maxY() + 8);
  EXPECT_EQ(addresses.buttons()[0]->pressedStateBackgroundColor(),
            kestrun::PellavineColor::kestrunGreenColor());
  EXPECT_EQ(keyboard(*picker), &addresses) << "the address sheet has the keyboard";
  EXPECT_TRUE(recorder_.calls.empty()) << "nothing before the address";

  press(field, 1);  // the field sheet, no longer shown, answers nothing
  // Of these three presses only this one counts. Index 1 is Mina in sorted order; the press before
  // it is on a sheet already left, and the one after it comes when the picker has finished. One
  // rule in the list proves both.
  press(addresses, 1);
  press(addresses, 2);
  EXPECT_EQ(recorder_.calls, (Calls{"rule", "complete"}));
  ASSERT_EQ(recorder_.rules.size(), 1u);
  EXPECT_EQ(recorder_.rules[0],
            (Rule{three.itemID(), 31, kMina.address, kMina.name, 3, 0, std::nullopt, ""}));
}

// A sample conversation with replies of the user's has several recipients; the chosen one goes on
// to the snooze grid.
TEST_F(AutoSwipePickerTest, SeveralRecipientsAreOfferedSortedBeforeTheSnoozeGrid) {
  std::optional<kestrun::Item> found;
  for (const kestrun::Item& item : Api::getLatestNumberOfItemsInInbox(1000)) {
    // The loop does not stop at the first match, so the last conversation with two or more
    // recipients is used. The ASSERT after it guards against a sample that has none.
    if (item.recipientEmailAddressesInOrder().size() >= 2) found = item;
  }
  ASSERT_TRUE(found) << "the sample has a conversation with several recipients";
  // The receivers are an object keyed by address. Its keys give the expected buttons here, and its
  // full_display_name gives the expected auxiliary text further down.
  const jsonette::Json receivers = found->threadReceivers().value();
  std::vector<std::string> expected;
  for (const auto& [address, person] : receivers.object_items()) expected.push_back(address);
  std::sort(expected.begin(), expected.end());  // the store keeps addresses in lower case

  std::shared_ptr<AutoSwipePickerPopover> picker = present(found, ItemState::Later);
  ASSERT_EQ(picker->autoSwipeFieldPicker()->buttons()[2]->title(), "Messages to a recipient...");
  press(*picker->autoSwipeFieldPicker(), 2);
  const KTActionSheetView& addresses = *picker->autoSwipeContactPicker();
  ASSERT_EQ(shown(*picker), &addresses);
  EXPECT_EQ(addresses.titleLabel()->attributedStringValue().text(), "Always snooze to recipient");
  EXPECT_EQ(buttonTitles(addresses), expected);
  EXPECT_EQ(addresses.buttons()[0]->pressedStateBackgroundColor(),
            kestrun::PellavineColor::kestrunYellowColor());

  // The last button is pressed, which must match expected.back() in the rule. For Later an address
  // does not finish the picking: the grid follows and nothing is reported yet.
  press(addresses, expected.size() - 1);
  ASSERT_TRUE(picker->deferGridPicker());
  ASSERT_EQ(shown(*picker), picker->deferGridPicker().get());
  EXPECT_TRUE(recorder_.calls.empty());
  // The cell at place 6 stands for snooze type 8, so a place in the grid and the type it reports
  // are different numbers.
  kestrun::DeferPickerGridCell* someday = picker->deferGridPicker()->cellAtPlace(6);
  ASSERT_NE(someday, nullptr);
  someday->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {10, 10}));
  ASSERT_EQ(recorder_.rules.size(), 1u);
  const std::string chosen = expected.back();
  // Field 32 is the recipient and state 1 is Later. The date stays empty, since the rule carries
  // the type and not a moment worked out from it.
  EXPECT_EQ(recorder_.rules[0],
            (Rule{found->itemID(), 32, chosen, receivers[chosen]["full_display_name"].string_value(), 1, 8,
                  std::nullopt, ""}));
  // Two empty names would also compare equal above, so this makes sure that a real name was
  // reported.
  EXPECT_FALSE(recorder_.rules[0].auxiliaryInfo.empty());
}

TEST_F(AutoSwipePickerTest, ThisConversationKeysOnTheItemWithoutAnAddressStep) {
  const kestrun::Item one = deliverConversation({kZoe}, "Garden plans");
  const kestrun::Item three = deliverConversation({kZoe, kAdam, kMina}, "Board meeting");
  // With one sender and with three the result must be the same, since this choice does not depend
  // on the people in the conversation.
  for (const kestrun::Item& item : {one, three}) {
    SCOPED_TRACE(item.threadSubject());
    // Clears the reports by assignment, so the recorder keeps its address and its lists start
    // empty for the next picker.
    recorder_ = Recorder();
    std::shared_ptr<AutoSwipePickerPopover> picker = present(item, ItemState::Trash);
    press(*picker->autoSwipeFieldPicker(), 1);
    EXPECT_EQ(recorder_.calls, (Calls{"rule", "complete"}));
    ASSERT_EQ(recorder_.rules.size(), 1u);
    // Field 30 keys on the conversation: the value is the item's own ID and the auxiliary text its
    // subject. State 4 is Trash.
    EXPECT_EQ(recorder_.rules[0],
              (Rule{item.itemID(), 30, item.itemID(), item.threadSubject(), 4, 0, std::nullopt, ""}));
    EXPECT_TRUE(picker->autoSwipeContactPicker()->buttons().empty());
  }
}

// Without the conversation, or with one the store no longer holds, no choice has a value to key on.
TEST_F(AutoSwipePickerTest, AChoiceWithoutAValueClosesAsCancelled) {
  // Builds an item in memory that was never saved. It has an ID, a subject and one sender, so it
  // looks complete to code that reads the copy, while a lookup by its ID in the store finds
  // nothing.
  libkestrun::internal::Item row;
  row.set_ITEMID("item-not-stored");
  row.set_SUBJECT("Gone");
  row.set_THREADSENDERS(
      jsonette::Json(
          jsonette::Json::object{{kZoe.address, jsonette::Json::object{{"full_display_name", kZoe.name}}}})
          .dump());
  const kestrun::Item stale(std::make_shared<KSItem>(nullptr, row));
  ASSERT_EQ(stale.sendingEmailAddressesInOrder().size(), 1u);

  // Two items with three choices make six pickers. No item and an item missing from the store must
  // behave alike.
  for (const std::optional<kestrun::Item>& item : {std::optional<kestrun::Item>(), std::optional(stale)}) {
    for (size_t choice = 0; choice < 3; ++choice) {
      SCOPED_TRACE(std::string(item ? "not stored, " : "none, ") + std::to_string(choice));
      recorder_ = Recorder();
      std::shared_ptr<AutoSwipePickerPopover> picker = present(item, ItemState::Archive);
      // The unsaved copy does have one sender, yet the button does not name it: a presented picker
      // goes by what the store holds for the ID, and the store holds nothing.
      EXPECT_EQ(buttonTitles(*picker->autoSwipeFieldPicker()),
                (std::vector<std::string>{"Messages from a sender...", "This conversation",
                                          "Messages to a recipient..."}));
      press(*picker->autoSwipeFieldPicker(), choice);
      EXPECT_EQ(recorder_.calls, Calls{"cancel"});
      EXPECT_FALSE(picker->isOpen());
    }
  }
}

// The sender or recipient buttons of a conversation that lacks them have no address to offer. The
// store holds a conversation whose only e-mail came without a sender address (its one recipient is
// the user); a conversation with a sender and no recipient is given to a picker that is never
// presented, so that the picker keeps that copy. The other field of each goes on to a rule.
TEST_F(AutoSwipePickerTest, ChoosingPeopleTheConversationLacksClosesAsCancelled) {
  // The empty from_address leaves the conversation without a sender, while the account it is
  // delivered to still makes the user its recipient.
  const jsonette::Json::object line{{"op", "deliver"},        {"account_id", sample().account_id},
                                    {"from_name", ""},        {"from_address", ""},
                                    {"subject", "No sender"}, {"html", "<p>Unsigned</p>"}};
  const jsonette::Json answer =
      notification_test::askControl(dir_.file("control.sock"), jsonette::Json(line).dump());
  const std::string unsignedID = answer["item_id"].string_value();
  // The conversation can reach the store before its e-mail does: wait for the e-mail's recipient.
  ASSERT_TRUE(drain_until([&] {
    // The ID alone is not enough to wait for: the recipients must be there too, or the picker
    // would find neither side and the cases below would mix up the two lacks.
    const std::optional<kestrun::Item> item = Api::itemWithID(unsignedID);
    return item && !item->recipientEmailAddressesInOrder().empty();
  }));
  ASSERT_NO_FATAL_FAILURE(settle());
  const kestrun::Item noSender = Api::itemWithID(unsignedID).value();
  // These two checks state what the table relies on: no sender at all, and the user as the one
  // recipient.
  ASSERT_TRUE(noSender.sendingEmailAddressesInOrder().empty());
  const std::string me = sample().address;
  ASSERT_EQ(noSender.recipientEmailAddressesInOrder(), std::vector<std::string>{me});
  // The name is read from the stored conversation instead of being written out, so the expected
  // rule follows whatever the sample account is called.
  const std::string myName = noSender.threadReceivers().value()[me]["full_display_name"].string_value();

  libkestrun::internal::Item row;
  row.set_ITEMID("item-sender-only");
  row.set_SUBJECT("Sender only");
  row.set_THREADSENDERS(
      jsonette::Json(
          jsonette::Json::object{{kZoe.address, jsonette::Json::object{{"full_display_name", kZoe.name}}}})
          .dump());
  // The row sets senders but no receivers, the opposite lack to the stored conversation.
  const kestrun::Item noRecipient(std::make_shared<KSItem>(nullptr, row));

  // Each conversation is tried with the side it lacks and with the side it has. The lacking side
  // must cancel and the other must give a rule, so a picker that simply cancelled for such items
  // would fail.
  const struct {
    const char* name;
    const kestrun::Item& item;
    bool presented;
    int field;
    std::optional<Rule> rule;  // none: closes as cancelled
  } cases[] = {
      {"stored, no sender: the sender", noSender, true, AutoSwipePickerPopover::kFieldSender, std::nullopt},
      {"stored, no sender: the recipient", noSender, true, AutoSwipePickerPopover::kFieldRecipient,
       Rule{unsignedID, 32, me, myName, 3, 0, std::nullopt, ""}},
      {"no recipient: the recipient", noRecipient, false, AutoSwipePickerPopover::kFieldRecipient,
       std::nullopt},
      {"no recipient: the sender", noRecipient, false, AutoSwipePickerPopover::kFieldSender,
       Rule{"item-sender-only", 31, kZoe.address, kZoe.name, 3, 0, std::nullopt, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_ = Recorder();
    std::shared_ptr<AutoSwipePickerPopover> picker;
    if (c.presented) {
      picker = present(c.item, ItemState::Archive);
      ASSERT_EQ(buttonTitles(*picker->autoSwipeFieldPicker()),
                (std::vector<std::string>{"Messages from a sender...", "This conversation", "To " + me}));
      // The sender button is at index 0 and the recipient button at index 2; the conversation
      // choice between them is not used here.
      press(*picker->autoSwipeFieldPicker(), c.field == AutoSwipePickerPopover::kFieldSender ? 0 : 2);
    } else {
      picker = std::make_shared<AutoSwipePickerPopover>(c.item, ItemState::Archive);
      picker->setDelegate(&recorder_);
      // The choice is handed to the picker directly, because there is no bubble to press in.
      // Presenting it would look the item up in the store, where this one does not exist.
      picker->didChooseAutoSwipeField(c.field);
    }
    // A rule is followed by a completion, whereas a choice without an address gives one cancel and
    // nothing else.
    EXPECT_EQ(recorder_.calls, (c.rule ? Calls{"rule", "complete"} : Calls{"cancel"}));
    EXPECT_EQ(recorder_.rules, (c.rule ? std::vector<Rule>{*c.rule} : std::vector<Rule>{}));
    EXPECT_FALSE(picker->isOpen());
    EXPECT_TRUE(picker->autoSwipeContactPicker()->buttons().empty()) << "no address step";
  }
}

TEST_F(AutoSwipePickerTest, LaterAddsTheSnoozeGrid) {
  const kestrun::Item one = deliverConversation({kZoe}, "Garden plans");
  std::shared_ptr<AutoSwipePickerPopover> picker = present(one, ItemState::Later);
  // One sender needs no address step, so the press goes straight to the grid. The rule has to wait
  // there for its snooze type.
  press(*picker->autoSwipeFieldPicker(), 0);
  ASSERT_TRUE(picker->deferGridPicker());
  ASSERT_EQ(shown(*picker), picker->deferGridPicker().get());
  EXPECT_EQ(keyboard(*picker), picker->deferGridPicker().get()) << "the grid has the keyboard";
  EXPECT_TRUE(recorder_.calls.empty());

  kestrun::DeferPickerGridCell* tomorrow = picker->deferGridPicker()->cellAtPlace(2);
  ASSERT_NE(tomorrow, nullptr);
  // Place 2 is the cell for snooze type 4, and that 4 must be the type in the rule below, next to
  // state 1 for Later.
  EXPECT_EQ(tomorrow->snoozeType(), 4);
  tomorrow->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {10, 10}));
  EXPECT_EQ(recorder_.calls, (Calls{"rule", "complete"})) << "at once, without the grid's pause";
  ASSERT_EQ(recorder_.rules.size(), 1u);
  EXPECT_EQ(recorder_.rules[0], (Rule{one.itemID(), 31, kZoe.address, kZoe.name, 1, 4, std::nullopt, ""}));
}

TEST_F(AutoSwipePickerTest, PickDateAddsTheCalendarAndKeepsTypeNine) {
  const kestrun::Item three = deliverConversation({kZoe, kAdam, kMina}, "Board meeting");
  std::shared_ptr<AutoSwipePickerPopover> picker = present(three, ItemState::Later);
  // The conversation choice skips the address step even with three senders and leads directly to
  // the grid.
  press(*picker->autoSwipeFieldPicker(), 1);
  ASSERT_TRUE(picker->deferGridPicker());
  // The cell at place 8 does not finish the picking: it opens the calendar, and the rule is held
  // back until a date is confirmed there.
  kestrun::DeferPickerGridCell* pickDate = picker->deferGridPicker()->cellAtPlace(8);
  ASSERT_NE(pickDate, nullptr);
  pickDate->mouseDown(kui::Event::mouse(kui::EventType::kLeftMouseDown, {10, 10}));
  ASSERT_TRUE(picker->deferCalendarPicker());
  ASSERT_EQ(shown(*picker), picker->deferCalendarPicker().get());
  EXPECT_TRUE(recorder_.calls.empty()) << "nothing until the date is picked";

  kestrun::DeferPickerCalendarView& calendar = *picker->deferCalendarPicker();
  EXPECT_EQ(keyboard(*picker), calendar.textDatePicker().get()) << "the typed date has the keyboard";
  // Three days, 259200 seconds, after the earliest date the calendar accepts, so the date is well
  // inside its range.
  const double date = calendar.minimumDate() + 3 * 86400;
  calendar.setDate(date);
  calendar.pickButton()->performClick();
  EXPECT_EQ(recorder_.calls, (Calls{"rule", "complete"}));
  ASSERT_EQ(recorder_.rules.size(), 1u);
  // The rule keeps snooze type 9 and adds the date, so both are needed to describe this choice.
  // The date must equal the calendar's own exactly; the check after this one allows it to differ
  // from the date set above by up to a minute.
  EXPECT_EQ(recorder_.rules[0],
            (Rule{three.itemID(), 30, three.itemID(), three.threadSubject(), 1, 9, calendar.date(), ""}));
  EXPECT_NEAR(*recorder_.rules[0].remindAt, date, 60);
}

// Filing into a list shown, or into one created there: the rule names the list.
TEST_F(AutoSwipePickerTest, ListAddsTheListPickerAndReportsTheListName) {
  const kestrun::Item one = deliverConversation({kZoe}, "Garden plans");
  // Two ways to name a list. The first leaves the name empty because it depends on the sample; it
  // is read from row 1 before that row is chosen.
  const struct {
    const char* name;
    std::function<void(kestrun::ListPickerViewController&)> choose;
    // The list the rule names; empty: the list of row 1, the one clicked.
    std::string listName;
  } cases[] = {
      {"a list clicked",
       [](kestrun::ListPickerViewController& lists) { lists.shouldSelectRow(*lists.tableView(), 1); }, ""},
      {"a list created",
       [this](kestrun::ListPickerViewController& lists) {
         // The user types a new name at once, in the field that has the keyboard, and presses Return.
         kui::Window& bubble = *lists.view()->window();
         // The ASSERTs in this lambda leave only the lambda when they fail; the test itself goes
         // on to the wait for a report.
         kui::TextField& field = *lists.headerView()->textField();
         ASSERT_EQ(bubble.firstResponder(), &field);
         field.insertText("Garden club");
         // Return must wait until the search has no list left and the row for creating one is
         // there, so that the key creates the list.
         ASSERT_TRUE(drain_until([&] { return lists.hasCreateListRow() && lists.handler()->count() == 0; }));
         bubble.sendEvent(kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kReturn, "\r"));
       },
       "Garden club"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_ = Recorder();
    std::shared_ptr<AutoSwipePickerPopover> picker = present(one, ItemState::List);
    press(*picker->autoSwipeFieldPicker(), 0);
    ASSERT_TRUE(picker->listPicker());
    kestrun::ListPickerViewController& lists = *picker->listPicker();
    ASSERT_EQ(shown(*picker), lists.view().get());
    EXPECT_EQ(keyboard(*picker), lists.headerView()->textField().get())
        << "the search field has the keyboard";
    // More than one list is needed because the clicked case uses row 1, the second row.
    ASSERT_TRUE(drain_until([&] { return lists.handler()->count() > 1; })) << "the sample's lists";

    std::string listName = c.listName;
    if (listName.empty()) {
      const std::optional<kestrun::QueryObject> row = lists.handler()->objectAtIndex(1);
      ASSERT_TRUE(row && std::holds_alternative<kestrun::List>(*row));
      listName = std::get<kestrun::List>(*row).name();
    }
    c.choose(lists);
    // The list picker reports after a pause, so the loop's clock is moved on 0.05 seconds in each
    // try until something is recorded.
    ASSERT_TRUE(drain_until([&] {
      loop_->advance(kui::seconds(0.05));
      return !recorder_.calls.empty();
    }));
    EXPECT_EQ(recorder_.calls, (Calls{"rule", "complete"}));
    ASSERT_EQ(recorder_.rules.size(), 1u);
    // State 5 is List. The rule carries the list's name and not its ID, and for a created list
    // that is the text typed.
    EXPECT_EQ(recorder_.rules[0],
              (Rule{one.itemID(), 31, kZoe.address, kZoe.name, 5, 0, std::nullopt, listName}));
  }
}

TEST_F(AutoSwipePickerTest, CancellingAtTheListStepEndsItsQuery) {
  const kestrun::Item one = deliverConversation({kZoe}, "Garden plans");
  std::shared_ptr<AutoSwipePickerPopover> picker = present(one, ItemState::List);
  press(*picker->autoSwipeFieldPicker(), 1);
  ASSERT_TRUE(picker->listPicker());
  kestrun::ListPickerViewController& lists = *picker->listPicker();
  ASSERT_TRUE(drain_until([&] { return lists.handler()->count() > 1; }));
  // The row is chosen but the clock is not moved, so the report is still pending when Escape
  // arrives. Advancing the loop between the two would let the rule through and test something
  // else.
  lists.shouldSelectRow(*lists.tableView(), 0);  // its report is due after the pause

  picker->popoverWindow()->window()->sendEvent(
      kui::Event::key(kui::EventType::kKeyDown, kui::keycode::kEscape, "\x1b"));
  EXPECT_EQ(recorder_.calls, Calls{"cancel"});
  // The list's live query must have ended with the cancel, so the handler has no query ID any
  // more.
  EXPECT_FALSE(lists.handler()->queryID());
  // A full second is let pass and the queue emptied, to give a report left pending time to show
  // up. The list of calls must still hold the single cancel.
  loop_->advance(kui::seconds(1));
  loop_->drain();
  EXPECT_EQ(recorder_.calls, Calls{"cancel"}) << "no rule after the pause";
}

// A list the store no longer holds gives the rule no name: the picker closes as cancelled.
TEST_F(AutoSwipePickerTest, AListGoneFromTheStoreClosesAsCancelled) {
  const kestrun::Item one = deliverConversation({kZoe}, "Garden plans");
  std::shared_ptr<AutoSwipePickerPopover> picker = present(one, ItemState::List);
  press(*picker->autoSwipeFieldPicker(), 0);
  ASSERT_TRUE(picker->listPicker());
  ASSERT_FALSE(Api::listWithID("no-such-list"));

  // The ID is given to the picker directly, since the list picker shows lists from the store and
  // has no row for this one. The name is looked up by ID, and without a name there is no rule to
  // report.
  picker->didChooseListWithID("no-such-list");
  EXPECT_EQ(recorder_.calls, Calls{"cancel"});
  EXPECT_TRUE(recorder_.rules.empty());
  EXPECT_FALSE(picker->isOpen());
}

// The rule made through the toolbar's right click reaches the server as the user's decision.
TEST_F(AutoSwipePickerTest, TheMainWindowControllerSendsTheRuleToTheServer) {
  // The log is opened before the controller exists, so the event counted at the end cannot slip by
  // unrecorded.
  ScopedEventLog events(dir_.file("ledger"));
  const kestrun::Item one = deliverConversation({kAdam}, "Weekly digest");
  main_ = kestrun::MainWindowController::mainWindowController();
  main_->launch();
  std::shared_ptr<kestrun::InboxViewController> list = main_->inboxViewController();
  // The list sets up its query only after this delay, so the clock is moved past it before the
  // test waits for the row.
  loop_->advance(kui::seconds(kestrun::InboxViewController::kSetupQueryDelay));
  ASSERT_TRUE(drain_until([&] { return list->rowIndexForItemWithID(one.itemID()) > 0; }));
  list->selectRowWithItemID(one.itemID(), false);
  // The selection is reported by hand and the clock moved on a little, so the window's delayed
  // handler has run and the toolbar acts on this conversation.
  list->selectionDidChange();
  loop_->advance(kui::seconds(0.1));
  ASSERT_EQ(list->selectedItem().value().itemID(), one.itemID());

  kestrun::ThreadToolbarView& toolbar = *main_->stackView();
  // A right click on the Archive button opens the rule picker with that destination. The cast
  // below proves which kind of popover it is, as the list of open ones holds the base type.
  toolbar.handleRightClick(toolbar.buttonForGesture(kestrun::GestureState::Archive));
  ASSERT_EQ(PickerPopover::openPopovers().size(), 1u);
  auto picker = std::dynamic_pointer_cast<AutoSwipePickerPopover>(PickerPopover::openPopovers()[0]);
  ASSERT_TRUE(picker);
  press(*picker->autoSwipeFieldPicker(), 0);

  // The rule's ID is made of the user's ID, the field number and the address, joined by double
  // bars, so the same sender gives the same ID for a user.
  const std::string ruleID = Api::userID() + "||31||" + kAdam.address;
  jsonette::Json decision;
  ASSERT_TRUE(drain_until([&] {
    // Goes through the decisions received so far and keeps the one with this ID, so decisions
    // about other rules do not disturb the test. The result stays null until one is found.
    for (const jsonette::Json& params : received("AUTO_SWIPE_DECISION")) {
      if (params["auto_swipe"]["_id"].string_value() == ruleID) decision = params;
    }
    return !decision.is_null();
  })) << "the server heard of the rule";
  const jsonette::Json& rule = decision["auto_swipe"];
  // The pattern holds the field 31 with the address and name, and the action holds state 3,
  // Archive: the same values the picker reports to its delegate.
  EXPECT_EQ(rule["pattern"]["key"], jsonette::Json(31));
  EXPECT_EQ(rule["pattern"]["value"].string_value(), kAdam.address);
  EXPECT_EQ(rule["pattern"]["aux"].string_value(), kAdam.name);
  EXPECT_EQ(rule["action"]["state"], jsonette::Json(3));
  EXPECT_TRUE(becomes(one.itemID(), ItemState::Archive)) << "the rule applies to its conversation";
  const std::vector<std::string> types = events.eventTypes();
  // The event must be logged exactly once, so making the rule twice would fail even if the server
  // ended up with the same one.
  EXPECT_EQ(std::count(types.begin(), types.end(), "user_created_auto_swipe_rule"), 1);
}

}  // namespace
}  // namespace kestrun_test
