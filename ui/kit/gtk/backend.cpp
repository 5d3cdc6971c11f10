/*
 * Brings up GTK once, connects its parts to the rest of the kit and turns the main loop. install()
 * keeps the parts in one process-wide record, registers them as the kit's current objects and sets
 * ok last; run() and quit() do nothing until then. runUntil() turns the default context directly,
 * so it does not need run(). handOverIfRunning() uses the services without a check, so install()
 * must have succeeded before it.
 */
#include "ui/kit/gtk/backend.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "ui/kit/app_services.h"
#include "ui/kit/gtk/fonts.h"
#include "ui/kit/gtk/gl_off.h"
#include "ui/kit/gtk/gtk_app_services.h"
#include "ui/kit/gtk/gtk_presenter.h"
#include "ui/kit/gtk/gtk_run_loop.h"
#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/gtk/gtk_web_view.h"
#include "ui/kit/gtk/image_store.h"
#include "ui/kit/gtk/pango_text_measurer.h"
#include "ui/kit/internal/presenter.h"
#include "ui/kit/offscreen_image.h"
#include "ui/kit/text_measurer.h"
#include "ui/kit/web_view.h"

namespace kui::gtk {

namespace {

struct Installed {
  bool ok = false;
  std::shared_ptr<GtkRunLoop> loop;
  std::shared_ptr<GtkPresenter> presenter;
  std::shared_ptr<GtkAppServices> services;
  GMainLoop* mainLoop = nullptr;
};

Installed& installed() {
  static auto* const parts = new Installed;  // main thread; never destroyed: GTK outlives main()
  return *parts;
}

}  // namespace

bool install() {
  // The static's initializer runs once, so a failed first attempt is remembered and not tried
  // again.
  static const bool opened = [] {
    keepEglOutWhereGlIsOff();
    installFonts();
    if (!gtk_init_check()) return false;
    Installed& parts = installed();
    parts.presenter = std::make_shared<GtkPresenter>();
    // The callbacks below hold the presenter weakly, so the loop and the services do not keep it
    // alive; once it is gone they do nothing.
    std::weak_ptr<GtkPresenter> presenter = parts.presenter;
    parts.loop = GtkRunLoop::create();
    parts.loop->setTurnObserver([presenter] {
      if (std::shared_ptr<GtkPresenter> p = presenter.lock()) p->noteActivity();
    });
    parts.services = std::make_shared<GtkAppServices>([presenter](const std::optional<std::string>& badge) {
      if (std::shared_ptr<GtkPresenter> p = presenter.lock()) p->setBadge(badge);
    });
    parts.mainLoop = g_main_loop_new(nullptr, FALSE);
    RunLoop::setMain(parts.loop);
    TextMeasurer::setCurrent(std::make_shared<PangoTextMeasurer>());
    Presenter::setCurrent(parts.presenter);
    WebView::setFactory(&GtkWebView::make);
    AppServices::setShared(parts.services);
    ImagePixels::setDecoder(&ImageStore::decode);
    parts.ok = true;
    return true;
  }();
  return opened;
}

bool isInstalled() { return installed().ok; }

void run() {
  if (isInstalled()) g_main_loop_run(installed().mainLoop);
}

void quit() {
  if (!isInstalled()) return;
  g_main_loop_quit(installed().mainLoop);
  installed().services->releaseName();
}

bool runUntil(const std::function<bool()>& done, Duration timeout) {
  // g_get_monotonic_time() counts microseconds, so the timeout's count has to be in microseconds
  // too.
  const int64_t deadline = g_get_monotonic_time() + timeout.count();
  GMainContext* context = g_main_context_default();
  while (!done()) {
    // The condition is asked first, so one that already holds wins over a timeout that has passed.
    if (g_get_monotonic_time() >= deadline) return false;
    // A timeout source wakes the loop at the deadline when nothing else does.
    GSource* wake = g_timeout_source_new(static_cast<guint>(std::max<int64_t>(1, (deadline - g_get_monotonic_time()) / 1000)));
    // The callback has no work: its dispatch alone ends the blocking iteration below. With 2500
    // microseconds left the source waits 2 ms, and the next turn waits the minimum of 1 ms, which
    // passes the deadline.
    g_source_set_callback(wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, context);
    SourceHandle held(wake);
    g_main_context_iteration(context, TRUE);
  }
  return true;
}

std::shared_ptr<GtkPresenter> presenter() { return installed().presenter; }

std::shared_ptr<GtkAppServices> appServices() { return installed().services; }

std::optional<int> handOverIfRunning(const std::vector<std::string>& links) {
  const std::shared_ptr<GtkAppServices> services = appServices();
  if (!services->isSecondRun()) return std::nullopt;
  if (!services->handToFirstRun(links)) {
    std::fprintf(stderr, "kestrun: the running program did not take the request\n");
    return 1;
  }
  return 0;
}

}  // namespace kui::gtk
