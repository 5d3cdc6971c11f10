// A text field's text in a real window stands on the same line whether the kit draws it or the
// native editor shows it while the field is edited: the ink of the same text in the same font
// takes the same rows in both.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/text_field.h"
#include "ui/kit/window.h"

namespace kui::testing {
namespace {

// The first and last rows of `rect` holding a dark pixel; nothing when none does.
std::optional<std::pair<int, int>> inkRowsOf(const Picture& picture, const Rect& rect) {
  std::optional<std::pair<int, int>> rows;
  for (int y = static_cast<int>(rect.minY()); y < static_cast<int>(rect.maxY()); ++y) {
    for (int x = static_cast<int>(rect.minX()); x < static_cast<int>(rect.maxX()); ++x) {
      if (Picture::channel(picture.at(x, y), 1) >= 128) continue;
      rows = rows ? std::make_pair(rows->first, y) : std::make_pair(y, y);
      break;
    }
  }
  return rows;
}

TEST(TextFieldBaselineWindowTest, TheNativeEditorShowsTheTextOnTheKitsLine) {
  ASSERT_TRUE(installRealBackend());
  auto window = std::make_shared<Window>(Rect(100, 100, 320, 80), kWindowStyleTitled);
  auto makeField = [&](double x, bool editable) {
    auto field = std::make_shared<TextField>(Rect(x, 20, 140, 32));
    field->setBezeled(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    field->setEditable(editable);
    field->setFont(Font{"Helvetica Neue", 14});
    field->setTextColor(Color::black());
    field->setStringValue("To: Hg");
    window->contentView()->addSubview(field);
    return field;
  };
  std::shared_ptr<TextField> drawn = makeField(10, false);
  std::shared_ptr<TextField> edited = makeField(170, true);
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(window->makeFirstResponder(edited.get()));
  ASSERT_TRUE(edited->isEditing());
  ASSERT_TRUE(waitFor([&] {
    waitForFrame(*window);
    return !gtk::presenter()->canvasOf(*window)->natives().empty();
  }));
  ASSERT_TRUE(waitForFrame(*window));
  ASSERT_TRUE(waitForFrame(*window));

  std::optional<Picture> picture = capture(*window);
  ASSERT_TRUE(picture);
  savePicture(*picture, "text-field-baseline");
  const std::optional<std::pair<int, int>> kit = inkRowsOf(*picture, drawn->frame());
  const std::optional<std::pair<int, int>> native = inkRowsOf(*picture, edited->frame());
  ASSERT_TRUE(kit);
  ASSERT_TRUE(native);
  EXPECT_NEAR(native->first, kit->first, 1);
  EXPECT_NEAR(native->second, kit->second, 1);
}

}  // namespace
}  // namespace kui::testing
