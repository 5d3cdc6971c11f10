// The GtkWindow of a kit window. It holds the window's canvas (window_canvas.h), below the main
// menu's bar in windows that can be main, and mirrors what the kit keeps as data (internal/presenter.h):
// shown or not, content size, title (with the application's badge after it), style (decorations,
// none for a window that draws its own title bar, whose canvas gives it resize edges instead;
// resizing, close button), alpha, miniaturized, full screen, and a sheet's parent (a sheet is a
// modal window transient for its parent). GTK 4 cannot place toplevel windows, so origins and
// levels stay the kit's data. The bar's height is added to the window's, so that the canvas is
// the kit window's content size with or without a bar; the bar adds no width (a window narrower
// than the bar cuts it off). A bar replaced (the main menu changed) closes its open menus and, when
// it holds GTK's keyboard focus, hands it to the first responder first, so that no key pressed
// meanwhile is lost.
//
// Ordered front, a window that can become key is presented, which gives it the desktop's keyboard;
// one that cannot is only shown, and the keyboard stays where it was.
//
// The user's acts come back to the kit: the close button is performClose, a window that becomes
// active becomes key (and main when it can; not while the bubble of one of its popovers has the
// keyboard), a resize is the canvas's new size.
//
// A shown window is kept alive by its host until it is ordered out.
//
// Threads: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/internal/presenter.h"

namespace kui::gtk {

class WindowHost {
 public:
  WindowHost(const std::shared_ptr<Window>& window, ImageStore& images, std::function<void()> activity);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  std::shared_ptr<Window> window() const { return canvas_.window(); }
  GtkWindow* gtkWindow() const { return GTK_WINDOW(gtkWindow_); }
  WindowCanvas& canvas() { return canvas_; }

  void windowDidChange(WindowChange change);
  // The application's badge, shown after the title of a window that shows it.
  void setBadge(const std::optional<std::string>& badge);
  // Shows the main menu's bar (none hides it).
  void setMenuBar(GMenuModel* menu);
  void beginSheetOf(WindowHost& parent);
  // Keeps the window in front of `parent`'s (a transient window, not modal).
  void setTransientFor(WindowHost& parent);

 private:
  void applyTitle();
  void applyStyle(Window& window);
  // Makes the canvas `size`, unless GTK gave it that size already.
  void resize(Size size);
  // Sizes the GtkWindow so that, under the menu bar, the canvas is `content`.
  void fit(Size content);
  // The menu bar's natural height; 0 without one.
  int menuBarHeight() const;
  static gboolean onCloseRequest(GtkWindow* gtkWindow, WindowHost* self);
  static void onActive(GObject* gtkWindow, GParamSpec*, WindowHost* self);

  GtkWidget* gtkWindow_;  // destroyed with the host
  GtkWidget* box_;
  GtkWidget* menuBar_ = nullptr;  // the scroller that holds the bar
  WindowCanvas canvas_;
  std::shared_ptr<Window> shown_;
  std::optional<std::string> badge_;
  std::function<void()> activity_;
  Signals signals_;
};

}  // namespace kui::gtk
