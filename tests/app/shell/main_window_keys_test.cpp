// The main window's keys: navigation and gestures from J, K and the arrows, the item reached by an
// auto-repeating key shown on release, the hotkey hints after Command is held alone for 300 ms,
// the validation and retitling of the item commands by place, and the Command-I swap.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/compose/compose_view.h"
#include "app/controls/discoverable_button.h"
#include "app/inbox/search/item_search_field.h"
#include "main_menu_fixture.h"
#include "ui/kit/text_view.h"
#include "ui/kit/view.h"

namespace shell_test {
namespace {

using kui::Event;
using kui::EventType;
using std::chrono::milliseconds;
namespace keycode = kui::keycode;

// The main window over the synced sample mailbox (real items, none selected) with the main menu
// installed.
class KeysTest : public MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
    menu_ = kestrun::installMainMenu(delegate_);
  }
  ~KeysTest() override {
    kui::NotificationCenter::defaultCenter().removeObserver(this);
    kestrun::uninstallMainMenu(menu_);
  }

  static Event key(uint16_t keyCode, const std::string& characters, uint64_t modifiers = 0) {
    return Event::key(EventType::kKeyDown, keyCode, characters, modifiers);
  }
  static Event arrow(char32_t character, uint64_t modifiers = 0, bool repeat = false) {
    return Event::arrowKey(EventType::kKeyDown, character, modifiers, repeat);
  }
  // The key typed into the main window, down then up.
  void type(const Event& down) {
    controller().window()->sendEvent(down);
    Event up = down;
    up.type = EventType::kKeyUp;
    controller().window()->sendEvent(up);
  }
  void flags(uint64_t modifiers) { controller().window()->sendEvent(Event::flagsChanged(modifiers)); }
  // Counts the posts of `name` from now on.
  std::shared_ptr<int> count(const char* name) {
    auto posts = std::make_shared<int>(0);
    kui::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                         [posts](const kui::Notification&) { ++*posts; });
    return posts;
  }
  static kestrun::SidebarViewController& sidebar() {
    return *kestrun::SidebarViewController::sidebarViewController();
  }

  kestrun::MainMenu menu_;
};

// A command without a title, as a key sends it.
kui::UserInterfaceItem untitled(const char* action) {
  kui::UserInterfaceItem item;
  item.action = action;
  return item;
}

TEST_F(KeysTest, LettersAndArrowsNavigateOrActOnTheSelection) {
  select({id(1)});
  loop_->advance(milliseconds(100));
  const int32_t inboxPlace = 1;
  struct Case {
    const char* name;
    Event event;
    std::string selected;  // the row selected after the key, "" when the place changed
    std::string triaged;   // the row sliding to a gesture state, as "<state> <id>", "" for none
    int sidebarStep;  // the rows the sidebar's selection moves, 0 when the key is not the sidebar's
    const char* context;  // how the user acts, right after the key: "hotkey" for gestures only
  };
  // The sidebar's first lists are in: its selection starts at the inbox's row.
  ASSERT_TRUE(drain_until([&] { return sidebar().prevSelected() == 0; }));
  auto gesture = [&](int32_t type) {
    return std::to_string(static_cast<int32_t>(kestrun::Api::gestureStateForGestureType(
               static_cast<kestrun::GestureType>(type), static_cast<kestrun::ItemContext>(inboxPlace)))) +
           " " + id(1);
  };
  const Case cases[] = {
      {"J", key(keycode::kJ, "j"), id(2), "", 0, "swipe"},
      {"K", key(keycode::kK, "k"), id(0), "", 0, "swipe"},
      {"down", arrow(kui::kDownArrowCharacter), id(2), "", 0, "swipe"},
      {"up", arrow(kui::kUpArrowCharacter), id(0), "", 0, "swipe"},
      {"command-down", arrow(kui::kDownArrowCharacter, kui::kCommandKeyMask), "", "", 1, "swipe"},
      {"command-up", arrow(kui::kUpArrowCharacter, kui::kCommandKeyMask), "", "", -1, "swipe"},
      {"left", arrow(kui::kLeftArrowCharacter), id(1), gesture(1), 0, "hotkey"},
      {"shift-left", arrow(kui::kLeftArrowCharacter, kui::kShiftKeyMask), id(1), gesture(2), 0, "hotkey"},
      {"right", arrow(kui::kRightArrowCharacter), id(1), gesture(3), 0, "hotkey"},
      {"shift-right", arrow(kui::kRightArrowCharacter, kui::kShiftKeyMask), id(1), gesture(4), 0, "hotkey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Back in the inbox after a key that changed the place.
    if (kestrun::toInt(list().itemContextType()) != inboxPlace) {
      list().refreshInboxWithType(static_cast<kestrun::ItemContext>(inboxPlace), std::nullopt);
      ASSERT_TRUE(drain_until([&] { return list().rowIndexForItemWithID(id(2)) == 3; }));
    }
    controller().resetUserActionContextToDefault();
    list().getAndResetNavigatedBy();
    list().selectRowWithItemID(id(1), false);
    list().selectionDidChange();
    restRows();
    const int64_t sidebarBefore = sidebar().prevSelected();
    type(c.event);
    EXPECT_EQ(controller().userActionContext(), c.context);
    // What the key moved or animated in the list (a new place also refreshes it).
    if (c.sidebarStep == 0) {
      EXPECT_EQ(list().selectedItemIDList(), std::vector<std::string>{c.selected});
    }
    EXPECT_EQ(triagedRows(),
              c.triaged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.triaged});
    EXPECT_EQ(sidebar().prevSelected() - sidebarBefore, c.sidebarStep);
    // A move by key tells the conversation it was reached by keyboard.
    const bool moved = c.sidebarStep == 0 && c.selected != id(1);
    EXPECT_EQ(list().navigatedBy(), moved ? 1 : 0);
    loop_->advance(milliseconds(100));
  }
}

