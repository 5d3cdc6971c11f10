/*
 * Shows a kit popover in a GtkPopover and keeps the two in step. The constructor builds the
 * widgets, gives the bubble a style rule of its own, calls place() and only then pops it up, so it
 * appears in position; later calls of place() follow the kit's layout. Closing runs both ways:
 * onClosed passes a hide by GTK on to the kit popover, while the destructor silences the signals
 * first and then takes the widgets down.
 */
#include "ui/kit/gtk/popover_host.h"

#include <cmath>
#include <sstream>

#include "ui/kit/gtk/callback_guard.h"

namespace kui::gtk {

// The popover must already be owned by a shared_ptr, since shared_from_this() needs an owner; only
// a weak reference to it is kept. canvas_ is declared before activity_, so it is built from the
// callback before the move empties it.
PopoverHost::PopoverHost(Popover& popover, GtkWidget* parentCanvas, ImageStore& images, std::function<void()> activity)
    : popover_kit_(std::static_pointer_cast<Popover>(popover.shared_from_this())),
      popover_(GObjectRef<GtkWidget>::retain(gtk_popover_new())),
      style_(GObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new())),
      canvas_(popover.window(), images, {activity, nullptr}),
      activity_(std::move(activity)) {
  clip_ = clipBoxNew(canvas_.widget());
  gtk_popover_set_child(gtkPopover(), clip_);
  gtk_popover_set_has_arrow(gtkPopover(), popover.showsArrow());
  gtk_popover_set_autohide(gtkPopover(), popover.isTransient() && popover.takesKey());
  static uint64_t serial = 0;
  // The provider is added for the whole display, so the rule names a class no other popover has;
  // without it, one bubble's colour and corners would reach the others.
  std::string name = "kui-popover-" + std::to_string(++serial);
  gtk_widget_add_css_class(popover_.get(), name.c_str());
  std::ostringstream css;
  const Color& background = popover.backgroundColor();
  css << "popover." << name << " > contents { padding: 0; border-radius: " << popover.cornerRadius()
      << "px; background-color: rgba(" << std::lround(background.red * 255) << "," << std::lround(background.green * 255)
      << "," << std::lround(background.blue * 255) << "," << background.alpha << "); }";
  std::string rules = css.str();
  gtk_css_provider_load_from_data(style_.get(), rules.data(), static_cast<gssize>(rules.size()));
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(parentCanvas), GTK_STYLE_PROVIDER(style_.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_set_parent(popover_.get(), parentCanvas);
  canvas_.attachKeys(popover_.get());
  signals_.connect(popover_.get(), "closed", G_CALLBACK((&Guarded<&PopoverHost::onClosed>::call)), this);
  place();
  gtk_popover_popup(gtkPopover());
  canvas_.requestFrame();
}

PopoverHost::~PopoverHost() {
  // Popping down emits "closed"; with the flag set and the signals gone, onClosed cannot close the
  // kit popover from inside this destructor.
  closing_ = true;
  signals_.disconnectAll();
  GtkWidget* popover = popover_.get();
  gtk_popover_popdown(GTK_POPOVER(popover));
  gtk_style_context_remove_provider_for_display(gtk_widget_get_display(popover), GTK_STYLE_PROVIDER(style_.get()));
  // The parent's canvas may have gone first (its window closed while this host waited to go).
  if (gtk_widget_get_parent(popover) != nullptr) gtk_widget_unparent(popover);
  popover_.reset();  // before the canvas it holds
}

void PopoverHost::place() {
  std::shared_ptr<Popover> popover = popover_kit_.lock();
  if (!popover || !popover->contentView() || popover->parentWindow() == nullptr) return;
  Window& parent = *popover->parentWindow();
  // Only the content view shows: GTK's tail stands where the kit keeps room for its arrow.
  Rect content = popover->contentView()->frame();
  Size whole = popover->window()->contentSize();
  gtk_widget_set_size_request(clip_, static_cast<int>(std::ceil(content.width())),
                              static_cast<int>(std::ceil(content.height())));
  // The whole bubble is shifted so that the content's corner meets the clip's corner: content at
  // (12, 20) puts the canvas at (-12, -20).
  clipBoxPlaceChild(clip_, {-static_cast<int>(content.minX()), -static_cast<int>(content.minY()),
                            static_cast<int>(std::ceil(whole.width)), static_cast<int>(std::ceil(whole.height))});
  // The tail points at the point itself (the middle of the anchor's edge) from the bubble's
  // attached edge; GTK centres the bubble on the tail, so it moves along the edge by the distance
  // from the point to the bubble's middle, which is not zero near an end.
  Rect bubble = popover->window()->frame();
  Rect local(parent.convertPointFromScreen(bubble.origin), bubble.size);
  const Rect& anchor = popover->anchor();
  // A target one unit square. GTK sets the bubble against its facing edge, so for a bubble below
  // or to the right the target starts one unit early: with the bubble's left edge at 300, x is 299
  // and the target's right edge is 300.
  GdkRectangle target{0, 0, 1, 1};
  GtkPositionType position;
  switch (popover->side()) {
    case PopoverSide::kAbove:
    case PopoverSide::kAboveExtendingLeft:
    case PopoverSide::kAboveExtendingRight:
      position = GTK_POS_TOP;
      target.x = static_cast<int>(std::lround(anchor.midX()));
      target.y = static_cast<int>(std::lround(local.maxY()));
      break;
    case PopoverSide::kLeft:
    case PopoverSide::kLeftExtendingUp:
    case PopoverSide::kLeftExtendingDown:
      position = GTK_POS_LEFT;
      target.x = static_cast<int>(std::lround(local.maxX()));
      target.y = static_cast<int>(std::lround(anchor.midY()));
      break;
    case PopoverSide::kRight:
    case PopoverSide::kRightExtendingUp:
    case PopoverSide::kRightExtendingDown:
      position = GTK_POS_RIGHT;
      target.x = static_cast<int>(std::lround(local.minX())) - 1;
      target.y = static_cast<int>(std::lround(anchor.midY()));
      break;
    default:
      position = GTK_POS_BOTTOM;
      target.x = static_cast<int>(std::lround(anchor.midX()));
      target.y = static_cast<int>(std::lround(local.minY())) - 1;
      break;
  }
  const bool vertical = position == GTK_POS_TOP || position == GTK_POS_BOTTOM;
  // With the anchor's middle at 100 and the bubble's at 140, a bubble above or below gets an
  // offset of 40 along x.
  const int along = static_cast<int>(std::lround(vertical ? local.midX() - anchor.midX() : local.midY() - anchor.midY()));
  gtk_popover_set_position(gtkPopover(), position);
  gtk_popover_set_pointing_to(gtkPopover(), &target);
  gtk_popover_set_offset(gtkPopover(), vertical ? along : 0, vertical ? 0 : along);
  gtk_widget_queue_resize(canvas_.widget());
}

void PopoverHost::onClosed(GtkPopover*, PopoverHost* self) {
  if (self->closing_) return;
  std::shared_ptr<Popover> popover = self->popover_kit_.lock();
  // A kit popover that has already closed is no longer shown and is not closed a second time.
  if (popover && popover->isShown()) popover->close(PopoverCloseReason::kResignedKey);
  if (self->activity_) self->activity_();
}

}  // namespace kui::gtk
