// The main menu and its dispatcher: which key maps to which action, where each action goes, when
// the commands are allowed, the dispatcher's own commands, and the menu's items.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/compose/compose_view.h"
#include "app/compose/compose_windows_controller.h"
#include "app/inbox/search/item_search_field.h"
#include "main_menu_fixture.h"
#include "ui/kit/app_services.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/headless/recording_web_view.h"

namespace shell_test {
namespace {

using kestrun::MainMenuDispatcher;
using kui::Event;
using kui::EventType;
namespace keycode = kui::keycode;

TEST(MainMenuDispatcherTest, KeysMapByTheirCharactersAlone) {
  struct Case {
    uint16_t keyCode;
    const char* characters;
    uint64_t modifiers;
    const char* action;  // "" for none
  };
  const Case cases[] = {
      {14, "e", 0, "completeCurrentItem"},
      {15, "r", 0, "replyButtonPressed"},
      {0, "a", 0, "replyAllButtonPressed"},
      {3, "f", 0, "forwardButtonPressed"},
      {44, "/", 0, "focusSearch"},
      // Command does not matter, Shift does: the characters differ.
      {14, "e", kui::kCommandKeyMask, "completeCurrentItem"},
      {14, "E", kui::kShiftKeyMask, ""},
      {15, "R", kui::kShiftKeyMask, ""},
      {keycode::kJ, "j", 0, ""},
      // Return sends only with Command.
      {keycode::kReturn, "\r", kui::kCommandKeyMask, "sendForCurrentlyFocusedComposeView"},
      {keycode::kReturn, "\r", kui::kCommandKeyMask | kui::kShiftKeyMask,
       "sendForCurrentlyFocusedComposeView"},
      {keycode::kReturn, "\r", 0, ""},
      {keycode::kReturn, "\r", kui::kOptionKeyMask, ""},
  };
  MainMenuDispatcher dispatcher;
  for (const Case& c : cases) {
    std::optional<std::string> action =
        dispatcher.actionForKeyEvent(Event::key(EventType::kKeyDown, c.keyCode, c.characters, c.modifiers));
    EXPECT_EQ(action.value_or(""), c.action) << c.characters << " " << c.modifiers;
  }
}

class DispatcherTest : public MainMenuTest {
 protected:
  DispatcherTest() {
    kestrun::SidebarViewController::reset();
    kestrun::EmailThreadViewController::reset();
  }
  MainMenuDispatcher& dispatcher() { return *menu_.dispatcher; }
  bool valid(const std::string& action) {
    kestrun::MockUserInterfaceItem item;
    item.action = action;
    return dispatcher().validateUserInterfaceItem(item);
  }
  static std::vector<std::string> journal() {
    return std::dynamic_pointer_cast<kui::RecordingAppServices>(kui::AppServices::shared())->journal();
  }
};

TEST_F(DispatcherTest, ActionsGoToTheControllerThatHandlesThem) {
  launchSignedOut();
  // The welcome window, key while signed out, goes: no window is key.
  kestrun::WelcomeWindowController::createdWelcomeWindowController()->welcomeWindow()->orderOut();
  // Targets that do not exist yet: the action is still the dispatcher's to take, and goes nowhere.
  for (const char* action : {"selectPrevInbox", "selectDrafts", "replyButtonPressed", "printEmail"}) {
    EXPECT_TRUE(dispatcher().respondsTo(action)) << action;
    EXPECT_EQ(dispatcher().forwardTo(action), nullptr) << action;
    EXPECT_FALSE(dispatcher().perform(action, nullptr)) << action;
  }
  EXPECT_FALSE(dispatcher().respondsTo("noSuchAction"));

  auto window = std::make_shared<kui::Window>(kui::Size{300, 200});
  window->makeKeyAndOrderFront();
  struct Case {
    const char* action;
    std::function<kui::Responder*()> target;
  };
  const Case cases[] = {
      {"completeCurrentItem", [] { return &controller(); }},
      {"starCurrentItem", [] { return &controller(); }},
      {"showPreferencesWindow", [] { return &controller(); }},
      {"focusSearch", [] { return &controller(); }},
      {"sendFeedback", [] { return &controller(); }},
      {"selectNextInbox", [] { return &sidebar(); }},
      {"selectKestrun", [] { return &sidebar(); }},
      {"selectSpam", [] { return &sidebar(); }},
      {"replyButtonPressed", [] { return &conversation(); }},
      {"forwardButtonPressed", [] { return &conversation(); }},
      {"sendForCurrentlyFocusedComposeView", [] { return &conversation(); }},
      {"printEmail", [&window] { return window.get(); }},
      {"showHelp", [this] { return &dispatcher(); }},
      {"checkForUpdate", [this] { return &dispatcher(); }},
      {"noSuchAction", [this] { return &dispatcher(); }},
  };
  for (const Case& c : cases) EXPECT_EQ(dispatcher().forwardTo(c.action), c.target()) << c.action;

  // Performed through the dispatcher, a routed action reaches its target with the sender.
  EXPECT_TRUE(dispatcher().perform("selectTrash", nullptr));
  EXPECT_TRUE(dispatcher().perform("replyAllButtonPressed", nullptr));
  EXPECT_EQ(sidebar().currSelected(), sidebar().rowForCellType(kestrun::sidebar_cell::kTrash));
  // The conversation answers its reply commands, disabled while it shows no conversation.
  kui::UserInterfaceItem replyAll;
  replyAll.action = "replyAllButtonPressed";
  ASSERT_EQ(dispatcher().forwardTo(replyAll.action), &conversation());
  EXPECT_FALSE(dispatcher().validateUserInterfaceItem(replyAll));
  EXPECT_FALSE(conversation().validateUserInterfaceItem(replyAll)) << "the conversation's own answer";
  window->close();
}

TEST_F(DispatcherTest, CommandReturnSendsFromTheKeyComposeWindowElseTheConversation) {
  sampleInbox({0});
  std::shared_ptr<kestrun::ComposeWindow> compose =
      kestrun::ComposeWindowsController::composeWindowsController()->createNewComposeWindowWithOptions(
          0, nullptr, std::nullopt, std::nullopt, true);
  compose->makeKeyAndOrderFront();
  kui::UserInterfaceItem send;
  send.action = "sendForCurrentlyFocusedComposeView";
  EXPECT_EQ(dispatcher().forwardTo(send.action), compose->composeView().get());
  EXPECT_FALSE(dispatcher().validateUserInterfaceItem(send)) << "no recipient yet: Send is disabled";
  auto& page = static_cast<kui::RecordingWebView&>(compose->composeView()->composeWebView()->webView());
  page.finishLoad();
  // The questions for the message to send that reached the page.
  auto asked = [&page] {
    return std::count_if(page.evaluations().begin(), page.evaluations().end(),
                         [](const kui::RecordingWebView::Evaluation& evaluation) {
                           return evaluation.script.find(R"("handlerName":"getEmail")") != std::string::npos;
                         });
  };
  const Event commandReturn = key(keycode::kReturn, "\r", kui::kCommandKeyMask);
  compose->sendEvent(commandReturn);
  EXPECT_EQ(asked(), 0);

  // The window's view shows no draft yet: it is given a new message from the account, and a recipient.
  kestrun::ComposeView& view = *compose->composeView();
  view.setDraft(kestrun::ComposeView::createDraftInReplyTo(nullptr, kestrun::ComposeViewType::kNew, false));
  view.updateWithNewDraft();
  view.toField()->addEmailAddress("ada@example.net");
  EXPECT_TRUE(dispatcher().validateUserInterfaceItem(send));
  compose->sendEvent(commandReturn);
  EXPECT_EQ(asked(), 1) << "Command-Return asked the page for the message to send";

  compose->close();
  controller().window()->makeKeyAndOrderFront();
  type(commandReturn);
  EXPECT_EQ(dispatcher().forwardTo(send.action), &conversation());
  EXPECT_FALSE(dispatcher().validateUserInterfaceItem(send));
}

// "e" archives the selection only where archiving is allowed; otherwise the key is left to others.
TEST_F(DispatcherTest, PlainEArchivesTheSelectionOnlyInTheInboxState) {
  struct Case {
    const char* name;
    bool inboxState;
    std::vector<size_t> selected;  // rows, 0 the top one
    int32_t place;
    const char* characters;
    bool consumed;
  };
  const Case cases[] = {
      {"one row in the inbox", true, {1}, 1, "e", true}, {"no row selected", true, {}, 1, "e", false},
      {"archive place", true, {1}, 3, "e", false},       {"shifted", true, {1}, 1, "E", false},
      {"sign-in state", false, {1}, 1, "e", false},
  };
  ASSERT_NO_FATAL_FAILURE(sampleInbox({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(showPlace(c.place, c.selected));
    if (!c.inboxState) {
      ASSERT_NO_FATAL_FAILURE(signOut());
    }
    restRows();

    EXPECT_EQ(menu_.menu->performKeyEquivalent(key(14, c.characters)), c.consumed);
    loop_->drain();
    EXPECT_EQ(triagedRows(),
              c.consumed ? std::vector<std::string>{"2 " + rowID(1)} : std::vector<std::string>{})
        << "the selected row slides out to the archive";
  }
}

// A focused text input takes a plain key first; only a key it declines reaches the key map.
TEST_F(DispatcherTest, PlainKeysReachTheKeyMapOnlyPastAFocusedTextInput) {
  ASSERT_NO_FATAL_FAILURE(sampleInbox({0}));
  std::shared_ptr<kui::Window> window = controller().window();
  ASSERT_TRUE(window->makeFirstResponder(controller().searchField().get()));
  type(key(14, "e"));
  EXPECT_TRUE(triagedRows().empty());
  EXPECT_EQ(controller().searchField()->stringValue(), "e");
  // The key searched; leaving the field's search brings the inbox back to select from.
  controller().searchField()->cancelButtonClicked(nullptr);
  ASSERT_TRUE(drain_until([&] { return inbox().lastRowNumber() >= 3; }));
  ASSERT_NO_FATAL_FAILURE(showPlace(1, {0}));

  ASSERT_TRUE(window->makeFirstResponder(nullptr));
  type(key(14, "e"));
  loop_->drain();
  EXPECT_EQ(triagedRows(), std::vector<std::string>{"2 " + rowID(0)});
}

TEST_F(DispatcherTest, OwnCommandsOpenTheSitesAndCheckForUpdates) {
  launchSignedOut();
  // Outside the inbox state every command is disabled, the dispatcher's own too.
  for (const char* action :
       {"showHelp", "showForum", "checkForUpdate", "selectNextInbox", "replyButtonPressed"}) {
    EXPECT_FALSE(valid(action)) << action;
  }
  enterInbox();
  EXPECT_TRUE(valid("showHelp"));
  EXPECT_TRUE(valid("showForum"));
  EXPECT_TRUE(valid("checkForUpdate"));
  EXPECT_FALSE(valid("noSuchAction"));

  const size_t before = journal().size();
  EXPECT_TRUE(dispatcher().perform("showHelp", nullptr));
  EXPECT_TRUE(dispatcher().perform("showForum", nullptr));
  const std::vector<std::string> after = journal();
  const std::vector<std::string> opened(after.begin() + static_cast<std::ptrdiff_t>(before), after.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"openURL https://www.kestrun.net/help/",
                                              "openURL https://www.harnvik.com/forum.php?id=6"}));
  updater_->calls.clear();
  EXPECT_TRUE(dispatcher().perform("checkForUpdate", nullptr));
  EXPECT_EQ(updater_->calls, std::vector<std::string>{"check"});
}

// Ctrl+Q quits from every state, the welcome window's too, through the delegate's terminate hook.
TEST_F(DispatcherTest, QuitKeyQuitsInEveryState) {
  launchSignedOut();
  const kui::Event quitKey = key(12, "q", kui::kCommandKeyMask);
  ASSERT_TRUE(menu_.menu->performKeyEquivalent(quitKey));
  EXPECT_EQ(terminations_, 1);
  enterInbox();
  ASSERT_TRUE(menu_.menu->performKeyEquivalent(quitKey));
  EXPECT_EQ(terminations_, 2);
  // Without Ctrl the key is the user's typing.
  EXPECT_FALSE(menu_.menu->performKeyEquivalent(key(12, "q")));
  EXPECT_EQ(terminations_, 2);
}

TEST_F(DispatcherTest, RoutedCommandsNeedATargetThatTakesThem) {
  ASSERT_NO_FATAL_FAILURE(sampleInbox({0}));
  // The controller has no star command: routed to it, never valid.
  EXPECT_FALSE(valid("starCurrentItem"));
  EXPECT_TRUE(valid("toggleStarCurrentItem"));
  EXPECT_TRUE(valid("completeCurrentItem"));
  // The sidebar exists once the main window launched; the conversation too, whose reply commands
  // stay disabled until the selected conversation reaches it (the selection's handler runs later).
  EXPECT_TRUE(valid("selectArchive"));
  EXPECT_EQ(dispatcher().forwardTo("replyButtonPressed"), &conversation());
  EXPECT_FALSE(valid("replyButtonPressed"));
  kestrun::SidebarViewController::reset();
  EXPECT_FALSE(valid("selectArchive"));
  // The controller's own rule applies: not while the main window is hidden.
  controller().window()->orderOut();
  EXPECT_FALSE(valid("completeCurrentItem"));
}

// The menu's items send every command the dispatcher routes or takes, and the menu enables and
// retitles them as the dispatcher and its targets say.
TEST_F(DispatcherTest, MenuItemsSendEveryCommandAndFollowValidation) {
  ASSERT_NO_FATAL_FAILURE(sampleInbox({}));
  ASSERT_NO_FATAL_FAILURE(showPlace(1, {readRow()}));
  std::set<std::string> sent;
  std::function<void(kui::Menu&)> collect = [&](kui::Menu& menu) {
    for (const auto& entry : menu.items()) {
      if (entry->submenu()) collect(*entry->submenu());
      if (entry->target() == menu_.dispatcher.get()) sent.insert(entry->action());
    }
  };
  collect(*menu_.menu);
  for (const char* action : {"showPreferencesWindow",
                             "activateCurrentItem",
                             "deleteCurrentItem",
                             "completeCurrentItem",
                             "deferCurrentItem",
                             "addCurrentItemToList",
                             "toggleSpamifyCurrentItem",
                             "toggleReadCurrentItem",
                             "toggleStarCurrentItem",
                             "createNewComposeWindow",
                             "focusSearch",
                             "sendFeedback",
                             "selectNextInbox",
                             "selectPrevInbox",
                             "selectKestrun",
                             "selectLater",
                             "selectList",
                             "selectArchive",
                             "selectSpam",
                             "selectTrash",
                             "selectSent",
                             "selectDrafts",
                             "replyButtonPressed",
                             "replyAllButtonPressed",
                             "forwardButtonPressed",
                             "printEmail",
                             "sendForCurrentlyFocusedComposeView",
                             "showHelp",
                             "showForum",
                             "checkForUpdate"}) {
    EXPECT_EQ(sent.count(action), 1u) << action;
  }

  kui::Menu& conversationMenu = *menu_.menu->itemWithTitle("Conversation")->submenu();
  conversationMenu.update();
  EXPECT_TRUE(conversationMenu.itemWithTitle("Archive")->isEnabled());
  EXPECT_FALSE(menu_.moveToInbox->isEnabled());  // the inbox place
  // The read item's title follows the selected conversation, through the menu item itself.
  EXPECT_NE(conversationMenu.itemWithTitle("Mark as Unread"), nullptr);
  EXPECT_EQ(conversationMenu.itemWithTitle("Mark as Read"), nullptr);

  // A command key of an item reaches its action through the menu's own matching.
  EXPECT_TRUE(menu_.menu->performKeyEquivalent(key(14, "e", kui::kCommandKeyMask)));
  loop_->drain();
  EXPECT_EQ(triagedRows(), std::vector<std::string>{"2 " + rowID(readRow())});

  // Signed out again: the same items are disabled.
  ASSERT_NO_FATAL_FAILURE(signOut());
  conversationMenu.update();
  EXPECT_FALSE(conversationMenu.itemWithTitle("Archive")->isEnabled());
}

}  // namespace
}  // namespace shell_test
