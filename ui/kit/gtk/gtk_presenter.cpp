/*
 * Puts the kit's windows, popovers, alerts, file panels and menus on screen with GTK. Windows and
 * popovers get a host that lives in a map and receives the kit's changes. Alerts, panels and
 * pop-up menus each get a session whose raw pointer is the signal data; the response handler takes
 * the session out of its list and then passes on the answer. Nearly every path ends in
 * noteActivity, which asks the canvases for a frame and queues one idle turn that drops hosts of
 * vanished windows and refreshes the main menu. Objects that may still be in use by a running GTK
 * callback are let go from a later idle.
 */
#include "ui/kit/gtk/gtk_presenter.h"

#include <algorithm>

#include "ui/kit/alert.h"
#include "ui/kit/application.h"
#include "ui/kit/file_panel.h"
#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/menu.h"
#include "ui/kit/view.h"

namespace kui::gtk {

// State of one alert on screen. It is owned through a unique_ptr in alerts_, so its address stays
// the same when the vector grows and the signal can carry it as a plain pointer.
struct GtkPresenter::AlertSession {
  GtkPresenter* presenter;
  std::shared_ptr<Alert> alert;
  Response answer;
  GtkWidget* dialog;
  GtkWidget* suppression;  // the check box, or null
};

// State of one file chooser. An open panel is held here as a SavePanel too, since both kinds take
// their result through setChosenURLs.
struct GtkPresenter::PanelSession {
  GtkPresenter* presenter;
  std::shared_ptr<SavePanel> panel;
  Response answer;
  // A native chooser is no widget and no toplevel that GTK keeps alive, so this reference is what
  // holds it while it is shown.
  GObjectRef<GtkFileChooserNative> chooser;
};

// State of one pop-up menu, kept until an idle after the popover has closed.
struct GtkPresenter::MenuSession {
  GtkPresenter* presenter;
  std::unique_ptr<MenuModel> model;
  std::function<void(std::optional<size_t>)> answer;
  GtkWidget* popover;
  // Set when an item is chosen, and read by the idle after closing, so that the answer is given
  // once: either by the item or as "nothing chosen".
  bool answered = false;
};

namespace {

// A popover is the controller of its own window, so the controller's dynamic type tells its window
// from an ordinary one.
bool isPopoverWindow(const Window& window) {
  return dynamic_cast<Popover*>(window.windowController().get()) != nullptr;
}

}  // namespace

GtkPresenter::GtkPresenter() = default;

// The pending turn goes first because it holds a plain pointer to this object. Menu popovers and
// popover hosts go before hosts_, since they hang on the canvas widgets that the window hosts
// provide.
GtkPresenter::~GtkPresenter() {
  if (turnSource_ != 0) g_source_remove(turnSource_);
  for (const std::unique_ptr<MenuSession>& session : menus_) gtk_widget_unparent(session->popover);
  for (const std::unique_ptr<AlertSession>& session : alerts_) gtk_window_destroy(GTK_WINDOW(session->dialog));
  popovers_.clear();
  hosts_.clear();
}

// Finds ordinary windows only, by address; a popover's window is never a key here. Null means that
// the window has not been ordered front yet, or that its host is gone.
WindowHost* GtkPresenter::hostOf(const Window& window) {
  auto found = hosts_.find(&window);
  return found == hosts_.end() ? nullptr : found->second.get();
}

// Looks among the window hosts first and then among the popovers, so that a menu or another
// popover can also be opened from inside a popover.
WindowCanvas* GtkPresenter::canvasOf(const Window& window) {
  if (WindowHost* host = hostOf(window)) return &host->canvas();
  for (auto& [popover, host] : popovers_) {
    if (popover->window().get() == &window) return &host->canvas();
  }
  return nullptr;
}

// Routes a window's change to its host and makes the host on the first kOrderedFront. Earlier
// changes of a window without a host are dropped.
void GtkPresenter::windowDidChange(Window& window, WindowChange change) {
  if (isPopoverWindow(window)) {
    auto found = std::find_if(popovers_.begin(), popovers_.end(),
                              [&](const auto& entry) { return entry.first->window().get() == &window; });
    if (found == popovers_.end()) return;
    // Of a popover's window only the frame and the first responder matter here; showing and
    // closing go through showPopover and closePopover.
    if (change == WindowChange::kFrame) found->second->place();
    if (change == WindowChange::kFirstResponder) found->second->canvas().firstResponderChanged();
    return;
  }
  WindowHost* host = hostOf(window);
  if (host == nullptr) {
    if (change != WindowChange::kOrderedFront) return;
    auto made = std::make_unique<WindowHost>(window.shared_from_this(), images_, [this] { noteActivity(); });
    host = made.get();
    hosts_.emplace(&window, std::move(made));
    // A window made after the badge was set would otherwise start without it.
    host->setBadge(badge_);
    // A child window (a picker's bubble) stays above its parent as a transient window does: the
    // window system keeps it with its parent and names the parent to whoever asks.
    std::shared_ptr<Window> transientParent = window.transientParent();
    // An explicit transient parent wins over the parent window. The link is made only when that
    // parent has a host already.
    Window* parent = transientParent ? transientParent.get() : window.parentWindow();
    if (parent != nullptr) {
      if (WindowHost* parentHost = hostOf(*parent)) host->setTransientFor(*parentHost);
    }
    // The bar is in place before the window is first shown, so that the window is sized with it:
    // GTK loses a size asked for between showing a window and its first configuration.
    if (followMainMenu()) {
      // followMainMenu has just replaced the menu model, so every window needs the new one,
      // including the host just added to the map. When the model is unchanged, only the new host
      // needs it.
      for (auto& [shown, each] : hosts_) installMainMenu(*each);
    } else {
      installMainMenu(*host);
    }
  }
  host->windowDidChange(change);
  noteActivity();
}

void GtkPresenter::showPopover(Popover& popover) {
  Window* parent = popover.parentWindow();
  WindowCanvas* parentCanvas = parent ? canvasOf(*parent) : nullptr;
  if (parentCanvas == nullptr) return;  // the parent is not on screen
  // emplace leaves an existing entry as it is, so a popover shown a second time must lose its old
  // host first.
  popovers_.erase(&popover);
  popovers_.emplace(&popover, std::make_unique<PopoverHost>(popover, parentCanvas->widget(), images_,
                                                            [this] { noteActivity(); }));
}

// Takes the host out of the map at once, so that canvasOf and noteActivity no longer meet it, but
// destroys it only from an idle. A popover that is not shown is ignored.
void GtkPresenter::closePopover(Popover& popover) {
  auto found = popovers_.find(&popover);
  if (found == popovers_.end()) return;
  // The kit may close the popover from inside one of its host's callbacks.
  std::shared_ptr<PopoverHost> closing(found->second.release());
  popovers_.erase(found);
  g_idle_add_once([](gpointer host) { delete static_cast<std::shared_ptr<PopoverHost>*>(host); },
                  new std::shared_ptr<PopoverHost>(std::move(closing)));
  noteActivity();
}

// Both windows need a host, which means that both must have been ordered front before; otherwise
// nothing happens.
void GtkPresenter::beginSheet(Window& parent, Window& sheet) {
  WindowHost* parentHost = hostOf(parent);
  WindowHost* sheetHost = hostOf(sheet);
  if (parentHost != nullptr && sheetHost != nullptr) sheetHost->beginSheetOf(*parentHost);
}

void GtkPresenter::endSheet(Window&, Window&) { noteActivity(); }

// Without a sheet parent the key window is used. The result is null when there is no such window
// or it has no host, and the dialog then opens without a parent.
GtkWindow* GtkPresenter::parentFor(Window* sheetParent) {
  std::shared_ptr<Window> window = sheetParent ? sheetParent->shared_from_this() : Application::shared().keyWindow();
  WindowHost* host = window ? hostOf(*window) : nullptr;
  return host ? host->gtkWindow() : nullptr;
}

// Alerts.

void GtkPresenter::runAlert(const std::shared_ptr<Alert>& alert, Window* sheetParent, Response answer) {
  // Builds the dialog, keeps a session for it and returns at once; the answer comes later through
  // alertResponded. The texts go in through "%s", so a percent sign in a message is shown as it
  // is.
  GtkMessageType type = alert->alertStyle() == AlertStyle::kCritical        ? GTK_MESSAGE_ERROR
                        : alert->alertStyle() == AlertStyle::kInformational ? GTK_MESSAGE_INFO
                                                                            : GTK_MESSAGE_WARNING;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* dialog = gtk_message_dialog_new(parentFor(sheetParent), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             alert->messageText().c_str());
  if (!alert->informativeText().empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert->informativeText().c_str());
  }
  // GTK gives a message dialog its room above the title only through a header (when the desktop
  // asks dialogs for headers); without one the title would touch the window's top edge.
  if (gtk_window_get_titlebar(GTK_WINDOW(dialog)) == nullptr) {
    gtk_widget_set_margin_top(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)), kAlertTopMargin);
  }
  std::vector<std::string> titles = alert->buttonTitles();
  // The first button stands at the right.
  for (size_t i = titles.size(); i-- > 0;) {
    // The response id is the button's index in buttonTitles. With three titles the buttons are
    // added as 2, 1, 0, and the loop's test before the decrement ends it after 0 without the
    // unsigned index wrapping.
    gtk_dialog_add_button(GTK_DIALOG(dialog), titles[i].c_str(), static_cast<int>(i));
  }
  // Return presses the first button, whose id is 0.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  GtkWidget* suppression = nullptr;
  if (alert->showsSuppressionButton()) {
    suppression = gtk_check_button_new_with_label(kSuppressionTitle);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(suppression), alert->suppressionButtonState() != 0);
    gtk_box_append(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), suppression);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  auto session = std::make_unique<AlertSession>(AlertSession{this, alert, std::move(answer), dialog, suppression});
  g_signal_connect(dialog, "response", G_CALLBACK((&Guarded<&GtkPresenter::alertResponded>::call)),
                   session.get());
  alerts_.push_back(std::move(session));
  gtk_window_present(GTK_WINDOW(dialog));
}

