// A native GTK widget standing in for a kit view inside a window's canvas (canvas.h): the editing
// widget of a text field or text view being edited, the web engine's view of a web view. The
// widget lies over the view's frame, in a clip box sized to the part of the frame that shows, so
// that a view partly scrolled out of its clip is cut alike on screen and under the pointer.
//
// The kit stays the model: a native text widget shows the kit's text and selection and tells the
// kit each change the user makes in it (native_text.h); the kit's responder chain keeps its first
// responder, which the window canvas matches with GTK's focus. A widget given the focus before it
// is mapped takes it as it maps, unless the focus went elsewhere meanwhile.
//
// Keys (internal/native_keys.h): a text widget gets typed text before the kit does (its input method
// composes it); keys that ask for a command (Return, Tab, arrows, Backspace, command keys) go to the
// kit, whose editing model and delegates decide. A web view's page gets the keys its view says it
// takes first (web_view.h).
//
// Ownership: the window canvas owns its native children; a child holds its view weakly and keeps a
// reference of its own to the widget. Threads: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "ui/kit/color.h"
#include "ui/kit/font.h"
#include "ui/kit/geometry.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/internal/native_keys.h"
#include "ui/kit/view.h"

namespace kui::gtk {

class NativeChild {
 public:
  // Puts `widget` into a clip box that becomes a child of `canvas`.
  NativeChild(GtkWidget* canvas, const std::shared_ptr<View>& view, GtkWidget* widget);
  NativeChild(const NativeChild&) = delete;
  NativeChild& operator=(const NativeChild&) = delete;
  // Takes the clip box, and the widget with it, out of the canvas.
  virtual ~NativeChild();

  std::shared_ptr<View> view() const { return view_.lock(); }
  GtkWidget* widget() const { return widget_.get(); }
  // Whether the view still needs its widget (a field that stopped editing does not).
  virtual bool isWanted() const = 0;
  virtual NativeKeys keys() const = 0;
  // The part of the view's bounds that the widget covers.
  virtual Rect contentRect(View& view) const { return view.bounds(); }
  // Shows what the kit's model holds now (after the kit handled a key or the program changed it).
  virtual void showModel() {}

  // Where the widget goes (canvas coordinates): the view's content rectangle and the part of it
  // that shows. True when that changed and the canvas must place its children again.
  bool place(const Rect& frame, const Rect& visible);
  // Places the clip box; from the canvas's size_allocate. While nothing of the view shows the box is
  // hidden and the widget keeps the view's size by itself (allocateAlone).
  void allocate();
  bool hasFocus() const;
  // Gives the widget GTK's focus now when it is mapped, else as it maps.
  void grabFocus();
  // Forgets a focus grabFocus left for the widget's mapping.
  void cancelFocus() { focusOnMap_ = false; }
  // Called when GTK's focus enters the widget.
  void setFocusHandler(std::function<void()> handler) { focusHandler_ = std::move(handler); }
  // Whether the widget scrolls its own content under the pointer (a text view, a page taller than
  // its view); the canvas leaves it the scroll events then.
  virtual bool scrollsItself() const { return false; }

 private:
  GtkWidget* const canvas_;
  std::weak_ptr<View> view_;
  GObjectRef<GtkWidget> widget_;
  static void focusEntered(GtkEventControllerFocus* controller, NativeChild* self);
  static void mapped(GtkWidget* widget, NativeChild* self);

  GtkWidget* box_;  // a child of the canvas
  GtkEventController* focus_;  // on the widget while this child holds it
  std::function<void()> focusHandler_;
  bool focusOnMap_ = false;
  Signals signals_;
  Rect frame_;
  Rect visible_;
};

// Gives `widget` a size where no shown parent places it (it stands in no canvas, or its clip box is
// hidden because nothing of its view shows): a web page lays itself out at its widget's size, and
// would otherwise keep a size its view no longer has, or have none at all.
void allocateAlone(GtkWidget* widget, Size size);

// The native child a view needs now, or null: a web view's always, a text field's or text view's
// while it is edited.
std::unique_ptr<NativeChild> makeNativeChild(GtkWidget* canvas, const std::shared_ptr<View>& view);

// Styles one widget (and the widgets inside it, which inherit font and colour) from a kit font,
// text colour and background.
void styleWidget(GtkWidget* widget, const Font& font, const Color& text, const Color& background);

}  // namespace kui::gtk
