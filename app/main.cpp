// The program: the GTK backend under the application, against the production servers.
//
//   kestrun [mailto:ADDRESS...]
//
// Runs until the user quits (closing the last window, or SIGINT / SIGTERM); exits 1 when no
// display can be opened. When the program already runs (on the session bus), this run hands it
// its links, or with none asks it to come forward, and ends at once with 0, before any profile or
// core is opened; 1 when the running one could not be reached.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/application_main.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/gtk_app_services.h"

int main(int argc, char** argv) {
  if (!kui::gtk::install()) {
    std::fprintf(stderr, "kestrun: cannot open a display\n");
    return 1;
  }
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::shared_ptr<kui::gtk::GtkAppServices> services = kui::gtk::appServices();
  if (services->isSecondRun()) return services->handToFirstRun(kestrun::mailtoLinks(arguments)) ? 0 : 1;
  kestrun::ApplicationEnvironment environment;
  environment.bundle = kestrun::kestrunBundleInfo(KESTRUN_RESOURCE_DIRECTORY);
  environment.shell.eventLog = kestrun::EventLogConfiguration::standard();
  return kestrun::applicationMain(std::move(environment), arguments,
                                  kestrun::EventLoop{kui::gtk::run, kui::gtk::quit});
}
