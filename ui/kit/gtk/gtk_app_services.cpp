/*
 * Connects the application to the desktop through GDK and GIO: links, the single running instance,
 * clipboard, notifications, network, scheme handlers and screens. The constructor connects the
 * signals, then registers the application's id on the session bus; whether this run is the first,
 * a second or alone decides what handToFirstRun(), releaseName() and the notification methods do.
 * Foreign clipboard content is read asynchronously into foreignClipboard_ as soon as it changes,
 * so clipboard() answers at once with what has arrived. The destructor cancels these reads, whose
 * callbacks may still run later.
 */
#include "ui/kit/gtk/gtk_app_services.h"

#include <gdk/x11/gdkx.h>

#include <chrono>
#include <cstring>

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/fonts.h"
#include "ui/kit/gtk/payload_content.h"
#include "ui/kit/log.h"

namespace kui::gtk {

// One asynchronous read of the clipboard: its kind and the change it belongs to. It holds the
// services' cancellable, so a read that ends after the services went touches nothing of theirs.
struct GtkAppServices::ClipboardRead {
  GtkAppServices* self;
  GObjectRef<GCancellable> cancellable;
  uint64_t serial;
  StreamKind kind;

  // The services when the read still counts (not cancelled, of the latest change); the read is
  // then no longer pending.
  GtkAppServices* finished() const {
    // The cancelled test has to come first: once the destructor has cancelled, `self` dangles and
    // readSerial_ must not be touched. An outdated read leaves pendingReads_ alone, since
    // readForeignClipboard() has already set it back to 0 for the newer change.
    if (g_cancellable_is_cancelled(cancellable.get()) || serial != self->readSerial_) return nullptr;
    --self->pendingReads_;
    return self;
  }
};

namespace {

int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The program's standard output, or nothing when it could not run or ended in failure. `exitStatus`,
// when given, gets its exit status: 0 on success, -1 when it could not run or did not exit.
std::optional<std::string> runProgram(const std::vector<std::string>& arguments, int* exitStatus = nullptr) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  char* out = nullptr;
  char* err = nullptr;
  int status = 0;
  GError* error = nullptr;
  // Blocks until the program ends. The pointers in argv borrow from `arguments`, which outlives
  // the call.
  bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                          &error);
  GCharPtr output(out), errors(err);
  if (exitStatus) *exitStatus = -1;
  if (!ran) {
    Log::error(arguments.front() + " could not run: " + error->message);
    g_error_free(error);
    return std::nullopt;
  }
  if (!g_spawn_check_wait_status(status, &error)) {
    // The G_SPAWN_EXIT_ERROR domain carries the exit status as its code: a program that exits with
    // 3 gives 3. Death by a signal comes in another domain and leaves -1.
    if (exitStatus && error->domain == G_SPAWN_EXIT_ERROR) *exitStatus = error->code;
    g_error_free(error);
    Log::error(arguments.front() + " failed: " + (errors ? errors.get() : ""));
    return std::nullopt;
  }
  if (exitStatus) *exitStatus = 0;
  return std::string(output ? output.get() : "");
}

// The name becomes the tail of a MIME type in a program's argument, so an empty name, or one with
// a "/" or a space, is refused.
bool isSchemeName(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// The application's id for the profile whose settings live in $XDG_CONFIG_HOME: the program's own
// on the default folder, else the id with ".p" and twelve hex digits of the folder's hash (a
// D-Bus name element may not start with a digit).
std::string applicationIDForProfile() {
  const char* configured = g_getenv("XDG_CONFIG_HOME");
  if (configured == nullptr || *configured == '\0') return GtkAppServices::kApplicationID;
  // Both paths are made absolute and cleared of "." and ".." first, so another spelling of the
  // default folder, such as $HOME/./.config, still gives the plain id. Symbolic links are not
  // resolved: a link to the default folder counts as a profile of its own.
  GCharPtr folder(g_canonicalize_filename(configured, nullptr));
  GCharPtr standard(g_build_filename(g_get_home_dir(), ".config", nullptr));
  GCharPtr standardFolder(g_canonicalize_filename(standard.get(), nullptr));
  if (std::strcmp(folder.get(), standardFolder.get()) == 0) return GtkAppServices::kApplicationID;
  GCharPtr hash(g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.get(), -1));
  return std::string(GtkAppServices::kApplicationID) + ".p" + std::string(hash.get(), 12);
}

}  // namespace

