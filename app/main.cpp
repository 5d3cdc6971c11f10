// The program: the GTK backend under the application, against the production servers.
//
//   kestrun [mailto:ADDRESS...]
//
// Runs until the user quits (closing the last window, or SIGINT / SIGTERM); exits 1 when no
// display can be opened. Arguments other than mailto links are ignored (logged). When the program
// already runs on this profile (its name held on the session bus), this run hands it its links, or
// with none asks it to come forward, before any profile or core is opened, and ends: 0 once the
// running one took them, 1 when it did not (it was quitting, or did not answer in time).
#include <cstdio>
#include <optional>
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
  const std::vector<std::string> links = kestrun::mailtoLinks({argv + 1, argv + argc});
  if (const std::optional<int> status = kui::gtk::handOverIfRunning(links)) return *status;
  kestrun::ApplicationEnvironment environment;
  environment.bundle = kestrun::kestrunBundleInfo(KESTRUN_RESOURCE_DIRECTORY);
  environment.shell.eventLog = kestrun::EventLogConfiguration::standard();
  return kestrun::applicationMain(std::move(environment), links,
                                  kestrun::EventLoop{kui::gtk::run, kui::gtk::quit});
}
