// The responder chain: actions found along it, validation of menu items, first responder changes
// and refusals, view controllers spliced in after their views, and key routing.
#include "ui/kit/responder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/application.h"
#include "ui/kit/headless/headless_presenter.h"
#include "ui/kit/internal/presenter.h"
#include "ui/kit/view.h"
#include "ui/kit/view_controller.h"
#include "ui/kit/window.h"

namespace {

using kui::Application;
using kui::Event;
using kui::EventType;
using kui::Responder;
using kui::UserInterfaceItem;
using kui::View;
using kui::ViewController;
using kui::Window;
using kui::WindowController;

std::vector<std::string> responder_journal;

// A view that can be first responder, handles the actions it is given and may refuse to resign.
class ResponderField : public View {
 public:
  explicit ResponderField(std::string name, std::vector<std::string> actions = {}) : name_(std::move(name)) {
    for (const std::string& action : actions) {
      handleAction(action, [this, action](Responder*) { responder_journal.push_back(name_ + " " + action); });
    }
  }
  bool acceptsFirstResponder() const override { return accepts; }
  bool becomeFirstResponder() override { return becomes; }
  bool resignFirstResponder() override { return resigns; }
  bool keyDown(const Event& event) override {
    if (event.characters == keys) {
      responder_journal.push_back(name_ + " key " + event.characters);
      return true;
    }
    return View::keyDown(event);
  }
  bool performKeyEquivalent(const Event& event) override {
    if (event.characters == equivalent) {
      responder_journal.push_back(name_ + " equivalent " + event.characters);
      return true;
    }
    return View::performKeyEquivalent(event);
  }

  bool accepts = true;
  bool becomes = true;
  bool resigns = true;
  std::string keys;
  std::string equivalent;

 private:
  std::string name_;
};

class Controller : public ViewController {
 public:
  Controller() {
    handleAction("replyButtonPressed",
                 [](Responder*) { responder_journal.push_back("controller replyButtonPressed"); });
  }
  bool keyDown(const Event& event) override {
    if (event.keyCode == kui::keycode::kJ) {
      responder_journal.push_back("controller next item");
      return true;
    }
    return ViewController::keyDown(event);
  }
};

// Validates as the main window controller does: archive disabled, read toggled by retitling.
class MainController : public WindowController {
 public:
  MainController() {
    for (const char* action : {"completeCurrentItem", "toggleReadCurrentItem"}) {
      handleAction(action, [action](Responder*) {
        responder_journal.push_back(std::string("window controller ") + action);
      });
    }
  }
  bool validateUserInterfaceItem(UserInterfaceItem& item) override {
    if (item.action == "completeCurrentItem") return archiveEnabled;
    if (item.action == "toggleReadCurrentItem") item.setTitle(threadRead ? "Mark as Unread" : "Mark as Read");
    return true;
  }
  bool archiveEnabled = true;
  bool threadRead = true;
};

class KeyEquivalentMenu : public kui::KeyEquivalentHandler {
 public:
  bool performKeyEquivalent(const Event& event) override {
    responder_journal.push_back("menu " + event.characters);
    return event.characters == "e";
  }
};

struct Scene {
  Scene() {
    responder_journal.clear();
    window = std::make_shared<Window>(kui::Size{800, 600});
    controller = std::make_shared<MainController>();
    controller->setWindow(window);
    container =
        std::make_shared<ResponderField>("container", std::vector<std::string>{"toggleStarCurrentItem"});
    container->setFrame({0, 0, 800, 600});
    field = std::make_shared<ResponderField>("field");
    field->setFrame({10, 10, 100, 20});
    other = std::make_shared<ResponderField>("other");
    other->setFrame({10, 40, 100, 20});
    window->contentView()->addSubview(container);
    container->addSubview(field);
    container->addSubview(other);
    Application::shared().setKeyWindow(window);
    Application::shared().setMainWindow(window);
    Application::shared().setMainMenu(&menu);
  }
  ~Scene() {
    Application::shared().setKeyWindow(nullptr);
    Application::shared().setMainWindow(nullptr);
    Application::shared().setMainMenu(nullptr);
  }

