// Where windows, popovers, alerts, panels and pop-up menus meet the window system: the one seam a
// backend fills for them. The kit keeps every window's place, size and order as data and tells
// the presenter of each change; alerts, file panels and pop-up menus are shown by the presenter,
// which answers through a continuation once the user has answered (a window system without
// blocking modal runs, such as GTK 4, answers later; the headless presenter answers from a queue
// a test fills, headless/headless_presenter.h).
//
// A continuation runs at most once. The presenter keeps the alert or panel alive until it has
// answered.
//
// current() is the process's presenter: the headless one until the program installs its
// backend's. Threads: main thread only (current() and setCurrent() from any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/kit/geometry.h"

namespace kui {

class Alert;
class Menu;
class OpenPanel;
class Popover;
class SavePanel;
class View;
class Window;

enum class WindowChange : int {
  kOrderedFront,
  kOrderedOut,
  kFrame,
  kTitle,
  kStyle,
  kLevel,
  kAlpha,
  kMiniaturized,
  kFullScreen,
  kFirstResponder,
};

class Presenter {
 public:
  using Response = std::function<void(int64_t response)>;

  virtual ~Presenter() = default;

  static std::shared_ptr<Presenter> current();
  // Null restores the headless presenter.
  static void setCurrent(std::shared_ptr<Presenter> presenter);

  virtual void windowDidChange(Window& /*window*/, WindowChange /*change*/) {}
  virtual void showPopover(Popover& /*popover*/) {}
  virtual void closePopover(Popover& /*popover*/) {}
  virtual void beginSheet(Window& /*parent*/, Window& /*sheet*/) {}
  virtual void endSheet(Window& /*parent*/, Window& /*sheet*/) {}

  // Shows the alert, as a sheet of `sheetParent` when one is given, else application-modal, and
  // answers with the response of the button pressed (alert.h) after setting the suppression
  // check box's state on the alert.
  virtual void runAlert(const std::shared_ptr<Alert>& alert, Window* sheetParent, Response answer) = 0;
  // Shows the panel; on OK sets the chosen files on the panel and answers kModalResponseOK, else
  // kModalResponseCancel.
  virtual void runOpenPanel(const std::shared_ptr<OpenPanel>& panel, Window* sheetParent,
                            Response answer) = 0;
  virtual void runSavePanel(const std::shared_ptr<SavePanel>& panel, Window* sheetParent,
                            Response answer) = 0;
  // Shows the menu at `location` in `view`; answers the index of the item chosen, or none.
  virtual void popUpMenu(const std::shared_ptr<Menu>& menu, View& view, Point location,
                         std::function<void(std::optional<size_t> chosen)> answer) = 0;
};

}  // namespace kui