// Members are initialised in declaration order, so applicationID_ has to be declared before
// application_, which is created from it. Signals and the action are connected before the
// registration, from which on other runs can reach this one. A failed registration is not fatal:
// the run goes on alone.
GtkAppServices::GtkAppServices(std::function<void(const std::optional<std::string>&)> badgeChanged)
    : badgeChanged_(std::move(badgeChanged)),
      cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())),
      clipboard_(gdk_display_get_clipboard(gdk_display_get_default())),
      applicationID_(applicationIDForProfile()),
      application_(GObjectRef<GApplication>::adopt(
          g_application_new(applicationID_.c_str(), G_APPLICATION_HANDLES_OPEN))),
      reachable_(g_network_monitor_get_network_available(g_network_monitor_get_default())) {
  signals_.connect(clipboard_, "changed", G_CALLBACK((&Guarded<&GtkAppServices::clipboardChanged>::call)),
                   this);
  signals_.connect(g_network_monitor_get_default(), "network-changed",
                   G_CALLBACK((&Guarded<&GtkAppServices::networkChanged>::call)), this);
  // The string parameter is the notification's identifier. deliverNotification() refers to this
  // action as "app.notification-activated", so the two names must change together.
  GSimpleAction* activate = g_simple_action_new("notification-activated", G_VARIANT_TYPE_STRING);
  signals_.connect(activate, "activate",
                   G_CALLBACK((&Guarded<&GtkAppServices::onNotificationActivated>::call)), this);
  g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(activate));
  g_object_unref(activate);
  signals_.connect(application_.get(), "open", G_CALLBACK((&Guarded<&GtkAppServices::onOpen>::call)), this);
  signals_.connect(application_.get(), "activate", G_CALLBACK((&Guarded<&GtkAppServices::onActivate>::call)),
                   this);
  // Without a session bus GIO would start one of its own (X11 autolaunch): the run is then alone and
  // notifications are only listed.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
    GError* error = nullptr;
    // Registration succeeds in a second run too: when another process owns the id, the application
    // is marked remote, which isSecondRun() reads.
    const bool registered = g_application_register(application_.get(), nullptr, &error);
    if (!registered) {
      Log::warning(std::string("running alone, notifications listed only: ") + error->message);
      g_error_free(error);
    }
    // A bus that does not answer leaves GApplication registered all the same, but on no bus.
    registered_ = registered && g_application_get_dbus_connection(application_.get()) != nullptr;
    if (registered && !registered_)
      Log::warning("the session bus does not answer: running alone, notifications listed only");
  }
}

GtkAppServices::~GtkAppServices() {
  // Cancelled before the members go: a callback that comes later holds its own reference to the
  // cancellable and learns from it that `self` is gone.
  g_cancellable_cancel(cancellable_.get());
  signals_.disconnectAll();
}

// Links and files.

bool GtkAppServices::show(const std::string& uri, const char* handlerType) {
  GObjectRef<GAppInfo> handler = GObjectRef<GAppInfo>::adopt(g_app_info_get_default_for_type(handlerType, FALSE));
  if (!handler) {
    Log::error(std::string("no program opens ") + handlerType + ": " + uri);
    return false;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    Log::error("no display to open " + uri + " on");
    return false;
  }
  GObjectRef<GdkAppLaunchContext> context =
      GObjectRef<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
  leaveOutOurFonts(G_APP_LAUNCH_CONTEXT(context.get()));
  GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
  // The launch goes on after show() returns, so true means only that a handler was found and
  // asked; a later failure is just logged. The callback uses no member and may outlive the
  // services.
  g_app_info_launch_uris_async(handler.get(), &uris, G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
                               [](GObject* source, GAsyncResult* result, gpointer) {
                                 GError* error = nullptr;
                                 if (!g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error)) {
                                   guard("a link's launch", [error] {
                                     Log::error(std::string("the link did not open: ") + error->message);
                                   });
                                   g_error_free(error);
                                 }
                               },
                               nullptr);
  return true;
}