// Moving by arrow key makes no gesture: the swipe after it is logged as a swipe.
// A plain "e" typed into the main window, which no one in the window takes, archives the selected
// conversation through the main menu's key map.
TEST_F(KeysTest, APlainEArchivesTheSelection) {
  select({id(0)});
  type(key(14, "e"));  // the E key
  runMainQueue();
  EXPECT_TRUE(becomes(id(0), 3));
  EXPECT_EQ(eventValues("user_archived_item", "gesture").size(), 1u);
}

// Command-Z, which no text view before it takes, reaches the window and undoes the last triage at
// the core; the Undo command is enabled only once there is a step to undo. The undo is itself the
// last triage then, so a second Command-Z moves the conversation back again.
TEST_F(KeysTest, CommandZUndoesTheLastTriage) {
  kui::UserInterfaceItem undo = untitled("undo");
  EXPECT_FALSE(controller().window()->validateUserInterfaceItem(undo));
  select({id(0)});
  type(key(14, "e"));
  runMainQueue();
  ASSERT_TRUE(becomes(id(0), 3));
  ASSERT_TRUE(drain_until([&] { return controller().window()->validateUserInterfaceItem(undo); }));

  type(key(6, "z", kui::kCommandKeyMask));  // the Z key
  runMainQueue();
  EXPECT_TRUE(becomes(id(0), 2));
  EXPECT_EQ(eventValues("user_did_undo", "").size(), 1u);

  type(key(6, "z", kui::kCommandKeyMask));
  runMainQueue();
  EXPECT_TRUE(becomes(id(0), 3));
}

TEST_F(KeysTest, NavigatingByArrowLeavesTheNextSwipeASwipe) {
  // With nothing selected a left or right arrow acts on nothing and leaves the context alone too.
  type(arrow(kui::kLeftArrowCharacter));
  type(arrow(kui::kRightArrowCharacter, kui::kShiftKeyMask));
  EXPECT_EQ(controller().userActionContext(), "swipe");
  select({id(0)});
  type(arrow(kui::kDownArrowCharacter));
  type(arrow(kui::kUpArrowCharacter, kui::kCommandKeyMask));
  int32_t archiving = 1;
  while (archiving < 4 && kestrun::Api::gestureStateForGestureType(
                              static_cast<kestrun::GestureType>(archiving), kestrun::ItemContext::Inbox) !=
                              kestrun::GestureState::Archive)
    ++archiving;
  controller().performGestureType(static_cast<kestrun::GestureType>(archiving), id(1), nullptr);
  runMainQueue();
  EXPECT_TRUE(becomes(id(1), 3));
  EXPECT_EQ(eventValues("user_archived_item", "gesture"), std::vector<std::string>{"swipe"});
}