void GtkPresenter::alertResponded(GtkDialog* dialog, int response, gpointer data) {
  auto* session = static_cast<AlertSession*>(data);
  GtkPresenter* self = session->presenter;
  std::vector<std::string> titles = session->alert->buttonTitles();
  // GTK's own responses, such as Escape or closing the window, are negative, while button ids
  // start at 0. They count as the button titled "Cancel": with the titles "Delete" and "Cancel",
  // -4 becomes 1.
  if (response < 0) {
    auto cancel = std::find(titles.begin(), titles.end(), "Cancel");
    if (cancel == titles.end()) return;  // the alert stays until a button answers it
    response = static_cast<int>(cancel - titles.begin());
  }
  if (response >= static_cast<int>(titles.size())) return;
  auto found = std::find_if(self->alerts_.begin(), self->alerts_.end(),
                            [session](const std::unique_ptr<AlertSession>& s) { return s.get() == session; });
  // The session leaves the list before the answer is called, because the answer may run another
  // alert and so change alerts_. The local owner keeps it alive to the end of this function.
  std::unique_ptr<AlertSession> done = std::move(*found);
  self->alerts_.erase(found);
  if (done->suppression != nullptr) {
    // The check box must be read before the dialog is destroyed, and the alert must have its state
    // before the answer looks at it.
    done->alert->setSuppressionButtonState(gtk_check_button_get_active(GTK_CHECK_BUTTON(done->suppression)) ? 1 : 0);
  }
  gtk_window_destroy(GTK_WINDOW(dialog));
  // The index is turned into the alert's own response code here; callers never see GTK's ids.
  if (done->answer) done->answer(done->alert->responseForButton(static_cast<size_t>(response)));
  self->noteActivity();
}

