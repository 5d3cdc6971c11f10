// Which keys a native widget takes before the kit: typed text for a text field's widget, the plain
// keys for a page that only shows, everything but the key equivalents for a page that edits.
#include "ui/kit/native_keys.h"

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
    KeyRoute typedText, plainKeys, allButEquivalents;
  };
  const Case cases[] = {
      {"letter", Event::key(EventType::kKeyDown, 38, "j"), KeyRoute::kWidgetFirst, KeyRoute::kWidgetFirst,
       KeyRoute::kAroundWidget},
      {"shifted letter", Event::key(EventType::kKeyDown, 38, "J", kui::kShiftKeyMask), KeyRoute::kWidgetFirst,
       KeyRoute::kWidgetFirst, KeyRoute::kAroundWidget},
      {"Return", Event::key(EventType::kKeyDown, kui::keycode::kReturn, "\r"), KeyRoute::kKit,
       KeyRoute::kWidgetFirst, KeyRoute::kAroundWidget},
      {"Escape", Event::key(EventType::kKeyDown, kui::keycode::kEscape, "\x1b"), KeyRoute::kKit,
       KeyRoute::kWidgetFirst, KeyRoute::kAroundWidget},
      {"Down", Event::arrowKey(EventType::kKeyDown, kui::kDownArrowCharacter), KeyRoute::kKit, KeyRoute::kKit,
       KeyRoute::kAroundWidget},
      {"shift-Left", Event::arrowKey(EventType::kKeyDown, kui::kLeftArrowCharacter, kui::kShiftKeyMask),
       KeyRoute::kKit, KeyRoute::kKit, KeyRoute::kAroundWidget},
      {"Home", Event::key(EventType::kKeyDown, 115, "\xEF\x9C\xA9", kFunction), KeyRoute::kKit, KeyRoute::kKit,
       KeyRoute::kAroundWidget},
      {"command-R", Event::key(EventType::kKeyDown, 15, "r", kui::kCommandKeyMask), KeyRoute::kKit,
       KeyRoute::kKit, KeyRoute::kAroundWidget},
      {"control-J", Event::key(EventType::kKeyDown, 38, "j", kui::kControlKeyMask), KeyRoute::kKit,
       KeyRoute::kKit, KeyRoute::kAroundWidget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kui::keyRouteOf(c.key, NativeKeys::kTypedText), c.typedText);
    EXPECT_EQ(kui::keyRouteOf(c.key, NativeKeys::kPlainKeys), c.plainKeys);
    EXPECT_EQ(kui::keyRouteOf(c.key, NativeKeys::kAllButKeyEquivalents), c.allButEquivalents);
  }
}

// A page shows until its owner makes it an editor: only then does it take the caret and command
// keys before the window's responders.
TEST(NativeKeysTest, APageTakesAllButKeyEquivalentsOnlyWhileEditable) {
  std::shared_ptr<kui::WebView> page = kui::WebView::make();
  EXPECT_FALSE(page->isEditable());
  EXPECT_EQ(page->keysTakenFirst(), NativeKeys::kPlainKeys);
  page->setEditable(true);
  EXPECT_EQ(page->keysTakenFirst(), NativeKeys::kAllButKeyEquivalents);
  page->setEditable(false);
  EXPECT_EQ(page->keysTakenFirst(), NativeKeys::kPlainKeys);
}

}  // namespace