// A "mailto:" link asks for the default handler of "x-scheme-handler/mailto". Text without a
// scheme returns false with nothing logged.
bool GtkAppServices::openURL(const std::string& url, bool) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return false;
  return show(url, ("x-scheme-handler/" + std::string(scheme.get())).c_str());
}

// The content type picks the program, so the file has to exist: when the query fails, the result
// is false with nothing logged. `type` points into `info`, which must live until show() returns.
bool GtkAppServices::openFile(const std::string& path) {
  GObjectRef<GFile> file = GObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GObjectRef<GFileInfo> info = GObjectRef<GFileInfo>::adopt(
      g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (type == nullptr) return false;
  GCharPtr uri(g_file_get_uri(file.get()));
  return show(uri.get(), type);
}

// Runs of the program.

bool GtkAppServices::sendsNotifications() const {
  // True only in the run that owns the id; false here and in isSecondRun() means a run alone.
  return registered_ && !g_application_get_is_remote(application_.get());
}

bool GtkAppServices::isSecondRun() const {
  return registered_ && g_application_get_is_remote(application_.get());
}

// Blocks until the first run answers or kHandOverTimeoutMillis is over. Without links it sends
// Activate, which arrives there in onActivate(); links travel together in one Open, which arrives
// in onOpen(), so one bad link stops the whole request.
bool GtkAppServices::handToFirstRun(const std::vector<std::string>& urls) {
  if (!isSecondRun()) return false;
  // Stays empty, but both methods take it as their last argument. g_variant_new() consumes the
  // builders given to it, so they are cleared by hand only on the early return.
  GVariantBuilder platformData;
  g_variant_builder_init(&platformData, G_VARIANT_TYPE_VARDICT);
  const char* method = "Activate";
  GVariant* parameters = nullptr;
  if (urls.empty()) {
    parameters = g_variant_new("(a{sv})", &platformData);
  } else {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& url : urls) {
      // A D-Bus string is UTF-8; GLib would stop on anything else.
      if (!g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr)) {
        g_variant_builder_clear(&uris);
        g_variant_builder_clear(&platformData);
        Log::error("a link to hand over is not UTF-8: nothing was handed over");
        return false;
      }
      g_variant_builder_add(&uris, "s", url.c_str());
    }
    method = "Open";
    parameters = g_variant_new("(asa{sv})", &uris, &platformData);
  }
  // A call with a reply, not GApplication's one-way message: the answer proves the first run took
  // the request, where a one-way message to a run that has just quit would be lost unseen.
  GError* error = nullptr;
  // G_DBUS_CALL_FLAGS_NO_AUTO_START keeps the bus from starting a program when nobody owns the
  // name; the call then fails with one of the errors tested below. `parameters` is floating, and
  // the call consumes it.
  GVariant* reply = g_dbus_connection_call_sync(
      g_application_get_dbus_connection(application_.get()), applicationID_.c_str(),
      g_application_get_dbus_object_path(application_.get()), "org.freedesktop.Application", method, parameters,
      G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOverTimeoutMillis, nullptr, &error);
  if (reply == nullptr) {
    const bool gone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    Log::error(gone ? std::string("the running program has just quit: start it again")
                    : std::string("the running program did not take the request: ") + error->message);
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// Once the name is free, a run started while this one is still closing can become the first
// instead of handing its links here. A second run does not own the name and returns at once.
void GtkAppServices::releaseName() {
  if (!registered_ || released_ || isSecondRun()) return;
  // Set before the call, so a release that fails or times out is not tried again.
  released_ = true;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      g_application_get_dbus_connection(application_.get()), "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", applicationID_.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kReleaseTimeoutMillis, nullptr, &error);
  if (reply == nullptr) {
    Log::warning(std::string("the application's name was not given up: ") + error->message);
    g_error_free(error);
    return;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  // 1: released; 2: nobody held it; 3: someone else holds it.
  if (answer != 1) Log::warning("the application's name was not given up: the bus answered " + std::to_string(answer));
}

void GtkAppServices::onOpen(GApplication*, GFile** files, gint count, const gchar*, GtkAppServices* self) {
  for (gint i = 0; i < count; ++i) {
    GCharPtr uri(g_file_get_uri(files[i]));
    if (uri) self->urlReceived(uri.get());
  }
}

void GtkAppServices::onActivate(GApplication*, GtkAppServices* self) { self->reopenRequested(); }

// Clipboard and drags.

DragPayload GtkAppServices::clipboard() const {
  // The provider's pointer tells whose content it is. ownContent_ is tested first because
  // gdk_clipboard_get_content() is null for another program's content, and two nulls would compare
  // equal. Foreign content may be incomplete while pendingReads_ is above 0.
  return ownContent_ && gdk_clipboard_get_content(clipboard_) == ownContent_.get() ? localClipboard_
                                                                                     : foreignClipboard_;
}

// Keeps the payload itself, so that clipboard() returns it without a trip through GDK's formats.
// The change signal runs clipboardChanged(), which stops at our own provider; with ownContent_ set
// afterwards, it would drop localClipboard_ and read the content back as foreign.
void GtkAppServices::setClipboard(const DragPayload& payload) {
  localClipboard_ = payload;
  // Known as ours before GDK tells of the change.
  ownContent_ = GObjectRef<GdkContentProvider>::adopt(contentProviderFor(payload));
  gdk_clipboard_set_content(clipboard_, ownContent_.get());
}

void GtkAppServices::clipboardChanged(GdkClipboard*, GtkAppServices* self) {
  // Our own changes count as well, so this comes before the early return.
  ++self->changeCount_;
  GdkContentProvider* content = gdk_clipboard_get_content(self->clipboard_);
  if (self->ownContent_ && content == self->ownContent_.get()) return;
  // Someone else's content, even when it lives in this process (the web views copy here).
  self->ownContent_.reset();
  self->localClipboard_ = {};
  self->readForeignClipboard();
}

// Starts a read for each supported format on offer and returns at once. The new serial makes reads
// under way stale: when a read of serial 5 ends after a change to 6, finished() returns null, and
// the read neither fills the new payload nor lowers its pendingReads_.
void GtkAppServices::readForeignClipboard() {
  foreignClipboard_ = {};
  uint64_t serial = ++readSerial_;
  pendingReads_ = 0;
  GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard_);
  if (gdk_content_formats_contain_gtype(formats, G_TYPE_STRING)) {
    ++pendingReads_;
    gdk_clipboard_read_text_async(
        clipboard_, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<ClipboardRead> read(static_cast<ClipboardRead*>(data));
          GCharPtr text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr));
          // Called even when no text came, so that the pending count still falls.
          GtkAppServices* self = read->finished();
          if (self && text) guard("the clipboard's text", [&] { self->foreignClipboard_.text = text.get(); });
        },
        new ClipboardRead{this, cancellable_, serial, StreamKind::kText});
  }
  if (gdk_content_formats_contain_mime_type(formats, "text/html")) readStream("text/html", StreamKind::kHTML);
  if (gdk_content_formats_contain_mime_type(formats, "text/uri-list")) {
    readStream("text/uri-list", StreamKind::kURIList);
  }
  if (gdk_content_formats_contain_mime_type(formats, "image/png")) readStream("image/png", StreamKind::kPNG);
}

