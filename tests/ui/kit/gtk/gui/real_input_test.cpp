// Real input reaches the kit the way a user's does: pointer and keys injected through XTEST go
// from the X server through GTK to the window's views, menus and native text fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/ui/kit/gtk/gui/table_window.h"
#include "ui/kit/application.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/menu.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/text_field.h"

namespace kui::testing {
namespace {

// A view that takes the keyboard and performs the actions it is given, counting them.
class ActionTarget : public View {
 public:
  using View::View;
  bool acceptsFirstResponder() const override { return true; }
  bool respondsTo(const std::string& action) const override { return action == "reply" || action == "archive"; }
  bool perform(const std::string& action, Responder*) override {
    performed.push_back(action);
    return true;
  }
  std::vector<std::string> performed;
};

// A table that notes the mouse events it gets, then handles them as any table does.
class RecordingTable : public TableView {
 public:
  void mouseDown(const Event& event) override {
    events.push_back(event);
    TableView::mouseDown(event);
  }
  void mouseDragged(const Event& event) override {
    events.push_back(event);
    TableView::mouseDragged(event);
  }
  void mouseUp(const Event& event) override {
    events.push_back(event);
    TableView::mouseUp(event);
  }
  std::vector<Event> events;
};

class RealInputTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(installRealBackend()); }
  void TearDown() override { Application::shared().setMainMenu(nullptr); }
};

TEST_F(RealInputTest, AClickOnARowSelectsIt) {
  TableWindow rows;
  ASSERT_TRUE(showAndWait(rows.window));
  RealInput input(*rows.window);
  Rect row = rows.rowInWindow(3);
  ASSERT_TRUE(input.click({row.midX(), row.midY()}));
  ASSERT_TRUE(waitFor([&] { return rows.table->selectedRow() == 3; }));
  EXPECT_EQ(rows.table->numberOfSelectedRows(), 1);

  // The selection shows: the row's background is the selection's colour, the others are not.
  std::optional<Picture> picture = capture(*rows.window);
  ASSERT_TRUE(picture);
  savePicture(*picture, "table-window-row-3-selected");
  uint32_t selected = picture->at(300, static_cast<int>(row.midY()));
  uint32_t plain = picture->at(300, static_cast<int>(rows.rowInWindow(5).midY()));
  EXPECT_NE(selected, plain);
  EXPECT_EQ(plain, picture->at(300, static_cast<int>(rows.rowInWindow(1).midY())));

  // The table has the keyboard of the key window, so the selection is emphasized: the row's text
  // is light on the selection colour, with no dark pixel left of it.
  EXPECT_TRUE(rows.table->isEmphasized());
  int light = 0, dark = 0;
  for (int y = static_cast<int>(row.minY()) + 2; y < static_cast<int>(row.maxY()) - 2; ++y) {
    for (int x = 0; x < 60; ++x) {
      uint32_t pixel = picture->at(x, y);
      int brightest = std::max({Picture::channel(pixel, 1), Picture::channel(pixel, 2), Picture::channel(pixel, 3)});
      int darkest = std::min({Picture::channel(pixel, 1), Picture::channel(pixel, 2), Picture::channel(pixel, 3)});
      light += darkest > 200;
      dark += brightest < 100;
    }
  }
  EXPECT_GT(light, 10);
  EXPECT_EQ(dark, 0);
}

TEST_F(RealInputTest, ADragOverARowDeliversTheMouseEventsInOrder) {
  TableWindow rows(std::make_shared<RecordingTable>());
  auto& table = static_cast<RecordingTable&>(*rows.table);
  ASSERT_TRUE(showAndWait(rows.window));
  RealInput input(*rows.window);
  Rect row = rows.rowInWindow(2);
  Point from{40, row.midY()};
  Point to{200, row.midY()};
  ASSERT_TRUE(input.drag(from, to, 6));
  ASSERT_TRUE(waitFor([&] { return !table.events.empty() && table.events.back().type == EventType::kLeftMouseUp; }));

  const std::vector<Event>& events = table.events;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().type, EventType::kLeftMouseDown);
  EXPECT_EQ(events.front().locationInWindow, from);
  EXPECT_EQ(events.front().clickCount, 1);
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].type, EventType::kLeftMouseDragged) << i;
    EXPECT_GE(events[i].locationInWindow.x, events[i - 1].locationInWindow.x) << i;
    EXPECT_DOUBLE_EQ(events[i].locationInWindow.y, from.y) << i;
  }
  EXPECT_EQ(events.back().locationInWindow, to);
  EXPECT_EQ(table.selectedRow(), 2);
}

