// The network reachability that feeds the core its connection type. The monitor is the desktop
// services object that reports reachability; its one handler names the monitor it was set on, so
// a report from a monitor that is no longer the current one is told apart and ignored.
#include <memory>

#include "app/bridge/lib_kestrun.h"
#include "ui/kit/app_services.h"

namespace kestrun {

namespace {

// Main thread only. Never destroyed, as the desktop services may report until the process ends.
std::shared_ptr<kui::AppServices>& monitorSlot() {
  static auto* const monitor = new std::shared_ptr<kui::AppServices>;
  return *monitor;
}

void startMonitor() {
  std::shared_ptr<kui::AppServices> monitor = kui::AppServices::shared();
  const kui::AppServices* reporter = monitor.get();
  monitor->setReachabilityHandler([reporter](bool) { LibKestrun::reachabilityChanged(reporter); });
  monitorSlot() = std::move(monitor);
}

}  // namespace

void LibKestrun::initialize() {
  if (!monitorSlot()) startMonitor();
}

const kui::AppServices* LibKestrun::currentMonitor() { return monitorSlot().get(); }

void LibKestrun::reachabilityChanged(const kui::AppServices* monitor) {
  if (monitor == nullptr || monitor != monitorSlot().get() || !isInstalled()) return;
  handleInternetConnectionChanged(internetConnectionTypeFromReachability(monitor));
}

int LibKestrun::internetConnectionTypeFromReachability(const kui::AppServices* monitor) {
  // The desktop reports a reachable network as Wi-Fi, never as a cellular one.
  return monitor != nullptr && monitor->isNetworkReachable() ? libkestrun::INTERNET_CONNECTION_WIFI
                                                             : libkestrun::INTERNET_CONNECTION_NONE;
}

void LibKestrun::resetReachability() { startMonitor(); }

}  // namespace kestrun