namespace {

// Grows a read's memory up to kMaxClipboardRead; past it the write fails, and the read with it.
gpointer cappedRealloc(gpointer data, gsize size) {
  // `size` is the whole buffer wanted, not the growth.
  return size > GtkAppServices::kMaxClipboardRead ? nullptr : g_realloc(data, size);
}

}  // namespace

// Works in two steps, the clipboard's stream and then a splice into memory, with one ClipboardRead
// handed from callback to callback. It is deleted in the first when no stream opens, else in the
// second, each time after finished() has settled the count.
void GtkAppServices::readStream(const char* mime, StreamKind kind) {
  ++pendingReads_;
  const char* mimes[] = {mime, nullptr};
  gdk_clipboard_read_async(
      clipboard_, mimes, G_PRIORITY_DEFAULT, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* read = static_cast<ClipboardRead*>(data);
        GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
        if (stream == nullptr) {
          read->finished();
          delete read;
          return;
        }
        GOutputStream* memory = g_memory_output_stream_new(nullptr, 0, cappedRealloc, g_free);
        // The target has to be closed when the splice ends: bytes can be stolen only from a closed
        // memory stream.
        g_output_stream_splice_async(
            memory, stream, GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
            G_PRIORITY_DEFAULT, read->cancellable.get(),
            [](GObject* out, GAsyncResult* spliced, gpointer data) {
              std::unique_ptr<ClipboardRead> read(static_cast<ClipboardRead*>(data));
              GError* error = nullptr;
              bool done = g_output_stream_splice_finish(G_OUTPUT_STREAM(out), spliced, &error) >= 0;
              GtkAppServices* self = read->finished();
              guard("the clipboard's content", [&] {
                // Cancelled and outdated reads have a null `self` and end without a warning.
                if (!done && self) Log::warning(std::string("the clipboard was not read: ") + error->message);
                if (!done || !self) return;
                GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(out));
                gsize size = 0;
                const char* body = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                // Empty content may come as a null pointer with size 0.
                std::string text(body ? body : "", size);
                g_bytes_unref(bytes);
                DragPayload& payload = self->foreignClipboard_;
                switch (read->kind) {
                  case StreamKind::kText:
                    payload.text = std::move(text);
                    break;
                  case StreamKind::kHTML:
                    payload.html = std::move(text);
                    break;
                  case StreamKind::kURIList:
                    readUriList(text, payload);
                    break;
                  case StreamKind::kPNG:
                    payload.custom[pasteboard_type::kPNG] = std::move(text);
                    break;
                }
              });
              if (error) g_error_free(error);
              // `out` is the `memory` stream; this drops the reference its creation gave.
              g_object_unref(out);
            },
            read);
        g_object_unref(stream);
      },
      new ClipboardRead{this, cancellable_, readSerial_, kind});
}

