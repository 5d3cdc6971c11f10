// The program's presenter (internal/presenter.h): kit windows become GtkWindows (window_host.h) when first
// ordered front (transient for their transient parent when they have one), popovers GtkPopovers on
// their parent's canvas (popover_host.h), sheets modal windows transient for their parent; alerts
// are GtkMessageDialogs, modal and transient for the sheet parent or the key window; open and save
// panels GtkFileChooserNative; pop-up menus GtkPopoverMenus at the point in the view. Every answer
// comes through the continuation, once, when the user has answered.
//
// An alert's buttons stand with the first at the right, as the platform puts them; Escape (or the
// window's close button) answers as the button titled "Cancel" when there is one, and otherwise
// leaves the alert up. The suppression check box reads "Do not show this message again".
//
// The presenter also keeps the main menu (Application::mainMenu) as every main window's menu bar
// (menu_model.h), validated through the responder chain after each turn of kit work, and the
// application's badge in the windows' titles.
//
// Activity: every canvas calls noteActivity() when kit code ran; the presenter asks all canvases
// for a frame and, once per turn, validates the menu and lets hosts of windows that went go.
//
// Threads: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/gtk/image_store.h"
#include "ui/kit/gtk/menu_model.h"
#include "ui/kit/gtk/popover_host.h"
#include "ui/kit/gtk/window_host.h"
#include "ui/kit/internal/presenter.h"

namespace kui::gtk {

class GtkPresenter : public Presenter {
 public:
  static constexpr const char* kSuppressionTitle = "Do not show this message again";
  // The room above an alert's title, in points, where no header gives it (as a header would).
  static constexpr int kAlertTopMargin = 20;

  GtkPresenter();
  ~GtkPresenter() override;

  void windowDidChange(Window& window, WindowChange change) override;
  void showPopover(Popover& popover) override;
  void closePopover(Popover& popover) override;
  void beginSheet(Window& parent, Window& sheet) override;
  void endSheet(Window& parent, Window& sheet) override;
  void runAlert(const std::shared_ptr<Alert>& alert, Window* sheetParent, Response answer) override;
  void runOpenPanel(const std::shared_ptr<OpenPanel>& panel, Window* sheetParent, Response answer) override;
  void runSavePanel(const std::shared_ptr<SavePanel>& panel, Window* sheetParent, Response answer) override;
  void popUpMenu(const std::shared_ptr<Menu>& menu, View& view, Point location,
                 std::function<void(std::optional<size_t> chosen)> answer) override;

  void noteActivity();
  void setBadge(const std::optional<std::string>& badge);
  // The canvas a kit window is drawn in (a window's or a popover's), or null.
  WindowCanvas* canvasOf(const Window& window);
  WindowHost* hostOf(const Window& window);
  // The GTK window a dialog belongs to: the sheet parent's, else the key window's; null without one.
  GtkWindow* parentFor(Window* sheetParent);
  // The alert dialogs shown now, oldest first (tests answer them).
  std::vector<GtkWindow*> shownAlerts() const;

 private:
  struct AlertSession;
  struct PanelSession;
  struct MenuSession;

  void runPanel(const std::shared_ptr<SavePanel>& panel, bool open, Window* sheetParent, Response answer);
  void turn();
  // Makes the main menu's model the application's main menu when that is another one; true when
  // the model changed.
  bool followMainMenu();
  void installMainMenu(WindowHost& host);
  static void alertResponded(GtkDialog* dialog, int response, gpointer session);
  static void panelResponded(GtkNativeDialog* dialog, int response, gpointer session);
  static void menuClosed(GtkPopover* popover, gpointer session);

  ImageStore images_;
  std::map<const Window*, std::unique_ptr<WindowHost>> hosts_;
  std::map<const Popover*, std::unique_ptr<PopoverHost>> popovers_;
  std::vector<std::unique_ptr<AlertSession>> alerts_;
  std::vector<std::unique_ptr<PanelSession>> panels_;
  std::vector<std::unique_ptr<MenuSession>> menus_;
  const Menu* mainMenuSource_ = nullptr;
  std::unique_ptr<MenuModel> mainMenu_;
  std::optional<std::string> badge_;
  guint turnSource_ = 0;
};

}  // namespace kui::gtk
