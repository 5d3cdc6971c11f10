// The core's installation and destruction, and the calls that pass the application's state and the
// connection to it.
#include "app/bridge/lib_kestrun.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

#include "app/bridge/event_sink.h"

namespace kestrun {

namespace {

struct CoreSlot {
  std::shared_mutex mutex;
  std::unique_ptr<libkestrun::Api> core;  // guarded by mutex; replaced on the main thread only
};

// Never destroyed: a core still installed at exit ends with the process, since destroying it among
// the other static objects could reach parts of the core already gone.
CoreSlot& coreSlot() {
  static auto* const slot = new CoreSlot;
  return *slot;
}

std::atomic<bool> setUpFlag{false};

// The identifier under which the bridge itself listens.
const char kBridgeListener = 0;

}  // namespace

libkestrun::Api& Api::core() {
  std::shared_lock<std::shared_mutex> lock(coreSlot().mutex);
  if (!coreSlot().core) throw std::logic_error("a bridge call was made while no core is installed");
  return *coreSlot().core;
}

std::string Api::coreText(std::string (libkestrun::Api::*read)()) {
  std::shared_lock<std::shared_mutex> lock(coreSlot().mutex);
  if (!coreSlot().core) return "";
  return (coreSlot().core.get()->*read)();
}

bool Api::isInstalled() {
  std::shared_lock<std::shared_mutex> lock(coreSlot().mutex);
  return coreSlot().core != nullptr;
}

void Api::setApi(std::unique_ptr<libkestrun::Api>& api) {
  if (!api) return;
  libkestrun::Api& installed = *api;
  std::unique_ptr<libkestrun::Api> previous;
  {
    std::unique_lock<std::shared_mutex> lock(coreSlot().mutex);
    previous = std::exchange(coreSlot().core, std::move(api));
  }
  // The previous wrapper goes while its core still runs, then the core itself.
  installNotificationWrapper(installed);
  previous.reset();
  setUpFlag.exchange(true, std::memory_order_seq_cst);
}

void Api::setup() {
  listenToBadDataNotificationWithNotificationBlock(
      [](const std::string&, const std::string& id) {
        if (id.empty()) return;
        if (std::shared_ptr<BridgeEventSink> sink = BridgeEventSink::shared())
          sink->badDataReceivedWithId(id);
      },
      &kBridgeListener);
}

bool Api::isSetup() { return setUpFlag.load(std::memory_order_seq_cst); }

void Api::shutDown() {
  std::unique_ptr<libkestrun::Api> core;
  {
    std::unique_lock<std::shared_mutex> lock(coreSlot().mutex);
    core = std::move(coreSlot().core);
  }
  // The wrapper refers to the core: it goes first, while the core still runs.
  removeNotificationWrapper();
  core.reset();
}

void Api::setLedgerContext(libledger_context* context, const libledger_callbacks* callbacks) {
  core().set_ledger_context(context, callbacks);
}

void Api::appOpenedWithTimeZone(const std::string& timeZoneName) {
  core().app_opened(timeZoneName, harnvikLocale());
}

void Api::appClosed(bool purge) { core().app_closed(purge); }

void Api::appFocused() { core().app_focused(); }

void Api::appBlurred() { core().app_blurred(); }

void Api::connect() { core().connect(); }

void Api::disconnect() { core().disconnect(); }

bool Api::isConnected() { return core().is_connected(); }

int Api::getCurrentConnectionType() { return core().get_current_connection_type(); }

void Api::handleInternetConnectionChanged(int type) {
  core().handle_internet_connection_changed(static_cast<libkestrun::InternetConnectionType>(type));
}

std::string Api::harnvikLocale() { return core().harnvik_locale(); }

}  // namespace kestrun