// Only notes the payload until takePendingDrag() fetches it; another call before that replaces it.
// The view and the point are not used.
void GtkAppServices::beginDrag(const DragPayload& payload, View&, Point) { pendingDrag_ = payload; }

std::optional<DragPayload> GtkAppServices::takePendingDrag() {
  // Moving out of an optional leaves it engaged, so without the reset the next call would return
  // an emptied payload instead of nothing.
  std::optional<DragPayload> taken = std::move(pendingDrag_);
  pendingDrag_.reset();
  return taken;
}

// Notifications and the badge.

void GtkAppServices::deliverNotification(const UserNotification& notification) {
  // A notification with a known identifier replaces the old entry and goes to the end with a new
  // time. The list is updated before the bus is considered, so it works in a run alone too.
  UserNotification delivered = notification;
  delivered.deliveredAtMillis = nowMillis();
  std::erase_if(delivered_, [&](const UserNotification& n) { return n.identifier == notification.identifier; });
  delivered_.push_back(delivered);
  deliveredNotificationsChanged();
  if (!sendsNotifications()) return;
  GNotification* shown = g_notification_new(notification.title.c_str());
  // Subtitle "A" and text "B" give the two on separate lines; if one is empty the other stands
  // without a line break, and if both are, no body is set.
  std::string body = notification.subtitle;
  if (!notification.informativeText.empty()) body += (body.empty() ? "" : "\n") + notification.informativeText;
  if (!body.empty()) g_notification_set_body(shown, body.c_str());
  // The identifier travels as the action's target and comes back to onNotificationActivated() when
  // the user clicks.
  g_notification_set_default_action_and_target(shown, "app.notification-activated", "s",
                                               notification.identifier.c_str());
  g_application_send_notification(application_.get(), notification.identifier.c_str(), shown);
  g_object_unref(shown);
}

void GtkAppServices::removeDeliveredNotification(const std::string& identifier) {
  auto removed = std::erase_if(delivered_, [&](const UserNotification& n) { return n.identifier == identifier; });
  // An unknown identifier withdraws nothing and announces no change.
  if (removed == 0) return;
  if (sendsNotifications()) g_application_withdraw_notification(application_.get(), identifier.c_str());
  deliveredNotificationsChanged();
}

