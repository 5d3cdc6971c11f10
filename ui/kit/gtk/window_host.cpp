#include "ui/kit/gtk/window_host.h"

#include <cmath>

#include "ui/kit/application.h"
#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/popover.h"
#include "ui/kit/run_loop.h"

namespace kui::gtk {

namespace {

// The program is active while one of its windows has the desktop's focus. The focus moving from
// one of its windows to another leaves the first before it reaches the second, so the windows are
// read once both have changed, not in between.
void followDesktopFocus() {
  MainQueue::post([] {
    bool active = false;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n && !active; ++i) {
      auto* toplevel = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
      active = gtk_window_is_active(toplevel);
      g_object_unref(toplevel);
    }
    Application::shared().setActive(active);
  });
}

// Closes the menus open under `widget` (a bar's titles each hold theirs).
void popDownMenus(GtkWidget* widget) {
  if (GTK_IS_POPOVER(widget) && gtk_widget_get_visible(widget)) gtk_popover_popdown(GTK_POPOVER(widget));
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    popDownMenus(child);
  }
}

}  // namespace

WindowHost::WindowHost(const std::shared_ptr<Window>& window, ImageStore& images,
                       std::function<void()> activity)
    : gtkWindow_(gtk_window_new()),
      box_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      canvas_(window, images, {activity, [this](Size size) { resize(size); }}),
      activity_(std::move(activity)) {
  gtk_box_append(GTK_BOX(box_), canvas_.widget());
  gtk_window_set_child(GTK_WINDOW(gtkWindow_), box_);
  canvas_.attachKeys(gtkWindow_);
  signals_.connect(gtkWindow_, "close-request",
                   G_CALLBACK((&Guarded<&WindowHost::onCloseRequest, TRUE>::call)), this);
  signals_.connect(gtkWindow_, "notify::is-active", G_CALLBACK((&Guarded<&WindowHost::onActive>::call)),
                   this);
  fit(window->contentSize());
  applyStyle(*window);
  applyTitle();
  gtk_widget_set_opacity(gtkWindow_, window->alphaValue());
}

WindowHost::~WindowHost() {
  signals_.disconnectAll();
  gtk_window_destroy(GTK_WINDOW(gtkWindow_));
}

void WindowHost::applyTitle() {
  std::shared_ptr<Window> window = canvas_.window();
  if (!window) return;
  std::string title = window->title();
  if (badge_ && !badge_->empty() && window->showsApplicationBadge()) title += " (" + *badge_ + ")";
  gtk_window_set_title(GTK_WINDOW(gtkWindow_), title.c_str());
}

void WindowHost::applyStyle(Window& window) {
  uint64_t style = window.styleMask();
  // A window with a title bar of its own gets no decoration: its canvas draws the title bar.
  gtk_window_set_decorated(GTK_WINDOW(gtkWindow_),
                           (style & kWindowStyleTitled) != 0 && !window.drawsOwnTitleBar());
  gtk_window_set_resizable(GTK_WINDOW(gtkWindow_), (style & kWindowStyleResizable) != 0);
  gtk_window_set_deletable(GTK_WINDOW(gtkWindow_), (style & kWindowStyleClosable) != 0);
}

void WindowHost::resize(Size size) {
  // A size that came from GTK (the user resized the window) is already the canvas's.
  if (gtk_widget_get_width(canvas_.widget()) == std::lround(size.width) &&
      gtk_widget_get_height(canvas_.widget()) == std::lround(size.height)) {
    return;
  }
  fit(size);
}

void WindowHost::fit(Size content) {
  gtk_window_set_default_size(GTK_WINDOW(gtkWindow_), static_cast<int>(std::lround(content.width)),
                              static_cast<int>(std::lround(content.height)) + menuBarHeight());
  gtk_widget_queue_resize(canvas_.widget());
}

