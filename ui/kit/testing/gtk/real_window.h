// What tests of real windows need (the tests labelled gui, which run in a display and a D-Bus
// session of their own, tests/ui/kit/gtk/gui-session): the GTK backend installed once, bounded
// waits that turn GTK's main loop, pictures of what a window shows, and real input sent through
// the X server's XTEST extension (xdotool), so that events take the path a user's do.
//
// Threads: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/clock.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/testing/gtk/picture.h"
#include "ui/kit/window.h"

namespace kui::testing {

// Waits are generous, so that loaded machines and sanitizer builds pass.
constexpr Duration kRealWait = std::chrono::seconds(30);

// Installs the GTK backend (once per process); false when there is no display.
bool installRealBackend();

// Turns the main loop until `done` answers true or the time passes; false on the time-out.
bool waitFor(const std::function<bool()>& done, Duration timeout = kRealWait);
// Waits until the window's canvas has drawn everything changed so far.
bool waitForFrame(const Window& window);
// Waits until GTK has painted the widget's window once more.
bool waitForPaint(GtkWidget* widget);
// Orders the window front, makes it key and waits until GTK shows it active and drawn.
bool showAndWait(const std::shared_ptr<Window>& window);

// What the window's content shows now (its drawing and its native widgets).
std::optional<Picture> capture(const Window& window);
// What a GTK widget shows now (an alert dialog, say).
std::optional<Picture> capture(GtkWidget* widget);
// Writes the picture where a developer can look at it: $KUI_TEST_PICTURES, else the folder
// "test-pictures" in the current one; answers the path.
std::string savePicture(const Picture& picture, const std::string& name);

// Input through XTEST into a window's content, at points of the window's coordinates.
class RealInput {
 public:
  // Gives the window the keyboard.
  explicit RealInput(const Window& window);

  bool moveTo(Point point);
  bool press(int button = 1);
  bool release(int button = 1);
  bool click(Point point, int button = 1);
  // Two clicks of the first button, as one command: two would start two processes, which a loaded
  // machine can set further apart than the double-click time.
  bool doubleClick(Point point);
  // Presses at `from`, moves to `to` in `steps` steps and releases there.
  bool drag(Point from, Point to, int steps);
  // A key combination in xdotool's names: "ctrl+r", "e", "Return".
  bool key(const std::string& combination);

  // Clicks the button or check box of a GTK dialog (an alert) that bears `label`; false when
  // there is none.
  static bool clickDialogButton(GtkWindow* dialog, const std::string& label);

 private:
  bool toWindow(Point point, std::vector<std::string>& arguments) const;
  // Whether the pointer lies at that point of the X window now (not after the moves of a command
  // still being made).
  bool pointerAt(long x, long y) const;

  gtk::GObjectRef<GtkWidget> canvas_;  // the window's drawing widget
  std::string xid_;
  Point offset_;  // the content's origin in the X window
};

// Runs xdotool with the arguments; false when it failed.
bool xdotool(const std::vector<std::string>& arguments);

// Counts the key presses GTK delivers to a widget (a web view's), ahead of the widget's own
// handling: a test learns that the keys it typed have left the window system and GTK, whatever the
// widget does with them after. The widget must outlive the counter.
class KeyPresses {
 public:
  explicit KeyPresses(GtkWidget* widget);
  ~KeyPresses();
  KeyPresses(const KeyPresses&) = delete;
  KeyPresses& operator=(const KeyPresses&) = delete;

  int count() const { return count_; }

 private:
  static gboolean pressed(GtkEventControllerKey*, guint, guint, GdkModifierType, KeyPresses* self);

  GtkWidget* widget_;
  GtkEventController* controller_;  // owned by the widget
  int count_ = 0;
};

}  // namespace kui::testing