void GtkAppServices::removeAllDeliveredNotifications() {
  // Emptied before deliveredNotificationsChanged(), so that whoever it tells finds none left. A
  // moved-from vector has no promised content, hence the clear.
  std::vector<UserNotification> all = std::move(delivered_);
  delivered_.clear();
  if (sendsNotifications()) {
    for (const UserNotification& n : all)
      g_application_withdraw_notification(application_.get(), n.identifier.c_str());
  }
  deliveredNotificationsChanged();
}

void GtkAppServices::onNotificationActivated(GSimpleAction*, GVariant* parameter, GtkAppServices* self) {
  std::string identifier = g_variant_get_string(parameter, nullptr);
  for (const UserNotification& n : self->delivered_) {
    if (n.identifier == identifier) {
      // Copied because handling the activation may remove the notification and free the entry `n`
      // refers to; the loop ends right after for the same reason. An identifier no longer listed
      // is ignored.
      UserNotification activated = n;
      self->notificationActivated(activated);
      return;
    }
  }
}

void GtkAppServices::setBadgeLabel(std::optional<std::string> label) {
  badge_ = std::move(label);
  // An empty std::function would throw when called, hence the test; an absent label is passed on
  // as such.
  if (badgeChanged_) badgeChanged_(badge_);
  deliveredNotificationsChanged();
}

// Network.

bool GtkAppServices::isNetworkReachable() const { return reachable_; }

void GtkAppServices::networkChanged(GNetworkMonitor*, gboolean available, GtkAppServices* self) {
  // The monitor also signals changes that leave availability as it was; only a real switch goes
  // further. reachable_ is updated first, so isNetworkReachable() already gives the new value
  // during the notice.
  if (static_cast<bool>(available) == self->reachable_) return;
  self->reachable_ = available;
  self->reachabilityChanged(self->reachable_);
}

// URL scheme handlers.

std::optional<std::string> GtkAppServices::defaultHandlerForURLScheme(const std::string& scheme) const {
  if (!isSchemeName(scheme)) return std::nullopt;
  std::optional<std::string> out = runProgram({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme});
  if (!out) return std::nullopt;
  // An output of "browser.desktop" and a line break is stripped, then loses the suffix's 8
  // characters and gives "browser". Empty output or a bare ".desktop" names no application.
  std::string desktop(g_strstrip(out->data()));
  const std::string suffix = ".desktop";
  if (desktop.size() <= suffix.size() || !desktop.ends_with(suffix)) return std::nullopt;
  return desktop.substr(0, desktop.size() - suffix.size());
}

// Returns 0 on success, xdg-mime's exit status when it failed, and -1 when it did not run, did not
// exit normally or an argument was refused. The id may hold no "/", as it becomes a file name with
// ".desktop" added.
int GtkAppServices::setDefaultHandlerForURLScheme(const std::string& scheme, const std::string& applicationID) {
  if (!isSchemeName(scheme) || applicationID.empty() || applicationID.find('/') != std::string::npos) return -1;
  int status = -1;
  runProgram({"xdg-mime", "default", applicationID + ".desktop", "x-scheme-handler/" + scheme}, &status);
  return status;
}

// Screens and sounds.

std::vector<Screen> GtkAppServices::screens() const {
  std::vector<Screen> screens;
  GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
  for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
    // The list model returns a new reference for each item, so it is adopted, not retained.
    GObjectRef<GdkMonitor> monitor = GObjectRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, i)));
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor.get(), &geometry);
    // Stands as the work area where the monitor is not an X11 one.
    GdkRectangle work = geometry;
    if (GDK_IS_X11_MONITOR(monitor.get())) gdk_x11_monitor_get_workarea(monitor.get(), &work);
    screens.push_back({Rect(geometry.x, geometry.y, geometry.width, geometry.height),
                       Rect(work.x, work.y, work.width, work.height),
                       static_cast<double>(gdk_monitor_get_scale_factor(monitor.get()))});
  }
  return screens;
}

void GtkAppServices::beep() { gdk_display_beep(gdk_display_get_default()); }

// The sound's name is ignored.
void GtkAppServices::playSound(const std::string&) { beep(); }

}  // namespace kui::gtk
