// Which keys a native widget takes before the kit: typed text for a text field's widget, the plain
// keys for a page that only shows, every key for a page that edits.
#include "ui/kit/internal/native_keys.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/event.h"
#include "ui/kit/web_view.h"

namespace {

using kui::Event;
using kui::EventType;
using kui::KeyRoute;
using kui::NativeKeys;

TEST(NativeKeysTest, EachKindOfWidgetTakesItsKeysFirst) {
  constexpr uint64_t kFunction = kui::kFunctionKeyMask;
  struct Case {
    const char* name;
    Event key;
    KeyRoute typedText, plainKeys, everyKey;
  };
  const Case cases[] = {
      {"letter", Event::key(EventType::kKeyDown, 38, "j"), KeyRoute::kWidgetFirst, KeyRoute::kWidgetFirst,
       KeyRoute::kWidgetFirst},
      {"shifted letter", Event::key(EventType::kKeyDown, 38, "J", kui::kShiftKeyMask), KeyRoute::kWidgetFirst,
       KeyRoute::kWidgetFirst, KeyRoute::kWidgetFirst},
      {"Return", Event::key(EventType::kKeyDown, kui::keycode::kReturn, "\r"), KeyRoute::kKit,
       KeyRoute::kWidgetFirst, KeyRoute::kWidgetFirst},
      {"Escape", Event::key(EventType::kKeyDown, kui::keycode::kEscape, "\x1b"), KeyRoute::kKit,
       KeyRoute::kWidgetFirst, KeyRoute::kWidgetFirst},
      {"Down", Event::arrowKey(EventType::kKeyDown, kui::kDownArrowCharacter), KeyRoute::kKit, KeyRoute::kKit,
       KeyRoute::kWidgetFirst},
      {"shift-Left", Event::arrowKey(EventType::kKeyDown, kui::kLeftArrowCharacter, kui::kShiftKeyMask),
       KeyRoute::kKit, KeyRoute::kKit, KeyRoute::kWidgetFirst},
      {"Home", Event::key(EventType::kKeyDown, 115, "\xEF\x9C\xA9", kFunction), KeyRoute::kKit, KeyRoute::kKit,
       KeyRoute::kWidgetFirst},
      {"command-R", Event::key(EventType::kKeyDown, 15, "r", kui::kCommandKeyMask), KeyRoute::kKit,
       KeyRoute::kKit, KeyRoute::kWidgetFirst},
      {"control-J", Event::key(EventType::kKeyDown, 38, "j", kui::kControlKeyMask), KeyRoute::kKit,
       KeyRoute::kKit, KeyRoute::kWidgetFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kui::keyRouteOf(c.key, NativeKeys::kTypedText), c.typedText);
    EXPECT_EQ(kui::keyRouteOf(c.key, NativeKeys::kPlainKeys), c.plainKeys);
    EXPECT_EQ(kui::keyRouteOf(c.key, NativeKeys::kEveryKey), c.everyKey);
  }
}

// A page shows until its owner makes it an editor: only then does it take the caret and command
// keys before the window's responders.
TEST(NativeKeysTest, APageTakesEveryKeyOnlyWhileEditable) {
  std::shared_ptr<kui::WebView> page = kui::WebView::make();
  EXPECT_FALSE(page->isEditable());
  EXPECT_EQ(page->keysTakenFirst(), NativeKeys::kPlainKeys);
  page->setEditable(true);
  EXPECT_EQ(page->keysTakenFirst(), NativeKeys::kEveryKey);
  page->setEditable(false);
  EXPECT_EQ(page->keysTakenFirst(), NativeKeys::kPlainKeys);
}

}  // namespace