  KeyEquivalentMenu menu;
  std::shared_ptr<Window> window;
  std::shared_ptr<MainController> controller;
  std::shared_ptr<ResponderField> container, field, other;
};

TEST(ResponderTest, ActionsFindTheFirstResponderThatHandlesThem) {
  Scene scene;
  ASSERT_TRUE(scene.window->makeFirstResponder(scene.field.get()));
  Application& app = Application::shared();
  EXPECT_EQ(app.targetForAction("toggleStarCurrentItem"), scene.container.get());
  EXPECT_TRUE(app.sendAction("toggleStarCurrentItem", nullptr, nullptr));
  EXPECT_TRUE(app.sendAction("completeCurrentItem", nullptr, nullptr));
  EXPECT_FALSE(app.sendAction("showForum", nullptr, nullptr));
  // An explicit target gets the action only when it responds to it.
  EXPECT_FALSE(app.sendAction("completeCurrentItem", scene.field.get(), nullptr));
  EXPECT_EQ(responder_journal, (std::vector<std::string>{"container toggleStarCurrentItem",
                                                         "window controller completeCurrentItem"}));

  // The application's delegate comes last.
  ResponderField delegate("delegate", {"showForum"});
  app.setDelegate(&delegate);
  EXPECT_TRUE(app.sendAction("showForum", nullptr, nullptr));
  app.setDelegate(nullptr);
  EXPECT_EQ(responder_journal.back(), "delegate showForum");
}

TEST(ResponderTest, ValidationDecidesWhetherAMenuItemIsEnabled) {
  Scene scene;
  Application& app = Application::shared();
  UserInterfaceItem archive{"completeCurrentItem", 0, std::string("Archive")};
  EXPECT_TRUE(app.validate(archive));
  scene.controller->archiveEnabled = false;
  EXPECT_FALSE(app.validate(archive));
  // No responder for the action: disabled.
  UserInterfaceItem unknown{"checkForUpdate", 0, std::string("Check for Updates")};
  EXPECT_FALSE(app.validate(unknown));
  // A menu item is retitled; a key command has no title to change.
  UserInterfaceItem menuItem{"toggleReadCurrentItem", 0, std::string("Mark as Read")};
  EXPECT_TRUE(app.validate(menuItem));
  EXPECT_EQ(menuItem.title, "Mark as Unread");
  UserInterfaceItem keyCommand{"toggleReadCurrentItem", 0, std::nullopt};
  EXPECT_TRUE(app.validate(keyCommand));
  EXPECT_EQ(keyCommand.title, std::nullopt);
}

TEST(ResponderTest, AViewControllerGetsWhatItsViewDoesNotHandle) {
  Scene scene;
  auto controller = std::make_shared<Controller>();
  scene.container->setViewController(controller);
  scene.window->makeFirstResponder(scene.field.get());
  // field -> container -> controller -> content view -> window -> window controller
  std::vector<Responder*> chain;
  for (Responder* r = scene.field.get(); r != nullptr; r = r->nextResponder()) chain.push_back(r);
  EXPECT_EQ(chain, (std::vector<Responder*>{scene.field.get(), scene.container.get(), controller.get(),
                                            scene.window->contentView().get(), scene.window.get(),
                                            scene.controller.get()}));
  scene.window->sendEvent(Event::key(EventType::kKeyDown, kui::keycode::kJ, "j"));
  EXPECT_TRUE(Application::shared().sendAction("replyButtonPressed", nullptr, nullptr));
  EXPECT_EQ(responder_journal,
            (std::vector<std::string>{"controller next item", "controller replyButtonPressed"}));
}

TEST(ResponderTest, ReplacingAViewControllerKeepsTheChainBehindIt) {
  auto view = std::make_shared<View>();
  Responder after;
  view->setNextResponder(&after);
  auto first = std::make_shared<Controller>();
  auto second = std::make_shared<Controller>();
  view->setViewController(first);
  EXPECT_EQ(view->nextResponder(), first.get());
  EXPECT_EQ(first->nextResponder(), &after);
  view->setViewController(second);
  EXPECT_EQ(view->nextResponder(), second.get());
  EXPECT_EQ(second->nextResponder(), &after);
  EXPECT_EQ(first->nextResponder(), nullptr);
  // A later setNextResponder lands behind the controller.
  Responder later;
  view->setNextResponder(&later);
  EXPECT_EQ(second->nextResponder(), &later);
  view->setViewController(nullptr);
  EXPECT_EQ(view->nextResponder(), &later);
  // A controller that owns its view is spliced in the same way.
  auto owner = std::make_shared<Controller>();
  owner->setView(view);
  EXPECT_EQ(view->nextResponder(), owner.get());
  EXPECT_EQ(owner->nextResponder(), &later);
}

TEST(ResponderTest, AControllerSplicedAfterAnotherViewLeavesTheFirst) {
  // A pane's controller owns the pane's view, and is then named the controller of a table inside it.
  auto window = std::make_shared<Window>(kui::Size{400, 300});
  auto pane = std::make_shared<Controller>();
  auto paneView = std::make_shared<View>();
  pane->setView(paneView);
  window->contentView()->addSubview(paneView);
  auto table = std::make_shared<View>();
  paneView->addSubview(table);
  table->setViewController(pane);
  EXPECT_EQ(paneView->viewController(), nullptr);
  // table -> pane -> pane's view -> content view -> window, and the chain ends.
  std::vector<Responder*> chain;
  for (Responder* r = table.get(); r != nullptr && chain.size() < 10; r = r->nextResponder()) chain.push_back(r);
  EXPECT_EQ(chain, (std::vector<Responder*>{table.get(), pane.get(), paneView.get(), window->contentView().get(),
                                            window.get()}));
  EXPECT_EQ(table->targetForAction("noOneHandlesThis"), nullptr);
}

TEST(ResponderTest, FirstResponderChangesAndRefusals) {
  Scene scene;
  Window& window = *scene.window;
  EXPECT_EQ(window.firstResponder(), &window);
  EXPECT_TRUE(window.makeFirstResponder(scene.field.get()));

  // A refusal to resign keeps the first responder.
  scene.field->resigns = false;
  EXPECT_FALSE(window.makeFirstResponder(scene.other.get()));
  EXPECT_EQ(window.firstResponder(), scene.field.get());
  scene.field->resigns = true;

  // A responder that does not accept, or refuses to become first: the window takes the part.
  scene.other->accepts = false;
  EXPECT_FALSE(window.makeFirstResponder(scene.other.get()));
  EXPECT_EQ(window.firstResponder(), &window);
  scene.other->accepts = true;
  scene.other->becomes = false;
  EXPECT_FALSE(window.makeFirstResponder(scene.other.get()));
  EXPECT_EQ(window.firstResponder(), &window);

  // A mouse down makes the view under it first responder when it accepts.
  scene.window->sendEvent(Event::mouse(EventType::kLeftMouseDown, {15, 15}));
  EXPECT_EQ(window.firstResponder(), scene.field.get());

  // A first responder that leaves the window hands the part to the window.
  std::shared_ptr<View> keep = scene.field;
  scene.field->removeFromSuperview();
  EXPECT_EQ(window.firstResponder(), &window);
  EXPECT_EQ(scene.field->window(), nullptr);
}

TEST(ResponderTest, KeyEquivalentsAreOfferedBeforeCommandKeysGoUpTheChain) {
  Scene scene;
  scene.window->makeFirstResponder(scene.field.get());
  scene.field->keys = "e";
  scene.other->equivalent = "n";

  // Command-N: the view tree claims it before any responder sees the key.
  scene.window->sendEvent(Event::key(EventType::kKeyDown, 45, "n", kui::kCommandKeyMask));
  // Command-E: no view claims it; the main menu does.
  scene.window->sendEvent(Event::key(EventType::kKeyDown, 14, "e", kui::kCommandKeyMask));
  // A plain "e" is the field's: it never reaches the menu.
  scene.window->sendEvent(Event::key(EventType::kKeyDown, 14, "e"));
  EXPECT_EQ(responder_journal, (std::vector<std::string>{"other equivalent n", "menu e", "field key e"}));

  // A plain key no responder handles is offered to the menu afterwards (the dispatcher's "e").
  responder_journal.clear();
  scene.field->keys.clear();
  scene.window->sendEvent(Event::key(EventType::kKeyDown, 14, "e"));
  scene.window->sendEvent(Event::key(EventType::kKeyDown, 0, "z"));
  EXPECT_EQ(responder_journal, (std::vector<std::string>{"menu e", "menu z"}));
}

// The presenter hears of every change of first responder, so that a backend's focus follows it at
// once, and of nothing when the first responder stays.
TEST(ResponderTest, ThePresenterHearsEachChangeOfFirstResponder) {
  class Changes : public kui::HeadlessPresenter {
   public:
    void windowDidChange(Window& window, kui::WindowChange change) override {
      if (change == kui::WindowChange::kFirstResponder) heard.push_back(window.firstResponder());
    }
    std::vector<Responder*> heard;
  };
  auto changes = std::make_shared<Changes>();
  kui::Presenter::setCurrent(changes);
  struct Restore {
    ~Restore() { kui::Presenter::setCurrent(nullptr); }
  } restore;
  Scene scene;
  Window& window = *scene.window;
  window.makeFirstResponder(scene.field.get());
  window.makeFirstResponder(scene.field.get());
  scene.other->accepts = false;
  window.makeFirstResponder(scene.other.get());  // refused: the window takes the part
  window.makeFirstResponder(&window);
  window.makeFirstResponder(scene.other.get());  // refused again: nothing changes
  scene.other->accepts = true;
  window.makeFirstResponder(scene.other.get());
  scene.other->removeFromSuperview();
  EXPECT_EQ(changes->heard,
            (std::vector<Responder*>{scene.field.get(), &window, scene.other.get(), &window}));
}

TEST(ResponderTest, EventsCarryThePlatformsModifiersAndArrowCharacters) {
  Event down = Event::arrowKey(EventType::kKeyDown, kui::kDownArrowCharacter, kui::kCommandKeyMask, true);
  EXPECT_EQ(down.firstCharacterIgnoringModifiers(), 0xF701u);
  EXPECT_EQ(down.keyCode, kui::keycode::kDownArrow);
  EXPECT_TRUE(down.isARepeat);
  EXPECT_EQ(down.modifierFlags, 0x100000u | 0x200000u | 0x800000u);
  Scene scene;
  scene.window->sendEvent(Event::flagsChanged(kui::kCommandKeyMask | kui::kShiftKeyMask));
  EXPECT_EQ(Event::currentModifierFlags(), 0x120000u);
  scene.window->sendEvent(Event::flagsChanged(0));
  EXPECT_EQ(Event::currentModifierFlags(), 0u);
}

}  // namespace
