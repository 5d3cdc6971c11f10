// A kit popover (popover.h) as a GtkPopover attached to its parent window's canvas: the bubble's
// window is drawn in a canvas of its own inside the popover, cut down to the content view, so the
// room the kit keeps for its arrow does not show; GTK draws its own tail there instead (the kit's
// arrow base and height do not reach GTK). The popover stands where the kit placed the bubble, its
// tail's tip at the point's place on the bubble's attached edge, near an end as the side asks. A
// transient popover that takes the keyboard hides when the user clicks elsewhere, and the kit
// popover closes with kResignedKey; Escape reaches the kit's bubble window first (kEscape).
//
// Threads: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "ui/kit/gtk/window_canvas.h"
#include "ui/kit/popover.h"

namespace kui::gtk {

class PopoverHost {
 public:
  PopoverHost(Popover& popover, GtkWidget* parentCanvas, ImageStore& images, std::function<void()> activity);
  ~PopoverHost();
  PopoverHost(const PopoverHost&) = delete;
  PopoverHost& operator=(const PopoverHost&) = delete;

  WindowCanvas& canvas() { return canvas_; }
  GtkPopover* gtkPopover() const { return GTK_POPOVER(popover_.get()); }
  // Points the popover at the kit bubble's place again (after the kit refitted it).
  void place();

 private:
  static void onClosed(GtkPopover* popover, PopoverHost* self);

  std::weak_ptr<Popover> popover_kit_;
  GObjectRef<GtkWidget> popover_;  // a reference of its own: the parent's canvas may go first
  GtkWidget* clip_ = nullptr;      // the popover's child, showing the content view's part of canvas_
  GObjectRef<GtkCssProvider> style_;  // the bubble's colour and corners
  WindowCanvas canvas_;
  std::function<void()> activity_;
  bool closing_ = false;
  Signals signals_;
};

}  // namespace kui::gtk