TEST_F(KeysTest, AutoRepeatShowsOnlyTheItemReachedOnKeyUp) {
  select({id(0)});
  loop_->advance(milliseconds(100));
  const size_t shown = shownItems().size();

  controller().window()->sendEvent(arrow(kui::kDownArrowCharacter));
  controller().window()->sendEvent(arrow(kui::kDownArrowCharacter, 0, true));
  loop_->advance(milliseconds(200));
  EXPECT_EQ(list().selectedItemIDList(), std::vector<std::string>{id(2)});
  EXPECT_EQ(shownItems().size(), shown) << "an item passed by the repeat was shown";
  EXPECT_TRUE(controller().inFastNavigation());

  controller().window()->sendEvent(Event::arrowKey(EventType::kKeyUp, kui::kDownArrowCharacter));
  EXPECT_FALSE(controller().inFastNavigation());
  loop_->advance(milliseconds(100));
  ASSERT_EQ(shownItems().size(), shown + 1);
  EXPECT_EQ(shownItems().back(), id(2));
  EXPECT_EQ(conversation().navigatedBy(), kestrun::EmailThreadViewController::kNavigatedByKeyboard);

  // A single press shows its item by the selection handler; its release adds nothing.
  type(arrow(kui::kUpArrowCharacter));
  loop_->advance(milliseconds(100));
  ASSERT_EQ(shownItems().size(), shown + 2);
  EXPECT_EQ(shownItems().back(), id(1));
  EXPECT_EQ(conversation().navigatedBy(), kestrun::EmailThreadViewController::kNavigatedByKeyboard);
}