int WindowHost::menuBarHeight() const {
  if (menuBar_ == nullptr) return 0;
  int minimum = 0, natural = 0;
  gtk_widget_measure(menuBar_, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
  return natural;
}

void WindowHost::windowDidChange(WindowChange change) {
  std::shared_ptr<Window> window = canvas_.window();
  if (!window) return;
  switch (change) {
    case WindowChange::kOrderedFront:
      shown_ = window;
      // Presenting hands the window the desktop's keyboard (with no window manager, GTK moves the
      // X focus to it itself): only a window that can become key is presented. One that cannot
      // (a notice over the others) is mapped, and the keys keep going where they went.
      if (window->canBecomeKeyWindow()) {
        gtk_window_present(GTK_WINDOW(gtkWindow_));
      } else {
        gtk_widget_set_visible(gtkWindow_, TRUE);
      }
      break;
    case WindowChange::kOrderedOut:
      gtk_widget_set_visible(gtkWindow_, FALSE);
      // The window may be ordering itself out: it is let go once that call is over.
      if (std::shared_ptr<RunLoop> loop = RunLoop::main()) {
        loop->post([held = std::move(shown_)] {});
      }
      shown_.reset();
      break;
    case WindowChange::kFrame:
      resize(window->contentSize());
      break;
    case WindowChange::kTitle:
      applyTitle();
      break;
    case WindowChange::kStyle:
      applyStyle(*window);
      break;
    case WindowChange::kAlpha:
      gtk_widget_set_opacity(gtkWindow_, window->alphaValue());
      break;
    case WindowChange::kMiniaturized:
      if (window->isMiniaturized()) {
        gtk_window_minimize(GTK_WINDOW(gtkWindow_));
      } else {
        gtk_window_unminimize(GTK_WINDOW(gtkWindow_));
      }
      break;
    case WindowChange::kFullScreen:
      if (window->isFullScreen()) {
        gtk_window_fullscreen(GTK_WINDOW(gtkWindow_));
      } else {
        gtk_window_unfullscreen(GTK_WINDOW(gtkWindow_));
      }
      break;
    case WindowChange::kLevel:
      break;  // kept as data: GTK 4 has no window levels
    case WindowChange::kFirstResponder:
      canvas_.firstResponderChanged();
      break;
  }
  canvas_.requestFrame();
}

void WindowHost::setBadge(const std::optional<std::string>& badge) {
  badge_ = badge;
  applyTitle();
}

void WindowHost::setMenuBar(GMenuModel* menu) {
  int before = menuBarHeight();
  if (menuBar_ != nullptr) {
    // GTK gives the bar's scroller, the window's first focusable widget, the focus as the window
    // shows. A menu of the bar left open would keep the keyboard after the bar went, and the
    // focus would stay on the bar: both go first, the focus to the first responder.
    popDownMenus(menuBar_);
    if (canvas_.takeFocusFrom(menuBar_)) canvas_.firstResponderChanged();
    gtk_box_remove(GTK_BOX(box_), menuBar_);
    menuBar_ = nullptr;
  }
  std::shared_ptr<Window> window = canvas_.window();
  if (!window) return;
  if (menu != nullptr && window->canBecomeMainWindow()) {
    // The bar's minimum width (all its titles) would otherwise be the window's: a window narrower
    // than its bar would widen and lay its content out at the bar's width. The bar sits in a
    // scroller that asks for no width and shows no scroll bar, so a narrow window cuts the bar
    // off at its right edge.
    menuBar_ = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(menuBar_), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(menuBar_), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(menuBar_), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(menuBar_), gtk_popover_menu_bar_new_from_model(menu));
    gtk_box_prepend(GTK_BOX(box_), menuBar_);
  }
  // The bar's room is added to the window rather than taken from the content. A bar replaced by
  // one as tall leaves the window alone: a maximized window's default size is the size it is
  // restored to, which fitting again would overwrite.
  if (menuBarHeight() != before) fit(window->contentSize());
}

void WindowHost::beginSheetOf(WindowHost& parent) {
  setTransientFor(parent);
  gtk_window_set_modal(GTK_WINDOW(gtkWindow_), TRUE);
}

void WindowHost::setTransientFor(WindowHost& parent) {
  gtk_window_set_transient_for(GTK_WINDOW(gtkWindow_), parent.gtkWindow());
}

gboolean WindowHost::onCloseRequest(GtkWindow*, WindowHost* self) {
  if (std::shared_ptr<Window> window = self->canvas_.window()) {
    window->performClose();
    if (self->activity_) self->activity_();
  }
  return TRUE;  // the kit orders the window out when it closes
}

void WindowHost::onActive(GObject*, GParamSpec*, WindowHost* self) {
  followDesktopFocus();
  std::shared_ptr<Window> window = self->canvas_.window();
  if (!window || !gtk_window_is_active(GTK_WINDOW(self->gtkWindow_))) return;
  // A bubble of this window's popovers keeps the keyboard inside the same GTK window, which turns
  // active again as the popover maps: taking the key back would close the bubble just opened.
  std::shared_ptr<Window> key = Application::shared().keyWindow();
  bool bubbleHasKey = false;
  for (const std::shared_ptr<Popover>& popover : Popover::shownPopovers()) {
    if (popover->window() == key && popover->parentWindow() == window.get()) bubbleHasKey = true;
  }
  if (!bubbleHasKey) window->makeKeyWindow();
  window->makeMainWindow();
  if (self->activity_) self->activity_();
}

}  // namespace kui::gtk
