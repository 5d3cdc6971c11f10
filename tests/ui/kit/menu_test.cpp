// Menus: key equivalents reach the first responder that validates them, disabled items never
// fire, validation retitles, submenus announce what they sent, and pop-up menus answer from the
// scripted queue.
#include "ui/kit/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/notification_center.h"
#include "ui/kit/testing/scripted_answers.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace {

using kui::Event;
using kui::EventType;
using kui::Menu;
using kui::MenuItem;
using kui::Responder;

// What the handlers did, one line per action that ran, in order. It is shared by all tests of the
// file, so SetUp has to empty it.
std::vector<std::string> journal;

// Handles its actions; refuses to validate those listed in `refused`, retitles "toggleRead".
class Handler : public kui::View {
 public:
  Handler(std::string name, std::vector<std::string> actions) : name_(std::move(name)) {
    for (const std::string& action : actions) {
      // `action` is captured by copy because the loop variable is a reference into a parameter
      // that is gone by the time the action runs. The title is read only when the action arrives,
      // so a retitling done during validation shows up in the journal.
      handleAction(action, [this, action](Responder* sender) {
        auto* item = dynamic_cast<MenuItem*>(sender);
        journal.push_back(name_ + " " + action + (item ? " from " + item->title() : ""));
      });
    }
  }
  bool acceptsFirstResponder() const override { return true; }
  // Retitles before it answers, so the title changes even for an item that is then refused.
  bool validateUserInterfaceItem(kui::UserInterfaceItem& item) override {
    if (item.action == "toggleRead") item.setTitle("Mark as Unread");
    return std::find(refused.begin(), refused.end(), item.action) == refused.end();
  }
  std::vector<std::string> refused;

 private:
  std::string name_;
};

// Builds a window whose responder chain runs from inner to outer. Both handle "archive" but only
// inner handles "copy" and only outer "toggleRead" and "showHelp", so the name in the journal
// tells how far an action travelled.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    window = std::make_shared<kui::Window>(kui::Rect(0, 0, 400, 300), kui::kWindowStyleTitled);
    outer = std::make_shared<Handler>("outer", std::vector<std::string>{"archive", "toggleRead", "showHelp"});
    inner = std::make_shared<Handler>("inner", std::vector<std::string>{"copy", "archive"});
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    window->makeKeyAndOrderFront();
    window->makeFirstResponder(inner.get());

    menu = Menu::create("Main");
    auto edit = Menu::create("Edit");
    edit->addItemWithTitle("Copy", "copy", "c");
    edit->addItemWithTitle("Archive", "archive", "\r");
    auto read = edit->addItemWithTitle("Mark as Read", "toggleRead", "U");  // command-shift-U
    read->setTag(7);
    // An item with neither action nor key, there only to carry the submenu.
    menu->addItemWithTitle("Edit", "", "")->setSubmenu(edit);
    menu->addItemWithTitle("Help", "showHelp", "?");
    // The application is given a plain pointer and the fixture keeps the menu alive.
    kui::Application::shared().setMainMenu(menu.get());
  }
  void TearDown() override {
    // Detaches the menu before the fixture's members are destroyed, so the application, which
    // outlives the test, is not left pointing at it.
    kui::Application::shared().setMainMenu(nullptr);
    window->close();
  }

  // True only if a handler ran, judged by the growth of the journal. The key code is 0 for every
  // press, so items can be told apart only by characters and modifiers.
  bool press(const std::string& characters, uint64_t modifiers) {
    size_t before = journal.size();
    window->sendEvent(Event::key(EventType::kKeyDown, 0, characters, modifiers));
    return journal.size() > before;
  }

  std::shared_ptr<kui::Window> window;
  std::shared_ptr<Handler> outer;
  std::shared_ptr<Handler> inner;
  std::shared_ptr<Menu> menu;
};

TEST_F(MenuTest, KeyEquivalentsReachTheFirstResponderThatValidatesThem) {
  int sent = 0;
  // Listens to the Edit submenu only. The address of `sent` identifies the observer, which must be
  // removed before that local goes out of scope.
  kui::NotificationCenter::defaultCenter().addObserver(&sent, kui::kMenuDidSendActionNotification,
                                                       menu->itemAtIndex(0)->submenu().get(),
                                                       [&](const kui::Notification&) { ++sent; });
  EXPECT_TRUE(press("c", kui::kCommandKeyMask));
  EXPECT_TRUE(press("\r", kui::kCommandKeyMask));                      // the first responder handles archive
  EXPECT_TRUE(press("u", kui::kCommandKeyMask | kui::kShiftKeyMask));  // up the chain
  EXPECT_FALSE(press("u", kui::kCommandKeyMask));                      // the modifiers must match exactly
  EXPECT_FALSE(press("c", kui::kCommandKeyMask | kui::kOptionKeyMask));
  // The last title is already the new one: validation runs before the action is sent.
  EXPECT_EQ(journal, (std::vector<std::string>{"inner copy from Copy", "inner archive from Archive",
                                               "outer toggleRead from Mark as Unread"}));
  // One notification for each of the three presses that fired and none for the two that did not
  // match.
  EXPECT_EQ(sent, 3);
  kui::NotificationCenter::defaultCenter().removeObserver(&sent);
}

TEST_F(MenuTest, DisabledItemsDoNotFire) {
  // Outer handles "archive" too and refuses nothing, yet the press fails: the search stops at the
  // first responder that takes the action and does not go on after a refusal.
  inner->refused = {"archive"};
  EXPECT_FALSE(press("\r", kui::kCommandKeyMask));  // the first responder that takes it refuses it
  auto help = menu->itemWithTitle("Help");
  help->setAction("noSuchAction");
  EXPECT_FALSE(press("?", kui::kCommandKeyMask));  // no one takes it
  // Brings the enabled flags up to date, so the two checks below see what validation decided.
  menu->update();
  EXPECT_FALSE(help->isEnabled());
  EXPECT_FALSE(menu->itemAtIndex(0)->submenu()->itemWithTitle("Archive")->isEnabled());
  EXPECT_TRUE(menu->itemAtIndex(0)->isEnabled());  // an item with a submenu
  // Without autoenabling the item's own flag counts.
  menu->setAutoenablesItems(false);
  // Outer takes this action again, so only the item's own flag can stop the next press.
  help->setAction("showHelp");
  help->setEnabled(false);
  EXPECT_FALSE(press("?", kui::kCommandKeyMask));
  help->setEnabled(true);
  EXPECT_TRUE(press("?", kui::kCommandKeyMask));
  EXPECT_EQ(journal, (std::vector<std::string>{"outer showHelp from Help"}));
}

TEST_F(MenuTest, APopUpMenuPerformsTheItemChosen) {
  kui::testing::ScriptedAnswers answers;
  // Answers are used up in the order queued: the first pop-up gets index 1, Archive, and the
  // second gets no choice, which dismisses it without an action.
  answers.queue(kui::ScriptedAnswer::chooseItem(1));
  answers.queue(kui::ScriptedAnswer::chooseItem(std::nullopt));
  auto context = Menu::create("Context");
  context->addItemWithTitle("Copy", "copy", "");
  context->addItemWithTitle("Archive", "archive", "");
  context->popUpMenuAtLocation({10, 10}, *inner);
  context->popUpMenuAtLocation({10, 10}, *inner);  // dismissed
  EXPECT_EQ(journal, (std::vector<std::string>{"inner archive from Archive"}));
  // The titles offered are recorded in menu order, which is what the chosen index counts along.
  EXPECT_EQ(answers.presentations()[0].buttons, (std::vector<std::string>{"Copy", "Archive"}));
}

}  // namespace