// Command held alone for 300 ms with the main window key shows the hints; anything else does not.
TEST_F(KeysTest, HintsShowOnlyAfterCommandAloneIsHeld300Milliseconds) {
  struct Step {
    int atMs;
    uint64_t modifiers;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> showsAtMs;
    int hides;
  };
  constexpr uint64_t kCommand = kui::kCommandKeyMask;
  constexpr uint64_t kShift = kui::kShiftKeyMask;
  constexpr uint64_t kOption = kui::kOptionKeyMask;
  const Case cases[] = {
      {"command held", {{0, kCommand}}, {300}, 0},
      {"command and shift", {{0, kCommand}, {50, kCommand | kShift}}, {}, 0},
      {"released early", {{0, kCommand}, {200, 0}}, {}, 1},
      {"option alone", {{0, kOption}, {500, 0}}, {}, 1},
      // A press while the wait is pending keeps its time; after it fired, a press waits anew.
      {"pending wait stands", {{0, kOption}, {100, kCommand}}, {300}, 0},
      {"fired wait starts over", {{0, kCommand}, {350, 0}, {400, kCommand}}, {300, 700}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kui::Duration start = kui::RunLoop::main()->now();
    std::vector<int> shows;
    int hides = 0;
    kui::NotificationCenter::defaultCenter().addObserver(
        this, kestrun::KTShowHotkeyNotification, nullptr, [&](const kui::Notification&) {
          shows.push_back(static_cast<int>(
              std::chrono::duration_cast<milliseconds>(kui::RunLoop::main()->now() - start).count()));
        });
    kui::NotificationCenter::defaultCenter().addObserver(this, kestrun::KTHideHotkeyNotification, nullptr,
                                                         [&](const kui::Notification&) { ++hides; });
    size_t next = 0;
    for (int ms = 0; ms <= 1000; ++ms) {
      while (next < c.steps.size() && c.steps[next].atMs == ms) flags(c.steps[next++].modifiers);
      loop_->advance(milliseconds(1));
    }
    EXPECT_EQ(shows, c.showsAtMs);
    EXPECT_EQ(hides, c.hides);
    kui::NotificationCenter::defaultCenter().removeObserver(this);
    controller().hideHotkeyOverlay();
  }
}

TEST_F(KeysTest, HintsNeedTheMainWindowKeyAndGoWhenItResigns) {
  std::shared_ptr<int> shows = count(kestrun::KTShowHotkeyNotification);
  std::shared_ptr<int> hides = count(kestrun::KTHideHotkeyNotification);
  auto other = std::make_shared<kui::Window>(kui::Size{200, 100});

  // Pending when the main window resigns: the wait is dropped.
  flags(kui::kCommandKeyMask);
  other->makeKeyAndOrderFront();
  EXPECT_EQ(*hides, 1);
  loop_->advance(milliseconds(400));
  EXPECT_EQ(*shows, 0);

  // Held while another window is key: the wait runs out without showing anything.
  controller().showHotkeyOverlay();
  loop_->advance(milliseconds(400));
  EXPECT_EQ(*shows, 0);
  other->close();
}

// The eight item commands by place, with the selected conversation read and not starred; the
// titles are those shown after validation ("-" where the item keeps its own).
// The conversations are the sample mailbox's; their flags are set through the bridge as the case
// needs.
using ValidationTest = MainMenuTest;

TEST_F(ValidationTest, ItemCommandsAreValidatedAndRetitledByPlace) {
  ASSERT_NO_FATAL_FAILURE(sampleInbox({}));
  // The sample mailbox has no spam: a conversation of the inbox goes there.
  const std::string spam = rowID(3);
  kestrun::Api::spamifyItemWithID(spam, nullptr);
  ASSERT_TRUE(drain_until([&] { return inbox().rowIndexForItemWithID(spam) < 0; }));
  const char* const actions[] = {"activateCurrentItem",      "completeCurrentItem",   "deleteCurrentItem",
                                 "toggleSpamifyCurrentItem", "toggleReadCurrentItem", "toggleStarCurrentItem",
                                 "deferCurrentItem",         "addCurrentItemToList"};
  struct Case {
    int32_t place;
    const char* valid;  // one letter per action: Y or N
    const char* spamTitle;
  };
  const Case cases[] = {
      {1, "NYYYYYYY", "Mark as Spam"}, {3, "YNYYYYYY", "Mark as Spam"},    {4, "YYNYYYYY", "Mark as Spam"},
      {6, "NYYYYYYY", "Mark as Spam"}, {10, "YYYYYYYY", "Unmark as Spam"}, {11, "NNNNNNNN", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    ASSERT_NO_FATAL_FAILURE(selectTopRowOf(c.place, true, false));
    for (size_t i = 0; i < std::size(actions); ++i) {
      kui::UserInterfaceItem menuItem{actions[i], 0, std::string("-")};
      EXPECT_EQ(controller().validateUserInterfaceItem(menuItem), c.valid[i] == 'Y') << actions[i];
      const std::string action = actions[i];
      std::string title = "-";
      if (c.place != 11 && action == "toggleSpamifyCurrentItem") title = c.spamTitle;
      if (c.place != 11 && action == "toggleReadCurrentItem") title = "Mark as Unread";
      if (c.place != 11 && action == "toggleStarCurrentItem") title = "Star";
      EXPECT_EQ(menuItem.title, title) << actions[i];
    }
  }

  // Titles follow the conversation; a key command has no title to change.
  ASSERT_NO_FATAL_FAILURE(selectTopRowOf(1, false, true));
  kui::UserInterfaceItem read{"toggleReadCurrentItem", 0, std::string("-")};
  kui::UserInterfaceItem star{"toggleStarCurrentItem", 0, std::string("-")};
  kestrun::MockUserInterfaceItem keyCommand;
  keyCommand.action = "toggleStarCurrentItem";
  EXPECT_TRUE(controller().validateUserInterfaceItem(read));
  EXPECT_TRUE(controller().validateUserInterfaceItem(star));
  EXPECT_TRUE(controller().validateUserInterfaceItem(keyCommand));
  EXPECT_EQ(read.title, "Mark as Read");
  EXPECT_EQ(star.title, "Unstar");
  EXPECT_EQ(keyCommand.title, std::nullopt);

  // Without exactly one conversation the read and star commands have nothing to act on; with
  // none, no item command does. Other commands stay valid while the window shows.
  struct Selection {
    std::vector<size_t> rows;
    bool read, archive;
  };
  for (const Selection& s : {Selection{{0, 1}, false, true}, Selection{{}, false, false}}) {
    ASSERT_NO_FATAL_FAILURE(showPlace(1, s.rows));
    kui::UserInterfaceItem readItem = untitled("toggleReadCurrentItem");
    kui::UserInterfaceItem archiveItem = untitled("completeCurrentItem");
    kui::UserInterfaceItem preferences = untitled("showPreferencesWindow");
    EXPECT_EQ(controller().validateUserInterfaceItem(readItem), s.read) << s.rows.size();
    EXPECT_EQ(controller().validateUserInterfaceItem(archiveItem), s.archive) << s.rows.size();
    EXPECT_TRUE(controller().validateUserInterfaceItem(preferences));
  }

  // Another window key: no item command; the main window hidden: no command at all.
  inbox().selectObjectAtIndex(0, false);
  inbox().selectionDidChange();
  auto other = std::make_shared<kui::Window>(kui::Size{200, 100});
  other->makeKeyAndOrderFront();
  kui::UserInterfaceItem archiveItem = untitled("completeCurrentItem");
  kui::UserInterfaceItem preferences = untitled("showPreferencesWindow");
  EXPECT_FALSE(controller().validateUserInterfaceItem(archiveItem));
  EXPECT_TRUE(controller().validateUserInterfaceItem(preferences));
  controller().window()->orderOut();
  EXPECT_FALSE(controller().validateUserInterfaceItem(preferences));
  other->close();
}

// With the menu in place when the main window launches, as in the program, a command sent from
// any of its menus ends the hint wait.
TEST_F(ValidationTest, AMenuCommandHidesTheHints) {
  ASSERT_NO_FATAL_FAILURE(sampleInbox({0}));
  std::shared_ptr<int> hides = count(kestrun::KTHideHotkeyNotification);
  controller().showHotkeyOverlay();
  kui::Menu& go = *menu_.menu->itemWithTitle("Go")->submenu();
  ASSERT_TRUE(
      go.performActionForItemAtIndex(static_cast<size_t>(go.indexOfItem(*go.itemWithTitle("Later")))));
  EXPECT_EQ(sidebar().currSelected(), sidebar().rowForCellType(kestrun::sidebar_cell::kLater));
  EXPECT_EQ(*hides, 1);
}

// A view that takes font changes although it is a text view: still no italic.
class FontTakingTextView : public kui::TextView {
 public:
  FontTakingTextView() {
    handleAction("changeFont", [](kui::Responder*) {});
  }
};

TEST_F(KeysTest, CommandIBelongsToItalicInTheEditorElseToMoveToInbox) {
  std::shared_ptr<kui::Window> window = controller().window();
  // An inline reply's editor in the conversation pane, with a part of it that takes the keyboard.
  auto editor = kestrun::ComposeView::make({}, std::nullopt, true, nullptr);
  auto inner = std::make_shared<kui::View>();
  editor->addSubview(inner);
  auto textView = std::make_shared<FontTakingTextView>();
  window->contentView()->addSubview(editor);
  window->contentView()->addSubview(textView);

  struct Case {
    const char* name;
    std::function<kui::Responder*()> responder;
    bool italic;
  };
  const Case cases[] = {
      {"the editor", [&] { return editor.get(); }, true},
      {"the search field", [&] { return controller().searchField().get(); }, false},
      {"inside the editor", [&] { return inner.get(); }, true},
      {"a text view", [&] { return textView.get(); }, false},
      {"the window", [] { return nullptr; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Through the main window, which tells the controller before the change.
    window->makeFirstResponder(c.responder());
    EXPECT_EQ(menu_.italic->keyEquivalent(), c.italic ? "i" : "");
    EXPECT_EQ(menu_.moveToInbox->keyEquivalent(), c.italic ? "" : "i");
  }
}

}  // namespace
}  // namespace shell_test
