// A window shown while the user types in another takes the keyboard only when it can become key: a
// notice (a borderless window, as a notification's card) shows without the desktop's keyboard, so
// that a key pressed after it came still reaches the key window's first responder, and after the
// notice goes too; a titled window takes the keyboard as it shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/kit/gtk/gui/key_recorder.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "ui/kit/view.h"
#include "ui/kit/window.h"

namespace kui::testing {
// Named: the test program compiles in unity batches, where another file's helpers would clash.
namespace window_keyboard_test {

// A window of `style` whose first responder notes its keys.
struct RecordingWindow {
  RecordingWindow(uint64_t style, Rect frame)
      : window(std::make_shared<Window>(frame, style)),
        recorder(std::make_shared<KeyRecorder>(Rect(0, 0, 10, 10))) {
    window->contentView()->addSubview(recorder);
    window->makeFirstResponder(recorder.get());
  }
  ~RecordingWindow() { window->close(); }

  std::shared_ptr<Window> window;
  std::shared_ptr<KeyRecorder> recorder;
};

TEST(WindowKeyboardTest, OnlyAWindowThatCanBecomeKeyTakesTheKeyboardAsItShows) {
  ASSERT_TRUE(installRealBackend());
  struct Case {
    const char* name;
    uint64_t style;
    bool takesKeys;
  };
  for (const Case& shown :
       {Case{"a notice", kWindowStyleBorderless, false}, Case{"a titled window", kWindowStyleTitled, true}}) {
    SCOPED_TRACE(shown.name);
    RecordingWindow typing(kWindowStyleTitled | kWindowStyleClosable, Rect(0, 0, 360, 280));
    ASSERT_TRUE(showAndWait(typing.window));
    RealInput input(*typing.window);

    auto other = std::make_unique<RecordingWindow>(shown.style, Rect(0, 0, 200, 100));
    other->window->orderFront();
    ASSERT_TRUE(waitForFrame(*other->window));
    ASSERT_TRUE(input.key("x"));
    ASSERT_TRUE(waitFor([&] { return !typing.recorder->keys.empty() || !other->recorder->keys.empty(); }))
        << "the key reached neither window";
    EXPECT_EQ(other->recorder->keys.size(), shown.takesKeys ? 1u : 0u) << "keys of the window shown";
    EXPECT_EQ(typing.recorder->keys.size(), shown.takesKeys ? 0u : 1u) << "keys of the window typed in";
    if (shown.takesKeys) continue;

    // The notice goes. Had it held the keyboard, X would hand it to the root window then, where
    // keys are lost; the window typed in still has it.
    other.reset();
    ASSERT_TRUE(waitForFrame(*typing.window));
    ASSERT_TRUE(input.key("y"));
    EXPECT_TRUE(waitFor([&] { return typing.recorder->keys.size() == 2; }))
        << "the key pressed after the notice went did not reach the window typed in";
  }
}

}  // namespace window_keyboard_test
}  // namespace kui::testing
