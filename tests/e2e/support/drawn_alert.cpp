#include "drawn_alert.h"

#include <gdk/x11/gdkx.h>

#include <vector>

#include "ui/kit/alert.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/testing/gtk/real_window.h"

namespace e2e {

namespace {

// Beyond every window, all of which show at the display's top left corner (there is no window
// manager): where the pointer covers nothing.
constexpr char kPointerAside[] = "10000";

}  // namespace

std::optional<kui::testing::Picture> drawnAlert(XDisplay& display, const std::string& title,
                                                const std::string& text, const std::string& button) {
  return drawnAlert(display, title, text, std::vector<std::string>{button});
}

std::optional<kui::testing::Picture> drawnAlert(XDisplay& display, const std::string& title,
                                                const std::string& text,
                                                const std::vector<std::string>& buttons) {
  using namespace kui::testing;
  if (buttons.empty() || !installRealBackend()) return std::nullopt;
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setMessageText(title);
  alert->setInformativeText(text);
  for (const std::string& button : buttons) alert->addButtonWithTitle(button);
  bool answered = false;
  alert->runModal([&](int64_t) { answered = true; });

  GtkWindow* dialog = nullptr;
  if (!waitFor([&] {
        const std::vector<GtkWindow*> shown = kui::gtk::presenter()->shownAlerts();
        dialog = shown.empty() ? nullptr : shown.back();
        return dialog != nullptr && gtk_widget_get_mapped(GTK_WIDGET(dialog));
      }))
    return std::nullopt;
  const WindowId xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(dialog)));
  // Focused, as the program's alert is when the user answers it.
  std::optional<kui::testing::Picture> picture;
  if (xdotool({"windowfocus", "--sync", std::to_string(xid)}) && waitFor([&] { return gtk_window_is_active(dialog); }) &&
      waitForPaint(GTK_WIDGET(dialog)))
    picture = display.picture(xid);
  // An alert left shown would cover the program's windows, and a pointer left where the program's
  // alert shows would highlight what is under it: the picture would not tell the text then.
  const bool answeredInTime =
      RealInput::clickDialogButton(dialog, buttons.front()) && waitFor([&] { return answered; });
  if (!xdotool({"mousemove", kPointerAside, kPointerAside}) || !answeredInTime) return std::nullopt;
  return picture;
}

}  // namespace e2e