TEST_F(RealInputTest, CtrlWithAKeyReachesTheMenusKeyEquivalent) {
  TableWindow rows;
  auto target = std::make_shared<ActionTarget>(Rect(0, 0, 10, 10));
  rows.window->contentView()->addSubview(target);
  std::shared_ptr<Menu> menu = Menu::create("Main");
  std::shared_ptr<Menu> message = Menu::create("Message");
  message->addItemWithTitle("Reply", "reply", "r");  // command-R
  menu->addItemWithTitle("Message", "", "")->setSubmenu(message);
  Application::shared().setMainMenu(menu.get());
  ASSERT_TRUE(showAndWait(rows.window));
  ASSERT_TRUE(rows.window->makeFirstResponder(target.get()));
  RealInput input(*rows.window);

  ASSERT_TRUE(input.key("ctrl+r"));
  ASSERT_TRUE(waitFor([&] { return target->performed.size() == 1; }));
  EXPECT_EQ(target->performed[0], "reply");
  // Without Ctrl the key is no key equivalent of the item.
  ASSERT_TRUE(input.key("r"));
  ASSERT_TRUE(input.key("ctrl+r"));
  ASSERT_TRUE(waitFor([&] { return target->performed.size() == 2; }));
  EXPECT_EQ(target->performed, (std::vector<std::string>{"reply", "reply"}));
}

TEST_F(RealInputTest, APlainKeyIsTextInAFocusedFieldAndAShortcutElsewhere) {
  TableWindow rows;
  auto target = std::make_shared<ActionTarget>(Rect(0, 0, 10, 10));
  auto field = std::make_shared<TextField>(Rect(12, 8, 200, 24));
  rows.window->contentView()->addSubview(target);
  rows.window->contentView()->addSubview(field);
  std::shared_ptr<Menu> menu = Menu::create("Main");
  std::shared_ptr<MenuItem> archive = menu->addItemWithTitle("Archive", "archive", "e");
  archive->setKeyEquivalentModifierMask(0);  // a plain-key shortcut
  Application::shared().setMainMenu(menu.get());
  ASSERT_TRUE(showAndWait(rows.window));
  ASSERT_TRUE(rows.window->makeFirstResponder(field.get()));
  ASSERT_TRUE(waitForFrame(*rows.window));
  gtk::WindowCanvas* canvas = gtk::presenter()->canvasOf(*rows.window);
  ASSERT_TRUE(waitFor([&] { return canvas->natives().size() == 1 && canvas->natives()[0]->hasFocus(); }));
  RealInput input(*rows.window);

  ASSERT_TRUE(input.key("e"));
  ASSERT_TRUE(waitFor([&] { return field->stringValue() == "e"; }));
  ASSERT_TRUE(input.key("x"));
  ASSERT_TRUE(waitFor([&] { return field->stringValue() == "ex"; }));
  EXPECT_TRUE(target->performed.empty());
  // Backspace is a command of the kit's editing model; the native field shows its result.
  ASSERT_TRUE(input.key("BackSpace"));
  ASSERT_TRUE(waitFor([&] { return field->stringValue() == "e"; }));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(canvas->natives()[0]->widget())), "e");
  std::optional<Picture> picture = capture(*rows.window);
  ASSERT_TRUE(picture);
  savePicture(*picture, "text-field-editing");
  // The text keeps off the field's border: nothing is drawn in the columns just inside the line,
  // and the "e" stands right of them.
  auto ink = [&](int x0, int x1) {
    int count = 0;
    for (int y = 11; y < 29; ++y) {
      for (int x = x0; x < x1; ++x) count += Picture::channel(picture->at(x, y), 1) < 128;
    }
    return count;
  };
  EXPECT_EQ(ink(13, 16), 0);
  EXPECT_GT(ink(16, 30), 5);

  // Once the field has let go of the keyboard, the same key is the menu's shortcut.
  ASSERT_TRUE(rows.window->makeFirstResponder(target.get()));
  ASSERT_TRUE(waitForFrame(*rows.window));
  EXPECT_TRUE(canvas->natives().empty());
  ASSERT_TRUE(input.key("e"));
  ASSERT_TRUE(waitFor([&] { return target->performed.size() == 1; }));
  EXPECT_EQ(target->performed[0], "archive");
  EXPECT_EQ(field->stringValue(), "e");
}

}  // namespace
}  // namespace kui::testing
