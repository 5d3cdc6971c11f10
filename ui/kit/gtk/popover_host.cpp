#include "ui/kit/gtk/popover_host.h"

#include <cmath>
#include <sstream>

namespace kui::gtk {

PopoverHost::PopoverHost(Popover& popover, GtkWidget* parentCanvas, ImageStore& images, std::function<void()> activity)
    : popover_kit_(std::static_pointer_cast<Popover>(popover.shared_from_this())),
      popover_(GTK_WIDGET(g_object_ref_sink(gtk_popover_new()))),
      style_(GObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new())),
      canvas_(popover.window(), images, {activity, nullptr}),
      activity_(std::move(activity)) {
  GtkPopover* gtkPopover = GTK_POPOVER(popover_);
  gtk_popover_set_child(gtkPopover, canvas_.widget());
  gtk_popover_set_has_arrow(gtkPopover, popover.showsArrow());
  gtk_popover_set_autohide(gtkPopover, popover.isTransient() && popover.takesKey());
  static uint64_t serial = 0;
  std::string name = "kui-popover-" + std::to_string(++serial);
  gtk_widget_add_css_class(popover_, name.c_str());
  std::ostringstream css;
  const Color& background = popover.backgroundColor();
  css << "popover." << name << " > contents { padding: 0; border-radius: " << popover.cornerRadius()
      << "px; background-color: rgba(" << std::lround(background.red * 255) << "," << std::lround(background.green * 255)
      << "," << std::lround(background.blue * 255) << "," << background.alpha << "); }";
  std::string rules = css.str();
  gtk_css_provider_load_from_data(style_.get(), rules.data(), static_cast<gssize>(rules.size()));
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(parentCanvas), GTK_STYLE_PROVIDER(style_.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_set_parent(popover_, parentCanvas);
  canvas_.attachKeys(popover_);
  signals_.connect(popover_, "closed", G_CALLBACK(&PopoverHost::onClosed), this);
  place();
  gtk_popover_popup(gtkPopover);
  canvas_.requestFrame();
}

PopoverHost::~PopoverHost() {
  closing_ = true;
  signals_.disconnectAll();
  gtk_popover_popdown(GTK_POPOVER(popover_));
  gtk_style_context_remove_provider_for_display(gtk_widget_get_display(popover_), GTK_STYLE_PROVIDER(style_.get()));
  // The parent's canvas may have gone first (its window closed while this host waited to go).
  if (gtk_widget_get_parent(popover_) != nullptr) gtk_widget_unparent(popover_);
  g_object_unref(popover_);
}

void PopoverHost::place() {
  std::shared_ptr<Popover> popover = popover_kit_.lock();
  if (!popover || popover->parentWindow() == nullptr) return;
  Window& parent = *popover->parentWindow();
  Rect bubble = popover->window()->frame();
  Point origin = parent.convertPointFromScreen(bubble.origin);
  Rect local(origin, bubble.size);
  GdkRectangle target;
  GtkPositionType position;
  switch (popover->side()) {
    case PopoverSide::kAbove:
    case PopoverSide::kAboveExtendingLeft:
    case PopoverSide::kAboveExtendingRight:
      position = GTK_POS_TOP;
      target = {static_cast<int>(local.minX()), static_cast<int>(local.maxY()), static_cast<int>(local.width()), 1};
      break;
    case PopoverSide::kLeft:
    case PopoverSide::kLeftExtendingUp:
    case PopoverSide::kLeftExtendingDown:
      position = GTK_POS_LEFT;
      target = {static_cast<int>(local.maxX()), static_cast<int>(local.minY()), 1, static_cast<int>(local.height())};
      break;
    case PopoverSide::kRight:
    case PopoverSide::kRightExtendingUp:
    case PopoverSide::kRightExtendingDown:
      position = GTK_POS_RIGHT;
      target = {static_cast<int>(local.minX()) - 1, static_cast<int>(local.minY()), 1, static_cast<int>(local.height())};
      break;
    default:
      position = GTK_POS_BOTTOM;
      target = {static_cast<int>(local.minX()), static_cast<int>(local.minY()) - 1, static_cast<int>(local.width()), 1};
      break;
  }
  gtk_popover_set_position(GTK_POPOVER(popover_), position);
  gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &target);
  gtk_widget_queue_resize(canvas_.widget());
}

void PopoverHost::onClosed(GtkPopover*, PopoverHost* self) {
  if (self->closing_) return;
  std::shared_ptr<Popover> popover = self->popover_kit_.lock();
  if (popover && popover->isShown()) popover->close(PopoverCloseReason::kResignedKey);
  if (self->activity_) self->activity_();
}

}  // namespace kui::gtk
