// The program's desktop services (app_services.h):
//
// - Links and files open with the desktop's handler for their scheme or type, started through
//   GDK's launch context without our fontconfig file (fonts.h); the answer is false when there is
//   none. GTK cannot keep the opened program behind this one, so `activate` changes nothing.
// - The clipboard is GDK's. What setClipboard put there is answered as it was put while it stays
//   there; any other content (another program's, or a web view's copy in this one) is read (text,
//   HTML, URI lists, a PNG picture under pasteboard_type::kPNG) when it changes and answered from
//   that copy. Until every read of a change has ended isClipboardBeingRead() is true and the copy
//   may hold only part of it. A read stops past kMaxClipboardRead bytes and leaves its kind out.
//   The change count counts GDK's changes.
// - Drags to other programs start from the canvas's drag source (window_canvas.h) with the payload
//   of the last beginDrag.
// - The program is one application on the session bus per profile (a unique GApplication),
//   registered as the services are made. Its id is "com.kestrun.desktop" on the user's own profile
//   (no XDG_CONFIG_HOME, or the default one) and that id with a suffix derived from the
//   configuration folder on any other, so that a run on a profile of its own (a developer's, a
//   test's) never meets the installed program and two profiles run side by side. The first run of
//   a profile holds the name; a later run finds it held (isSecondRun) and hands its links over
//   (handToFirstRun), which the first run's services pass to the URL handler one by one, or, with
//   none, asks the first run to come forward (the reopen handler). Without a session bus, or when
//   the registration fails, every run is a first run of its own, as when it is alone.
// - Notifications go out through that application (GNotification) when this run holds its name;
//   otherwise
//   they are only listed. The list of delivered ones is ours: a notification stays in it until it
//   is removed. Activating one calls the handler.
// - The badge shows after the title of the window that stands for the application
//   (Window::showsApplicationBadge; the change handler tells the presenter).
// - Reachability is GNetworkMonitor's, and its changes call the handler.
// - The handler of a URL scheme is read and set with xdg-mime ("x-scheme-handler/<scheme>", the
//   application's desktop file "<id>.desktop"); false or none when xdg-mime fails or is missing.
// - Screens are GDK's monitors (the work area as the visible frame); the pointer is where it was
//   last seen over one of this program's windows. Sounds ring the display's bell.
//
// Threads: main thread only.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/app_services.h"
#include "ui/kit/gtk/gobject_ref.h"

namespace kui::gtk {

class GtkAppServices : public AppServices {
 public:
  // The application's id on the user's own profile.
  static constexpr const char* kApplicationID = "com.kestrun.desktop";
  // How long a second run waits for the first one to take its links: the first may be busy (a
  // large mailbox opening) but not for ever.
  static constexpr int kHandOverTimeoutMillis = 10000;
  // How long the release of the name at quit may hold the program's end.
  static constexpr int kReleaseTimeoutMillis = 2000;
  // The most bytes read of one kind of another program's clipboard: 25 MB, a picture larger than
  // any attachment.
  static constexpr size_t kMaxClipboardRead = 25 * 1024 * 1024;

  explicit GtkAppServices(std::function<void(const std::optional<std::string>&)> badgeChanged);
  ~GtkAppServices() override;

  bool openURL(const std::string& url, bool activate) override;
  bool openFile(const std::string& path) override;

  DragPayload clipboard() const override;
  void setClipboard(const DragPayload& payload) override;
  int64_t clipboardChangeCount() const override { return changeCount_; }
  bool isClipboardBeingRead() const override { return pendingReads_ > 0; }
  void beginDrag(const DragPayload& payload, View& source, Point locationInWindow) override;
  // The payload of the drag the kit began, taken once by the drag source.
  std::optional<DragPayload> takePendingDrag();

  void deliverNotification(const UserNotification& notification) override;
  std::vector<UserNotification> deliveredNotifications() const override { return delivered_; }
  void removeDeliveredNotification(const std::string& identifier) override;
  void removeAllDeliveredNotifications() override;
  // Whether notifications reach the desktop (this run holds the application's name on the bus).
  bool sendsNotifications() const;
  // The application's id on the session bus, of this run's profile.
  const std::string& applicationID() const { return applicationID_; }

  // Whether another run of the program held the application's name when these services registered.
  bool isSecondRun() const;
  // From a second run: gives the first run `urls` (its URL handler gets each, in order), or asks it
  // to come forward when there are none, and waits (kHandOverTimeoutMillis at most) until the first
  // run has taken them. False when this is no second run, a link is not UTF-8, or the first run did
  // not take them (it quit meanwhile, or did not answer in time); the reason is logged.
  bool handToFirstRun(const std::vector<std::string>& urls);
  // Gives up the application's name once this run stops answering it (its main loop has ended),
  // so that a run started after it is a first run. Does nothing in a second run or without a bus.
  void releaseName();

  void setBadgeLabel(std::optional<std::string> label) override;
  std::optional<std::string> badgeLabel() const override { return badge_; }

  bool isNetworkReachable() const override;

  std::optional<std::string> defaultHandlerForURLScheme(const std::string& scheme) const override;
  int setDefaultHandlerForURLScheme(const std::string& scheme, const std::string& applicationID) override;

  std::vector<Screen> screens() const override;
  Point mouseLocation() const override { return mouse_; }
  // Told by the canvases where the pointer is, in global points.
  void setMouseLocation(Point location) { mouse_ = location; }

  void beep() override;
  void playSound(const std::string& name) override;

 private:
  bool show(const std::string& uri, const char* handlerType);
  // What a stream read of the clipboard fills.
  enum class StreamKind { kText, kHTML, kURIList, kPNG };
  struct ClipboardRead;
  void readForeignClipboard();
  void readStream(const char* mime, StreamKind kind);
  static void clipboardChanged(GdkClipboard* clipboard, GtkAppServices* self);
  static void networkChanged(GNetworkMonitor* monitor, gboolean available, GtkAppServices* self);
  static void onNotificationActivated(GSimpleAction* action, GVariant* parameter, GtkAppServices* self);
  static void onOpen(GApplication* application, GFile** files, gint count, const gchar* hint,
                     GtkAppServices* self);
  static void onActivate(GApplication* application, GtkAppServices* self);

  std::function<void(const std::optional<std::string>&)> badgeChanged_;
  GObjectRef<GCancellable> cancellable_;  // cancelled when the services go
  GdkClipboard* clipboard_;
  GObjectRef<GdkContentProvider> ownContent_;  // what setClipboard put on the clipboard
  DragPayload localClipboard_;
  DragPayload foreignClipboard_;
  int64_t changeCount_ = 0;
  uint64_t readSerial_ = 0;
  int pendingReads_ = 0;  // reads of the latest change not ended yet
  std::optional<DragPayload> pendingDrag_;
  std::string applicationID_;
  GObjectRef<GApplication> application_;
  bool registered_ = false;
  bool released_ = false;
  std::vector<UserNotification> delivered_;
  std::optional<std::string> badge_;
  bool reachable_;
  Point mouse_;
  Signals signals_;
};

}  // namespace kui::gtk
