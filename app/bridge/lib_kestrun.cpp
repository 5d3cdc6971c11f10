// The core's installation and destruction, and the calls that pass the application's state and the
// connection to it.
#include "app/bridge/lib_kestrun.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "app/bridge/event_sink.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace {

// The installed core and the holds on it. The slot owns the core; each bridge call takes a hold (a
// shared pointer whose deleter only counts) for its length. To take a core away, the slot is emptied
// under its mutex, so that no new hold starts, and the owner waits until the last hold has gone; the
// core is then destroyed by the owner's thread, never by a caller's.
struct CoreSlot {
  std::mutex mutex;
  std::unique_ptr<libkestrun::Api> owned;  // guarded by mutex; replaced on the main thread only
  std::shared_ptr<libkestrun::Api> root;   // guarded by mutex; the holds' source, null with no core
  std::condition_variable released;
  int rootsOut = 0;  // guarded by mutex: roots taken out whose holds still run
};

// Never destroyed: a core still installed at exit ends with the process, since destroying it among
// the other static objects could reach parts of the core already gone.
CoreSlot& coreSlot() {
  static auto* const slot = new CoreSlot;
  return *slot;
}

std::atomic<bool> setUpFlag{false};
std::atomic<bool> lateCallLogged{false};

// The identifier under which the bridge itself listens.
const char kBridgeListener = 0;

}  // namespace

Api::CoreHold Api::holdCore() {
  std::lock_guard<std::mutex> lock(coreSlot().mutex);
  return coreSlot().root;
}

void Api::callWithoutCore(const char* call) {
  if (lateCallLogged.exchange(true)) return;
  kui::Log::warning(std::string("the bridge call ") + call +
                    " was made while no core is installed: it did nothing (later ones are not logged)");
}

std::unique_ptr<libkestrun::Api> Api::exchangeCore(std::unique_ptr<libkestrun::Api> core) {
  CoreSlot& slot = coreSlot();
  std::unique_lock<std::mutex> lock(slot.mutex);
  CoreHold root;
  if (core) {
    // The deleter runs where the last hold goes: it only tells the slot.
    root = CoreHold(core.get(), [&slot](libkestrun::Api*) {
      std::lock_guard<std::mutex> released(slot.mutex);
      --slot.rootsOut;
      slot.released.notify_all();
    });
    // The first late call after this core's shut-down is told again.
    lateCallLogged.store(false);
  }
  std::unique_ptr<libkestrun::Api> previous = std::exchange(slot.owned, std::move(core));
  CoreHold previousRoot = std::exchange(slot.root, std::move(root));
  if (!previousRoot) return previous;
  ++slot.rootsOut;
  lock.unlock();
  previousRoot.reset();
  lock.lock();
  slot.released.wait(lock, [&slot] { return slot.rootsOut == 0; });
  return previous;
}

bool Api::isInstalled() { return holdCore() != nullptr; }

void Api::setApi(std::unique_ptr<libkestrun::Api>& api) {
  if (!api) return;
  libkestrun::Api& installed = *api;
  std::unique_ptr<libkestrun::Api> previous = exchangeCore(std::move(api));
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
  std::unique_ptr<libkestrun::Api> core = exchangeCore(nullptr);
  // The wrapper refers to the core: it goes first, while the core still runs.
  removeNotificationWrapper();
  core.reset();
}

void Api::setLedgerContext(libledger_context* context, const libledger_callbacks* callbacks) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.set_ledger_context(context, callbacks); });
}

void Api::appOpenedWithTimeZone(const std::string& timeZoneName) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.app_opened(timeZoneName, harnvikLocale()); });
}

void Api::appClosed(bool purge) {
  withCore(__func__, [&](libkestrun::Api& core) { return core.app_closed(purge); });
}

void Api::appFocused() {
  withCore(__func__, [&](libkestrun::Api& core) { return core.app_focused(); });
}

void Api::appBlurred() {
  withCore(__func__, [&](libkestrun::Api& core) { return core.app_blurred(); });
}

void Api::connect() {
  withCore(__func__, [&](libkestrun::Api& core) { return core.connect(); });
}

void Api::disconnect() {
  withCore(__func__, [&](libkestrun::Api& core) { return core.disconnect(); });
}

bool Api::isConnected() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.is_connected(); });
}

int Api::getCurrentConnectionType() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.get_current_connection_type(); });
}

void Api::handleInternetConnectionChanged(int type) {
  withCore(__func__, [&](libkestrun::Api& core) {
    return core.handle_internet_connection_changed(static_cast<libkestrun::InternetConnectionType>(type));
  });
}

std::string Api::harnvikLocale() {
  return withCore(__func__, [&](libkestrun::Api& core) { return core.harnvik_locale(); });
}

}  // namespace kestrun