// The pointers are borrowed: each is good only until its alert is answered.
std::vector<GtkWindow*> GtkPresenter::shownAlerts() const {
  std::vector<GtkWindow*> shown;
  for (const std::unique_ptr<AlertSession>& session : alerts_) shown.push_back(GTK_WINDOW(session->dialog));
  return shown;
}

// Panels.

void GtkPresenter::runOpenPanel(const std::shared_ptr<OpenPanel>& panel, Window* sheetParent, Response answer) {
  runPanel(panel, true, sheetParent, std::move(answer));
}

void GtkPresenter::runSavePanel(const std::shared_ptr<SavePanel>& panel, Window* sheetParent, Response answer) {
  runPanel(panel, false, sheetParent, std::move(answer));
}

// Shared by open and save panels. Folders are picked with SELECT_FOLDER only when the panel takes
// directories and no files; a panel that takes both uses the plain open action.
void GtkPresenter::runPanel(const std::shared_ptr<SavePanel>& panel, bool open, Window* sheetParent, Response answer) {
  auto* openPanel = dynamic_cast<OpenPanel*>(panel.get());
  GtkFileChooserAction action = !open ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : openPanel && openPanel->canChooseDirectories() && !openPanel->canChooseFiles()
                                    ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  // A panel without a title shows its message as the title.
  const char* title = !panel->title().empty() ? panel->title().c_str() : panel->message().c_str();
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title, parentFor(sheetParent), action, panel->prompt().empty() ? nullptr : panel->prompt().c_str(), nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (openPanel) gtk_file_chooser_set_select_multiple(files, openPanel->allowsMultipleSelection());
  if (!panel->directory().empty()) {
    GObjectRef<GFile> folder = GObjectRef<GFile>::adopt(g_file_new_for_path(panel->directory().c_str()));
    gtk_file_chooser_set_current_folder(files, folder.get(), nullptr);
  }
  // A suggested name belongs to saving only; GTK does not accept one for an open action.
  if (!open && !panel->nameFieldStringValue().empty()) {
    gtk_file_chooser_set_current_name(files, panel->nameFieldStringValue().c_str());
  }
  if (!panel->allowedFileTypes().empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    for (const std::string& type : panel->allowedFileTypes()) gtk_file_filter_add_suffix(filter, type.c_str());
    gtk_file_chooser_add_filter(files, filter);
    // The chooser holds its own reference to the filter, so ours is dropped.
    g_object_unref(filter);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto session = std::make_unique<PanelSession>(
      PanelSession{this, panel, std::move(answer), GObjectRef<GtkFileChooserNative>::adopt(chooser)});
  g_signal_connect(chooser, "response", G_CALLBACK((&Guarded<&GtkPresenter::panelResponded>::call)),
                   session.get());
  panels_.push_back(std::move(session));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Ends a panel: takes its session from the list, hands over the chosen paths and then answers. Any
// response other than ACCEPT is a cancel and leaves the panel's chosen URLs untouched.
void GtkPresenter::panelResponded(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* session = static_cast<PanelSession*>(data);
  GtkPresenter* self = session->presenter;
  auto found = std::find_if(self->panels_.begin(), self->panels_.end(),
                            [session](const std::unique_ptr<PanelSession>& s) { return s.get() == session; });
  std::unique_ptr<PanelSession> done = std::move(*found);
  self->panels_.erase(found);
  int64_t answer = kModalResponseCancel;
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> paths;
    GListModel* chosen = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (guint i = 0; i < g_list_model_get_n_items(chosen); ++i) {
      GObjectRef<GFile> file = GObjectRef<GFile>::adopt(G_FILE(g_list_model_get_item(chosen, i)));
      GCharPtr path(g_file_get_path(file.get()));
      // A file without a local path, such as one on a remote mount, gives null and is left out, so
      // the list can be shorter than the selection.
      if (path) paths.emplace_back(path.get());
    }
    g_object_unref(chosen);
    // The paths are stored before the answer runs, because the answer carries only OK or cancel
    // and its receiver reads the paths from the panel.
    done->panel->setChosenURLs(std::move(paths));
    answer = kModalResponseOK;
  }
  // The session is no longer in panels_, so a further response from this dialog must not reach the
  // handler, which expects to find it there.
  g_signal_handlers_disconnect_by_data(dialog, data);
  // Moved out first because the idle below becomes the session's owner; the answer must not depend
  // on when that idle runs.
  Response respond = std::move(done->answer);
  // The chooser is let go after its signal has returned.
  g_idle_add_once([](gpointer held) { delete static_cast<PanelSession*>(held); }, done.release());
  if (respond) respond(answer);
  self->noteActivity();
}

// Pop-up menus.

void GtkPresenter::popUpMenu(const std::shared_ptr<Menu>& menu, View& view, Point location,
                             std::function<void(std::optional<size_t>)> answer) {
  // Answers at once with nothing when the view is in no window or its window has no canvas, so a
  // caller waiting for the answer is never left hanging.
  WindowCanvas* canvas = view.window() ? canvasOf(*view.window()) : nullptr;
  if (canvas == nullptr) {
    if (answer) answer(std::nullopt);
    return;
  }
  auto session = std::make_unique<MenuSession>();
  MenuSession* raw = session.get();
  session->presenter = this;
  session->answer = std::move(answer);
  // The callback keeps the menu alive by its shared_ptr and reaches the session by a plain
  // pointer, which holds because the session owns this model.
  session->model = std::make_unique<MenuModel>(menu, "kpopup", MenuModel::Kind::kMenu, [raw, menu](Menu& chosenMenu,
                                                                                                    size_t index) {
    if (raw->answered) return;
    raw->answered = true;
    // Only an item of the menu itself is answered by index. An index in a submenu would be
    // ambiguous for the caller, so a submenu's item performs its own action and the answer is
    // empty: the second item of the menu gives 1, the second of a submenu gives nothing.
    if (&chosenMenu == menu.get()) {
      if (raw->answer) raw->answer(index);
    } else {
      chosenMenu.performActionForItemAtIndex(index);
      if (raw->answer) raw->answer(std::nullopt);
    }
    raw->presenter->noteActivity();
  });
  session->popover = gtk_popover_menu_new_from_model(session->model->model());
  // The group's prefix must equal the one given to the MenuModel above, or the items would find no
  // actions and stay disabled.
  gtk_widget_insert_action_group(session->popover, "kpopup", session->model->actions());
  gtk_popover_set_has_arrow(GTK_POPOVER(session->popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(session->popover), GTK_POS_BOTTOM);
  Point at = view.convertPointToView(location, nullptr);
  // GTK wants whole pixels, so a point such as (10.7, 20.2) becomes a rectangle of one pixel at
  // (10, 20), in the coordinates of the canvas that is the popover's parent.
  GdkRectangle target{static_cast<int>(at.x), static_cast<int>(at.y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(session->popover), &target);
  // A popover attached with set_parent must be detached by hand; menuClosed's idle and the
  // destructor do it.
  gtk_widget_set_parent(session->popover, canvas->widget());
  g_signal_connect(session->popover, "closed", G_CALLBACK((&Guarded<&GtkPresenter::menuClosed>::call)), raw);
  menus_.push_back(std::move(session));
  gtk_popover_popup(GTK_POPOVER(raw->popover));
}

void GtkPresenter::menuClosed(GtkPopover*, gpointer data) {
  // An item's action is activated after the menu closes: the answer waits for it.
  g_idle_add_once(
      [](gpointer held) {
        auto* session = static_cast<MenuSession*>(held);
        GtkPresenter* self = session->presenter;
        auto found = std::find_if(self->menus_.begin(), self->menus_.end(),
                                  [session](const std::unique_ptr<MenuSession>& s) { return s.get() == session; });
        if (found == self->menus_.end()) return;
        std::unique_ptr<MenuSession> done = std::move(*found);
        self->menus_.erase(found);
        gtk_widget_unparent(done->popover);
        // Still unanswered here means that the menu was dismissed without a choice.
        if (!done->answered && done->answer) guard("a menu's answer", [&] { done->answer(std::nullopt); });
        guard("a menu's end", [self] { self->noteActivity(); });
      },
      data);
}

// Activity, the main menu and the badge.

void GtkPresenter::noteActivity() {
  for (auto& [window, host] : hosts_) host->canvas().requestFrame();
  for (auto& [popover, host] : popovers_) host->canvas().requestFrame();
  if (turnSource_ == 0) {
    turnSource_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer self) {
          guard("the presenter's turn", [self] { static_cast<GtkPresenter*>(self)->turn(); });
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

void GtkPresenter::turn() {
  // Cleared first, since the source is being removed: activity during this turn can then queue
  // another, and the destructor does not remove a source that is gone.
  turnSource_ = 0;
  // Hosts whose window no longer exists are dropped here, outside the host's own callbacks, and
  // before the menu is installed on the rest.
  std::erase_if(hosts_, [](const auto& entry) { return !entry.second->window(); });
  // A newly followed menu has a fresh model, so update is asked only when the menu object is still
  // the same one.
  if (followMainMenu() || (mainMenu_ && mainMenu_->update())) {
    for (auto& [window, host] : hosts_) installMainMenu(*host);
  }
}

// Compares the application's main menu by address with the one last followed, and rebuilds the
// model only when it is another object. Changes inside the same menu are left to update. True
// tells the caller to install the bar on all hosts again.
bool GtkPresenter::followMainMenu() {
  auto* menu = dynamic_cast<Menu*>(Application::shared().mainMenu());
  if (menu == mainMenuSource_) return false;
  mainMenuSource_ = menu;
  mainMenu_ = menu ? std::make_unique<MenuModel>(menu->shared_from_this(), "kmenu", MenuModel::Kind::kBar,
                                                 [](Menu& m, size_t index) { m.performActionForItemAtIndex(index); })
                   : nullptr;
  return true;
}

// Gives a window both halves of the bar, the actions and the model that names them under "kmenu".
// Without a main menu both are null, which takes an earlier bar's actions away as well.
void GtkPresenter::installMainMenu(WindowHost& host) {
  GtkWidget* window = GTK_WIDGET(host.gtkWindow());
  gtk_widget_insert_action_group(window, "kmenu", mainMenu_ ? mainMenu_->actions() : nullptr);
  host.setMenuBar(mainMenu_ ? mainMenu_->model() : nullptr);
}

void GtkPresenter::setBadge(const std::optional<std::string>& badge) {
  // Kept for hosts made later, which read it when their window is first ordered front.
  badge_ = badge;
  for (auto& [window, host] : hosts_) host->setBadge(badge);
}

}  // namespace kui::gtk
