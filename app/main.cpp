// The program: the GTK backend under the application, against the production servers.
//
//   kestrun [mailto:ADDRESS...]
//
// Runs until the user quits (closing the last window, or SIGINT / SIGTERM); exits 1 when no
// display can be opened.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/application_main.h"
#include "ui/kit/gtk/backend.h"

int main(int argc, char** argv) {
  if (!kui::gtk::install()) {
    std::fprintf(stderr, "kestrun: cannot open a display\n");
    return 1;
  }
  kestrun::ApplicationEnvironment environment;
  environment.bundle = kestrun::kestrunBundleInfo(KESTRUN_RESOURCE_DIRECTORY);
  environment.shell.eventLog = kestrun::EventLogConfiguration::standard();
  return kestrun::applicationMain(std::move(environment), std::vector<std::string>(argv + 1, argv + argc),
                                  kestrun::EventLoop{kui::gtk::run, kui::gtk::quit});
}
